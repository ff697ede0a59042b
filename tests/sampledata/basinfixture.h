#pragma once

#include "tests/common/basincopy.h"

#include <QStringList>

namespace korvis::test {

/// The keys of every shape data set the basin must hold: the 31 layer keys, the detailed rivers
/// and upd_georef.
QStringList basinLayerKeys();

} // namespace korvis::test
