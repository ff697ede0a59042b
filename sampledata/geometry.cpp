/*
 * Implements the layer lookups, the planar path operations and the LabelGrid's conversion of a
 * cell raster into polygons. LabelGrid numbers every grid corner and edge midpoint as a border
 * point. smoothedBorders() moves the points lying on borders between labels. polygons() traces
 * each label's directed cell edges into rings that read their coordinates from that position
 * array, so neighbouring labels take each shared point from the same entry. Pass smoothedBorders()
 * output to polygons(), since both index the array by the same numbering.
 */
#include "sampledata/geometry.h"

#include "sampledata/random.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace korvis::sampledata {

// Case-insensitive linear search; the first matching field wins, and -1 means none.
int Layer::fieldIndex(const QString &name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Counts every stored point, so each closed ring's repeated last point counts too.
std::size_t Layer::vertexCount() const
{
    std::size_t n = 0;
    for (const Feature &f : features) {
        for (const Part &p : f.geometry.parts)
            n += p.points.size();
    }
    return n;
}

namespace geom {

// Shoelace sum over consecutive pairs without wrapping round, so the ring must be closed. Example:
// the square (0,0) (1,0) (1,1) (0,1) (0,0) sums 0+1+1+0 = 2, giving +1 (counter-clockwise).
double signedArea(const Path &ring)
{
    if (ring.size() < 3)
        return 0.0;
    // Relative to the first point, which keeps the sum accurate for projected coordinates.
    const Point o = ring.front();
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double ax = ring[i].x - o.x, ay = ring[i].y - o.y;
        const double bx = ring[i + 1].x - o.x, by = ring[i + 1].y - o.y;
        sum += ax * by - bx * ay;
    }
    return sum / 2.0;
}

double distance(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

double length(const Path &path)
{
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        sum += distance(path[i], path[i + 1]);
    return sum;
}

Path closed(Path ring)
{
    // Exact comparison: ends that differ only by rounding still get a closing point. An empty path
    // stays empty.
    if (!ring.empty() && (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
        ring.push_back(ring.front());
    return ring;
}

Path chaikin(const Path &path, int iterations, bool closedRing)
{
    Path current = path;
    for (int it = 0; it < iterations; ++it) {
        // A path under three points cannot be cut further, so it is returned as it stands even
        // before the requested iterations are done.
        if (current.size() < 3)
            return current;
        Path next;
        next.reserve(current.size() * 2);
        if (closedRing) {
            // The ring repeats its first point at the end; cut every corner, then close again.
            const std::size_t n = current.size() - 1;
            for (std::size_t i = 0; i < n; ++i) {
                const Point a = current[i], b = current[(i + 1) % n];
                next.push_back({0.75 * a.x + 0.25 * b.x, 0.75 * a.y + 0.25 * b.y});
                next.push_back({0.25 * a.x + 0.75 * b.x, 0.25 * a.y + 0.75 * b.y});
            }
            next.push_back(next.front());
        } else {
            // The first segment keeps only its point near its end and the last only its point near
            // its start, so the ends stay fixed: A, B, C becomes A, the point 3/4 along AB, the
            // point 1/4 along BC, C.
            next.push_back(current.front());
            for (std::size_t i = 0; i + 1 < current.size(); ++i) {
                const Point a = current[i], b = current[i + 1];
                if (i > 0)
                    next.push_back({0.75 * a.x + 0.25 * b.x, 0.75 * a.y + 0.25 * b.y});
                if (i + 2 < current.size())
                    next.push_back({0.25 * a.x + 0.75 * b.x, 0.25 * a.y + 0.75 * b.y});
            }
            next.push_back(current.back());
        }
        current = std::move(next);
    }
    return current;
}

namespace {

// Marks in keep the points strictly between first and last that lie more than tolerance from the
// line through the two ends, recursing on the farthest one; the caller marks the ends.
void simplifyRange(const Path &path, std::size_t first, std::size_t last, double tolerance,
                   std::vector<char> &keep)
{
    if (last <= first + 1)
        return;
    const Point a = path[first], b = path[last];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    double worst = -1.0;
    std::size_t worstIndex = first;
    for (std::size_t i = first + 1; i < last; ++i) {
        // Perpendicular distance to the infinite line through a and b (cross product over length),
        // not to the segment; when a and b coincide, as at a closed ring's ends, the distance to a
        // is used instead.
        const double d = len > 0.0 ? std::abs(dy * (path[i].x - a.x) - dx * (path[i].y - a.y)) / len
                                   : distance(a, path[i]);
        if (d > worst) {
            worst = d;
            worstIndex = i;
        }
    }
    // Strict comparison: a point exactly at tolerance is dropped, and with tolerance 0 only
    // collinear points go.
    if (worst > tolerance) {
        keep[worstIndex] = 1;
        simplifyRange(path, first, worstIndex, tolerance, keep);
        simplifyRange(path, worstIndex, last, tolerance, keep);
    }
}

} // namespace

Path simplify(const Path &path, double tolerance)
{
    // A path under three points has nothing between its ends to drop.
    if (path.size() < 3)
        return path;
    std::vector<char> keep(path.size(), 0);
    keep.front() = keep.back() = 1;
    simplifyRange(path, 0, path.size() - 1, tolerance, keep);
    Path out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (keep[i])
            out.push_back(path[i]);
    }
    return out;
}

Path densify(const Path &path, double spacing)
{
    // A non-positive spacing or a path under two points comes back unchanged.
    if (path.size() < 2 || spacing <= 0.0)
        return path;
    Path out;
    out.push_back(path.front());
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Point a = path[i], b = path[i + 1];
        // At least one step, so a zero-length segment still repeats its end point. Example: length
        // 25 with spacing 10 gives ceil(2.5) = 3 steps, points 8.33 apart at t = 1/3, 2/3 and 1.
        const int steps = std::max(1, int(std::ceil(distance(a, b) / spacing)));
        for (int s = 1; s <= steps; ++s) {
            const double t = double(s) / steps;
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

// Even-odd crossing test along a ray towards +x; a closed ring's repeated point makes a
// zero-length edge, which never straddles p.y and so never counts. A point exactly on an edge may
// come out either way.
bool pointInRing(Point p, const Path &ring)
{
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point a = ring[i], b = ring[j];
        // The division runs only when the edge straddles p.y, so b.y - a.y is never zero there.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

} // namespace geom

LabelGrid::LabelGrid(int width, int height, double originX, double originY, double cellSize)
    : mWidth(width), mHeight(height), mX0(originX), mY0(originY), mCell(cellSize),
      mLabels(std::size_t(width) * std::size_t(height), -1)
{
}

Point LabelGrid::cellCentre(int i, int j) const
{
    return {mX0 + (i + 0.5) * mCell, mY0 + (j + 0.5) * mCell};
}

int LabelGrid::at(int i, int j) const
{
    // Cells outside the grid read as -1, so a labelled cell on the grid's edge has a border there.
    if (i < 0 || j < 0 || i >= mWidth || j >= mHeight)
        return -1;
    return mLabels[std::size_t(j) * std::size_t(mWidth) + std::size_t(i)];
}

// Border points are numbered: grid corners (i, j) first, then the midpoints of the horizontal
// edges (corner (i, j) to (i + 1, j)), then those of the vertical edges (corner (i, j) to (i, j + 1)).
namespace {

// Indexes (w+1)(h+1) corners, then w(h+1) horizontal and (w+1)h vertical midpoints; total() is one
// past the last vertical midpoint. Example w=2, h=1: 6 corners, 4 horizontal and 3 vertical
// midpoints, total 13.
struct BorderIds
{
    int w, h;
    std::size_t corner(int i, int j) const { return std::size_t(j) * std::size_t(w + 1) + std::size_t(i); }
    std::size_t corners() const { return std::size_t(w + 1) * std::size_t(h + 1); }
    std::size_t hmid(int i, int j) const { return corners() + std::size_t(j) * std::size_t(w) + std::size_t(i); }
    std::size_t vmid(int i, int j) const
    {
        return corners() + std::size_t(w) * std::size_t(h + 1) + std::size_t(j) * std::size_t(w + 1) + std::size_t(i);
    }
    std::size_t total() const { return vmid(0, h); }
};

} // namespace

std::vector<Point> LabelGrid::smoothedBorders(int smoothing, double wobble, unsigned long long seed) const
{
    const BorderIds ids{mWidth, mHeight};
    std::vector<Point> pos(ids.total());
    for (int j = 0; j <= mHeight; ++j) {
        for (int i = 0; i <= mWidth; ++i) {
            pos[ids.corner(i, j)] = {mX0 + i * mCell, mY0 + j * mCell};
            if (i < mWidth)
                pos[ids.hmid(i, j)] = {mX0 + (i + 0.5) * mCell, mY0 + j * mCell};
            if (j < mHeight)
                pos[ids.vmid(i, j)] = {mX0 + i * mCell, mY0 + (j + 0.5) * mCell};
        }
    }

    // The neighbours of every border point along its border; points where borders meet (three or
    // more border edges at a corner) are not moved.
    constexpr std::size_t none = std::size_t(-1);
    std::vector<std::array<std::size_t, 2>> neighbours(ids.total(), {none, none});
    std::vector<char> movable(ids.total(), 0);
    // hBorder(i, j): the horizontal edge on corner row j between cell (i, j - 1) and cell (i, j);
    // vBorder(i, j): the vertical edge on corner column i between (i - 1, j) and (i, j).
    auto hBorder = [&](int i, int j) { return at(i, j - 1) != at(i, j); };
    auto vBorder = [&](int i, int j) { return at(i - 1, j) != at(i, j); };
    for (int j = 0; j <= mHeight; ++j) {
        for (int i = 0; i <= mWidth; ++i) {
            std::size_t found[4];
            int degree = 0;
            if (i < mWidth && hBorder(i, j))
                found[degree++] = ids.hmid(i, j);
            if (i > 0 && hBorder(i - 1, j))
                found[degree++] = ids.hmid(i - 1, j);
            if (j < mHeight && vBorder(i, j))
                found[degree++] = ids.vmid(i, j);
            if (j > 0 && vBorder(i, j - 1))
                found[degree++] = ids.vmid(i, j - 1);
            // A corner with exactly two border edges, straight or turning, lies inside one border
            // line and follows its two midpoints; with three or four it is a junction and stays
            // fixed.
            if (degree == 2) {
                const std::size_t c = ids.corner(i, j);
                neighbours[c] = {found[0], found[1]};
                movable[c] = 1;
            }
            // Midpoints of border edges always move, with the edge's two corners as neighbours;
            // midpoints of interior edges stay unmoved.
            if (i < mWidth && hBorder(i, j)) {
                neighbours[ids.hmid(i, j)] = {ids.corner(i, j), ids.corner(i + 1, j)};
                movable[ids.hmid(i, j)] = 1;
            }
            if (j < mHeight && vBorder(i, j)) {
                neighbours[ids.vmid(i, j)] = {ids.corner(i, j), ids.corner(i, j + 1)};
                movable[ids.vmid(i, j)] = 1;
            }
        }
    }

    if (wobble > 0.0) {
        Random random(seed);
        // Two draws for every corner, movable or not, so a corner's offset depends only on the
        // seed and its index. Midpoints are not displaced.
        for (std::size_t c = 0; c < ids.corners(); ++c) {
            const double dx = random.uniform(-1.0, 1.0), dy = random.uniform(-1.0, 1.0);
            if (movable[c]) {
                pos[c].x += dx * wobble * mCell;
                pos[c].y += dy * wobble * mCell;
            }
        }
    }

    std::vector<Point> next = pos;
    // Each pass reads only the previous positions in pos and writes next, so visiting order does
    // not matter; weights are 1/4, 1/2, 1/4 along the border. Fixed points keep their positions
    // because next starts as a copy of pos.
    for (int it = 0; it < smoothing; ++it) {
        for (std::size_t p = 0; p < pos.size(); ++p) {
            if (!movable[p])
                continue;
            const Point a = pos[neighbours[p][0]], b = pos[neighbours[p][1]];
            next[p] = {(a.x + 2.0 * pos[p].x + b.x) / 4.0, (a.y + 2.0 * pos[p].y + b.y) / 4.0};
        }
        std::swap(pos, next);
        next = pos;
    }
    return pos;
}

std::vector<Geometry> LabelGrid::polygons(int labelCount, const std::vector<Point> &borders) const
{
    const BorderIds ids{mWidth, mHeight};
    // A directed border edge with its label on the left: start corner, end corner, midpoint, direction
    // (0 east, 1 north, 2 west, 3 south).
    struct Edge
    {
        std::size_t from, to, mid;
        int dir;
        bool used = false;
    };
    // A negative labelCount gives an empty result; cells whose label lies outside 0..labelCount-1
    // contribute no edges.
    std::vector<std::vector<Edge>> edges(std::size_t(std::max(labelCount, 0)));
    for (int j = 0; j < mHeight; ++j) {
        for (int i = 0; i < mWidth; ++i) {
            const int l = at(i, j);
            if (l < 0 || l >= labelCount)
                continue;
            auto &list = edges[std::size_t(l)];
            // Each side facing a different label or the grid's outside becomes an edge running
            // counter-clockwise round the cell (bottom east, right north, top west, left south),
            // so the label lies on its left.
            if (at(i, j - 1) != l)
                list.push_back({ids.corner(i, j), ids.corner(i + 1, j), ids.hmid(i, j), 0});
            if (at(i + 1, j) != l)
                list.push_back({ids.corner(i + 1, j), ids.corner(i + 1, j + 1), ids.vmid(i + 1, j), 1});
            if (at(i, j + 1) != l)
                list.push_back({ids.corner(i + 1, j + 1), ids.corner(i, j + 1), ids.hmid(i, j + 1), 2});
            if (at(i - 1, j) != l)
                list.push_back({ids.corner(i, j + 1), ids.corner(i, j), ids.vmid(i, j), 3});
        }
    }

    std::vector<Geometry> result(std::size_t(std::max(labelCount, 0)));
    for (int l = 0; l < labelCount; ++l) {
        auto &list = edges[std::size_t(l)];
        std::unordered_multimap<std::size_t, std::size_t> outgoing;
        outgoing.reserve(list.size());
        for (std::size_t e = 0; e < list.size(); ++e)
            outgoing.emplace(list[e].from, e);

        std::vector<Path> outers, holes;
        for (std::size_t start = 0; start < list.size(); ++start) {
            if (list[start].used)
                continue;
            Path ring;
            std::size_t e = start;
            // Each edge adds its start corner and midpoint; the end corner comes from the next
            // edge, and the closing point is appended after the loop.
            while (!list[e].used) {
                list[e].used = true;
                ring.push_back(borders[list[e].from]);
                ring.push_back(borders[list[e].mid]);
                // Where the label touches itself at a corner, turning left keeps the rings apart.
                std::size_t best = std::size_t(-1);
                int bestRank = 9;
                auto range = outgoing.equal_range(list[e].to);
                for (auto it = range.first; it != range.second; ++it) {
                    const Edge &candidate = list[it->second];
                    // The start edge stays a candidate although used, so the ring can close onto
                    // it; choosing it ends the loop because it is already marked used.
                    if (candidate.used && it->second != start)
                        continue;
                    const int turn = (candidate.dir - list[e].dir + 4) % 4; // 1 left, 0 straight, 3 right
                    // Left turn first, then straight, then right; a U-turn ranks last.
                    const int rank = turn == 1 ? 0 : turn == 0 ? 1 : turn == 3 ? 2 : 3;
                    if (rank < bestRank) {
                        bestRank = rank;
                        best = it->second;
                    }
                }
                // With no outgoing edge at the end corner the ring stays unfinished; it is still
                // closed and classified below.
                if (best == std::size_t(-1))
                    break;
                e = best;
            }
            ring.push_back(ring.front());
            // Edges run with the label on their left, so an outer boundary comes out
            // counter-clockwise (positive area) and a hole's boundary clockwise.
            if (geom::signedArea(ring) >= 0.0)
                outers.push_back(std::move(ring));
            else
                holes.push_back(std::move(ring));
        }
        // Each outer ring is followed by the holes it holds.
        Geometry &g = result[std::size_t(l)];
        std::vector<std::vector<Path>> holesOf(outers.size());
        for (Path &h : holes) {
            // The smallest outer ring around the hole owns it (an island's ring lies inside its lake's).
            std::size_t owner = 0;
            double ownerArea = -1.0;
            // With a single outer ring the search is skipped and every hole goes to ring 0, as
            // does a hole inside no outer ring. h[1] is a midpoint, which no other ring of this
            // label passes through, whereas corners can be shared where rings touch.
            for (std::size_t o = 0; o < outers.size() && outers.size() > 1; ++o) {
                const double area = geom::signedArea(outers[o]);
                if (geom::pointInRing(h[1], outers[o]) && (ownerArea < 0.0 || area < ownerArea)) {
                    owner = o;
                    ownerArea = area;
                }
            }
            // A label without outer rings drops its holes.
            if (!outers.empty())
                holesOf[owner].push_back(std::move(h));
        }
        for (std::size_t o = 0; o < outers.size(); ++o) {
            g.parts.push_back({std::move(outers[o]), false});
            for (Path &h : holesOf[o])
                g.parts.push_back({std::move(h), true});
        }
    }
    return result;
}

} // namespace korvis::sampledata
