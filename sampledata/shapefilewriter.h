#pragma once

#include "sampledata/geometry.h"

#include <QString>

namespace korvis::sampledata {

/// Writes a layer as the shapefile triple DIR/key.shp, .shx and .dbf (with .prj and .cpg beside
/// them). Polygon rings are stored as the format requires: outer rings clockwise, holes
/// counter-clockwise, every ring closed. Throws std::runtime_error when a file cannot be written.
void writeShapefile(const QString &dir, const Layer &layer);

} // namespace korvis::sampledata
