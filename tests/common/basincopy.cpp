#include "tests/common/basincopy.h"

#include "sampledata/samplebasin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace korvis::test {

namespace {

struct WrittenBasin
{
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

/// The basin (or variant) the test run wrote once for all its tests (korvis_testbasins, named by
/// KORVIS_TEST_BASINS under ctest), or empty when the test runs on its own or the variant was not
/// written there.
QString runBasinFolder(const QString &variant)
{
    const QString root = qEnvironmentVariable("KORVIS_TEST_BASINS");
    if (root.isEmpty())
        return {};
    const QString path = root + QLatin1Char('/') + (variant.isEmpty() ? QStringLiteral("base") : variant);
    return QFileInfo(path).isDir() ? path : QString();
}

} // namespace

const QString &sampleBasinFolder(const QString &variant)
{
    // Writing the basin takes far longer than copying it, and the tests of one binary need a
    // handful of variants at most. The run's basin is copied, not used in place: tests of other
    // binaries read it at the same time, and a test opening a database may leave a lock file.
    static std::map<QString, WrittenBasin> written;
    auto found = written.find(variant);
    if (found == written.end()) {
        auto dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw std::runtime_error("no temporary folder for the sample basin");
        const QString run = runBasinFolder(variant);
        if (!run.isEmpty()) {
            sampledata::copySampleBasin(run, dir->path());
        } else {
            sampledata::SampleOptions options;
            options.variant = variant;
            options.pictures = false;
            sampledata::writeSampleBasin(dir->path(), options);
        }
        // Kept only once written whole, so a failed write is not taken for a basin later.
        const QString path = dir->path();
        found = written.emplace(variant, WrittenBasin{std::move(dir), path}).first;
    }
    return found->second.path;
}

void copySampleBasinHere(const QString &variant)
{
    const QString run = runBasinFolder(variant);
    sampledata::copySampleBasin(run.isEmpty() ? sampleBasinFolder(variant) : run, QDir::currentPath());
}

const QStringList &referenceLayerFiles()
{
    static const QStringList names{"georef.shp", "georef.shx", "georef.dbf",
                                   "upd_georef.shp", "upd_georef.shx", "upd_georef.dbf"};
    return names;
}

QList<QByteArray> readReferenceLayerFiles()
{
    QList<QByteArray> contents;
    for (const QString &name : referenceLayerFiles()) {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        contents << file.readAll();
    }
    return contents;
}

void writeReferenceLayerFiles(const QList<QByteArray> &contents)
{
    const QStringList &names = referenceLayerFiles();
    ASSERT_EQ(contents.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QFile file(names[i]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << names[i].toStdString();
        ASSERT_EQ(file.write(contents[i]), contents[i].size()) << names[i].toStdString();
    }
}

} // namespace korvis::test
