#include "tests/common/basincopy.h"

#include "sampledata/samplebasin.h"

#include <QDir>
#include <QTemporaryDir>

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

} // namespace

const QString &sampleBasinFolder(const QString &variant)
{
    // Writing the basin takes far longer than copying it, and the tests of one binary need a
    // handful of variants at most.
    static std::map<QString, WrittenBasin> written;
    auto found = written.find(variant);
    if (found == written.end()) {
        auto dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw std::runtime_error("no temporary folder for the sample basin");
        sampledata::SampleOptions options;
        options.variant = variant;
        options.pictures = false;
        sampledata::writeSampleBasin(dir->path(), options);
        // Kept only once written whole, so a failed write is not taken for a basin later.
        const QString path = dir->path();
        found = written.emplace(variant, WrittenBasin{std::move(dir), path}).first;
    }
    return found->second.path;
}

void copySampleBasinHere(const QString &variant)
{
    sampledata::copySampleBasin(sampleBasinFolder(variant), QDir::currentPath());
}

} // namespace korvis::test
