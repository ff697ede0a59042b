/*
 * Geometry arithmetic for map shapes: rectangle edge operations, extents from point lists, and
 * area and perimeter through GEOS. Rectangle methods that compare or combine normalize first, so
 * rectangles with swapped edges still work. shapeArea and shapePerimeter compute rectangles from
 * their edges and hand other shapes to measure, which converts them with geos::fromShape and gives
 * 0 when the conversion or the GEOS call fails.
 */
#include "shape.h"

#include "geosutil.h"

#include <algorithm>

namespace korvis::map {

namespace {

Rectangle extentOf(const QList<QPolygonF> &parts)
{
    // The first point seeds all four edges; with no points they stay at 0, giving a zero-size
    // rectangle at 0,0.
    bool any = false;
    double left = 0, right = 0, top = 0, bottom = 0;
    for (const QPolygonF &part : parts) {
        for (const QPointF &p : part) {
            if (!any) {
                left = right = p.x();
                top = bottom = p.y();
                any = true;
            } else {
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                bottom = std::min(bottom, p.y());
                top = std::max(top, p.y());
            }
        }
    }
    // The constructor takes left, top, right, bottom in that order.
    return {left, top, right, bottom};
}

double measure(const Shape &shape, bool area)
{
    auto geometry = geos::fromShape(shape);
    if (!geometry)
        return 0;
    double value = 0;
    const int ok = area ? GEOSArea_r(geos::context(), geometry.get(), &value)
                        : GEOSLength_r(geos::context(), geometry.get(), &value);
    // GEOS returns 0 when the computation fails, which is reported as a measure of 0.
    return ok ? value : 0;
}

} // namespace

void Rectangle::scale(double factor)
{
    // The centre stays fixed: left 0, right 10 scaled by 1.5 gives a half width of 7.5 and edges
    // -2.5 and 12.5. Swapped edges stay swapped, since the width keeps its sign.
    const Point c = center();
    const double halfWidth = Width() * factor / 2;
    const double halfHeight = Height() * factor / 2;
    mLeft = c.X() - halfWidth;
    mRight = c.X() + halfWidth;
    mBottom = c.Y() - halfHeight;
    mTop = c.Y() + halfHeight;
}

void Rectangle::unite(const Rectangle &other)
{
    // Both inputs are normalized first, so the result is always normalized.
    const Rectangle a = normalized();
    const Rectangle b = other.normalized();
    mLeft = std::min(a.mLeft, b.mLeft);
    mRight = std::max(a.mRight, b.mRight);
    mBottom = std::min(a.mBottom, b.mBottom);
    mTop = std::max(a.mTop, b.mTop);
}

Rectangle Rectangle::normalized() const
{
    return {std::min(mLeft, mRight), std::max(mTop, mBottom), std::max(mLeft, mRight), std::min(mTop, mBottom)};
}

bool Rectangle::intersects(const Rectangle &other) const
{
    const Rectangle a = normalized();
    const Rectangle b = other.normalized();
    // Comparisons are inclusive, so rectangles that only touch at an edge or corner count as
    // intersecting.
    return a.mLeft <= b.mRight && b.mLeft <= a.mRight && a.mBottom <= b.mTop && b.mBottom <= a.mTop;
}

bool Rectangle::contains(const Point &p) const
{
    const Rectangle a = normalized();
    return p.X() >= a.mLeft && p.X() <= a.mRight && p.Y() >= a.mBottom && p.Y() <= a.mTop;
}

QRectF Rectangle::toBounds() const
{
    const Rectangle a = normalized();
    // The two corners are given as Bottom-left and Right-top, so QRectF::top() holds the smaller
    // northing.
    return QRectF(QPointF(a.mLeft, a.mBottom), QPointF(a.mRight, a.mTop));
}

Rectangle Line::Extent() const
{
    return extentOf(mParts);
}

double Line::Length() const
{
    return shapePerimeter(*this);
}

Polygon Polygon::fromRectangle(const Rectangle &r)
{
    const Rectangle n = r.normalized();
    // Five points: the ring is closed explicitly by repeating its first corner.
    return Polygon(QPolygonF{QPointF(n.Left(), n.Bottom()), QPointF(n.Left(), n.Top()), QPointF(n.Right(), n.Top()),
                             QPointF(n.Right(), n.Bottom()), QPointF(n.Left(), n.Bottom())});
}

Rectangle Polygon::Extent() const
{
    return extentOf(mParts);
}

double Polygon::Area() const
{
    return shapeArea(*this);
}

double Polygon::Perimeter() const
{
    return shapePerimeter(*this);
}

int Shape::shapeType() const
{
    switch (kind()) {
    case ShapeKind::Null:
        return 0;
    case ShapeKind::Point:
        return ShapeTypePoint;
    case ShapeKind::Line:
        return ShapeTypeLine;
    case ShapeKind::Rectangle:
    case ShapeKind::Polygon:
        return ShapeTypePolygon;
    }
    return 0;
}

Rectangle Shape::Extent() const
{
    switch (kind()) {
    case ShapeKind::Null:
        return {};
    case ShapeKind::Point:
        return Rectangle::atPoint(*asPoint());
    case ShapeKind::Rectangle:
        return *asRectangle();
    case ShapeKind::Line:
        return asLine()->Extent();
    case ShapeKind::Polygon:
        return asPolygon()->Extent();
    }
    return {};
}

double shapeArea(const Shape &shape)
{
    // Rectangles are measured from their edges, not through GEOS.
    if (shape.kind() == ShapeKind::Rectangle) {
        const Rectangle r = shape.asRectangle()->normalized();
        return r.Width() * r.Height();
    }
    // Points and lines have no area.
    if (shape.shapeType() != ShapeTypePolygon)
        return 0;
    return measure(shape, true);
}

double shapePerimeter(const Shape &shape)
{
    if (shape.kind() == ShapeKind::Rectangle) {
        const Rectangle r = shape.asRectangle()->normalized();
        return 2 * (r.Width() + r.Height());
    }
    // Lines and polygons reach GEOS; a null shape or point gives 0.
    if (shape.kind() == ShapeKind::Point || shape.isNull())
        return 0;
    return measure(shape, false);
}

} // namespace korvis::map
