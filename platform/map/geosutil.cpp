/*
 * Converts shapes and stored parts to GEOS geometries through one GEOS context per thread, whose
 * message handler keeps the latest error or notice for lastError. Repeated vertices are removed
 * from line parts before GEOS sees them. Polygon rings go through assemblePolygons, which closes
 * them, drops degenerate ones and groups each shell with its holes by how deeply it is nested.
 * Several members become one multi geometry, a single member is returned alone, and none gives
 * null.
 */
#include "geosutil.h"

#include <QByteArray>

#include <cstdarg>
#include <cstdio>

namespace korvis::map::geos {

namespace {

struct ThreadContext
{
    GEOSContextHandle_t handle = nullptr;
    QString message;

    ThreadContext()
    {
        handle = GEOS_init_r();
        // `this` is passed as user data; the context is thread_local, so its address stays fixed
        // until the destructor finishes the handle.
        GEOSContext_setErrorMessageHandler_r(handle, &ThreadContext::onMessage, this);
        GEOSContext_setNoticeMessageHandler_r(handle, &ThreadContext::onMessage, this);
    }
    ~ThreadContext() { GEOS_finish_r(handle); }

    static void onMessage(const char *message, void *userdata)
    {
        static_cast<ThreadContext *>(userdata)->message = QString::fromUtf8(message);
    }
};

ThreadContext &threadContext()
{
    thread_local ThreadContext context;
    return context;
}

GEOSCoordSequence *sequence(const QPolygonF &points)
{
    // The points are read in place as x,y pairs of doubles, which the assert guarantees. The two
    // zeros ask for no z and no m values.
    static_assert(sizeof(QPointF) == 2 * sizeof(double));
    return GEOSCoordSeq_copyFromBuffer_r(context(), reinterpret_cast<const double *>(points.constData()),
                                         unsigned(points.size()), 0, 0);
}

GEOSGeometry *ring(const QPolygonF &points)
{
    // The new ring takes ownership of the coordinate sequence.
    return GEOSGeom_createLinearRing_r(context(), sequence(points));
}

/// Closed copy of a ring, or an empty polygon when it has fewer than three distinct points.
QPolygonF closedRing(const QPolygonF &points)
{
    // Example: (0,0),(0,0),(1,0),(1,1),(0,0) loses the repeated first point, then the closing
    // copy, leaves three points and appends (0,0) again: four points.
    QPolygonF result;
    result.reserve(points.size() + 1);
    for (const QPointF &p : points) {
        if (result.isEmpty() || result.last() != p)
            result.append(p);
    }
    if (result.size() > 1 && result.first() == result.last())
        result.removeLast();
    // Fewer than three distinct points cannot enclose an area.
    if (result.size() < 3)
        return {};
    result.append(result.first());
    return result;
}

GeometryPtr collect(int type, std::vector<GEOSGeometry *> &members)
{
    if (members.empty())
        return nullptr;
    // One member is returned as it is, not wrapped in a one-member collection.
    if (members.size() == 1)
        return GeometryPtr(members.front());
    // The collection takes ownership of the member geometries.
    return GeometryPtr(GEOSGeom_createCollection_r(context(), type, members.data(), unsigned(members.size())));
}

GeometryPtr lines(const QList<QPolygonF> &parts)
{
    std::vector<GEOSGeometry *> members;
    for (const QPolygonF &part : parts) {
        QPolygonF cleaned;
        for (const QPointF &p : part) {
            if (cleaned.isEmpty() || cleaned.last() != p)
                cleaned.append(p);
        }
        if (cleaned.size() == 1)
            cleaned.append(cleaned.first());  // a line of one point is still a place to meet
        // A part that was empty adds nothing.
        if (cleaned.size() >= 2)
            members.push_back(GEOSGeom_createLineString_r(context(), sequence(cleaned)));
    }
    return collect(GEOS_MULTILINESTRING, members);
}

GeometryPtr polygons(const QList<QPolygonF> &rings)
{
    std::vector<GEOSGeometry *> members;
    // Each group is a shell followed by its holes; the GEOS polygon takes ownership of the shell
    // and hole rings.
    for (const auto &group : assemblePolygons(rings)) {
        GEOSGeometry *shell = ring(group.front());
        std::vector<GEOSGeometry *> holes;
        for (size_t i = 1; i < group.size(); ++i)
            holes.push_back(ring(group[i]));
        members.push_back(GEOSGeom_createPolygon_r(context(), shell, holes.data(), unsigned(holes.size())));
    }
    return collect(GEOS_MULTIPOLYGON, members);
}

GeometryPtr points(const QList<QPolygonF> &parts)
{
    std::vector<GEOSGeometry *> members;
    for (const QPolygonF &part : parts) {
        // Every vertex of every part becomes a point of its own.
        for (const QPointF &p : part)
            members.push_back(GEOSGeom_createPointFromXY_r(context(), p.x(), p.y()));
    }
    return collect(GEOS_MULTIPOINT, members);
}

} // namespace

GEOSContextHandle_t context()
{
    return threadContext().handle;
}

QString lastError()
{
    return threadContext().message;
}

void GeometryDeleter::operator()(GEOSGeometry *g) const
{
    GEOSGeom_destroy_r(context(), g);
}

void PreparedDeleter::operator()(const GEOSPreparedGeometry *g) const
{
    GEOSPreparedGeom_destroy_r(context(), g);
}

std::vector<std::vector<QPolygonF>> assemblePolygons(const QList<QPolygonF> &rings)
{
    std::vector<QPolygonF> closed;
    std::vector<QRectF> bounds;
    for (const QPolygonF &r : rings) {
        QPolygonF c = closedRing(r);
        if (c.isEmpty())
            continue;
        bounds.push_back(c.boundingRect());
        closed.push_back(std::move(c));
    }
    const size_t n = closed.size();
    // Nesting depth: how many other rings hold a ring's first vertex. Even depth is a shell, odd a
    // hole of the innermost shell around it.
    std::vector<int> depth(n, 0);
    std::vector<int> parent(n, -1);
    // A ring is tested against another only when the other's bounds hold its bounds, a cheap
    // filter before the point-in-ring test. Example: a lake ring inside a country ring gets depth
    // 1 and the country as parent; an island in the lake gets depth 2 and becomes a shell of its
    // own.
    for (size_t i = 0; i < n; ++i) {
        const QPointF probe = closed[i].first();
        double parentArea = 0;
        for (size_t j = 0; j < n; ++j) {
            if (i == j || !bounds[j].contains(bounds[i]))
                continue;
            if (!closed[j].containsPoint(probe, Qt::OddEvenFill))
                continue;
            ++depth[i];
            const double area = bounds[j].width() * bounds[j].height();
            // The holding ring with the smallest bounding-box area is taken as the innermost one.
            if (parent[i] < 0 || area < parentArea) {
                parent[i] = int(j);
                parentArea = area;
            }
        }
    }
    std::vector<std::vector<QPolygonF>> groups;
    std::vector<int> groupOf(n, -1);
    for (size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 == 0) {
            groupOf[i] = int(groups.size());
            groups.push_back({closed[i]});
        }
    }
    // A hole whose innermost holder did not become a shell is kept as a polygon of its own, not
    // dropped.
    for (size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 == 1) {
            const int p = parent[i];
            if (p >= 0 && groupOf[size_t(p)] >= 0)
                groups[size_t(groupOf[size_t(p)])].push_back(closed[i]);
            else
                groups.push_back({closed[i]});
        }
    }
    return groups;
}

