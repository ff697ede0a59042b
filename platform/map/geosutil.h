#pragma once

// GEOS plumbing of the map data side: one reentrant context per thread, owning pointers and the
// conversion of shapes and stored parts to GEOS geometries. Not part of the public interface.

#include "shape.h"

#include <geos_c.h>

#include <QList>
#include <QPolygonF>
#include <QString>

#include <memory>
#include <vector>

namespace korvis::map::geos {

/// The calling thread's GEOS context (created on first use, destroyed with the thread).
GEOSContextHandle_t context();
/// The last error or notice GEOS reported on this thread.
QString lastError();

struct GeometryDeleter
{
    void operator()(GEOSGeometry *g) const;
};
struct PreparedDeleter
{
    void operator()(const GEOSPreparedGeometry *g) const;
};
using GeometryPtr = std::unique_ptr<GEOSGeometry, GeometryDeleter>;
using PreparedPtr = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

/// The GEOS geometry of a shape; null for a null shape or one without usable parts. A rectangle
/// of no size becomes a point, one of no width or height a line.
GeometryPtr fromShape(const Shape &shape);
/// The GEOS geometry of stored parts of a data set of shape type 21, 22 or 23; null when no part
/// is usable. Polygon rings are closed; a ring inside an odd number of other rings is a hole.
GeometryPtr fromParts(int shapeType, const QList<QPolygonF> &parts);

/// Polygon rings grouped as outer ring followed by its holes; rings closed, rings of fewer than
/// three distinct points dropped.
std::vector<std::vector<QPolygonF>> assemblePolygons(const QList<QPolygonF> &rings);

} // namespace korvis::map::geos
