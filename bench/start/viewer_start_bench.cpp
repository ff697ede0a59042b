// From starting the viewer program `korvis` to its main window shown with its map drawn, on the
// basins scripts/bench wrote into KORVIS_BENCH_BASINS/scaleN (argument: the scale). Each start runs
// in a fresh copy of the basin, as a first start after writing it would; the program reports the
// moment its map painted its first picture (KORVIS_START_TIMING) and ends there. The window
// platform is the environment's (scripts/bench runs it offscreen and, with Xvfb, on an X server).
// The copies go to /dev/shm when there is one, so that the disk traffic of other programs on a
// shared machine does not enter the figure through the start's one commit; KORVIS_BENCH_START_DIR
// names another folder (a real disk, to see that cost too).

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <unistd.h>

namespace {

/// Copies a folder, each file flushed to the disk: a copy still being written back would make
/// the program's first commit wait for it.
bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(entry.filePath()));
        if (entry.isDir()) {
            if (!QDir().mkpath(target))
                return false;
            continue;
        }
        QFile copy(target);
        if (!QFile::copy(entry.filePath(), target) || !copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
            return false;
    }
    return true;
}

QString copiesFolder()
{
    if (!qEnvironmentVariableIsEmpty("KORVIS_BENCH_START_DIR"))
        return qEnvironmentVariable("KORVIS_BENCH_START_DIR");
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

void BM_ViewerStart(benchmark::State &state)
{
    const QString folder =
        QDir(qEnvironmentVariable("KORVIS_BENCH_BASINS")).filePath(QStringLiteral("scale%1").arg(state.range(0)));
    if (qEnvironmentVariableIsEmpty("KORVIS_BENCH_BASINS") || !QFileInfo::exists(folder)) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("korvis"));
    for (auto _ : state) {
        QTemporaryDir dir(QDir(copiesFolder()).filePath(QStringLiteral("korvis-start-XXXXXX")));
        const QString basin = dir.filePath(QStringLiteral("basin"));
        if (!dir.isValid() || !copyFolder(folder, basin)) {
            state.SkipWithError("the basin cannot be copied");
            return;
        }
        QProcess viewer;
        viewer.setWorkingDirectory(basin);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVIS_START_TIMING"), QStringLiteral("1"));
        viewer.setProcessEnvironment(environment);
        viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto started = std::chrono::steady_clock::now();
        viewer.start(program, {});
        QByteArray output;
        while (!output.contains('\n') && viewer.waitForReadyRead(60000))
            output += viewer.readAllStandardOutput();
        viewer.waitForFinished(60000);
        output += viewer.readAllStandardOutput();
        const int at = output.indexOf("map drawn ");
        if (at < 0) {
            state.SkipWithError("the viewer did not report its first map picture");
            return;
        }
        const long long drawn = output.mid(at + 10, output.indexOf('\n', at) - at - 10).trimmed().toLongLong();
        const std::chrono::steady_clock::time_point drawnAt{std::chrono::nanoseconds(drawn)};
        state.SetIterationTime(std::chrono::duration<double>(drawnAt - started).count());
    }
    state.SetLabel(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")).toStdString());
}
BENCHMARK(BM_ViewerStart)->Arg(1)->Arg(4)->Arg(12)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
