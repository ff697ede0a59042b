/*
 * Supplies a benchmark with a basin folder, preferring a copy of one written ahead under
 * KORVIS_BENCH_BASINS/scaleN and otherwise writing a sample basin in place. copyWrittenBasin walks
 * every file below the source, recreates its relative folders under the target and copies it;
 * provideBasin tries that copy first and reports whether it had to write instead.
 */
#include "bench/common/basinfolder.h"

#include "sampledata/samplebasin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace korvis::bench {

bool copyWrittenBasin(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bool any = false;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
        any = true;
    }
    // A missing or empty source folder yields false, which makes provideBasin write a basin
    // itself.
    return any;
}

bool provideBasin(const QString &to, int scale)
{
    const QString written =
        QDir(qEnvironmentVariable("KORVIS_BENCH_BASINS")).filePath(QStringLiteral("scale%1").arg(scale));
    // The copy is tried only when the variable is set; a successful copy returns false, meaning
    // nothing was written here.
    if (!qEnvironmentVariableIsEmpty("KORVIS_BENCH_BASINS") && copyWrittenBasin(written, to))
        return false;
    sampledata::SampleOptions options;
    options.scale = scale;
    options.pictures = false;
    sampledata::writeSampleBasin(to, options);
    return true;
}

} // namespace korvis::bench
