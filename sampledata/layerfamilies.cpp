#include "sampledata/layerfamilies.h"

#include "sampledata/measure.h"

#include <algorithm>

namespace korvis::sampledata::layerfamilies {

namespace {

constexpr double kSquareMetresPerSquareKilometre = 1.0e6;
constexpr double kMetresPerKilometre = 1000.0;

} // namespace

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
    if (featureIds)
        mLayer.fields.push_back(intField("featureid"));
    for (FieldDef &f : fields)
        mLayer.fields.push_back(std::move(f));
}

Feature &LayerBuilder::add(Geometry geometry, std::initializer_list<std::pair<const char *, Value>> values)
{
    Feature f;
    f.values.assign(mLayer.fields.size(), Value{});
    const int id = mLayer.fieldIndex(QStringLiteral("featureid"));
    if (id >= 0)
        f.values[std::size_t(id)] = (long long)(mLayer.features.size() + 1);
    for (const auto &[name, value] : values) {
        const int i = mLayer.fieldIndex(QString::fromLatin1(name));
        Q_ASSERT(i >= 0);
        f.values[std::size_t(i)] = value;
    }
    if (mLayer.kind == ShapeKind::Polygon) {
        // Rings as the shapefile stores them (closed, outer rings clockwise, holes
        // counter-clockwise), so that the measures are those of the stored polygon.
        for (Part &p : geometry.parts) {
            p.points = geom::closed(std::move(p.points));
            if ((geom::signedArea(p.points) < 0.0) == p.hole)
                std::reverse(p.points.begin(), p.points.end());
        }
    }
    const int area = mLayer.fieldIndex(QStringLiteral("AREA"));
    const int perimeter = mLayer.fieldIndex(QStringLiteral("PERIMETER"));
    const int length = mLayer.fieldIndex(QStringLiteral("LENGTH"));
    if (area >= 0 || perimeter >= 0 || length >= 0) {
        const Measure m = measure(geometry, mLayer.kind);
        const double areaUnit = mKilometres ? kSquareMetresPerSquareKilometre : 1.0;
        const double lengthUnit = mKilometres ? kMetresPerKilometre : 1.0;
        if (area >= 0)
            f.values[std::size_t(area)] = m.area / areaUnit;
        if (perimeter >= 0)
            f.values[std::size_t(perimeter)] = m.perimeter / lengthUnit;
        if (length >= 0)
            f.values[std::size_t(length)] = m.perimeter / lengthUnit;
    }
    f.geometry = std::move(geometry);
    mLayer.features.push_back(std::move(f));
    return mLayer.features.back();
}

Path blob(Random &random, Point centre, double radius, int vertices, double roughness, double stretch, double angle)
{
    double amp[7], phase[7];
    for (int k = 2; k < 7; ++k) {
        amp[k] = roughness * random.uniform(0.2, 1.0) / (k - 1);
        phase[k] = random.uniform(0, 2 * kPi);
    }
    const double c = std::cos(angle), s = std::sin(angle);
    Path ring;
    ring.reserve(std::size_t(std::max(0, vertices)) + 1);
    for (int i = 0; i < vertices; ++i) {
        const double a = 2.0 * kPi * i / vertices;
        double r = 1.0;
        for (int k = 2; k < 7; ++k)
            r += amp[k] * std::sin(k * a + phase[k]);
        r = std::max(r, 0.55) * radius;
        const double lx = r * std::cos(a) * stretch, ly = r * std::sin(a);
        ring.push_back({centre.x + lx * c - ly * s, centre.y + lx * s + ly * c});
    }
    ring.push_back(ring.front());
    return ring;
}

Path rectangle(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

Path wanderingLine(Random &random, Point a, Point b, double bend, int depth, double spacing)
{
    std::vector<Point> pts{a, b};
    for (int d = 0; d < depth; ++d) {
        std::vector<Point> next;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const Point p = pts[i], q = pts[i + 1];
            const double len = geom::distance(p, q);
            const double off = random.bell() * bend * len;
            const double nx = -(q.y - p.y) / std::max(len, 1.0), ny = (q.x - p.x) / std::max(len, 1.0);
            next.push_back(p);
            next.push_back({(p.x + q.x) / 2 + nx * off, (p.y + q.y) / 2 + ny * off});
        }
        next.push_back(pts.back());
        pts = std::move(next);
    }
    return geom::densify(pts, spacing);
}

Spacing::Spacing(double smallest, double x0, double y0, double size)
    : mSmallest(std::max(1.0, smallest)), mX0(x0), mY0(y0), mSize(std::max(1.0, size))
{
    // Cells a little wider than the smallest circles, so most circles hold the middle of a cell or
    // more; never more than a few million of them.
    mRaster = Raster(std::max(4.0 * mSmallest, mSize / 4096.0), mSize);
    mMiddles.assign(std::size_t(mRaster.n) * std::size_t(mRaster.n), kEnd);
}

Spacing::Raster::Raster(double cellSize, double size) : cell(cellSize), n(int(std::ceil(size / cellSize)) + 1) {}

int Spacing::Raster::index(double v, double origin) const
{
    const double k = std::floor((v - origin) / cell);
    return !(k >= 0.0) ? 0 : (k >= double(n - 1) ? n - 1 : int(k));
}

