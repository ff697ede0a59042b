#pragma once

#include <QString>
#include <QStringList>

namespace korvis::test {

/// The base sample basin, written once per test run into a folder of its own and then only read.
/// Tests that change files work in a copy (see copyBaseBasin).
const QString &baseBasinFolder();

/// Copies the base basin into `dir`.
void copyBaseBasin(const QString &dir);

/// The keys of every shape data set the basin must hold: the 31 layer keys, the detailed rivers
/// and upd_georef.
QStringList basinLayerKeys();

} // namespace korvis::test
