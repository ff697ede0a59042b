// The hydrography: the drainage tree, its rivers, the watersheds and the basin outline, the lakes.

#include "sampledata/layerfamilies.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace korvis::sampledata::layerfamilies {

namespace {

// Splits the drainage tree into streams, starting at the outlet. Each stream climbs along the
// upstream neighbour with the largest accumulation. Every other branch at or above the threshold
// is queued as a tributary, one level higher, with the current stream as parent. A stream is
// appended before the next pending one is taken, so a parent's index is always lower than its
// tributaries'.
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
        // The parent's junction cell starts the upward list, so after the reversal it is the
        // tributary's last cell and the lines meet there.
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
                // Strict comparison keeps the first branch found when two accumulations are equal.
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
            // main stays -1 when no upstream cell reaches the threshold, which ends the stream at
            // its source.
            c = main;
        }
        s.cells.assign(upward.rbegin(), upward.rend()); // source first, mouth last
        streams.push_back(std::move(s));
    }
    return streams;
}

// Projects p onto each segment, clamps the projection to the segment, and keeps the closest point
// by squared distance. For segment (0,0)–(10,0), p=(4,3) gives (4,0), while p=(-5,2) clamps to
// (0,0). A one-point path returns that point.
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
    // Smooths the cell centres with two Chaikin passes and resamples them at spacing. Each point
    // is then pushed sideways along the local normal by two noise octaves scaled by amplitude.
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
        // The stream's first point shifts the noise lookup, so streams of the same length still
        // bend differently. along / 7000 gives long bends and along / 1500 short wiggles.
        const double off = amplitude * taper
                           * (0.7 * noise.at(along / 7000.0 + dense[0].x / 1000.0, 5.5, 2)
                              + 0.3 * noise.at(along / 1500.0, dense[0].y / 1000.0, 2));
        out.push_back({dense[i].x + nx * off, dense[i].y + ny * off});
    }
    return out;
}

Geometry lakeGeometry(Random &random, Point centre, double radius, int drawcode, double stretch, double angle)
{
    // The vertex count grows with drawcode: 90–150 for 80, 32–56 for 40, and 11–18 otherwise.
    // Drawcode 80 also gets the rougher outline.
    const int vertices = drawcode == 80 ? random.range(90, 150) : drawcode == 40 ? random.range(32, 56)
                                                                    : random.range(11, 18);
    Geometry g = Geometry::polygon(blob(random, centre, radius, vertices, drawcode == 80 ? 0.55 : 0.4, stretch, angle));
    if (drawcode == 80 && random.chance(0.4)) {
        // Islands: small rings well inside the shore (the shore never comes closer than 0.55 r).
        std::vector<std::pair<Point, double>> islands;
        const int count = random.range(1, 3);
        const double c = std::cos(angle), s = std::sin(angle);
        // Makes up to four tries per wanted island. A centre lies within 0.28 r, stretched and
        // rotated like the lake. An island needs a gap of 2% of r from the others: for r = 5000 an
        // island is 200–500 m across in radius, within 1400 m of the centre, and kept 100 m clear.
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

// Builds the drainage grid in four steps: the basin mask, its largest connected piece, the outlet,
// and a least-cost tree rooted at the outlet. Each cell's downstream link, its upstream list and
// its accumulated count come from that tree. d.order lists cells from the outlet outward, which
// later passes rely on.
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
    // With the 560 km extent, the semi-axes are 257.6 km and 190.4 km, tilted by 0.45 rad. This
    // gives the roughly 500 km length.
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
            // The angle in normalised ellipse coordinates drives five harmonics of 2 to 6 lobes,
            // each moving the edge by 2–8% of the radius.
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
        // Components are labelled by their first cell index through 4-neighbour flood fill. A kept
        // cell is then reachable by the 8-neighbour steps below. On equal sizes the first
        // component found wins.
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
        // Projects onto the direction (0.55, 0.83), close to a unit vector; the first cell with
        // the highest score becomes the outlet.
        const double score = (p.x - centre.x) * 0.55 + (p.y - centre.y) * 0.83;
        if (score > bestScore) {
            bestScore = score;
            d.outlet = int(c);
        }
    }

    // Least-cost paths to the outlet over a noisy cost field give a dendritic network.
    std::vector<double> cost(n, 1e300);
    using Item = std::pair<double, int>;
    // Dijkstra with a min-heap. Stale entries are skipped by the done flags, and each cell is
    // appended to d.order when it is settled. Every cell therefore comes after its downstream cell
    // in d.order.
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
                // Diagonal steps cost √2 times more. The relief factor grows exponentially, and
                // the random factor lies between 0.4 and 1.6. A fresh factor is drawn each time an
                // unsettled neighbour is examined, so the loop order fixes the random stream.
                const double step = (di && dj ? 1.41421356 : 1.0) * std::exp(3.2 * relief) * (0.4 + 1.2 * random.unit());
                if (c0 + step < cost[std::size_t(nc)]) {
                    cost[std::size_t(nc)] = c0 + step;
                    d.downstream[std::size_t(nc)] = c;
                    queue.push({c0 + step, nc});
                }
            }
        }
    }
    // Walking d.order backwards handles every cell after all cells upstream of it, so each count
    // is complete before it is passed down. In a chain C→B→outlet, C has 1, B has 2 and the outlet
    // has 3.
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

