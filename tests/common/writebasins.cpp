// korvis_testbasins PROGRAM FOLDER: writes the small sample basin and each of its variants, without
// pictures, into FOLDER/base and FOLDER/<variant> through the sample data program PROGRAM.
// Run once per test run as the set-up the basin tests require; they copy from FOLDER.

#include "sampledata/samplebasin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Job
{
    QString variant;
    std::unique_ptr<QProcess> process;
};

bool finish(Job &job, const QString &folder)
{
    QProcess &p = *job.process;
    p.waitForFinished(-1);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    std::fprintf(stderr, "korvis_testbasins: %s/%s was not written: %s%s\n", qPrintable(folder),
                 qPrintable(job.variant.isEmpty() ? QStringLiteral("base") : job.variant), qPrintable(p.errorString()),
                 p.readAllStandardError().constData());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: korvis_testbasins SAMPLEDATA_PROGRAM FOLDER\n");
        return 2;
    }
    const QString program = args[1];
    const QString folder = QFileInfo(args[2]).absoluteFilePath();

    // Written beside the folder and renamed into place only when every variant is whole, so a run
    // that fails part-way leaves no folder for the tests to take for a basin.
    const QString partial = folder + QStringLiteral(".partial");
    if (!QDir(partial).removeRecursively() || !QDir(folder).removeRecursively()) {
        std::fprintf(stderr, "korvis_testbasins: cannot remove %s or %s\n", qPrintable(partial), qPrintable(folder));
        return 1;
    }

    QStringList variants{QString()};
    for (const QString &line : korvis::sampledata::sampleVariants())
        variants << line.section(QStringLiteral(": "), 0, 0);

    // Each variant is its own process: the writer was never meant to run on several threads.
    const int parallel = std::max(1, std::min(4, QThread::idealThreadCount()));
    std::vector<Job> running;
    bool ok = true;
    for (const QString &variant : variants) {
        if (int(running.size()) == parallel) {
            ok = finish(running.front(), partial) && ok;
            running.erase(running.begin());
        }
        Job job{variant, std::make_unique<QProcess>()};
        QStringList arguments{partial + QLatin1Char('/') + (variant.isEmpty() ? QStringLiteral("base") : variant),
                              QStringLiteral("--no-pictures")};
        if (!variant.isEmpty())
            arguments << QStringLiteral("--variant") << variant;
        job.process->setStandardOutputFile(QProcess::nullDevice());
        job.process->start(program, arguments);
        running.push_back(std::move(job));
    }
    for (Job &job : running)
        ok = finish(job, partial) && ok;
    if (!ok) {
        QDir(partial).removeRecursively();
        return 1;
    }

    if (!QDir().rename(partial, folder)) {
        std::fprintf(stderr, "korvis_testbasins: cannot rename %s to %s\n", qPrintable(partial), qPrintable(folder));
        return 1;
    }
    std::printf("korvis_testbasins: %lld basins written into %s\n", static_cast<long long>(variants.size()), qPrintable(folder));
    return 0;
}
