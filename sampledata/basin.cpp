#include "sampledata/basin.h"

#include "sampledata/measure.h"
#include "sampledata/placenames.h"
#include "sampledata/random.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <queue>
#include <unordered_map>

namespace korvis::sampledata {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSquareMetresPerSquareKilometre = 1.0e6;
constexpr double kMetresPerKilometre = 1000.0;

// ---------------------------------------------------------------------------------------------
// Layer building helpers

FieldDef intField(const char *name, int width = 9) { return {QString::fromLatin1(name), FieldType::Integer, width, 0}; }
FieldDef textField(const char *name, int width) { return {QString::fromLatin1(name), FieldType::Text, width, 0}; }
FieldDef realField(const char *name, int width = 19, int decimals = 6) { return {QString::fromLatin1(name), FieldType::Double, width, decimals}; }

/// Adds features by field name, filling `featureid` (1, 2, ...) and the measures on the way.
class LayerBuilder
{
public:
    LayerBuilder(const char *key, ShapeKind kind, std::vector<FieldDef> fields, bool featureIds = true)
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

    /// Adds a feature; values not named stay Null; AREA, PERIMETER and LENGTH are computed.
    Feature &add(Geometry geometry, std::initializer_list<std::pair<const char *, Value>> values)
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

    Layer take() { return std::move(mLayer); }
    std::size_t size() const { return mLayer.features.size(); }

private:
    Layer mLayer;
    bool mKilometres = true;
};

Path blob(Random &random, Point centre, double radius, int vertices, double roughness, double stretch = 1.0,
          double angle = 0.0)
{
    double amp[7], phase[7];
    for (int k = 2; k < 7; ++k) {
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

/// A line from a to b that bends like a road or a power line: midpoint displacement, then densified.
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

// ---------------------------------------------------------------------------------------------
// The drainage: a tree over the grid cells of the basin that leads every cell to one outlet.

struct Drainage
{
    int w = 0, h = 0;
    double x0 = 0, y0 = 0, cell = 0;
    std::vector<char> inside;
    std::vector<int> downstream; ///< cell index or -1 at the outlet
    std::vector<int> order;      ///< cells from the outlet upwards (each after its downstream cell)
    std::vector<int> accumulation;
    std::vector<std::vector<int>> upstream;
    int outlet = -1;

    int index(int i, int j) const { return j * w + i; }
    Point centre(int c) const { return {x0 + (c % w + 0.5) * cell, y0 + (c / w + 0.5) * cell}; }
    int cellAt(Point p) const
    {
        const int i = int((p.x - x0) / cell), j = int((p.y - y0) / cell);
        if (i < 0 || j < 0 || i >= w || j >= h)
            return -1;
        return index(i, j);
    }
    bool in(Point p) const
    {
        const int c = cellAt(p);
        return c >= 0 && inside[std::size_t(c)];
    }
};

Drainage makeDrainage(Random &random, const Noise &noise, int w, int h, double x0, double y0, double cell)
{
    Drainage d;
    d.w = w;
    d.h = h;
    d.x0 = x0;
    d.y0 = y0;
    d.cell = cell;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    d.inside.assign(n, 0);
    d.downstream.assign(n, -1);
    d.accumulation.assign(n, 0);
    d.upstream.assign(n, {});

    // The basin: an elongated oval with a ragged edge, about 500 km from end to end.
    const Point centre{x0 + w * cell / 2, y0 + h * cell / 2};
    const double a = 0.46 * w * cell, b = 0.34 * h * cell, tilt = 0.45;
    double lobe[5], lobePhase[5];
    for (int k = 0; k < 5; ++k) {
        lobe[k] = random.uniform(0.02, 0.08);
        lobePhase[k] = random.uniform(0, 2 * kPi);
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const Point p = d.centre(d.index(i, j));
            const double dx = p.x - centre.x, dy = p.y - centre.y;
            const double u = dx * std::cos(tilt) + dy * std::sin(tilt), v = -dx * std::sin(tilt) + dy * std::cos(tilt);
            const double ang = std::atan2(v / b, u / a);
            double edge = 1.0;
            for (int k = 0; k < 5; ++k)
                edge += lobe[k] * std::sin((k + 2) * ang + lobePhase[k]);
            edge += 0.07 * noise.at(p.x / 60000.0, p.y / 60000.0, 3);
            if (std::hypot(u / a, v / b) < edge)
                d.inside[std::size_t(d.index(i, j))] = 1;
        }
    }
    // Keep only the largest connected piece, so that every cell can drain to the outlet.
    {
        std::vector<int> component(n, -1);
        int best = -1, bestSize = 0;
        for (std::size_t c = 0; c < n; ++c) {
            if (!d.inside[c] || component[c] >= 0)
                continue;
            const int id = int(c);
            int size = 0;
            std::vector<int> stack{int(c)};
            component[c] = id;
            while (!stack.empty()) {
                const int x = stack.back();
                stack.pop_back();
                ++size;
                const int xi = x % w, xj = x / w;
                const int nb[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (auto &o : nb) {
                    const int ni = xi + o[0], nj = xj + o[1];
                    if (ni < 0 || nj < 0 || ni >= w || nj >= h)
                        continue;
                    const std::size_t y = std::size_t(d.index(ni, nj));
                    if (d.inside[y] && component[y] < 0) {
                        component[y] = id;
                        stack.push_back(int(y));
                    }
                }
            }
            if (size > bestSize) {
                bestSize = size;
                best = id;
            }
        }
        for (std::size_t c = 0; c < n; ++c)
            d.inside[c] = component[c] == best ? 1 : 0;
    }

    // The outlet: the basin's cell farthest to the north-east.
    double bestScore = -1e300;
    for (std::size_t c = 0; c < n; ++c) {
        if (!d.inside[c])
            continue;
        const Point p = d.centre(int(c));
        const double score = (p.x - centre.x) * 0.55 + (p.y - centre.y) * 0.83;
        if (score > bestScore) {
            bestScore = score;
            d.outlet = int(c);
        }
    }

    // Least-cost paths to the outlet over a noisy cost field give a dendritic network.
    std::vector<double> cost(n, 1e300);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    cost[std::size_t(d.outlet)] = 0.0;
    queue.push({0.0, d.outlet});
    std::vector<char> done(n, 0);
    while (!queue.empty()) {
        const auto [c0, c] = queue.top();
        queue.pop();
        if (done[std::size_t(c)])
            continue;
        done[std::size_t(c)] = 1;
        d.order.push_back(c);
        const int ci = c % w, cj = c / w;
        for (int dj = -1; dj <= 1; ++dj) {
            for (int di = -1; di <= 1; ++di) {
                if (!di && !dj)
                    continue;
                const int ni = ci + di, nj = cj + dj;
                if (ni < 0 || nj < 0 || ni >= w || nj >= h)
                    continue;
                const int nc = d.index(ni, nj);
                if (!d.inside[std::size_t(nc)] || done[std::size_t(nc)])
                    continue;
                const Point p = d.centre(nc);
                // Ridges cost much more than valleys, so the paths gather in the valleys; the
                // random factor breaks the straight runs of a regular grid.
                const double relief = noise.at(p.x / 70000.0 + 17.0, p.y / 70000.0 - 3.0, 5);
                const double step = (di && dj ? 1.41421356 : 1.0) * std::exp(3.2 * relief) * (0.4 + 1.2 * random.unit());
                if (c0 + step < cost[std::size_t(nc)]) {
                    cost[std::size_t(nc)] = c0 + step;
                    d.downstream[std::size_t(nc)] = c;
                    queue.push({c0 + step, nc});
                }
            }
        }
    }
    for (auto it = d.order.rbegin(); it != d.order.rend(); ++it) {
        const int c = *it;
        d.accumulation[std::size_t(c)] += 1;
        const int down = d.downstream[std::size_t(c)];
        if (down >= 0) {
            d.accumulation[std::size_t(down)] += d.accumulation[std::size_t(c)];
            d.upstream[std::size_t(down)].push_back(c);
        }
    }
    return d;
}

/// One stream of the network: cells from its source down to the cell where it joins its parent.
struct Stream
{
    std::vector<int> cells;
    int parent = -1;   ///< index of the stream it flows into, -1 for the main river
    int level = 0;     ///< 1 for the main river, 2 for its tributaries, ...
    int mouthAccumulation = 0;
    QString name;
    Path detailed;     ///< the meandering line of the detailed data set
};

std::vector<Stream> extractStreams(const Drainage &d, int threshold)
{
    std::vector<Stream> streams;
    // (head cell at the mouth end, parent stream, level): walk upstream along the largest branch.
    struct Pending { int mouthCell; int junctionCell; int parent; int level; };
    std::vector<Pending> pending{{d.outlet, -1, -1, 1}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        Stream s;
        s.parent = p.parent;
        s.level = p.level;
        s.mouthAccumulation = d.accumulation[std::size_t(p.mouthCell)];
        std::vector<int> upward;
        if (p.junctionCell >= 0)
            upward.push_back(p.junctionCell);
        int c = p.mouthCell;
        const int streamIndex = int(streams.size());
        while (c >= 0) {
            upward.push_back(c);
            int main = -1;
            std::vector<int> others;
            for (int u : d.upstream[std::size_t(c)]) {
                if (d.accumulation[std::size_t(u)] < threshold)
                    continue;
                if (main < 0 || d.accumulation[std::size_t(u)] > d.accumulation[std::size_t(main)]) {
                    if (main >= 0)
                        others.push_back(main);
                    main = u;
                } else {
                    others.push_back(u);
                }
            }
            for (int o : others)
                pending.push_back({o, c, streamIndex, p.level + 1});
            c = main;
        }
        s.cells.assign(upward.rbegin(), upward.rend()); // source first, mouth last
        streams.push_back(std::move(s));
    }
    return streams;
}

Point nearestOn(const Path &path, Point p)
{
    Point best = path.front();
    double bestD = 1e300;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Point a = path[i], b = path[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const Point q{a.x + t * dx, a.y + t * dy};
        const double dd = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (dd < bestD) {
            bestD = dd;
            best = q;
        }
    }
    return best;
}

/// The meandering course of a stream through the centres of its cells.
Path meander(const Drainage &d, const Noise &noise, const std::vector<int> &cells, double spacing, double amplitude)
{
    Path centres;
    for (int c : cells)
        centres.push_back(d.centre(c));
    Path smooth = geom::chaikin(centres, 2, false);
    Path dense = geom::densify(smooth, spacing);
    Path out;
    out.reserve(dense.size());
    double along = 0.0;
    for (std::size_t i = 0; i < dense.size(); ++i) {
        if (i > 0)
            along += geom::distance(dense[i - 1], dense[i]);
        const Point prev = dense[i == 0 ? 0 : i - 1], next = dense[std::min(i + 1, dense.size() - 1)];
        const double len = std::max(geom::distance(prev, next), 1e-9);
        const double nx = -(next.y - prev.y) / len, ny = (next.x - prev.x) / len;
        // Ends stay on their cell centres so that tributaries meet their river.
        const double taper = std::min({1.0, double(i) / 6.0, double(dense.size() - 1 - i) / 6.0});
        const double off = amplitude * taper
                           * (0.7 * noise.at(along / 7000.0 + dense[0].x / 1000.0, 5.5, 2)
                              + 0.3 * noise.at(along / 1500.0, dense[0].y / 1000.0, 2));
        out.push_back({dense[i].x + nx * off, dense[i].y + ny * off});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Lakes: circles that must not overlap. The basin keeps its size while the number of lakes grows
// with the scale, so one grid of fixed cells would fill up and every check would grow with it. Each
// circle goes into the grid of its size class instead, whose cells are as wide as the class's largest
// circle: circles never overlap, so a cell holds a bounded number of them at any density, and a check
// looks at a bounded number of cells in every class that holds circles at least as large as the new one
// (lakes are placed largest first).

class Spacing
{
public:
    explicit Spacing(double smallest) : mSmallest(std::max(1.0, smallest)) {}
    bool free(Point p, double r) const
    {
        for (const auto &[sizeClass, grid] : mGrids) {
            const double cellSize = grid.cell;
            const int reach = int(std::ceil((r + grid.largest) / cellSize));
            const long long ci = (long long)std::floor(p.x / cellSize), cj = (long long)std::floor(p.y / cellSize);
            for (long long j = cj - reach; j <= cj + reach; ++j) {
                for (long long i = ci - reach; i <= ci + reach; ++i) {
                    auto it = grid.cells.find(key(i, j));
                    if (it == grid.cells.end())
                        continue;
                    for (const auto &[q, rq] : it->second) {
                        if (geom::distance(p, q) < r + rq)
                            return false;
                    }
                }
            }
        }
        return true;
    }
    void add(Point p, double r)
    {
        const int sizeClass = std::max(0, int(std::floor(std::log2(std::max(r, mSmallest) / mSmallest))));
        Grid &grid = mGrids[sizeClass];
        if (grid.cell == 0.0)
            grid.cell = 2.0 * mSmallest * std::ldexp(1.0, sizeClass + 1);
        grid.cells[key((long long)std::floor(p.x / grid.cell), (long long)std::floor(p.y / grid.cell))].push_back({p, r});
        grid.largest = std::max(grid.largest, r);
    }

private:
    struct Grid
    {
        double cell = 0.0;
        double largest = 0.0;
        std::unordered_map<long long, std::vector<std::pair<Point, double>>> cells;
    };
    static long long key(long long i, long long j) { return i * 1000003LL + j; }
    double mSmallest;
    std::map<int, Grid> mGrids;
};

struct LakeShape
{
    Point centre;
    double radius;
    Geometry geometry;
    int drawcode;
    QString name;
};

Geometry lakeGeometry(Random &random, Point centre, double radius, int drawcode, double stretch, double angle)
{
    const int vertices = drawcode == 80 ? random.range(90, 150) : drawcode == 40 ? random.range(32, 56)
                                                                    : random.range(11, 18);
    Geometry g = Geometry::polygon(blob(random, centre, radius, vertices, drawcode == 80 ? 0.55 : 0.4, stretch, angle));
    if (drawcode == 80 && random.chance(0.4)) {
        // Islands: small rings well inside the shore (the shore never comes closer than 0.55 r).
        std::vector<std::pair<Point, double>> islands;
        const int count = random.range(1, 3);
        const double c = std::cos(angle), s = std::sin(angle);
        for (int k = 0; k < count * 4 && int(islands.size()) < count; ++k) {
            const double ang = random.uniform(0, 2 * kPi), dist = random.uniform(0.0, 0.28) * radius;
            const double ir = random.uniform(0.04, 0.1) * radius;
            const double lx = dist * std::cos(ang) * stretch, ly = dist * std::sin(ang);
            const Point ic{centre.x + lx * c - ly * s, centre.y + lx * s + ly * c};
            bool clear = true;
            for (const auto &[q, qr] : islands)
                clear = clear && geom::distance(ic, q) > ir + qr + 0.02 * radius;
            if (!clear)
                continue;
            islands.push_back({ic, ir});
            Path ring = blob(random, ic, ir, random.range(10, 16), 0.3);
            std::reverse(ring.begin(), ring.end()); // holes run clockwise
            g.parts.push_back({std::move(ring), true});
        }
    }
    return g;
}

} // namespace

// ---------------------------------------------------------------------------------------------

constexpr char ThemeCounts::letters[5];

ThemeCounts ThemeCounts::forScale(int scale)
{
    ThemeCounts t;
    if (scale <= 0) {
        const int tiny[5] = {110, 45, 60, 50, 35};
        std::copy(tiny, tiny + 5, t.counts);
        return t;
    }
    const int perScale[5] = {8000, 3000, 4000, 3000, 2000};
    for (int i = 0; i < 5; ++i)
        t.counts[i] = std::min(99990, perScale[i] * scale);
    return t;
}

const Layer *Basin::layer(const QString &key) const
{
    for (const Layer &l : layers) {
        if (l.key == key)
            return &l;
    }
    return nullptr;
}

Basin generateBasin(const BasinSize &size)
{
    const bool tiny = size.scale <= 0;
    const int scale = std::max(1, size.scale);
    Random root(size.seed);
    Random rDrain = root.fork(1), rLakes = root.fork(2), rTowns = root.fork(3), rPoints = root.fork(4),
           rAdmin = root.fork(5), rAquatic = root.fork(6), rRefs = root.fork(7), rNames = root.fork(8);
    const Noise noise(root.next());
    NameMaker names(rNames);
    Basin basin;

    // The grid: 560 km square in projected metres (a zone of a transverse Mercator projection).
    const double cell = tiny ? 4000.0 : 2000.0;
    const int cells = int(560000.0 / cell);
    const double x0 = 310000.0, y0 = 5440000.0;
    const Drainage d = makeDrainage(rDrain, noise, cells, cells, x0, y0, cell);
    const double cellArea = cell * cell;

    // --- Rivers -------------------------------------------------------------------------------
    const int detailThreshold = int(std::ceil((tiny ? 160e6 : 60e6) / cellArea));
    const int generalThreshold = int(std::ceil(700e6 / cellArea));
    std::vector<Stream> streams = extractStreams(d, detailThreshold);
    const double spacing = tiny ? 900.0 : 260.0 / scale;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        Stream &st = streams[s];
        st.detailed = meander(d, noise, st.cells, spacing, cell * 0.32);
        if (st.parent >= 0)
            st.detailed.back() = nearestOn(streams[std::size_t(st.parent)].detailed, st.detailed.back());
        const double areaKm2 = st.mouthAccumulation * cellArea / 1e6;
        if (st.level == 1)
            st.name = QStringLiteral("Tarrow River");
        else if (areaKm2 > 1500)
            st.name = names.river();
        else if (areaKm2 > 400 && rDrain.chance(0.7))
            st.name = names.creek();
    }
    for (const Stream &st : streams) {
        if (st.level == 1 || (st.level == 2 && st.name.endsWith(QStringLiteral(" River"))))
            basin.rivers << st.name;
    }
    {
        LayerBuilder rivers("rivers", ShapeKind::Line, {textField("NAME", 60), intField("LEVEL", 4), realField("LENGTH")});
        LayerBuilder general("m_river", ShapeKind::Line, {textField("NAME", 60), realField("LENGTH")});
        std::vector<Path> generalLines(streams.size());
        for (std::size_t s = 0; s < streams.size(); ++s) {
            const Stream &st = streams[s];
            rivers.add(Geometry::line(st.detailed), {{"NAME", st.name}, {"LEVEL", (long long)st.level}});
            // The general course: only where the river drains enough land, straightened.
            std::vector<int> big;
            for (int c : st.cells) {
                if (d.accumulation[std::size_t(c)] >= generalThreshold)
                    big.push_back(c);
            }
            if (big.size() < 2)
                continue;
            Path centres;
            for (int c : big)
                centres.push_back(d.centre(c));
            Path line = geom::simplify(geom::chaikin(centres, 1, false), cell * 0.6);
            if (st.parent >= 0 && !generalLines[std::size_t(st.parent)].empty())
                line.back() = nearestOn(generalLines[std::size_t(st.parent)], line.back());
            generalLines[s] = line;
            general.add(Geometry::line(line), {{"NAME", st.name}});
        }
        basin.layers.push_back(general.take());
        basin.layers.push_back(rivers.take());
    }

    // --- Watersheds and the basin outline -----------------------------------------------------
    // Pour points: the outlet and the mouths of the largest tributaries; the quaternary set holds
    // every tertiary pour point, so each quaternary watershed lies in one tertiary watershed.
    std::vector<int> tributaryMouths; // (mouth cell) of streams sorted by size
    {
        std::vector<std::pair<int, int>> bySize;
        for (const Stream &st : streams) {
            if (st.parent >= 0 && st.cells.size() >= 2)
                bySize.push_back({st.mouthAccumulation, st.cells[st.cells.size() - 2]});
        }
        std::sort(bySize.begin(), bySize.end(), [](auto a, auto b) { return a.first > b.first; });
        for (auto &p : bySize)
            tributaryMouths.push_back(p.second);
    }
    const int tertiaryCount = std::min<int>(tiny ? 7 : 11, int(tributaryMouths.size()) + 1);
    const int quaternaryCount = std::min<int>(tiny ? 24 : 70, int(tributaryMouths.size()) + 1);
    auto labelByPour = [&](int pourCount, std::vector<int> &pourLabel) {
        std::vector<int> label(d.inside.size(), -1);
        pourLabel.assign(d.inside.size(), -1);
        pourLabel[std::size_t(d.outlet)] = 0;
        for (int k = 0; k + 1 < pourCount; ++k)
            pourLabel[std::size_t(tributaryMouths[std::size_t(k)])] = k + 1;
        for (int c : d.order) {
            const int down = d.downstream[std::size_t(c)];
            label[std::size_t(c)] = pourLabel[std::size_t(c)] >= 0 ? pourLabel[std::size_t(c)]
                                                                   : (down >= 0 ? label[std::size_t(down)] : 0);
        }
        return label;
    };
    std::vector<int> tPour, qPour;
    const std::vector<int> tLabel = labelByPour(tertiaryCount, tPour);
    const std::vector<int> qLabel = labelByPour(quaternaryCount, qPour);
    LabelGrid qGrid(cells, cells, x0, y0, cell), tGrid(cells, cells, x0, y0, cell), kGrid(cells, cells, x0, y0, cell);
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const std::size_t c = std::size_t(d.index(i, j));
            qGrid.at(i, j) = qLabel[c];
            tGrid.at(i, j) = tLabel[c];
            kGrid.at(i, j) = d.inside[c] ? 0 : -1;
        }
    }
    const std::vector<Point> borders = qGrid.smoothedBorders(tiny ? 5 : 6, 0.2, root.next());
    {
        const std::vector<Geometry> tPolys = tGrid.polygons(tertiaryCount, borders);
        const std::vector<Geometry> qPolys = qGrid.polygons(quaternaryCount, borders);
        const std::vector<Geometry> kPolys = kGrid.polygons(1, borders);
        LayerBuilder tertiary("tertiary", ShapeKind::Polygon, {textField("tertiary", 8), textField("NAME", 60), realField("AREA"), realField("PERIMETER")});
        LayerBuilder quaternary("quarternary", ShapeKind::Polygon, {textField("quaternary", 8), textField("tertiary", 8), textField("NAME", 60), realField("AREA"), realField("PERIMETER")});
        auto tertiaryCode = [](int t) { return QStringLiteral("4T") + QChar(char('A' + t)); };
        auto streamNameAt = [&](int cellIndex) {
            for (const Stream &st : streams) {
                if (!st.name.isEmpty() && std::find(st.cells.begin(), st.cells.end(), cellIndex) != st.cells.end())
                    return st.name;
            }
            return QString();
        };
        for (int t = 0; t < tertiaryCount; ++t) {
            const int mouth = t == 0 ? d.outlet : tributaryMouths[std::size_t(t - 1)];
            QString name = streamNameAt(mouth);
            name = t == 0 ? QStringLiteral("Lower Tarrow River") : (name.isEmpty() ? QStringLiteral("Upper Tarrow River") : name);
            tertiary.add(tPolys[std::size_t(t)], {{"tertiary", tertiaryCode(t)}, {"NAME", name}});
        }
        std::vector<int> perTertiary(std::size_t(tertiaryCount), 0);
        for (int q = 0; q < quaternaryCount; ++q) {
            const int mouth = q == 0 ? d.outlet : tributaryMouths[std::size_t(q - 1)];
            const int t = tLabel[std::size_t(mouth)];
            const QString code = tertiaryCode(t) + QString::number(++perTertiary[std::size_t(t)]);
            QString name = streamNameAt(mouth);
            quaternary.add(qPolys[std::size_t(q)], {{"quaternary", code}, {"tertiary", tertiaryCode(t)}, {"NAME", name.isEmpty() ? QStringLiteral("Tarrow Headwaters") : name}});
        }
        LayerBuilder kel("kel", ShapeKind::Polygon, {textField("NAME", 40), realField("AREA"), realField("PERIMETER")});
        kel.add(kPolys[0], {{"NAME", QStringLiteral("Tarrow River Basin")}});
        basin.layers.push_back(tertiary.take());
        basin.layers.push_back(quaternary.take());
        basin.layers.push_back(kel.take());
    }
    const Geometry &basinOutline = basin.layers.back().features.front().geometry;

    // --- Lakes --------------------------------------------------------------------------------
    std::vector<LakeShape> lakes;
    {
        const int total = tiny ? 320 : 10000 * scale;
        const int large = std::max(12, total / 100), medium = total * 12 / 100, other = total * 5 / 100;
        Spacing spacingHash(100.0);
        std::vector<int> bigRiverCells, riverCells;
        for (const Stream &st : streams) {
            for (int c : st.cells) {
                riverCells.push_back(c);
                if (d.accumulation[std::size_t(c)] >= generalThreshold)
                    bigRiverCells.push_back(c);
            }
        }
        auto place = [&](int drawcode, double rmin, double rmax, const std::vector<int> *near, double spread) {
            for (int attempt = 0; attempt < 60; ++attempt) {
                Point p;
                if (near && !near->empty()) {
                    p = d.centre(rLakes.pick(*near));
                    p.x += rLakes.uniform(-spread, spread);
                    p.y += rLakes.uniform(-spread, spread);
                } else {
                    p = {rLakes.uniform(x0, x0 + cells * cell), rLakes.uniform(y0, y0 + cells * cell)};
                }
                const double r = rmin * std::pow(rmax / rmin, rLakes.unit() * rLakes.unit());
                const double stretch = drawcode == 80 ? rLakes.uniform(1.2, 2.6) : rLakes.uniform(1.0, 1.8);
                const double reach = r * stretch * 1.5;
                if (!d.in(p) || !d.in({p.x + reach, p.y}) || !d.in({p.x - reach, p.y}) || !d.in({p.x, p.y + reach})
                    || !d.in({p.x, p.y - reach}))
                    continue;
                if (!spacingHash.free(p, reach * 1.05))
                    continue;
                spacingHash.add(p, reach);
                const double angle = rLakes.uniform(0, kPi);
                lakes.push_back({p, r, lakeGeometry(rLakes, p, r, drawcode, stretch, angle), drawcode, {}});
                return;
            }
        };
        for (int i = 0; i < large; ++i)
            place(80, 1800, 7000, &bigRiverCells, cell * 0.3);
        for (int i = 0; i < medium; ++i)
            place(40, 550, 1700, rLakes.chance(0.6) ? &riverCells : nullptr, cell * 1.5);
        for (int i = 0; i < other; ++i)
            place(20, 120, 400, nullptr, 0);
        for (int i = large + medium + other; i < total; ++i)
            place(0, 90, 520, rLakes.chance(0.4) ? &riverCells : nullptr, cell * 2.5);

        LayerBuilder lakeLayer("lakes", ShapeKind::Polygon, {textField("NAME", 60), intField("drawcode", 4), realField("AREA"), realField("PERIMETER")});
        LayerBuilder lakeNames("l_names", ShapeKind::Point, {textField("Name", 60)});
        bool apostropheLake = false;
        for (LakeShape &lake : lakes) {
            if (lake.drawcode == 80 || (lake.drawcode == 40 && rLakes.chance(0.5)) || (lake.drawcode == 0 && rLakes.chance(0.03))) {
                lake.name = apostropheLake ? names.lake() : QStringLiteral("O'Sullivan Lake");
                apostropheLake = true;
            }
            lakeLayer.add(lake.geometry, {{"NAME", lake.name}, {"drawcode", (long long)lake.drawcode}});
            if (!lake.name.isEmpty()) {
                lakeNames.add(Geometry::point(lake.centre), {{"Name", lake.name}});
                if (lake.drawcode == 80)
                    basin.lakes << lake.name;
            }
        }
        basin.layers.push_back(lakeLayer.take());
        basin.layers.push_back(lakeNames.take());
    }

    // --- Towns, roads, railway, power lines ----------------------------------------------------
    struct Town { Point p; QString name; bool remote; };
    std::vector<Town> towns;
    {
        std::vector<int> candidates;
        for (const Stream &st : streams) {
            for (int c : st.cells) {
                if (d.accumulation[std::size_t(c)] >= detailThreshold * 3)
                    candidates.push_back(c);
            }
        }
        const int wanted = tiny ? 16 : 30 + 10 * scale;
        for (int attempt = 0; attempt < wanted * 40 && int(towns.size()) < wanted; ++attempt) {
            const Point p = d.centre(rTowns.pick(candidates));
            bool clear = true;
            for (const Town &t : towns)
                clear = clear && geom::distance(t.p, p) > (tiny ? 30000 : 17000);
            if (!clear)
                continue;
            const Point q{p.x + rTowns.uniform(-700, 700), p.y + rTowns.uniform(-700, 700)};
            // The north-east (near the outlet) is roadless country of First Nations communities.
            const Point outlet = d.centre(d.outlet);
            const bool remote = geom::distance(q, outlet) < 170000 && rTowns.chance(0.6);
            towns.push_back({q, remote ? names.firstNation() : names.town(), remote});
        }
        towns.front().name = QStringLiteral("Tarrow Falls");
        LayerBuilder townLayer("towns", ShapeKind::Point, {textField("Name", 60), realField("yoffset", 12, 1), textField("STATUS", 20), intField("POPULATN", 8)});
        static const char *const statuses[] = {"Town", "Village", "Unorganized", "City"};
        for (const Town &t : towns) {
            const QString status = t.remote ? QStringLiteral("First Nation") : QString::fromLatin1(rTowns.pick(statuses));
            const long long population = t.remote ? rTowns.range(180, 2400) : rTowns.range(90, 18000);
            townLayer.add(Geometry::point(t.p), {{"Name", t.name}, {"yoffset", double(rTowns.range(-3, 6) * 500)}, {"STATUS", status}, {"POPULATN", population}});
            basin.towns << t.name;
        }
        basin.layers.push_back(townLayer.take());

        // Roads: a tree joining the towns that have road access, plus a few loops; winter roads to
        // the remote communities.
        LayerBuilder roads("m_roads", ShapeKind::Line, {textField("ROUTE", 30), textField("TYPE", 20), realField("LENGTH")});
        const double roadSpacing = tiny ? 2000.0 : 600.0;
        std::vector<int> joined{0};
        std::vector<char> inTree(towns.size(), 0);
        inTree[0] = 1;
        int highway = 11;
        for (std::size_t k = 1; k < towns.size(); ++k) {
            double best = 1e300;
            std::size_t bi = 0, bj = 0;
            for (std::size_t i = 0; i < towns.size(); ++i) {
                if (!inTree[i])
                    continue;
                for (std::size_t j = 0; j < towns.size(); ++j) {
                    if (inTree[j])
                        continue;
                    const double dist = geom::distance(towns[i].p, towns[j].p) * (towns[j].remote ? 1.6 : 1.0);
                    if (dist < best) {
                        best = dist;
                        bi = i;
                        bj = j;
                    }
                }
            }
            inTree[bj] = 1;
            const bool winter = towns[bj].remote || towns[bi].remote;
            const QString type = winter ? QStringLiteral("Winter Road") : (best > 60000 ? QStringLiteral("Highway") : QStringLiteral("Secondary"));
            const QString route = winter ? QStringLiteral("Winter Road ") + QString::number(k)
                                         : QStringLiteral("Hwy ") + QString::number(type == QStringLiteral("Highway") ? highway++ : 500 + int(k) * 7);
            roads.add(Geometry::line(wanderingLine(rTowns, towns[bi].p, towns[bj].p, 0.07, 4, roadSpacing)), {{"ROUTE", route}, {"TYPE", type}});
        }
        for (int extra = 0; extra < int(towns.size()) / 4; ++extra) {
            const Town &a = rTowns.pick(towns), &b = rTowns.pick(towns);
            const double dist = geom::distance(a.p, b.p);
            if (a.remote || b.remote || dist < 20000 || dist > 90000)
                continue;
            roads.add(Geometry::line(wanderingLine(rTowns, a.p, b.p, 0.1, 4, roadSpacing)), {{"ROUTE", QStringLiteral("Forest Access Rd ") + QString::number(extra + 1)}, {"TYPE", QStringLiteral("Forest Access")}});
        }
        basin.layers.push_back(roads.take());

        // The railway crosses the basin from west to east along a gently tilted corridor, calling
        // at the towns that lie near it.
        const double railY0 = y0 + cells * cell * 0.28, railSlope = 0.25;
        Path railStops{{x0 - 5000, railY0 - 5000 * railSlope}};
        const double bin = tiny ? 80000.0 : 60000.0;
        for (double bx = x0; bx < x0 + cells * cell; bx += bin) {
            const Town *best = nullptr;
            double bestOff = 45000.0;
            for (const Town &t : towns) {
                const double off = std::abs(t.p.y - (railY0 + (t.p.x - x0) * railSlope));
                if (!t.remote && t.p.x >= bx && t.p.x < bx + bin && off < bestOff && t.p.x > railStops.back().x + 25000) {
                    best = &t;
                    bestOff = off;
                }
            }
            if (best)
                railStops.push_back(best->p);
        }
        railStops.push_back({x0 + cells * cell + 5000, railY0 + (cells * cell + 5000) * railSlope});
        LayerBuilder rail("rail", ShapeKind::Line, {textField("NAME", 60), realField("LENGTH")});
        Path railLine;
        for (std::size_t i = 0; i + 1 < railStops.size(); ++i) {
            Path leg = wanderingLine(rTowns, railStops[i], railStops[i + 1], 0.03, 3, roadSpacing * 2);
            if (!railLine.empty())
                leg.erase(leg.begin());
            railLine.insert(railLine.end(), leg.begin(), leg.end());
        }
        rail.add(Geometry::line(geom::chaikin(railLine, 1, false)), {{"NAME", QStringLiteral("Tarrow Northern Railway")}});
        basin.layers.push_back(rail.take());
        basin.towns.removeAll(QString());
    }

    // --- Points along the rivers: dams, generating stations, potential sites ------------------
    auto riverCellsAbove = [&](int threshold) {
        std::vector<int> out;
        for (const Stream &st : streams) {
            for (std::size_t k = 2; k + 2 < st.cells.size(); ++k) {
                if (d.accumulation[std::size_t(st.cells[k])] >= threshold)
                    out.push_back(st.cells[k]);
            }
        }
        return out;
    };
    auto streamNameOf = [&](int c) {
        for (const Stream &st : streams) {
            if (std::find(st.cells.begin(), st.cells.end(), c) != st.cells.end())
                return st.name.isEmpty() ? QStringLiteral("Tarrow River") : st.name;
        }
        return QStringLiteral("Tarrow River");
    };
    auto spreadPick = [&](Random &r, const std::vector<int> &pool, int count, double minDist, std::vector<Point> &taken) {
        std::vector<int> out;
        for (int attempt = 0; attempt < count * 50 && int(out.size()) < count && !pool.empty(); ++attempt) {
            const int c = r.pick(pool);
            bool clear = true;
            for (const Point &t : taken)
                clear = clear && geom::distance(t, d.centre(c)) > minDist;
            if (!clear)
                continue;
            taken.push_back(d.centre(c));
            out.push_back(c);
        }
        return out;
    };
    std::vector<Point> riverSitesTaken;
    const std::vector<int> damCells = spreadPick(rPoints, riverCellsAbove(generalThreshold), tiny ? 8 : 16, 25000, riverSitesTaken);
    const std::vector<int> privateCells = spreadPick(rPoints, riverCellsAbove(detailThreshold * 2), tiny ? 3 : 6, 20000, riverSitesTaken);
    const std::vector<int> potentialCells = spreadPick(rPoints, riverCellsAbove(detailThreshold * 3), tiny ? 8 : 22, 12000, riverSitesTaken);
    struct Site { Point p; QString name; };
    std::vector<Site> generatingStations, mineSites, millSites;
    {
        LayerBuilder dams("dams", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), intField("HEIGHT_M", 4), intField("YEAR_BUILT", 4)});
        LayerBuilder ehydro("ehydro", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), realField("CAP_MW", 10, 1), intField("IN_SERVICE", 4)});
        LayerBuilder enuhydro("enuhydro", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), realField("CAP_MW", 10, 1), textField("OWNER", 60)});
        LayerBuilder potent("potent", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), realField("HEAD_M", 10, 1), realField("CAP_MW", 10, 1)});
        for (std::size_t k = 0; k < damCells.size(); ++k) {
            const Point p = d.centre(damCells[k]);
            const QString river = streamNameOf(damCells[k]);
            const QString site = names.stem();
            dams.add(Geometry::point(p), {{"NAME", site + QStringLiteral(" Dam")}, {"RIVER", river}, {"HEIGHT_M", (long long)rPoints.range(6, 48)}, {"YEAR_BUILT", (long long)rPoints.range(1928, 1994)}});
            basin.stations << site + QStringLiteral(" Dam");
            if (k % 2 == 0) {
                const QString gs = site + QStringLiteral(" Generating Station");
                ehydro.add(Geometry::point({p.x + 300, p.y + 200}), {{"NAME", gs}, {"RIVER", river}, {"CAP_MW", double(rPoints.range(12, 460))}, {"IN_SERVICE", (long long)rPoints.range(1930, 1996)}});
                generatingStations.push_back({p, gs});
                basin.stations << gs;
            }
        }
        for (int c : privateCells) {
            const QString gs = names.stem() + QStringLiteral(" Falls GS");
            enuhydro.add(Geometry::point(d.centre(c)), {{"NAME", gs}, {"RIVER", streamNameOf(c)}, {"CAP_MW", double(rPoints.range(1, 25))}, {"OWNER", names.surname(false) + QStringLiteral(" Power Corp.")}});
            generatingStations.push_back({d.centre(c), gs});
        }
        for (int c : potentialCells)
            potent.add(Geometry::point(d.centre(c)), {{"NAME", names.stem() + QStringLiteral(" Rapids")}, {"RIVER", streamNameOf(c)}, {"HEAD_M", double(rPoints.range(3, 40))}, {"CAP_MW", double(rPoints.range(1, 120))}});
        basin.layers.push_back(dams.take());
        basin.layers.push_back(ehydro.take());
        basin.layers.push_back(enuhydro.take());
        basin.layers.push_back(potent.take());
    }

    // --- Mines, mills, towers and camps ----------------------------------------------------------
    {
        // Mines lie in greenstone belts: where a second noise field is high.
        auto belt = [&](Point p) { return noise.at(p.x / 70000.0 - 40.0, p.y / 25000.0 + 9.0, 3); };
        auto minePoint = [&]() {
            for (;;) {
                const Point p{rPoints.uniform(x0, x0 + cells * cell), rPoints.uniform(y0, y0 + cells * cell)};
                if (d.in(p) && belt(p) > 0.15)
                    return p;
            }
        };
        static const char *const commodities[] = {"Gold", "Nickel", "Copper", "Zinc", "Iron", "Graphite", "Diamonds"};
        LayerBuilder act("actmines", ShapeKind::Point, {textField("NAME", 60), textField("COMMODITY", 20), textField("OPERATOR", 60), intField("OPENED", 4)});
        LayerBuilder pot("potmines", ShapeKind::Point, {textField("NAME", 60), textField("COMMODITY", 20), textField("STAGE", 30)});
        LayerBuilder past("pastmine", ShapeKind::Point, {textField("NAME", 60), textField("COMMODITY", 20), intField("CLOSED", 4)});
        LayerBuilder mills("mills", ShapeKind::Point, {textField("NAME", 60), textField("COMMODITY", 20), intField("TPD", 6)});
        const int nAct = tiny ? 5 : 10, nPot = tiny ? 8 : 25, nPast = tiny ? 10 : 40;
        for (int i = 0; i < nAct; ++i) {
            const Point p = minePoint();
            const QString name = names.mine();
            const QString commodity = QString::fromLatin1(rPoints.pick(commodities));
            act.add(Geometry::point(p), {{"NAME", name}, {"COMMODITY", commodity}, {"OPERATOR", names.surname(false) + QStringLiteral(" Mines Ltd.")}, {"OPENED", (long long)rPoints.range(1958, 1997)}});
            mineSites.push_back({p, name});
            basin.mines << name;
            if (i % 3 != 2) {
                const QString mill = name.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" Mill");
                const Point mp{p.x + rPoints.uniform(-4000, 4000), p.y + rPoints.uniform(-4000, 4000)};
                mills.add(Geometry::point(mp), {{"NAME", mill}, {"COMMODITY", commodity}, {"TPD", (long long)rPoints.range(200, 9000)}});
                millSites.push_back({mp, mill});
            }
        }
        static const char *const stages[] = {"Advanced Exploration", "Feasibility", "Prospect", "Bulk Sample"};
        for (int i = 0; i < nPot; ++i) {
            const Point p = minePoint();
            const QString name = names.mine();
            pot.add(Geometry::point(p), {{"NAME", name}, {"COMMODITY", QString::fromLatin1(rPoints.pick(commodities))}, {"STAGE", QString::fromLatin1(rPoints.pick(stages))}});
            mineSites.push_back({p, name});
        }
        for (int i = 0; i < nPast; ++i) {
            const Point p = minePoint();
            const QString name = names.mine();
            past.add(Geometry::point(p), {{"NAME", name}, {"COMMODITY", QString::fromLatin1(rPoints.pick(commodities))}, {"CLOSED", (long long)rPoints.range(1921, 1989)}});
            mineSites.push_back({p, name});
            basin.mines << name;
        }
        // The shaft whose entry name itself ends in an underscore and a number.
        mineSites.push_back({minePoint(), QStringLiteral("Shaft_2")});
        basin.layers.push_back(act.take());
        basin.layers.push_back(pot.take());
        basin.layers.push_back(past.take());
        basin.layers.push_back(mills.take());

        LayerBuilder forestmills("forestmills", ShapeKind::Point, {textField("desc", 60), realField("yoffset", 12, 1), textField("PRODUCT", 30)});
        LayerBuilder cogen("enuco_ge", ShapeKind::Point, {textField("NAME", 60), realField("CAP_MW", 10, 1), textField("FUEL", 30)});
        static const char *const products[] = {"Lumber", "Pulp", "Newsprint", "Oriented Strand Board", "Veneer", "Plywood"};
        int millCount = 0;
        for (std::size_t i = 0; i < towns.size() && millCount < (tiny ? 5 : 10); ++i) {
            if (towns[i].remote || (i % 2 == 1 && i > 2))
                continue;
            const QString product = QString::fromLatin1(rPoints.pick(products));
            const QString label = towns[i].name + (product == QStringLiteral("Lumber") ? QStringLiteral(" Sawmill") : QStringLiteral(" ") + product + QStringLiteral(" Mill"));
            const Point p{towns[i].p.x + rPoints.uniform(-2500, 2500), towns[i].p.y + rPoints.uniform(-2500, 2500)};
            forestmills.add(Geometry::point(p), {{"desc", label}, {"yoffset", -1000.0}, {"PRODUCT", product}});
            millSites.push_back({p, label});
            if (millCount % 3 == 0)
                cogen.add(Geometry::point({p.x + 400, p.y - 300}), {{"NAME", towns[i].name + QStringLiteral(" Cogeneration Plant")}, {"CAP_MW", double(rPoints.range(5, 60))}, {"FUEL", QStringLiteral("Wood waste")}});
            ++millCount;
        }
        basin.layers.push_back(forestmills.take());
        basin.layers.push_back(cogen.take());

        LayerBuilder firet("firet", ShapeKind::Point, {textField("NAME", 60), intField("HEIGHT_M", 4), intField("BUILT", 4)});
        for (int i = 0; i < (tiny ? 10 : 30); ++i) {
            Point p;
            do
                p = {rPoints.uniform(x0, x0 + cells * cell), rPoints.uniform(y0, y0 + cells * cell)};
            while (!d.in(p));
            firet.add(Geometry::point(p), {{"NAME", names.stem() + QStringLiteral(" Tower")}, {"HEIGHT_M", (long long)rPoints.range(18, 30)}, {"BUILT", (long long)rPoints.range(1922, 1960)}});
        }
        basin.layers.push_back(firet.take());

        LayerBuilder camp("camp", ShapeKind::Point, {textField("NAME", 60), textField("TYPE", 30), intField("BEDS", 4)});
        static const char *const campTypes[] = {"Fly-in outpost", "Tourist lodge", "Hunt camp", "Exploration camp", "Youth camp"};
        for (int i = 0; i < (tiny ? 14 : 60) && !lakes.empty(); ++i) {
            const LakeShape &lake = rPoints.pick(lakes);
            const double a = rPoints.uniform(0, 2 * kPi);
            const Point p{lake.centre.x + std::cos(a) * lake.radius * 2.8, lake.centre.y + std::sin(a) * lake.radius * 2.8};
            const QString base = lake.name.isEmpty() ? names.stem() : lake.name.section(QLatin1Char(' '), 0, 0);
            camp.add(Geometry::point(p), {{"NAME", base + QStringLiteral(" Camp")}, {"TYPE", QString::fromLatin1(rPoints.pick(campTypes))}, {"BEDS", (long long)rPoints.range(4, 40)}});
        }
        basin.layers.push_back(camp.take());
    }

    // --- Power lines from the generating stations --------------------------------------------
    {
        LayerBuilder power("powerln", ShapeKind::Line, {intField("VOLTAGE_KV", 4), textField("OWNER", 60), realField("LENGTH")});
        const double lineSpacing = tiny ? 2500.0 : 800.0;
        for (const Site &gs : generatingStations) {
            const Town *nearest = nullptr;
            for (const Town &t : towns) {
                if (!t.remote && (!nearest || geom::distance(t.p, gs.p) < geom::distance(nearest->p, gs.p)))
                    nearest = &t;
            }
            if (nearest)
                power.add(Geometry::line(wanderingLine(rPoints, gs.p, nearest->p, 0.03, 3, lineSpacing)), {{"VOLTAGE_KV", (long long)(rPoints.chance(0.5) ? 115 : 230)}, {"OWNER", QStringLiteral("Rozariz Iriro")}});
        }
        // The trunk line follows the railway a few kilometres to the north.
        const Layer &railLayer = *basin.layer(QStringLiteral("rail"));
        Path trunk;
        const Path &railPath = railLayer.features.front().geometry.parts.front().points;
        for (std::size_t i = 0; i < railPath.size(); i += 4)
            trunk.push_back({railPath[i].x, railPath[i].y + 3500});
        power.add(Geometry::line(trunk), {{"VOLTAGE_KV", 500LL}, {"OWNER", QStringLiteral("Rozariz Iriro")}});
        basin.layers.push_back(power.take());
    }

    // --- Administrative units tiling the land ---------------------------------------------------
    struct AdminUnits { std::vector<Geometry> polygons; std::vector<Point> seeds; };
    // The units cover the land around the basin as well: a margin of 16 km beyond its edge.
    std::vector<char> land(d.inside.size(), 0);
    {
        const int margin = int(16000 / cell);
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
                if (d.inside[std::size_t(d.index(i, j))])
                    for (int dj = -margin; dj <= margin; ++dj)
                        for (int di = -margin; di <= margin; ++di) {
                            const int ni = i + di, nj = j + dj;
                            if (ni >= 0 && nj >= 0 && ni < cells && nj < cells && di * di + dj * dj <= margin * margin)
                                land[std::size_t(d.index(ni, nj))] = 1;
                        }
    }
    auto adminUnits = [&](int count, double warp, std::uint64_t salt) {
        Random r = rAdmin.fork(salt);
        LabelGrid grid(cells, cells, x0, y0, cell);
        AdminUnits units;
        while (int(units.seeds.size()) < count) {
            const int c = r.range(0, int(land.size()) - 1);
            if (land[std::size_t(c)])
                units.seeds.push_back(d.centre(c));
        }
        const Noise warpNoise(r.next());
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                if (!land[std::size_t(d.index(i, j))])
                    continue;
                Point p = d.centre(d.index(i, j));
                p.x += warp * warpNoise.at(p.x / 50000.0, p.y / 50000.0, 3);
                p.y += warp * warpNoise.at(p.x / 50000.0 + 31.0, p.y / 50000.0, 3);
                int best = 0;
                double bestD = 1e300;
                for (std::size_t s = 0; s < units.seeds.size(); ++s) {
                    const double dd = geom::distance(p, units.seeds[s]);
                    if (dd < bestD) {
                        bestD = dd;
                        best = int(s);
                    }
                }
                grid.at(i, j) = best;
            }
        }
        units.polygons = grid.polygons(count, grid.smoothedBorders(tiny ? 5 : 6, 0.3, r.next()));
        return units;
    };
    {
        const AdminUnits districts = adminUnits(tiny ? 4 : 6, 25000, 1);
        LayerBuilder mnrdist("mnrdist", ShapeKind::Polygon, {textField("district", 40), textField("REGION", 40), realField("AREA"), realField("PERIMETER")});
        for (std::size_t k = 0; k < districts.polygons.size(); ++k) {
            if (districts.polygons[k].parts.empty())
                continue;
            mnrdist.add(districts.polygons[k], {{"district", names.town().section(QLatin1Char(' '), 0, 0) + QStringLiteral(" District")}, {"REGION", k % 2 ? QStringLiteral("Northeast") : QStringLiteral("Northwest")}});
        }
        basin.layers.push_back(mnrdist.take());

        const AdminUnits wmuUnits = adminUnits(tiny ? 10 : 24, 18000, 2);
        LayerBuilder wmu("wmu", ShapeKind::Polygon, {textField("wmu_number", 6), realField("AREA"), realField("PERIMETER")});
        std::vector<std::size_t> byWest(wmuUnits.polygons.size());
        for (std::size_t k = 0; k < byWest.size(); ++k)
            byWest[k] = k;
        std::sort(byWest.begin(), byWest.end(), [&](std::size_t a, std::size_t b) { return wmuUnits.seeds[a].y > wmuUnits.seeds[b].y; });
        int number = 16;
        for (std::size_t k : byWest) {
            if (wmuUnits.polygons[k].parts.empty())
                continue;
            QString label = QString::number(number++);
            if (rAdmin.chance(0.15))
                label += QChar(rAdmin.chance(0.5) ? 'A' : 'B');
            wmu.add(wmuUnits.polygons[k], {{"wmu_number", label}});
        }
        basin.layers.push_back(wmu.take());

        const AdminUnits fmaUnits = adminUnits(tiny ? 6 : 12, 30000, 3);
        LayerBuilder fma("fma", ShapeKind::Polygon, {textField("mu_name", 60), textField("MU_NO", 6), textField("HOLDER", 60), realField("AREA"), realField("PERIMETER")});
        for (std::size_t k = 0; k < fmaUnits.polygons.size(); ++k) {
            if (fmaUnits.polygons[k].parts.empty())
                continue;
            fma.add(fmaUnits.polygons[k], {{"mu_name", names.stem() + QStringLiteral(" Forest")}, {"MU_NO", QString::number(400 + 10 * int(k))}, {"HOLDER", names.surname(false) + QStringLiteral(" Forest Products Inc.")}});
        }
        basin.layers.push_back(fma.take());
    }

    // --- Townships: the surveyed six-mile squares of the southern settled belt ------------------
    {
        LayerBuilder townships("townships", ShapeKind::Polygon, {textField("descriptio", 40), textField("TWP_NO", 8), realField("AREA"), realField("PERIMETER")});
        const double side = 9656.0; // six miles
        const double southLimit = y0 + cells * cell * (tiny ? 0.42 : 0.5);
        int number = 0;
        for (double y = y0; y + side < southLimit; y += side) {
            for (double x = x0; x + side < x0 + cells * cell; x += side) {
                const Point c{x + side / 2, y + side / 2};
                if (!d.in(c) || rAdmin.chance(0.12))
                    continue;
                townships.add(Geometry::polygon(rectangle(x, y, x + side, y + side)), {{"descriptio", names.township().toUpper() + QStringLiteral(" TWP")}, {"TWP_NO", QStringLiteral("T") + QString::number(++number)}});
            }
        }
        basin.layers.push_back(townships.take());
    }

    // --- Parks ----------------------------------------------------------------------------------
    {
        LayerBuilder parks("parks", ShapeKind::Polygon, {textField("name", 60), textField("CLASS", 30), intField("REGULATED", 4), realField("AREA"), realField("PERIMETER")});
        static const char *const classes[] = {"Wilderness", "Natural Environment", "Nature Reserve", "Recreation"};
        Spacing parkSpacing(4000.0);
        int made = 0;
        for (int attempt = 0; attempt < 400 && made < (tiny ? 6 : 14); ++attempt) {
            const Point p{rAdmin.uniform(x0, x0 + cells * cell), rAdmin.uniform(y0, y0 + cells * cell)};
            const double r = rAdmin.uniform(4000, 16000);
            if (!d.in(p) || !parkSpacing.free(p, r * 1.6))
                continue;
            Geometry g = Geometry::polygon(blob(rAdmin, p, r, 48, 0.35, rAdmin.uniform(1.0, 1.8), rAdmin.uniform(0, kPi)));
            if (!isValidPolygon(g))
                continue;
            parkSpacing.add(p, r * 1.6);
            parks.add(g, {{"name", names.park()}, {"CLASS", QString::fromLatin1(rAdmin.pick(classes))}, {"REGULATED", (long long)rAdmin.range(1957, 1999)}});
            ++made;
        }
        // A waterway park along a stretch of a named river.
        for (const Stream &st : streams) {
            if (st.level != 2 || st.name.isEmpty() || st.cells.size() < 14)
                continue;
            std::vector<int> stretch(st.cells.begin() + 2, st.cells.begin() + 12);
            Path centres;
            for (int c : stretch)
                centres.push_back(d.centre(c));
            const Path axis = geom::densify(geom::chaikin(centres, 3, false), 1000);
            Path left, right;
            for (std::size_t i = 0; i < axis.size(); ++i) {
                const Point a = axis[i == 0 ? 0 : i - 1], b = axis[std::min(i + 1, axis.size() - 1)];
                const double len = std::max(geom::distance(a, b), 1e-9);
                const double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len, w = 1500;
                left.push_back({axis[i].x + nx * w, axis[i].y + ny * w});
                right.push_back({axis[i].x - nx * w, axis[i].y - ny * w});
            }
            Path ring = left;
            ring.insert(ring.end(), right.rbegin(), right.rend());
            ring.push_back(ring.front());
            Geometry g = Geometry::polygon(ring);
            if (geom::signedArea(ring) < 0)
                std::reverse(g.parts.front().points.begin(), g.parts.front().points.end());
            if (!isValidPolygon(g))
                continue;
            parks.add(g, {{"name", st.name + QStringLiteral(" Provincial Park")}, {"CLASS", QStringLiteral("Waterway")}, {"REGULATED", 1989LL}});
            break;
        }
        basin.layers.push_back(parks.take());
    }

    // --- Aquatic impacts: stressors, studies and stations ---------------------------------------
    {
        const ThemeCounts themes = ThemeCounts::forScale(size.scale);
        Random &r = rAquatic;
        int nextCit[2] = {1, 1}; // B, S numbers handed to studies, spread over the catalogue
        auto citFor = [&](int kind, const QString &featureName) -> QString {
            // kind 0: no source; 1: notes; 2: notes Null; 3: no StudyDetail row; 4: not in the catalogue
            if (kind == 0)
                return QString();
            const int theme = r.chance(0.7) ? 0 : 1;
            const int count = themes.counts[theme == 0 ? 0 : 3];
            QString id;
            if (kind == 4) {
                id = QStringLiteral("%1%2").arg(theme == 0 ? 'B' : 'S').arg(std::min(99999, count + 500), 5, 10, QLatin1Char('0'));
            } else {
                const int n = std::min(count, nextCit[theme] + r.range(0, std::max(1, count / 60)));
                nextCit[theme] = n + 1;
                id = QStringLiteral("%1%2").arg(theme == 0 ? 'B' : 'S').arg(n, 5, 10, QLatin1Char('0'));
            }
            if (kind == 1 || kind == 2)
                basin.studySources.push_back({id, kind == 1 ? StudySource::Detail::Notes : StudySource::Detail::NullNotes, featureName});
            else
                basin.studySources.push_back({id, StudySource::Detail::NoRow, featureName});
            return id;
        };

        std::vector<Site> sources = millSites;
        sources.insert(sources.end(), generatingStations.begin(), generatingStations.end());
        for (const Site &m : mineSites)
            if (m.name != QStringLiteral("Shaft_2"))
                sources.push_back(m);
        r.shuffle(sources);

        struct Polygonal { Point centre; double radius; };
        LayerBuilder stressors("stressors", ShapeKind::Polygon, {textField("NAME", 60), intField("UNIQUE"), textField("CITID", 8), textField("TYPE", 40), realField("AREA"), realField("PERIMETER")});
        LayerBuilder studys("studys", ShapeKind::Polygon, {textField("NAME", 80), intField("UNIQUE"), textField("CITID", 8), intField("stressor"), intField("YEAR", 4), realField("AREA"), realField("PERIMETER")});
        LayerBuilder stations("stations", ShapeKind::Point, {textField("NAME", 60), intField("UNIQUE"), textField("CITID", 8), intField("stressor"), intField("study"), textField("MEDIUM", 20)});

        // Every combination of related records and source kinds, then ordinary records.
        const int extraStressors = tiny ? 4 : 20 * scale, extraStudies = tiny ? 6 : 40 * scale, extraStations = tiny ? 16 : 150 * scale;
        std::vector<Polygonal> stressorShapes, studyShapes;
        std::vector<long long> stressorUnique, studyUnique;
        std::vector<char> stressorHasStudies, stressorHasStations, studyHasStations;
        static const char *const stressorTypes[] = {"Impoundment", "Effluent discharge", "Tailings", "Flow regulation", "Thermal discharge", "Sewage lagoon"};
        for (int k = 0; k < 16 + extraStressors; ++k) {
            const Site &s = sources[std::size_t(k) % sources.size()];
            const double rad = r.uniform(2500, 7000);
            const Point c{s.p.x + r.uniform(-rad, rad) * 0.3, s.p.y + r.uniform(-rad, rad) * 0.3};
            const QString name = s.name + QStringLiteral(" ") + QString::fromLatin1(r.pick(stressorTypes));
            const int kind = k < 16 ? k % 4 : (r.chance(0.8) ? 1 + r.range(0, 2) : 0);
            const long long unique = 100 + k;
            stressors.add(Geometry::polygon(blob(r, c, rad, 28, 0.35)), {{"NAME", name}, {"UNIQUE", unique}, {"CITID", citFor(kind, name)}, {"TYPE", QString::fromLatin1(r.pick(stressorTypes))}});
            stressorShapes.push_back({c, rad});
            stressorUnique.push_back(unique);
            stressorHasStudies.push_back(k < 16 ? char((k / 4) % 2 == 0) : 1);
            stressorHasStations.push_back(k < 16 ? char(k / 8 == 0) : 1);
        }
        // Studies: combinations of (stressor found, stations found, source kind).
        std::vector<int> studyStressor;
        std::vector<int> stressorsWithStudies;
        for (std::size_t k = 0; k < stressorUnique.size(); ++k) {
            if (stressorHasStudies[k])
                stressorsWithStudies.push_back(int(k));
        }
        std::vector<int> systematicWithStudies, extraWithStudies;
        for (int k : stressorsWithStudies)
            (k < 16 ? systematicWithStudies : extraWithStudies).push_back(k);
        int roundRobin = 0;
        for (int k = 0; k < 16 + extraStudies + 1; ++k) {
            int stressorIndex = -1;
            if (k < 16) {
                if (k / 8 == 0)
                    stressorIndex = systematicWithStudies[std::size_t(roundRobin++) % systematicWithStudies.size()];
            } else if (k == 16) {
                stressorIndex = 0; // the first stressor gets a second study
            } else if (!extraWithStudies.empty()) {
                stressorIndex = r.pick(extraWithStudies);
            }
            const Polygonal &near = stressorIndex >= 0 ? stressorShapes[std::size_t(stressorIndex)] : stressorShapes[std::size_t(k) % stressorShapes.size()];
            const double rad = r.uniform(5000, 14000);
            const Point c{near.centre.x + r.uniform(-0.5, 0.5) * rad, near.centre.y + r.uniform(-0.5, 0.5) * rad};
            const long long unique = 500 + k;
            const int kind = k < 16 ? k % 4 : (r.chance(0.85) ? 1 + r.range(0, 2) : 0);
            const bool hasStations = k < 16 ? ((k / 4) % 2 == 0) : true;
            static const char *const subjects[] = {"Benthic Invertebrate Survey", "Fish Community Assessment", "Water Quality Monitoring", "Mercury in Fish Tissue", "Sediment Quality Study", "Walleye Spawning Assessment", "Lake Sturgeon Telemetry"};
            const QString studyName = QString::fromLatin1(r.pick(subjects)) + QStringLiteral(", ") + QString::number(r.range(1972, 1998));
            studys.add(Geometry::polygon(blob(r, c, rad, 32, 0.3)), {{"NAME", studyName}, {"UNIQUE", unique}, {"CITID", citFor(kind, studyName)}, {"stressor", stressorIndex >= 0 ? stressorUnique[std::size_t(stressorIndex)] : 0LL}, {"YEAR", (long long)r.range(1972, 1998)}});
            studyShapes.push_back({c, rad});
            studyUnique.push_back(unique);
            studyHasStations.push_back(char(hasStations));
            studyStressor.push_back(stressorIndex);
        }
        // Stations: combinations of (stressor found, study found, source kind).
        std::vector<int> systematicStressorsWithStations, extraStressorsWithStations, systematicStudiesWithStations, extraStudiesWithStations;
        for (std::size_t k = 0; k < stressorUnique.size(); ++k) {
            if (stressorHasStations[k] && k != 0)
                (k < 16 ? systematicStressorsWithStations : extraStressorsWithStations).push_back(int(k));
        }
        for (std::size_t k = 0; k < studyUnique.size(); ++k) {
            if (studyHasStations[k])
                (k < 16 ? systematicStudiesWithStations : extraStudiesWithStations).push_back(int(k));
        }
        static const char *const media[] = {"Water", "Sediment", "Fish", "Benthos", "Water"};
        int rrStressor = 0, rrStudy = 0;
        auto addStation = [&](int stressorIndex, int studyIndex, int kind, bool nullUnique) {
            const Polygonal &near = studyIndex >= 0 ? studyShapes[std::size_t(studyIndex)]
                                                    : stressorIndex >= 0 ? stressorShapes[std::size_t(stressorIndex)]
                                                                         : studyShapes[std::size_t(r.range(0, int(studyShapes.size()) - 1))];
            const double a = r.uniform(0, 2 * kPi), dist = r.uniform(0, 0.5) * near.radius;
            const Point p{near.centre.x + std::cos(a) * dist, near.centre.y + std::sin(a) * dist};
            const QString name = QStringLiteral("Station ") + QString::number(stations.size() + 1) + QStringLiteral(" - ") + names.stem();
            Value unique = nullUnique ? Value{} : Value{(long long)(1000 + stations.size())};
            stations.add(Geometry::point(p), {{"NAME", name}, {"UNIQUE", unique}, {"CITID", citFor(kind, name)},
                                              {"stressor", stressorIndex >= 0 ? stressorUnique[std::size_t(stressorIndex)] : 0LL},
                                              {"study", studyIndex >= 0 ? studyUnique[std::size_t(studyIndex)] : 0LL},
                                              {"MEDIUM", QString::fromLatin1(r.pick(media))}});
        };
        // The first stressor has exactly three stations and two studies.
        addStation(0, 0, 1, false);
        addStation(0, -1, 3, false);
        addStation(0, -1, 0, false);
        for (int k = 0; k < 16; ++k) {
            const int stressorIndex = (k / 8 == 0) ? systematicStressorsWithStations[std::size_t(rrStressor++) % systematicStressorsWithStations.size()] : -1;
            const int studyIndex = ((k / 4) % 2 == 0) ? systematicStudiesWithStations[std::size_t(rrStudy++) % systematicStudiesWithStations.size()] : -1;
            addStation(stressorIndex, studyIndex, k % 4, false);
        }
        // Systematic studies and stressors that should have stations and have none yet.
        for (int k : systematicStudiesWithStations)
            addStation(-1, k, 1, false);
        for (int k : systematicStressorsWithStations)
            addStation(k, -1, 2, false);
        for (int k = 0; k < extraStations; ++k)
            addStation(extraStressorsWithStations.empty() ? -1 : r.pick(extraStressorsWithStations),
                       extraStudiesWithStations.empty() ? -1 : r.pick(extraStudiesWithStations), r.chance(0.8) ? 1 + r.range(0, 2) : 0, false);
        addStation(-1, -1, 4, false); // a source that the catalogue does not hold
        addStation(-1, -1, 1, true);  // a station without its unique number
        basin.layers.push_back(stressors.take());
        basin.layers.push_back(studys.take());
        basin.layers.push_back(stations.take());
    }

    // --- Spatial references: georef and upd_georef -----------------------------------------------
    {
        Random &r = rRefs;
        struct Ref { Geometry g; QString entry; int category; };
        std::vector<Ref> refs;
        auto add = [&](Geometry g, const QString &entry, int category) { refs.push_back({std::move(g), entry, category}); };
        auto around = [&](Point p, double radius) { return Geometry::polygon(blob(r, p, radius, 24, 0.3)); };
        const int mult = tiny ? 1 : scale;

        for (const Site &m : mineSites)
            add(around(m.p, r.uniform(800, 2500)), m.name, 1);
        for (const Site &m : millSites)
            if (r.chance(0.6))
                add(around(m.p, r.uniform(600, 1500)), m.name, 1);
        for (const Site &gs : generatingStations)
            add(around(gs.p, r.uniform(1000, 3000)), gs.name, 2);
        const Layer &damLayer = *basin.layer(QStringLiteral("dams"));
        for (const Feature &f : damLayer.features)
            add(around(f.geometry.parts[0].points[0], 1200), std::get<QString>(f.values[1]), 3);
        const Layer &campLayer = *basin.layer(QStringLiteral("camp"));
        for (std::size_t k = 0; k < campLayer.features.size(); k += 3)
            add(around(campLayer.features[k].geometry.parts[0].points[0], 500), std::get<QString>(campLayer.features[k].values[1]), 3);
        for (const Town &t : towns)
            add(around(t.p, r.uniform(2500, 6000)), t.name, 4);
        for (int k = 0; k < 30 * mult; ++k) {
            // Boxes of a quarter degree (about 18 by 28 km) named by their south-east corner.
            const double lat = 49.0 + 0.25 * r.range(0, 18), lon = 80.0 + 0.25 * r.range(0, 24);
            const double x = x0 + (lon - 80.0) * 18000.0, y = y0 + (lat - 49.0) * 27800.0;
            auto dm = [](double v) { return QStringLiteral("%1 %2").arg(int(v)).arg(int(std::round((v - int(v)) * 60)), 2, 10, QLatin1Char('0')); };
            add(Geometry::polygon(rectangle(x, y, x + 18000, y + 27800)), dm(lat) + QStringLiteral("N ") + dm(lon) + QStringLiteral("W"), 5);
        }
        for (const LakeShape &lake : lakes) {
            if (!lake.name.isEmpty() && (lake.drawcode == 80 || r.chance(0.8)))
                add(lake.geometry, lake.name, 6);
        }
        for (int k = 0; k < 80 * mult && !lakes.empty(); ++k) {
            const LakeShape &lake = r.pick(lakes);
            if (lake.name.isEmpty())
                add(lake.geometry, QStringLiteral("Lake ") + QString::number(10000 + k), 6);
        }
        for (const Stream &st : streams) {
            if (st.name.isEmpty() || st.cells.size() < 4)
                continue;
            // A corridor along the river: the outline of its cells, on a grid just large enough.
            int iMin = cells, iMax = 0, jMin = cells, jMax = 0;
            for (int c : st.cells) {
                iMin = std::min(iMin, c % cells);
                iMax = std::max(iMax, c % cells);
                jMin = std::min(jMin, c / cells);
                jMax = std::max(jMax, c / cells);
            }
            LabelGrid corridor(iMax - iMin + 3, jMax - jMin + 3, x0 + (iMin - 1) * cell, y0 + (jMin - 1) * cell, cell);
            for (int c : st.cells)
                corridor.at(c % cells - iMin + 1, c / cells - jMin + 1) = 0;
            Geometry g = corridor.polygons(1, corridor.smoothedBorders(2, 0.0, 0)).front();
            if (g.parts.empty() || !isValidPolygon(g))
                continue;
            add(std::move(g), st.name, 7);
        }
        static const char *const landforms[] = {" Esker", " Moraine", " Greenstone Belt", " Fault Zone", " Kimberlite Field", " Sand Plain", " Peatland Complex"};
        for (int k = 0; k < 12 * mult; ++k) {
            Point p;
            do
                p = {r.uniform(x0, x0 + cells * cell), r.uniform(y0, y0 + cells * cell)};
            while (!d.in(p));
            add(Geometry::polygon(blob(r, p, r.uniform(3000, 25000), 36, 0.4, r.uniform(1.0, 3.0), r.uniform(0, kPi))), names.stem() + QString::fromLatin1(r.pick(landforms)), 8);
        }
        const Layer &twp = *basin.layer(QStringLiteral("townships"));
        for (const Feature &f : twp.features)
            add(f.geometry, std::get<QString>(f.values[1]), 9);
        for (int k = 0; k < 40 * mult; ++k) {
            // Base map tiles of 5 km, named by zone, block and the tile's south-west corner.
            const int e = r.range(0, 100), n = r.range(0, 100);
            const double x = x0 + e * 5000.0, y = y0 + n * 5000.0;
            add(Geometry::polygon(rectangle(x, y, x + 5000, y + 5000)), QStringLiteral("17 %1 %2").arg(int(x / 1000) / 10 * 10).arg(int(y / 1000)), 10);
        }
        static const char *const ntsLetters = "ABCDEFGHJKLMNOP";
        for (int k = 0; k < 16; ++k) {
            const int col = k % 4, row = k / 4;
            const double x = x0 + 20000 + col * 130000.0, y = y0 + 20000 + row * 130000.0;
            const QString sheet = QStringLiteral("42") + QChar(ntsLetters[(row * 4 + col) % 15]);
            add(Geometry::polygon(rectangle(x, y, x + 130000, y + 130000)), sheet, 13);
            if (k % 3 == 0)
                add(Geometry::polygon(rectangle(x, y, x + 65000, y + 65000)), sheet + QStringLiteral("/SW"), 12);
            for (int s = 0; s < 2 * mult; ++s) {
                const int sc = r.range(0, 3), sr = r.range(0, 3);
                add(Geometry::polygon(rectangle(x + sc * 32500, y + sr * 32500, x + (sc + 1) * 32500, y + (sr + 1) * 32500)), sheet + QStringLiteral("/") + QString::number(1 + sr * 4 + sc), 11);
            }
        }
        const Layer &dist = *basin.layer(QStringLiteral("mnrdist"));
        for (const Feature &f : dist.features) {
            const QString name = std::get<QString>(f.values[1]);
            add(f.geometry, name, 15);
            add(f.geometry, name.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" Area"), 14);
        }
        const Layer &fmaLayer = *basin.layer(QStringLiteral("fma"));
        for (const Feature &f : fmaLayer.features)
            add(f.geometry, std::get<QString>(f.values[1]), 18);
        const Layer &wmuLayer = *basin.layer(QStringLiteral("wmu"));
        for (const Feature &f : wmuLayer.features)
            add(f.geometry, QStringLiteral("WMU ") + std::get<QString>(f.values[1]), 19);
        const Point centre{x0 + cells * cell / 2, y0 + cells * cell / 2};
        for (int k = 0; k < 3; ++k) {
            const Point p{centre.x + r.uniform(-150000, 150000), centre.y + r.uniform(-150000, 150000)};
            add(Geometry::polygon(blob(r, p, r.uniform(60000, 110000), 40, 0.3)), names.town().section(QLatin1Char(' '), 0, 0) + QStringLiteral(" Judicial District"), 17);
        }
        add(basinOutline, QStringLiteral("Tarrow River Basin"), 20);
        add(around(d.centre(d.outlet), 15000), QStringLiteral("Lower Tarrow"), 20);
        add(Geometry::polygon(blob(r, centre, 60000, 36, 0.3)), QStringLiteral("Central Tarrow Uplands"), 20);
        for (int k = 0; k < 4; ++k) {
            const double a = r.uniform(0, 2 * kPi);
            const Point p{centre.x + std::cos(a) * 240000, centre.y + std::sin(a) * 170000};
            add(Geometry::polygon(blob(r, p, r.uniform(30000, 70000), 36, 0.3)), names.stem() + QStringLiteral(" Divide"), 21);
        }
        add(Geometry::polygon(rectangle(x0 - 150000, y0 - 120000, x0 + cells * cell + 200000, y0 + cells * cell + 260000)), QStringLiteral("Northern Ontario Lowlands"), 22);
        add(Geometry::polygon(blob(r, centre, 420000, 48, 0.15)), QStringLiteral("Hudson Plains Ecozone"), 22);
        // Stored by other means: a link in small letters, and one link twice.
        add(around(towns.back().p, 4000), QStringLiteral("mud creek"), 7);
        add(around(towns.front().p, 1800), towns.front().name, 4);

        LayerBuilder georef("georef", ShapeKind::Polygon, {intField("unique"), textField("link", 80), realField("AREA"), realField("PERIMETER")}, false);
        LayerBuilder upd("upd_georef", ShapeKind::Polygon, {intField("unique"), textField("link", 80), realField("AREA"), realField("PERIMETER")}, false);
        for (std::size_t k = 0; k < refs.size(); ++k) {
            Ref &ref = refs[k];
            const bool smallLetters = ref.entry == QStringLiteral("mud creek");
            const QString link = (smallLetters ? ref.entry : ref.entry.toUpper()) + QStringLiteral("_") + QString::number(ref.category);
            const long long unique = (long long)k + 1;
            Feature &f = georef.add(ref.g, {{"unique", unique}, {"link", link}});
            basin.places.push_back({unique, link, ref.entry.toUpper(), ref.category, std::get<double>(f.values[2])});
        }
        // The last record does not hold the largest number: the one before it does.
        Layer georefLayer = georef.take();
        if (georefLayer.features.size() >= 2) {
            auto &a = georefLayer.features[georefLayer.features.size() - 2].values[0];
            auto &b = georefLayer.features.back().values[0];
            std::swap(a, b);
            std::swap(basin.places[basin.places.size() - 2].unique, basin.places.back().unique);
        }
        // The update program's own record: a few references it added, and one that has since
        // been removed from georef by other means.
        for (std::size_t k = 0; k < georefLayer.features.size(); k += std::max<std::size_t>(1, georefLayer.features.size() / 6)) {
            const Feature &f = georefLayer.features[k];
            upd.add(f.geometry, {{"unique", f.values[0]}, {"link", f.values[1]}});
        }
        upd.add(around(centre, 2500), {{"unique", (long long)refs.size() + 1}, {"link", QStringLiteral("OLD SURVEY PLOT_3")}});
        basin.layers.push_back(std::move(georefLayer));
        basin.layers.push_back(upd.take());
    }
    return basin;
}

} // namespace korvis::sampledata
