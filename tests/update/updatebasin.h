#pragma once

// Test fixture of the update program: a copy of the sample basin in the current directory, and the
// program's state put back after each test.

#include "sampledata/samplebasin.h"
#include "update/start/general.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

namespace korvis::test {

/// Puts a copy of the sample basin (or one of its variants) into the current directory. Each
/// variant is written once per test binary and copied from there.
inline void copyUpdateBasinHere(const QString &variant = QString())
{
    static QMap<QString, std::shared_ptr<QTemporaryDir>> written;
    auto &dir = written[variant];
    if (!dir) {
        dir = std::make_shared<QTemporaryDir>();
        sampledata::SampleOptions options;
        options.variant = variant;
        options.pictures = false;
        sampledata::writeSampleBasin(dir->path(), options);
    }
    sampledata::copySampleBasin(dir->path(), QDir::currentPath());
}

/// Closes the databases a test left open and puts the update program's globals back.
inline void resetUpdateState()
{
    for (const auto &db : {update::CatalogueDb, update::UpdateDb}) {
        if (db && db->isOpen())
            db->Close();
    }
    update::resetGlobals();
}

} // namespace korvis::test
