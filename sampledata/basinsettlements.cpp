// Where people live and travel: towns, roads, the railway and the power lines.

#include "sampledata/layerfamilies.h"

#include <algorithm>
#include <cmath>

namespace korvis::sampledata::layerfamilies {

// Places towns on large stream cells, then builds the town layer, a spanning road network with
// extra forest roads, and a west-to-east railway through nearby towns. It fills ctx.towns and
// basin.towns, and addPowerLines later reads the "rail" layer, so this must run first. Every
// random value comes from rTowns, so the output depends on the exact order of the draws below.
void addTownsRoadsAndRailway(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    const int scale = ctx.scale;
    Random &rTowns = ctx.rTowns;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    const int detailThreshold = ctx.detailThreshold;
    const std::vector<Stream> &streams = ctx.streams;
    std::vector<Town> &towns = ctx.towns;
    Basin &basin = ctx.basin;

    // Only stream cells whose flow accumulation is at least three times the detail threshold can
    // host a town, which keeps towns on the larger rivers. A cell shared by several streams is
    // listed once per stream, which raises its chance of being picked.
    std::vector<int> candidates;
    for (const Stream &st : streams) {
        for (int c : st.cells) {
            if (d.accumulation[std::size_t(c)] >= detailThreshold * 3)
                candidates.push_back(c);
        }
    }
    // The target count is 16 when tiny, otherwise 30 + 10·scale; for example, scale 2 wants 50
    // towns.
    const int wanted = tiny ? 16 : 30 + 10 * scale;
    // Rejection sampling is capped at 40 tries per wanted town, so a crowded basin ends with fewer
    // towns rather than looping forever; 50 wanted towns allow at most 2000 tries.
    for (int attempt = 0; attempt < wanted * 40 && int(towns.size()) < wanted; ++attempt) {
        const Point p = d.centre(rTowns.pick(candidates));
        bool clear = true;
        // A candidate must lie more than 30 km (tiny) or 17 km from every town already placed. The
        // test uses the cell centre p, not the jittered point q.
        for (const Town &t : towns)
            clear = clear && geom::distance(t.p, p) > (tiny ? 30000 : 17000);
        if (!clear)
            continue;
        // The town itself is jittered by up to 700 m on each axis from the cell centre.
        const Point q{p.x + rTowns.uniform(-700, 700), p.y + rTowns.uniform(-700, 700)};
        // The north-east (near the outlet) is roadless country of First Nations communities.
        const Point outlet = d.centre(d.outlet);
        // Within 170 km of the outlet, 60% of towns become remote. Remote towns get a First Nation
        // name and later get only winter roads, no railway stop, no power line and no forest mill.
        const bool remote = geom::distance(q, outlet) < 170000 && rTowns.chance(0.6);
        towns.push_back({q, remote ? names.firstNation() : names.town(), remote});
    }
    // The first town placed takes the fixed name that the catalogue also uses as its default town;
    // towns must not be empty here.
    towns.front().name = QStringLiteral("Tarrow Falls");
    LayerBuilder townLayer("towns", ShapeKind::Point, {textField("Name", 60), realField("yoffset", 12, 1), textField("STATUS", 20), intField("POPULATN", 8)});
    static const char *const statuses[] = {"Town", "Village", "Unorganized", "City"};
    for (const Town &t : towns) {
        // A remote town always gets the status First Nation and a population of 180–2400. Any
        // other town draws one of the four statuses and a population of 90–18000.
        const QString status = t.remote ? QStringLiteral("First Nation") : QString::fromLatin1(rTowns.pick(statuses));
        const long long population = t.remote ? rTowns.range(180, 2400) : rTowns.range(90, 18000);
        // yoffset is always a multiple of 500.
        townLayer.add(Geometry::point(t.p), {{"Name", t.name}, {"yoffset", double(rTowns.range(-3, 6) * 500)}, {"STATUS", status}, {"POPULATN", population}});
        // basin.towns keeps names in placement order; empty names are dropped at the end of the
        // function.
        basin.towns << t.name;
    }
    basin.layers.push_back(townLayer.take());

    // Roads: a tree joining the towns that have road access, plus a few loops; winter roads to
    // the remote communities.
    LayerBuilder roads("m_roads", ShapeKind::Line, {textField("ROUTE", 30), textField("TYPE", 20), realField("LENGTH")});
    // Vertex spacing passed to wanderingLine: 2 km in tiny basins, 600 m otherwise.
    const double roadSpacing = tiny ? 2000.0 : 600.0;
    std::vector<int> joined{0};
    // This is Prim's algorithm. inTree marks the connected towns, starting from town 0, and each
    // outer pass links one more town, so towns.size() − 1 roads form a tree.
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
                // Links to remote towns count as 1.6 times their length, so remote towns join
                // late. For example, a remote town 50 km away scores 80 and loses to an ordinary
                // town 70 km away.
                const double dist = geom::distance(towns[i].p, towns[j].p) * (towns[j].remote ? 1.6 : 1.0);
                if (dist < best) {
                    best = dist;
                    bi = i;
                    bj = j;
                }
            }
        }
        inTree[bj] = 1;
        // Any link touching a remote town is a winter road. Otherwise the far end is not remote,
        // so best is the true length, and a link longer than 60 km becomes a Highway.
        const bool winter = towns[bj].remote || towns[bi].remote;
        const QString type = winter ? QStringLiteral("Winter Road") : (best > 60000 ? QStringLiteral("Highway") : QStringLiteral("Secondary"));
        // Highways are numbered from 11 upward in the order they are added. Secondary routes get
        // 500 + 7k from the loop index, and winter roads get k itself.
        const QString route = winter ? QStringLiteral("Winter Road ") + QString::number(k)
                                     : QStringLiteral("Hwy ") + QString::number(type == QStringLiteral("Highway") ? highway++ : 500 + int(k) * 7);
        roads.add(Geometry::line(wanderingLine(rTowns, towns[bi].p, towns[bj].p, 0.07, 4, roadSpacing)), {{"ROUTE", route}, {"TYPE", type}});
    }
    // Extra loops come from towns.size()/4 random pairs. A pair is skipped if either end is remote
    // or the ends are under 20 km or over 90 km apart, so fewer loops may be added. A town paired
    // with itself is caught by the 20 km floor.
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
    // The railway starts 5 km west of the basin on the corridor line y = railY0 + (x − x0)·0.25,
    // so it enters from outside.
    Path railStops{{x0 - 5000, railY0 - 5000 * railSlope}};
    // The basin width is split into bins of 80 km (tiny) or 60 km, and each bin adds at most one
    // stop.
    const double bin = tiny ? 80000.0 : 60000.0;
    for (double bx = x0; bx < x0 + cells * cell; bx += bin) {
        const Town *best = nullptr;
        double bestOff = 45000.0;
        for (const Town &t : towns) {
            // off is the town's vertical distance from the corridor line. The nearest non-remote
            // town within 45 km of the line wins the bin.
            const double off = std::abs(t.p.y - (railY0 + (t.p.x - x0) * railSlope));
            // A stop must also lie more than 25 km east of the previous stop. This keeps stops
            // ordered west to east and apart across bin edges.
            if (!t.remote && t.p.x >= bx && t.p.x < bx + bin && off < bestOff && t.p.x > railStops.back().x + 25000) {
                best = &t;
                bestOff = off;
            }
        }
        if (best)
            railStops.push_back(best->p);
    }
    // The railway ends 5 km east of the basin on the same line.
    railStops.push_back({x0 + cells * cell + 5000, railY0 + (cells * cell + 5000) * railSlope});
    LayerBuilder rail("rail", ShapeKind::Line, {textField("NAME", 60), realField("LENGTH")});
    Path railLine;
    for (std::size_t i = 0; i + 1 < railStops.size(); ++i) {
        Path leg = wanderingLine(rTowns, railStops[i], railStops[i + 1], 0.03, 3, roadSpacing * 2);
        // Each leg begins at the end point of the previous leg, so that duplicate vertex is
        // dropped before appending.
        if (!railLine.empty())
            leg.erase(leg.begin());
        railLine.insert(railLine.end(), leg.begin(), leg.end());
    }
    // A single Chaikin pass rounds the corners. The rail layer holds this one feature, which
    // addPowerLines reads to draw its trunk line.
    rail.add(Geometry::line(geom::chaikin(railLine, 1, false)), {{"NAME", QStringLiteral("Tarrow Northern Railway")}});
    basin.layers.push_back(rail.take());
    // Drops empty names from basin.towns.
    basin.towns.removeAll(QString());
}