GeometryPtr fromParts(int shapeType, const QList<QPolygonF> &parts)
{
    switch (shapeType) {
    case ShapeTypePoint:
        return points(parts);
    case ShapeTypeLine:
        return lines(parts);
    case ShapeTypePolygon:
        return polygons(parts);
    // Any other shape type code gives no geometry.
    default:
        return nullptr;
    }
}

GeometryPtr fromShape(const Shape &shape)
{
    switch (shape.kind()) {
    case ShapeKind::Null:
        return nullptr;
    case ShapeKind::Point:
        return GeometryPtr(GEOSGeom_createPointFromXY_r(context(), shape.asPoint()->X(), shape.asPoint()->Y()));
    case ShapeKind::Rectangle: {
        const Rectangle r = shape.asRectangle()->normalized();
        // Example: left = right = 2 and bottom = top = 5 give the point (2,5); a width of 0 and a
        // height of 3 give a two-point line from corner to corner.
        if (r.Width() == 0 && r.Height() == 0)
            return GeometryPtr(GEOSGeom_createPointFromXY_r(context(), r.Left(), r.Bottom()));
        if (r.Width() == 0 || r.Height() == 0)
            return lines({QPolygonF{QPointF(r.Left(), r.Bottom()), QPointF(r.Right(), r.Top())}});
        return GeometryPtr(GEOSGeom_createRectangle_r(context(), r.Left(), r.Bottom(), r.Right(), r.Top()));
    }
    case ShapeKind::Line:
        return lines(shape.asLine()->Parts());
    case ShapeKind::Polygon:
        return polygons(shape.asPolygon()->Parts());
    }
    // Reached only for a kind value outside the cases above.
    return nullptr;
}

} // namespace korvis::map::geos
