// The administrative layers: districts, wildlife and forest management units, townships and parks.

#include "sampledata/layerfamilies.h"
#include "sampledata/measure.h"

#include <algorithm>
#include <cmath>

namespace korvis::sampledata::layerfamilies {

// Builds three polygon layers: districts, wildlife units and forest units. Each layer divides the
// land mask into cells nearest to random seeds, measured from noise-warped points, and the borders
// are then smoothed. Each set draws from its own stream, forked from rAdmin with the salt 1, 2 or
// 3. The name maker and rAdmin itself are also drawn from while labelling, so the order of the
// three blocks fixes every name.
void addAdministrativeUnits(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    Random &rAdmin = ctx.rAdmin;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    Basin &basin = ctx.basin;

    struct AdminUnits { std::vector<Geometry> polygons; std::vector<Point> seeds; };
    // The units cover the land around the basin as well: a margin of 16 km beyond its edge.
    std::vector<char> land(d.inside.size(), 0);
    {
        // Dilates the basin mask by a disk of margin cells: 16000 / 4000 = 4 cells when tiny,
        // 16000 / 2000 = 8 otherwise.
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
        // Seeds are drawn by rejection: a random cell is kept only if it is land, so seeds follow
        // the dilated mask and may repeat a cell.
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
                // Displaces the sample point by noise before the nearest seed is found, so borders
                // wander instead of being straight Voronoi edges. The y offset reads the already
                // shifted x, so the two lines cannot be swapped without moving every border.
                p.x += warp * warpNoise.at(p.x / 50000.0, p.y / 50000.0, 3);
                p.y += warp * warpNoise.at(p.x / 50000.0 + 31.0, p.y / 50000.0, 3);
                int best = 0;
                double bestD = 1e300;
                for (std::size_t s = 0; s < units.seeds.size(); ++s) {
                    const double dd = geom::distance(p, units.seeds[s]);
                    // The strict comparison keeps the lower seed index on a tie, so a seed that
                    // repeats an earlier seed's cell never wins a cell.
                    if (dd < bestD) {
                        bestD = dd;
                        best = int(s);
                    }
                }
                grid.at(i, j) = best;
            }
        }
        // One polygon is asked for per seed label; the border smoothing takes its own seed from r,
        // after the warp noise's seed.
        units.polygons = grid.polygons(count, grid.smoothedBorders(tiny ? 5 : 6, 0.3, r.next()));
        return units;
    };
    {
        const AdminUnits districts = adminUnits(tiny ? 4 : 6, 25000, 1);
        LayerBuilder mnrdist("mnrdist", ShapeKind::Polygon, {textField("district", 40), textField("REGION", 40), realField("AREA"), realField("PERIMETER")});
        for (std::size_t k = 0; k < districts.polygons.size(); ++k) {
            if (districts.polygons[k].parts.empty())
                continue;
            // The name maker is called only for kept polygons, so a skipped unit shifts every
            // later name. REGION alternates with the polygon index k: odd k gives Northeast and
            // even k gives Northwest.
            mnrdist.add(districts.polygons[k], {{"district", names.town().section(QLatin1Char(' '), 0, 0) + QStringLiteral(" District")}, {"REGION", k % 2 ? QStringLiteral("Northeast") : QStringLiteral("Northwest")}});
        }
        basin.layers.push_back(mnrdist.take());

        const AdminUnits wmuUnits = adminUnits(tiny ? 10 : 24, 18000, 2);
        LayerBuilder wmu("wmu", ShapeKind::Polygon, {textField("wmu_number", 6), realField("AREA"), realField("PERIMETER")});
        std::vector<std::size_t> byWest(wmuUnits.polygons.size());
        for (std::size_t k = 0; k < byWest.size(); ++k)
            byWest[k] = k;
        // Units are numbered in order of their seed's y, largest first, starting at 16 and
        // counting only kept units. About 15% get a letter suffix, e.g. "23A". Both chance draws
        // use rAdmin itself, not the fork.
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
            // MU_NO comes from the polygon index, not a counter, so a skipped unit leaves a gap:
            // 400, 410, 430 if index 2 is empty.
            fma.add(fmaUnits.polygons[k], {{"mu_name", names.stem() + QStringLiteral(" Forest")}, {"MU_NO", QString::number(400 + 10 * int(k))}, {"HOLDER", names.surname(false) + QStringLiteral(" Forest Products Inc.")}});
        }
        basin.layers.push_back(fma.take());
    }
}