void addRivers(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int scale = ctx.scale;
    Random &rDrain = ctx.rDrain;
    const Noise &noise = ctx.noise;
    NameMaker &names = ctx.names;
    const double cellArea = ctx.cellArea;
    const Drainage &d = ctx.d;
    int &detailThreshold = ctx.detailThreshold;
    int &generalThreshold = ctx.generalThreshold;
    std::vector<Stream> &streams = ctx.streams;
    Basin &basin = ctx.basin;

    // Thresholds are in cells. Tiny cells of 16 km² give ceil(160/16)=10 and ceil(700/16)=44;
    // otherwise 4 km² cells give 15 and 175.
    detailThreshold = int(std::ceil((tiny ? 160e6 : 60e6) / cellArea));
    generalThreshold = int(std::ceil(700e6 / cellArea));
    streams = extractStreams(d, detailThreshold);
    // The resampling spacing shrinks with scale: 260 m at scale 1, 130 m at scale 2, and 900 m
    // when tiny.
    const double spacing = tiny ? 900.0 : 260.0 / scale;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        Stream &st = streams[s];
        st.detailed = meander(d, noise, st.cells, spacing, cell * 0.32);
        // Snaps the mouth onto the parent's detailed line. This works because parents come first
        // in streams and are already meandered.
        if (st.parent >= 0)
            st.detailed.back() = nearestOn(streams[std::size_t(st.parent)].detailed, st.detailed.back());
        // The drained area in km²: 100 tiny cells are 1600 km², which gets a river name. Areas of
        // 400–1500 km² get a creek name with probability 0.7, drawn only in that range; smaller
        // streams stay unnamed.
        const double areaKm2 = st.mouthAccumulation * cellArea / 1e6;
        if (st.level == 1)
            st.name = QStringLiteral("Tarrow River");
        else if (areaKm2 > 1500)
            st.name = names.river();
        else if (areaKm2 > 400 && rDrain.chance(0.7))
            st.name = names.creek();
    }
    // streams[0] is the outlet stream, so the main river is listed first.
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
}

