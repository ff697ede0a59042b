/*
 * Builds the pieces of the sample basin's layers. It has field shorthands and a LayerBuilder that
 * fills each feature's values. It also has generators for irregular blobs, rectangles and randomly
 * bent lines, and a Spacing index that tests whether a circle clears the circles added before it.
 * A LayerBuilder is constructed with its fields, then add is called once per feature. add sets a
 * sequential featureid, copies the named values, makes polygon rings closed and correctly wound,
 * and fills any AREA, PERIMETER or LENGTH field from the measured geometry. Spacing keeps a
 * separate hashed grid for each power-of-two radius class, so a query only scans nearby cells of
 * each class.
 */
#include "sampledata/basinparts.h"

#include "sampledata/measure.h"

#include <algorithm>

namespace korvis::sampledata::basinparts {

namespace {

// Divisors that turn the metres and square metres returned by measure into the kilometre units of
// every non-reference layer.
constexpr double kSquareMetresPerSquareKilometre = 1.0e6;
constexpr double kMetresPerKilometre = 1000.0;

} // namespace

// Names are read as Latin-1, and integer and text fields always get zero decimals.
FieldDef intField(const char *name, int width) { return {QString::fromLatin1(name), FieldType::Integer, width, 0}; }
FieldDef textField(const char *name, int width) { return {QString::fromLatin1(name), FieldType::Text, width, 0}; }
FieldDef realField(const char *name, int width, int decimals) { return {QString::fromLatin1(name), FieldType::Double, width, decimals}; }

LayerBuilder::LayerBuilder(const char *key, ShapeKind kind, std::vector<FieldDef> fields, bool featureIds)
{
    mLayer.key = QString::fromLatin1(key);
    mLayer.kind = kind;
    // References keep the area as the map component computes it (square map units), as the
    // update program stores it for each new reference, so the search's area filter treats old
    // and new references alike. Every other layer stores square kilometres and kilometres,
    // the units the feature viewers print after the figures.
    mKilometres = mLayer.key != QLatin1String("georef") && mLayer.key != QLatin1String("upd_georef");
    // When requested, featureid is always the first field, ahead of the caller's fields, which
    // keep their given order.
    if (featureIds)
        mLayer.fields.push_back(intField("featureid"));
    for (FieldDef &f : fields)
        mLayer.fields.push_back(std::move(f));
}

Feature &LayerBuilder::add(Geometry geometry, std::initializer_list<std::pair<const char *, Value>> values)
{
    Feature f;
    // Every field starts as a default Value, so any field not named in values keeps that default.
    f.values.assign(mLayer.fields.size(), Value{});
    const int id = mLayer.fieldIndex(QStringLiteral("featureid"));
    // featureid is the 1-based position in the layer: the third feature added gets 3.
    if (id >= 0)
        f.values[std::size_t(id)] = (long long)(mLayer.features.size() + 1);
    for (const auto &[name, value] : values) {
        const int i = mLayer.fieldIndex(QString::fromLatin1(name));
        // Every name passed must be a field of this layer. Only debug builds check this.
        Q_ASSERT(i >= 0);
        f.values[std::size_t(i)] = value;
    }
    if (mLayer.kind == ShapeKind::Polygon) {
        // Rings as the shapefile stores them (closed, outer rings clockwise, holes
        // counter-clockwise), so that the measures are those of the stored polygon.
        for (Part &p : geometry.parts) {
            p.points = geom::closed(std::move(p.points));
            // An outer ring with negative signed area, or a hole with non-negative area, is kept
            // as it is. Any other ring is reversed.
            if ((geom::signedArea(p.points) < 0.0) == p.hole)
                std::reverse(p.points.begin(), p.points.end());
        }
    }
    const int area = mLayer.fieldIndex(QStringLiteral("AREA"));
    const int perimeter = mLayer.fieldIndex(QStringLiteral("PERIMETER"));
    const int length = mLayer.fieldIndex(QStringLiteral("LENGTH"));
    // The geometry is measured only when the layer has at least one of these fields.
    if (area >= 0 || perimeter >= 0 || length >= 0) {
        const Measure m = measure(geometry, mLayer.kind);
        const double areaUnit = mKilometres ? kSquareMetresPerSquareKilometre : 1.0;
        const double lengthUnit = mKilometres ? kMetresPerKilometre : 1.0;
        // For example, 2,500,000 measured square metres become 2.5 in a kilometre layer but stay
        // 2,500,000 in georef and upd_georef.
        if (area >= 0)
            f.values[std::size_t(area)] = m.area / areaUnit;
        if (perimeter >= 0)
            f.values[std::size_t(perimeter)] = m.perimeter / lengthUnit;
        // LENGTH receives the same perimeter figure that measure returns, converted with the
        // length unit.
        if (length >= 0)
            f.values[std::size_t(length)] = m.perimeter / lengthUnit;
    }
    f.geometry = std::move(geometry);
    mLayer.features.push_back(std::move(f));
    // The returned reference points into the feature vector, so it stays valid only until the next
    // add reallocates it.
    return mLayer.features.back();
}

// The radius varies around the circle as the sum of harmonics 2 to 6, each with a random phase.
// The ring is then stretched along x, rotated by angle and moved to centre.
Path blob(Random &random, Point centre, double radius, int vertices, double roughness, double stretch, double angle)
{
    double amp[7], phase[7];
    for (int k = 2; k < 7; ++k) {
        // Amplitudes shrink as 1/(k-1). With roughness 0.3, harmonic 2 lies between 0.06 and 0.3,
        // and harmonic 6 between 0.015 and 0.075.
        amp[k] = roughness * random.uniform(0.2, 1.0) / (k - 1);
        phase[k] = random.uniform(0, 2 * kPi);
    }
    const double c = std::cos(angle), s = std::sin(angle);
    Path ring;
    for (int i = 0; i < vertices; ++i) {
        const double a = 2.0 * kPi * i / vertices;
        double r = 1.0;
        for (int k = 2; k < 7; ++k)
            r += amp[k] * std::sin(k * a + phase[k]);
        // Flooring at 0.55 of the nominal radius keeps deep troughs from pulling the outline close
        // to the centre.
        r = std::max(r, 0.55) * radius;
        const double lx = r * std::cos(a) * stretch, ly = r * std::sin(a);
        ring.push_back({centre.x + lx * c - ly * s, centre.y + lx * s + ly * c});
    }
    // The ring is closed by repeating its first point, so it holds vertices + 1 points.
    ring.push_back(ring.front());
    return ring;
}

Path rectangle(double x0, double y0, double x1, double y1)
{
    // This is a closed five-point ring. With x0 < x1 and y0 < y1 it runs up the west side first.
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

// Builds the line by midpoint displacement. Each pass splits every segment and pushes the new
// midpoint sideways by a bell-shaped random fraction of that segment's length. A depth of d gives
// 2^d segments before densify resamples them at spacing.
Path wanderingLine(Random &random, Point a, Point b, double bend, int depth, double spacing)
{
    std::vector<Point> pts{a, b};
    for (int d = 0; d < depth; ++d) {
        std::vector<Point> next;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Point p = pts[i], q = pts[i + 1];
            const double len = geom::distance(p, q);
            const double off = random.bell() * bend * len;
            // Clamping the divisor to 1 avoids dividing by zero on a zero-length segment. It
            // leaves the normal shorter than unit length on segments under 1.
            const double nx = -(q.y - p.y) / std::max(len, 1.0), ny = (q.x - p.x) / std::max(len, 1.0);
            next.push_back(p);
            next.push_back({(p.x + q.x) / 2 + nx * off, (p.y + q.y) / 2 + ny * off});
        }
        // The loop above only pushes segment starts, so the final endpoint is appended here.
        next.push_back(pts.back());
        pts = std::move(next);
    }
    return geom::densify(pts, spacing);
}

bool Spacing::free(Point p, double r) const
{
    for (const auto &[sizeClass, grid] : mGrids) {
        const double cellSize = grid.cell;
        // A stored circle can overlap only if its centre lies within r plus the class's largest
        // radius. For example, with a cell of 40, r of 10 and largest of 30, reach is 1 and a 3 by
        // 3 block is scanned.
        const int reach = int(std::ceil((r + grid.largest) / cellSize));
        const long long ci = (long long)std::floor(p.x / cellSize), cj = (long long)std::floor(p.y / cellSize);
        for (long long j = cj - reach; j <= cj + reach; ++j) {
            for (long long i = ci - reach; i <= ci + reach; ++i) {
                auto it = grid.cells.find(key(i, j));
                if (it == grid.cells.end())
                    continue;
                for (const auto &[q, rq] : it->second) {
                    // Circles that exactly touch, at distance r + rq, still count as free.
                    if (geom::distance(p, q) < r + rq)
                        return false;
                }
            }
        }
    }
    return true;
}

void Spacing::add(Point p, double r)
{
    // The size class is floor(log2(r / mSmallest)), and radii below mSmallest fall into class 0.
    // For example, with mSmallest 100, r 450 gives log2 4.5 ≈ 2.17, which is class 2.
    const int sizeClass = std::max(0, int(std::floor(std::log2(std::max(r, mSmallest) / mSmallest))));
    Grid &grid = mGrids[sizeClass];
    if (grid.cell == 0.0)
        grid.cell = 2.0 * mSmallest * std::ldexp(1.0, sizeClass + 1);
    // Each circle is stored only in the cell holding its centre. free widens its search by largest
    // to make up for this.
    grid.cells[key((long long)std::floor(p.x / grid.cell), (long long)std::floor(p.y / grid.cell))].push_back({p, r});
    grid.largest = std::max(grid.largest, r);
}

} // namespace korvis::sampledata::basinparts