// Joins each generating station to its nearest non-remote town with a 115 or 230 kV line, and adds
// one 500 kV trunk alongside the railway. It needs ctx.towns and the "rail" layer from
// addTownsRoadsAndRailway, and generatingStations from addRiverSites.
void addPowerLines(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    Random &rPoints = ctx.rPoints;
    const std::vector<Town> &towns = ctx.towns;
    const std::vector<Site> &generatingStations = ctx.generatingStations;
    Basin &basin = ctx.basin;

    LayerBuilder power("powerln", ShapeKind::Line, {intField("VOLTAGE_KV", 4), textField("OWNER", 60), realField("LENGTH")});
    const double lineSpacing = tiny ? 2500.0 : 800.0;
    for (const Site &gs : generatingStations) {
        const Town *nearest = nullptr;
        // A linear scan keeps the closest non-remote town; the first such town seeds nearest, and
        // a remote town is never chosen.
        for (const Town &t : towns) {
            if (!t.remote && (!nearest || geom::distance(t.p, gs.p) < geom::distance(nearest->p, gs.p)))
                nearest = &t;
        }
        // A station with no non-remote town anywhere gets no line.
        if (nearest) {
            // A 50/50 draw between 115 and 230 kV.
            const long long voltage = rPoints.chance(0.5) ? 115 : 230;
            power.add(Geometry::line(wanderingLine(rPoints, gs.p, nearest->p, 0.03, 3, lineSpacing)), {{"VOLTAGE_KV", voltage}, {"OWNER", QStringLiteral("Rozariz Iriro")}});
        }
    }
    // The trunk line follows the railway a few kilometres to the north.
    const Layer &railLayer = *basin.layer(QStringLiteral("rail"));
    Path trunk;
    // The rail layer, its first feature and that feature's first part must exist, because the
    // lookup result is dereferenced directly.
    const Path &railPath = railLayer.features.front().geometry.parts.front().points;
    // Taking every fourth rail vertex, shifted 3.5 km north, gives a coarser parallel line. The
    // last rail vertex is included only when size − 1 is a multiple of four; for example, 9 points
    // yield indices 0, 4 and 8.
    for (std::size_t i = 0; i < railPath.size(); i += 4)
        trunk.push_back({railPath[i].x, railPath[i].y + 3500});
    power.add(Geometry::line(trunk), {{"VOLTAGE_KV", 500LL}, {"OWNER", QStringLiteral("Rozariz Iriro")}});
    basin.layers.push_back(power.take());
}

} // namespace korvis::sampledata::layerfamilies