// Lays a grid of 9656 m squares from x0 and y0 and keeps each square whose centre is in the basin,
// less about 12% dropped at random. The chance draw is made only for squares inside the basin.
void addTownships(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    Random &rAdmin = ctx.rAdmin;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    Basin &basin = ctx.basin;

    LayerBuilder townships("townships", ShapeKind::Polygon, {textField("descriptio", 40), textField("TWP_NO", 8), realField("AREA"), realField("PERIMETER")});
    const double side = 9656.0; // six miles
    // The extent is 560 km in both modes. Whole squares must end before the limit: 280000 / 9656
    // gives 28 rows, or 24 rows at the tiny 0.42, and 560000 / 9656 gives 57 columns.
    const double southLimit = y0 + cells * cell * (tiny ? 0.42 : 0.5);
    int number = 0;
    for (double y = y0; y + side < southLimit; y += side) {
        for (double x = x0; x + side < x0 + cells * cell; x += side) {
            const Point c{x + side / 2, y + side / 2};
            if (!d.in(c) || rAdmin.chance(0.12))
                continue;
            // Numbers count only kept squares, so they run T1, T2, … without gaps.
            townships.add(Geometry::polygon(rectangle(x, y, x + side, y + side)), {{"descriptio", names.township().toUpper() + QStringLiteral(" TWP")}, {"TWP_NO", QStringLiteral("T") + QString::number(++number)}});
        }
    }
    basin.layers.push_back(townships.take());
}

// Places up to 6 (tiny) or 14 blob-shaped parks in at most 400 attempts. It then adds at most one
// band-shaped waterway park along a named tributary.
void addParks(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    Random &rAdmin = ctx.rAdmin;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    const std::vector<Stream> &streams = ctx.streams;
    Basin &basin = ctx.basin;

    LayerBuilder parks("parks", ShapeKind::Polygon, {textField("name", 60), textField("CLASS", 30), intField("REGULATED", 4), realField("AREA"), realField("PERIMETER")});
    static const char *const classes[] = {"Wilderness", "Natural Environment", "Nature Reserve", "Recreation"};
    Spacing parkSpacing(4000.0, x0, y0, cells * cell);
    int made = 0;
    for (int attempt = 0; attempt < 400 && made < (tiny ? 6 : 14); ++attempt) {
        const Point p{rAdmin.uniform(x0, x0 + cells * cell), rAdmin.uniform(y0, y0 + cells * cell)};
        const double r = rAdmin.uniform(4000, 16000);
        // Spacing reserves 1.6 radii around each accepted park, so parks keep apart. A rejected
        // attempt still consumes its two or three draws.
        if (!d.in(p) || !parkSpacing.free(p, r * 1.6))
            continue;
        // Drawn one statement each: the order of a call's arguments differs between compilers.
        const double angle = rAdmin.uniform(0, kPi);
        const double stretch = rAdmin.uniform(1.0, 1.8);
        Geometry g = Geometry::polygon(blob(rAdmin, p, r, 48, 0.35, stretch, angle));
        if (!isValidPolygon(g))
            continue;
        // Space is reserved only after the shape passes the validity check, so an invalid blob
        // leaves no hole in the spacing hash.
        parkSpacing.add(p, r * 1.6);
        parks.add(g, {{"name", names.park()}, {"CLASS", QString::fromLatin1(rAdmin.pick(classes))}, {"REGULATED", (long long)rAdmin.range(1957, 1999)}});
        ++made;
    }
    // A waterway park along a stretch of a named river.
    for (const Stream &st : streams) {
        // Needs a level-2 named stream with at least 14 cells. Cells run source first, so cells 2
        // to 11 are a ten-cell stretch near the source, two cells in.
        if (st.level != 2 || st.name.isEmpty() || st.cells.size() < 14)
            continue;
        std::vector<int> stretch(st.cells.begin() + 2, st.cells.begin() + 12);
        Path centres;
        for (int c : stretch)
            centres.push_back(d.centre(c));
        const Path axis = geom::densify(geom::chaikin(centres, 3, false), 1000);
        Path left, right;
        for (std::size_t i = 0; i < axis.size(); ++i) {
            // The normal comes from the neighbouring axis points; at the ends a point is its own
            // neighbour on one side. The length floor keeps the division finite when two points
            // coincide.
            const Point a = axis[i == 0 ? 0 : i - 1], b = axis[std::min(i + 1, axis.size() - 1)];
            const double len = std::max(geom::distance(a, b), 1e-9);
            const double nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len, w = 1500;
            // Offsets 1500 m to each side, giving a band 3 km wide.
            left.push_back({axis[i].x + nx * w, axis[i].y + ny * w});
            right.push_back({axis[i].x - nx * w, axis[i].y - ny * w});
        }
        // Left side forward, then right side backward, closed by repeating the first point.
        Path ring = left;
        ring.insert(ring.end(), right.rbegin(), right.rend());
        ring.push_back(ring.front());
        Geometry g = Geometry::polygon(ring);
        // Reverses the stored ring when the signed area is negative, so the outer ring has
        // positive signed area whichever way the stream runs.
        if (geom::signedArea(ring) < 0)
            std::reverse(g.parts.front().points.begin(), g.parts.front().points.end());
        if (!isValidPolygon(g))
            continue;
        parks.add(g, {{"name", st.name + QStringLiteral(" Provincial Park")}, {"CLASS", QStringLiteral("Waterway")}, {"REGULATED", 1989LL}});
        // The break stops after the first band that passes the check; a failing band moves on to
        // the next candidate stream.
        break;
    }
    basin.layers.push_back(parks.take());
}

} // namespace korvis::sampledata::layerfamilies