namespace {

/// Widens a bound by far more than the rounding of the coordinates it came from, so the cells found
/// from it never miss a circle that the exact distance check would find overlapping.
double pad(double v, double r)
{
    return 1e-9 * (std::fabs(v) + r) + 1e-6;
}

} // namespace

bool Spacing::overlapsIn(const Grid &grid, int i, int j, Point p, double r) const
{
    for (std::uint32_t e = grid.head[grid.cellAt(i, j)]; e != kEnd; e = mEntries[e].next) {
        const Entry &entry = mEntries[e];
        const double dx = entry.centre.x - p.x, dy = entry.centre.y - p.y, reach = r + entry.r;
        const double d2 = dx * dx + dy * dy, reach2 = reach * reach;
        // The squares decide all but the cases within rounding of touching; those get the very
        // distance that has always decided a placement.
        if (d2 < reach2 * (1.0 - 1e-9))
            return true;
        if (d2 <= reach2 * (1.0 + 1e-9) && geom::distance(p, entry.centre) < reach)
            return true;
    }
    return false;
}

bool Spacing::taken(Point p) const
{
    const double i = std::floor((p.x - mX0) / mRaster.cell), j = std::floor((p.y - mY0) / mRaster.cell);
    if (!(i >= 0.0 && j >= 0.0 && i < double(mRaster.n) && j < double(mRaster.n)))
        return false;
    const std::uint32_t c = mMiddles[mRaster.cellAt(int(i), int(j))];
    return c != kEnd && geom::distance(p, mCircles[c].first) < mCircles[c].second;
}

bool Spacing::free(Point p, double r) const
{
    // The circle the raster names beside the centre is the likeliest to be in the way.
    const double ri = std::floor((p.x - mX0) / mRaster.cell), rj = std::floor((p.y - mY0) / mRaster.cell);
    if (ri >= 0.0 && rj >= 0.0 && ri < double(mRaster.n) && rj < double(mRaster.n)) {
        const std::uint32_t c = mMiddles[mRaster.cellAt(int(ri), int(rj))];
        if (c != kEnd && geom::distance(p, mCircles[c].first) < r + mCircles[c].second)
            return false;
    }
    for (const Grid &grid : mGrids) {
        if (overlapsIn(grid, grid.index(p.x, mX0), grid.index(p.y, mY0), p, r))
            return false;
    }
    const double padX = pad(p.x, r), padY = pad(p.y, r);
    for (const Grid &grid : mGrids) {
        const int ci = grid.index(p.x, mX0), cj = grid.index(p.y, mY0);
        const int i0 = grid.index(p.x - r - padX, mX0), i1 = grid.index(p.x + r + padX, mX0);
        const int j0 = grid.index(p.y - r - padY, mY0), j1 = grid.index(p.y + r + padY, mY0);
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                if ((i != ci || j != cj) && overlapsIn(grid, i, j, p, r))
                    return false;
            }
        }
    }
    return true;
}

void Spacing::add(Point p, double r)
{
    const int sizeClass = std::max(0, int(std::floor(std::log2(std::max(r, mSmallest) / mSmallest))));
    auto it = std::find_if(mGrids.begin(), mGrids.end(), [&](const Grid &g) { return g.sizeClass >= sizeClass; });
    if (it == mGrids.end() || it->sizeClass != sizeClass) {
        // Cells twice as wide as the class's widest square, but never more than a few million.
        Grid grid;
        grid.sizeClass = sizeClass;
        static_cast<Raster &>(grid) = Raster(std::max(4.0 * mSmallest * std::ldexp(1.0, sizeClass + 1), mSize / 2048.0), mSize);
        grid.head.assign(std::size_t(grid.n) * std::size_t(grid.n), kEnd);
        it = mGrids.insert(it, std::move(grid));
    }
    Grid &grid = *it;
    const double padX = pad(p.x, r), padY = pad(p.y, r);
    const int i0 = grid.index(p.x - r - padX, mX0), i1 = grid.index(p.x + r + padX, mX0);
    const int j0 = grid.index(p.y - r - padY, mY0), j1 = grid.index(p.y + r + padY, mY0);
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            std::uint32_t &head = grid.head[grid.cellAt(i, j)];
            mEntries.push_back({p, r, head});
            head = std::uint32_t(mEntries.size() - 1);
        }
    }

    // The raster cells whose middle the circle holds (circles never overlap: one circle a middle),
    // and those it reaches into that name no circle yet.
    const std::uint32_t c = std::uint32_t(mCircles.size());
    mCircles.push_back({p, r});
    const int k0 = mRaster.index(p.x - r, mX0), k1 = mRaster.index(p.x + r, mX0);
    const int l0 = mRaster.index(p.y - r, mY0), l1 = mRaster.index(p.y + r, mY0);
    for (int l = l0; l <= l1; ++l) {
        for (int k = k0; k <= k1; ++k) {
            std::uint32_t &named = mMiddles[mRaster.cellAt(k, l)];
            const double left = mX0 + k * mRaster.cell, bottom = mY0 + l * mRaster.cell;
            const Point middle{left + 0.5 * mRaster.cell, bottom + 0.5 * mRaster.cell};
            const Point nearest{std::clamp(p.x, left, left + mRaster.cell), std::clamp(p.y, bottom, bottom + mRaster.cell)};
            if (geom::distance(p, middle) < r || (named == kEnd && geom::distance(p, nearest) < r))
                named = c;
        }
    }
}

} // namespace korvis::sampledata::layerfamilies
