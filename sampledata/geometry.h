#pragma once

#include <QString>

#include <cmath>
#include <variant>
#include <vector>

namespace korvis::sampledata {

struct Point
{
    double x = 0.0;
    double y = 0.0;
};

using Path = std::vector<Point>;

/// One part of a shape: a line part, or a polygon ring (closed: its last point repeats its first).
struct Part
{
    Path points;
    bool hole = false;
};

/// A point (one part of one point), a line (one or more parts) or a polygon (outer rings, each
/// followed by its holes).
struct Geometry
{
    std::vector<Part> parts;

    static Geometry point(Point p) { return Geometry{{Part{{p}, false}}}; }
    static Geometry line(Path path) { return Geometry{{Part{std::move(path), false}}}; }
    static Geometry polygon(Path outer) { return Geometry{{Part{std::move(outer), false}}}; }
};

enum class ShapeKind { Point, Line, Polygon };
enum class FieldType { Integer, Double, Text };

/// A column of a layer's dBASE table.
struct FieldDef
{
    QString name;
    FieldType type = FieldType::Text;
    int width = 0;
    int decimals = 0;
};

/// An attribute value; monostate is Null.
using Value = std::variant<std::monostate, long long, double, QString>;

struct Feature
{
    Geometry geometry;
    std::vector<Value> values; ///< In the order of the layer's fields.
};

/// A shape data set in memory: its key (the file name without extension), kind, fields and features.
struct Layer
{
    QString key;
    ShapeKind kind = ShapeKind::Point;
    std::vector<FieldDef> fields;
    std::vector<Feature> features;

    int fieldIndex(const QString &name) const;
    std::size_t vertexCount() const;
};

namespace geom {

double signedArea(const Path &ring); ///< Positive when counter-clockwise (y grows upwards).
double length(const Path &path);
double distance(Point a, Point b);
Path closed(Path ring);
/// Chaikin corner cutting; the ends of an open path stay where they are.
Path chaikin(const Path &path, int iterations, bool closedRing);
/// Douglas-Peucker generalisation keeping the ends.
Path simplify(const Path &path, double tolerance);
/// Inserts points so that no segment is longer than `spacing`.
Path densify(const Path &path, double spacing);
bool pointInRing(Point p, const Path &ring);
/// A closed ring around a centre with a wobbling radius: `radius(angle)` gives the distance.
template<typename F>
Path radialRing(Point centre, int vertices, F radius)
{
    Path ring;
    ring.reserve(std::size_t(vertices) + 1);
    for (int i = 0; i < vertices; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / vertices;
        const double r = radius(a);
        ring.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
    ring.push_back(ring.front());
    return ring;
}

} // namespace geom

/// A raster of labels (one int per cell, -1 for none) turned into polygons whose shared borders are
/// identical point for point, so that the polygons tile without gaps or overlaps.
class LabelGrid
{
public:
    LabelGrid(int width, int height, double originX, double originY, double cellSize);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    double cellSize() const { return mCell; }
    Point cellCentre(int i, int j) const;
    int &at(int i, int j) { return mLabels[std::size_t(j) * std::size_t(mWidth) + std::size_t(i)]; }
    int at(int i, int j) const;

    /// Positions of the border points (grid corners and edge midpoints) after smoothing: every
    /// point of a border between two labels moves the same way for both sides, and points where
    /// three or more labels meet stay fixed. `wobble` first displaces corner points by up to that
    /// fraction of a cell (deterministic for `seed`).
    std::vector<Point> smoothedBorders(int smoothing, double wobble, unsigned long long seed) const;

    /// The polygons of every label (index = label), rings counter-clockwise for outer rings and
    /// clockwise for holes. `borders` comes from smoothedBorders() of this grid or of a finer
    /// grid of the same size whose borders include all of this grid's borders, so that nested
    /// partitions share their border lines exactly.
    std::vector<Geometry> polygons(int labelCount, const std::vector<Point> &borders) const;

private:
    int mWidth;
    int mHeight;
    double mX0;
    double mY0;
    double mCell;
    std::vector<int> mLabels;
};

} // namespace korvis::sampledata
