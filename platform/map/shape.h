#pragma once

#include <QList>
#include <QMetaType>
#include <QPolygonF>
#include <QRectF>

#include <variant>

namespace korvis::map {

/// Shape type codes, as the field "Shape" and MapLayer::shapeType() report them.
enum ShapeTypeCode : int {
    ShapeTypePoint = 21,
    ShapeTypeLine = 22,
    ShapeTypePolygon = 23,
};

/// A point in map units: x is the easting, y the northing.
class Point
{
public:
    Point() = default;
    Point(double x, double y) : mX(x), mY(y) {}

    double X() const { return mX; }
    double Y() const { return mY; }
    void setX(double x) { mX = x; }
    void setY(double y) { mY = y; }

    QPointF toPointF() const { return {mX, mY}; }
    bool operator==(const Point &other) const = default;

private:
    double mX = 0;
    double mY = 0;
};

/// An axis-parallel rectangle in map units. Top is the larger northing, Bottom the smaller one,
/// so Height = Top - Bottom is positive for a rectangle set up the usual way round.
class Rectangle
{
public:
    Rectangle() = default;
    /// Edges in the order left, top, right, bottom.
    Rectangle(double left, double top, double right, double bottom)
        : mLeft(left), mTop(top), mRight(right), mBottom(bottom)
    {}
    /// The zero-size rectangle at a point.
    static Rectangle atPoint(const Point &p) { return {p.X(), p.Y(), p.X(), p.Y()}; }
    /// The rectangle of a QRectF whose y axis points north (top() is the smaller northing).
    static Rectangle fromBounds(const QRectF &bounds)
    {
        return {bounds.left(), bounds.bottom(), bounds.right(), bounds.top()};
    }

    double Left() const { return mLeft; }
    double Right() const { return mRight; }
    double Top() const { return mTop; }
    double Bottom() const { return mBottom; }
    double Width() const { return mRight - mLeft; }
    double Height() const { return mTop - mBottom; }
    void setLeft(double v) { mLeft = v; }
    void setRight(double v) { mRight = v; }
    void setTop(double v) { mTop = v; }
    void setBottom(double v) { mBottom = v; }

    Point center() const { return {(mLeft + mRight) / 2, (mTop + mBottom) / 2}; }

    /// Scales width and height by `factor` about the centre (1.5 makes it half as large again).
    void scale(double factor);
    /// Widens the rectangle to the smallest one that holds both it and `other`.
    void unite(const Rectangle &other);
    /// A rectangle with Left <= Right and Bottom <= Top.
    Rectangle normalized() const;
    /// True when the two (normalized) rectangles share at least one point.
    bool intersects(const Rectangle &other) const;
    bool contains(const Point &p) const;

    /// The same area as a QRectF with y pointing north: QRectF::top() is Bottom().
    QRectF toBounds() const;

    bool operator==(const Rectangle &other) const = default;

private:
    double mLeft = 0;
    double mTop = 0;
    double mRight = 0;
    double mBottom = 0;
};

/// A line of one or more parts, each a run of at least two points.
class Line
{
public:
    Line() = default;
    explicit Line(QList<QPolygonF> parts) : mParts(std::move(parts)) {}
    explicit Line(const QPolygonF &part) : mParts{part} {}

    const QList<QPolygonF> &Parts() const { return mParts; }
    /// The smallest rectangle holding every point (zero-size at 0,0 for a line without points).
    Rectangle Extent() const;
    /// Total length of all parts in map units (from GEOS).
    double Length() const;

private:
    QList<QPolygonF> mParts;
};

/// A polygon of one or more rings. Rings that lie inside another ring are holes of it; rings
/// need not be closed or oriented, the data side closes and orients them when it stores them.
class Polygon
{
public:
    Polygon() = default;
    explicit Polygon(QList<QPolygonF> parts) : mParts(std::move(parts)) {}
    explicit Polygon(const QPolygonF &ring) : mParts{ring} {}
    static Polygon fromRectangle(const Rectangle &r);

    const QList<QPolygonF> &Parts() const { return mParts; }
    Rectangle Extent() const;
    /// Area in square map units, holes subtracted (from GEOS).
    double Area() const;
    /// Length of all rings, holes included, in map units (from GEOS).
    double Perimeter() const;

private:
    QList<QPolygonF> mParts;
};

enum class ShapeKind { Null, Point, Rectangle, Line, Polygon };

/// Any one shape, or none: the value of a feature's field "Shape", a search shape, a tracked
/// shape. Cheap to copy for points and rectangles; lines and polygons share their parts.
class Shape
{
public:
    Shape() = default;
    Shape(const Point &p) : mValue(p) {}
    Shape(const Rectangle &r) : mValue(r) {}
    Shape(const Line &l) : mValue(l) {}
    Shape(const Polygon &g) : mValue(g) {}

    ShapeKind kind() const { return static_cast<ShapeKind>(mValue.index()); }
    bool isNull() const { return kind() == ShapeKind::Null; }

    /// 21 point, 22 line, 23 polygon (a rectangle counts as a polygon); 0 for no shape.
    int shapeType() const;

    const Point *asPoint() const { return std::get_if<Point>(&mValue); }
    const Rectangle *asRectangle() const { return std::get_if<Rectangle>(&mValue); }
    const Line *asLine() const { return std::get_if<Line>(&mValue); }
    const Polygon *asPolygon() const { return std::get_if<Polygon>(&mValue); }

    /// The bounding rectangle: zero-size at a point, the rectangle itself, a line's or polygon's
    /// Extent; zero-size at 0,0 for no shape.
    Rectangle Extent() const;

private:
    std::variant<std::monostate, Point, Rectangle, Line, Polygon> mValue;
};

/// Area of a shape in square map units as GEOS computes it: a polygon's or rectangle's area with
/// holes subtracted; 0 for points and lines. A writer of data sets that stores areas uses this so
/// that they agree with what the map computes.
double shapeArea(const Shape &shape);
/// Perimeter of a shape as GEOS computes it: the length of all rings of a polygon or rectangle,
/// the length of a line; 0 for a point.
double shapePerimeter(const Shape &shape);

} // namespace korvis::map

Q_DECLARE_METATYPE(korvis::map::Shape)