void addWatersheds(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    Random &root = ctx.root;
    const Drainage &d = ctx.d;
    const std::vector<Stream> &streams = ctx.streams;
    Basin &basin = ctx.basin;

    // Pour points: the outlet and the mouths of the largest tributaries; the quaternary set holds
    // every tertiary pour point, so each quaternary watershed lies in one tertiary watershed.
    std::vector<int> tributaryMouths; // (mouth cell) of streams sorted by size
    {
        std::vector<std::pair<int, int>> bySize;
        for (const Stream &st : streams) {
            // The last cell is the parent's junction, so the second-to-last is the tributary's own
            // lowest cell.
            if (st.parent >= 0 && st.cells.size() >= 2)
                bySize.push_back({st.mouthAccumulation, st.cells[st.cells.size() - 2]});
        }
        std::sort(bySize.begin(), bySize.end(), [](auto a, auto b) { return a.first > b.first; });
        for (auto &p : bySize)
            tributaryMouths.push_back(p.second);
    }
    // The outlet is a pour point too, so the counts are capped at the number of tributaries plus
    // one.
    const int tertiaryCount = std::min<int>(tiny ? 7 : 11, int(tributaryMouths.size()) + 1);
    const int quaternaryCount = std::min<int>(tiny ? 24 : 70, int(tributaryMouths.size()) + 1);
    // Pour cells take labels 0 to pourCount-1. Going through d.order, downstream before upstream,
    // each other cell inherits its downstream cell's label. Cells outside the basin are never in
    // d.order and keep -1.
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
    // One set of smoothed border points, made from the quaternary grid, is passed to all three
    // grids.
    const std::vector<Point> borders = qGrid.smoothedBorders(tiny ? 5 : 6, 0.2, root.next());
    {
        const std::vector<Geometry> tPolys = tGrid.polygons(tertiaryCount, borders);
        const std::vector<Geometry> qPolys = qGrid.polygons(quaternaryCount, borders);
        const std::vector<Geometry> kPolys = kGrid.polygons(1, borders);
        LayerBuilder tertiary("tertiary", ShapeKind::Polygon, {textField("tertiary", 8), textField("NAME", 60), realField("AREA"), realField("PERIMETER")});
        LayerBuilder quaternary("quarternary", ShapeKind::Polygon, {textField("quaternary", 8), textField("tertiary", 8), textField("NAME", 60), realField("AREA"), realField("PERIMETER")});
        // Tertiary codes run 4TA, 4TB, … by label.
        auto tertiaryCode = [](int t) { return QStringLiteral("4T") + QChar(char('A' + t)); };
        // Searches every named stream's cells in stream order and returns the first name found; an
        // unnamed mouth gives an empty string.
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
            // A quaternary takes the tertiary label at its mouth and is numbered within it, e.g.
            // 4TA1, 4TA2, 4TB1.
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
}

// Places lakes by rejection sampling in four size classes and names some of them. It then writes
// the lake polygons and a point layer of names. The spacing hash keeps every lake's reach clear of
// the others.
void addLakes(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    const int scale = ctx.scale;
    Random &rLakes = ctx.rLakes;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    const int generalThreshold = ctx.generalThreshold;
    const std::vector<Stream> &streams = ctx.streams;
    std::vector<LakeShape> &lakes = ctx.lakes;
    Basin &basin = ctx.basin;

    const int total = tiny ? 320 : 10000 * scale;
    // Tiny gives 320 lakes: 12 large, 38 medium, 16 of drawcode 20 and the remaining 254 small.
    // Scale 1 gives 100, 1200, 500 and 8200.
    const int large = std::max(12, total / 100), medium = total * 12 / 100, other = total * 5 / 100;
    Spacing spacingHash(100.0, x0, y0, cells * cell);
    std::vector<int> bigRiverCells, riverCells;
    for (const Stream &st : streams) {
        for (int c : st.cells) {
            riverCells.push_back(c);
            if (d.accumulation[std::size_t(c)] >= generalThreshold)
                bigRiverCells.push_back(c);
        }
    }
    // Makes up to 60 attempts; a lake that finds no room is left out, so fewer than total may be
    // made.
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
            // The product of two uniform draws favours small values. With r = rmin·(rmax/rmin)^u,
            // u = 0.5 over 1800–7000 gives about 3550 m. Both draws come before the rejection
            // tests, so every attempt consumes them.
            const double u = rLakes.unit() * rLakes.unit();
            const double stretch = drawcode == 80 ? rLakes.uniform(1.2, 2.6) : rLakes.uniform(1.0, 1.8);
            // Once the basin fills, most centres drawn lie in a lake already placed and fail at any
            // size: they are turned away before the size's power is worked out.
            if (!d.in(p) || spacingHash.taken(p))
                continue;
            const double r = rmin * std::pow(rmax / rmin, u);
            const double reach = r * stretch * 1.5;
            // The lake's reach must stay inside the basin in all four axis directions.
            if (!d.in({p.x + reach, p.y}) || !d.in({p.x - reach, p.y}) || !d.in({p.x, p.y + reach})
                || !d.in({p.x, p.y - reach}))
                continue;
            if (!spacingHash.free(p, reach * 1.05))
                continue;
            spacingHash.add(p, reach);
            const double angle = rLakes.uniform(0, kPi);
            // Stored unnamed; names are given in the pass below.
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
        // Every large lake is named, along with about half the medium ones and 3% of drawcode 0;
        // drawcode 20 is never named. Large lakes are placed first, so the first one gets the
        // fixed apostrophe name.
        if (lake.drawcode == 80 || (lake.drawcode == 40 && rLakes.chance(0.5)) || (lake.drawcode == 0 && rLakes.chance(0.03))) {
            lake.name = apostropheLake ? names.lake() : QStringLiteral("O'Sullivan Lake");
            apostropheLake = true;
        }
        lakeLayer.add(lake.geometry, {{"NAME", lake.name}, {"drawcode", (long long)lake.drawcode}});
        if (!lake.name.isEmpty()) {
            lakeNames.add(Geometry::point(lake.centre), {{"Name", lake.name}});
            // Only large lakes' names go to basin.lakes.
            if (lake.drawcode == 80)
                basin.lakes << lake.name;
        }
    }
    basin.layers.push_back(lakeLayer.take());
    basin.layers.push_back(lakeNames.take());
}

} // namespace korvis::sampledata::layerfamilies
