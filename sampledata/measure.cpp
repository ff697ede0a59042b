/*
 * Computes the area and perimeter of sample geometries and tests whether polygons are valid.
 * measure hands polygon rings to the map component's own shape functions, so stored values match
 * what the programs measure. The validity test goes through GEOS instead: it turns the parts into
 * one multipolygon on the map's per-thread context.
 */
#include "sampledata/measure.h"

#include "platform/map/geosutil.h"
#include "platform/map/shape.h"

#include <geos_c.h>

namespace korvis::sampledata {

namespace {

// The ring is built from the points as given, with no closing point added. GEOS takes ownership of
// the coordinate sequence when the ring is made.
GEOSGeometry *ring(GEOSContextHandle_t h, const Path &points)
{
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, unsigned(points.size()), 2);
    for (std::size_t i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, unsigned(i), points[i].x, points[i].y);
    return GEOSGeom_createLinearRing_r(h, seq);
}

/// The polygon as GEOS geometry: each outer ring with the holes that follow it.
GEOSGeometry *toGeos(GEOSContextHandle_t h, const Geometry &g)
{
    std::vector<GEOSGeometry *> polygons;
    std::size_t i = 0;
    // Each pass takes the next part as an outer ring and then gathers the holes that follow it.
    // For example, parts [outer, hole, outer] give two polygons, and the first has one hole.
    while (i < g.parts.size()) {
        GEOSGeometry *shell = ring(h, g.parts[i].points);
        std::vector<GEOSGeometry *> holes;
        ++i;
        while (i < g.parts.size() && g.parts[i].hole) {
            holes.push_back(ring(h, g.parts[i].points));
            ++i;
        }
        // The polygon owns its shell and holes, and the collection owns its polygons, so only the
        // returned geometry has to be released.
        polygons.push_back(GEOSGeom_createPolygon_r(h, shell, holes.data(), unsigned(holes.size())));
    }
    return GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polygons.data(), unsigned(polygons.size()));
}

} // namespace

Measure measure(const Geometry &geometry, ShapeKind kind)
{
    Measure m;
    if (kind == ShapeKind::Point)
        return m;
    // A line's perimeter is the summed length of all its parts. Area stays 0 here, as it does for
    // a point.
    if (kind == ShapeKind::Line) {
        for (const Part &p : geometry.parts)
            m.perimeter += geom::length(p.points);
        return m;
    }
    QList<QPolygonF> rings;
    for (const Part &p : geometry.parts) {
        QPolygonF ring;
        ring.reserve(qsizetype(p.points.size()));
        for (const Point &pt : p.points)
            ring.append(QPointF(pt.x, pt.y));
        rings.append(ring);
    }
    const map::Shape shape{map::Polygon(rings)};
    m.area = map::shapeArea(shape);
    m.perimeter = map::shapePerimeter(shape);
    return m;
}

bool isValidPolygon(const Geometry &geometry)
{
    // The map's context for this thread, so the sample data and the map share one GEOS set-up.
    GEOSContextHandle_t h = map::geos::context();
    const map::geos::GeometryPtr g(toGeos(h, geometry));
    // GEOSisValid_r returns 2 on an exception, and that counts here as invalid.
    return GEOSisValid_r(h, g.get()) == 1;
}

} // namespace korvis::sampledata
