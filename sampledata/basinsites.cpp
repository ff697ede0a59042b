// Points of industry and the backcountry: dams and generating stations on the rivers, mines, mills,
// fire towers and camps.

#include "sampledata/layerfamilies.h"

#include <algorithm>
#include <cmath>

namespace korvis::sampledata::layerfamilies {

// Chooses river cells for dams, private generating stations and potential sites, spreads them
// apart, and writes four point layers. It fills ctx.generatingStations, which addPowerLines reads,
// and basin.stations, which the catalogue uses for place names.
void addRiverSites(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    Random &rPoints = ctx.rPoints;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    const int detailThreshold = ctx.detailThreshold;
    const int generalThreshold = ctx.generalThreshold;
    const std::vector<Stream> &streams = ctx.streams;
    std::vector<Site> &generatingStations = ctx.generatingStations;
    Basin &basin = ctx.basin;

    // Collects stream cells at or above a flow threshold and skips the first two and last two
    // cells of each stream. A stream of four or fewer cells contributes nothing, and a five-cell
    // stream contributes only index 2.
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
    // Finds the first stream that holds cell c by linear search over all streams. Unnamed streams,
    // and cells on no stream, fall back to the main river's name.
    auto streamNameOf = [&](int c) {
        for (const Stream &st : streams) {
            if (std::find(st.cells.begin(), st.cells.end(), c) != st.cells.end())
                return st.name.isEmpty() ? QStringLiteral("Tarrow River") : st.name;
        }
        return QStringLiteral("Tarrow River");
    };
    // This rejection picker draws at most count·50 cells from pool and keeps each one that lies
    // farther than minDist from every point in taken. taken grows with each accepted cell and is
    // shared between calls, so later site kinds keep clear of earlier ones. An empty pool yields
    // nothing, and a pool that runs out of clear cells yields fewer than count.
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
    // Dams are picked first, from cells above the general threshold, 25 km apart. Private sites
    // (detail × 2) must then clear every dam by 20 km, and potential sites (detail × 3) must clear
    // both earlier kinds by 12 km.
    const std::vector<int> damCells = spreadPick(rPoints, riverCellsAbove(generalThreshold), tiny ? 8 : 16, 25000, riverSitesTaken);
    const std::vector<int> privateCells = spreadPick(rPoints, riverCellsAbove(detailThreshold * 2), tiny ? 3 : 6, 20000, riverSitesTaken);
    const std::vector<int> potentialCells = spreadPick(rPoints, riverCellsAbove(detailThreshold * 3), tiny ? 8 : 22, 12000, riverSitesTaken);
    {
        LayerBuilder dams("dams", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), intField("HEIGHT_M", 4), intField("YEAR_BUILT", 4)});
        LayerBuilder ehydro("ehydro", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), realField("CAP_MW", 10, 1), intField("IN_SERVICE", 4)});
        LayerBuilder enuhydro("enuhydro", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), realField("CAP_MW", 10, 1), textField("OWNER", 60)});
        LayerBuilder potent("potent", ShapeKind::Point, {textField("NAME", 60), textField("RIVER", 60), realField("HEAD_M", 10, 1), realField("CAP_MW", 10, 1)});
        for (std::size_t k = 0; k < damCells.size(); ++k) {
            const Point p = d.centre(damCells[k]);
            const QString river = streamNameOf(damCells[k]);
            // One stem names both the dam and its generating station.
            const QString site = names.stem();
            dams.add(Geometry::point(p), {{"NAME", site + QStringLiteral(" Dam")}, {"RIVER", river}, {"HEIGHT_M", (long long)rPoints.range(6, 48)}, {"YEAR_BUILT", (long long)rPoints.range(1928, 1994)}});
            // Every dam name goes into basin.stations.
            basin.stations << site + QStringLiteral(" Dam");
            // Dams with an even index also get a utility generating station drawn 300 m east and
            // 200 m north. generatingStations records the dam's own point p, so power lines end at
            // the dam.
            if (k % 2 == 0) {
                const QString gs = site + QStringLiteral(" Generating Station");
                ehydro.add(Geometry::point({p.x + 300, p.y + 200}), {{"NAME", gs}, {"RIVER", river}, {"CAP_MW", double(rPoints.range(12, 460))}, {"IN_SERVICE", (long long)rPoints.range(1930, 1996)}});
                generatingStations.push_back({p, gs});
                basin.stations << gs;
            }
        }
        for (int c : privateCells) {
            // Private stations are named from a fresh stem and join generatingStations, so they
            // get power lines, but they are not added to basin.stations.
            const QString gs = names.stem() + QStringLiteral(" Falls GS");
            enuhydro.add(Geometry::point(d.centre(c)), {{"NAME", gs}, {"RIVER", streamNameOf(c)}, {"CAP_MW", double(rPoints.range(1, 25))}, {"OWNER", names.surname(false) + QStringLiteral(" Power Corp.")}});
            generatingStations.push_back({d.centre(c), gs});
        }
        // Potential sites go only to the potent layer; none are recorded for power lines or for
        // the catalogue.
        for (int c : potentialCells)
            potent.add(Geometry::point(d.centre(c)), {{"NAME", names.stem() + QStringLiteral(" Rapids")}, {"RIVER", streamNameOf(c)}, {"HEAD_M", double(rPoints.range(3, 40))}, {"CAP_MW", double(rPoints.range(1, 120))}});
        basin.layers.push_back(dams.take());
        basin.layers.push_back(ehydro.take());
        basin.layers.push_back(enuhydro.take());
        basin.layers.push_back(potent.take());
    }
}

// Scatters mines in noise-defined belts, mills beside active mines, forest mills and cogeneration
// plants near towns, fire towers anywhere in the basin, and camps around lakes. All draws come
// from rPoints. It fills mineSites, millSites and basin.mines, and it reads ctx.towns, so towns
// must already be placed.
void addMinesMillsTowersAndCamps(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    Random &rPoints = ctx.rPoints;
    const Noise &noise = ctx.noise;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    const std::vector<LakeShape> &lakes = ctx.lakes;
    const std::vector<Town> &towns = ctx.towns;
    std::vector<Site> &mineSites = ctx.mineSites;
    std::vector<Site> &millSites = ctx.millSites;
    Basin &basin = ctx.basin;

    // Mines lie in greenstone belts: where a second noise field is high.
    auto belt = [&](Point p) { return noise.at(p.x / 70000.0 - 40.0, p.y / 25000.0 + 9.0, 3); };
    // This rejection loop has no cap. It returns only once a random point in the bounding square
    // is inside the basin and has a belt value above 0.15, so it never returns if no such point
    // exists.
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
    // Counts of active, potential and past mines: 5, 8 and 10 when tiny; 10, 25 and 40 otherwise.
    const int nAct = tiny ? 5 : 10, nPot = tiny ? 8 : 25, nPast = tiny ? 10 : 40;
    for (int i = 0; i < nAct; ++i) {
        const Point p = minePoint();
        const QString name = names.mine();
        const QString commodity = QString::fromLatin1(rPoints.pick(commodities));
        act.add(Geometry::point(p), {{"NAME", name}, {"COMMODITY", commodity}, {"OPERATOR", names.surname(false) + QStringLiteral(" Mines Ltd.")}, {"OPENED", (long long)rPoints.range(1958, 1997)}});
        // Every mine kind goes into mineSites.
        mineSites.push_back({p, name});
        basin.mines << name;
        // Two of every three active mines (indices 0, 1, 3, 4, 6, …) get a mill up to 4 km away on
        // each axis. The mill takes the first word of the mine's name and the same commodity.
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
        // Potential mines go into mineSites but not into basin.mines; active and past mines go
        // into both.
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
    // Towns are scanned in order until 5 (tiny) or 10 mills exist. Remote towns are skipped, and
    // so are odd indices above 2, so the candidates are indices 0, 1, 2, 4, 6, 8 and so on.
    for (std::size_t i = 0; i < towns.size() && millCount < (tiny ? 5 : 10); ++i) {
        if (towns[i].remote || (i % 2 == 1 && i > 2))
            continue;
        const QString product = QString::fromLatin1(rPoints.pick(products));
        // Lumber gives "<town> Sawmill"; any other product gives "<town> <product> Mill".
        const QString label = towns[i].name + (product == QStringLiteral("Lumber") ? QStringLiteral(" Sawmill") : QStringLiteral(" ") + product + QStringLiteral(" Mill"));
        const Point p{towns[i].p.x + rPoints.uniform(-2500, 2500), towns[i].p.y + rPoints.uniform(-2500, 2500)};
        forestmills.add(Geometry::point(p), {{"desc", label}, {"yoffset", -1000.0}, {"PRODUCT", product}});
        millSites.push_back({p, label});
        // The first mill and every third one after it (counts 0, 3, 6 and 9) get a wood-waste
        // cogeneration plant 400 m east and 300 m south of the mill.
        if (millCount % 3 == 0)
            cogen.add(Geometry::point({p.x + 400, p.y - 300}), {{"NAME", towns[i].name + QStringLiteral(" Cogeneration Plant")}, {"CAP_MW", double(rPoints.range(5, 60))}, {"FUEL", QStringLiteral("Wood waste")}});
        ++millCount;
    }
    basin.layers.push_back(forestmills.take());
    basin.layers.push_back(cogen.take());

    LayerBuilder firet("firet", ShapeKind::Point, {textField("NAME", 60), intField("HEIGHT_M", 4), intField("BUILT", 4)});
    for (int i = 0; i < (tiny ? 10 : 30); ++i) {
        Point p;
        // Fire towers are drawn from the bounding square until a point falls inside the basin; the
        // loop has no cap.
        do
            p = {rPoints.uniform(x0, x0 + cells * cell), rPoints.uniform(y0, y0 + cells * cell)};
        while (!d.in(p));
        firet.add(Geometry::point(p), {{"NAME", names.stem() + QStringLiteral(" Tower")}, {"HEIGHT_M", (long long)rPoints.range(18, 30)}, {"BUILT", (long long)rPoints.range(1922, 1960)}});
    }
    basin.layers.push_back(firet.take());

    LayerBuilder camp("camp", ShapeKind::Point, {textField("NAME", 60), textField("TYPE", 30), intField("BEDS", 4)});
    static const char *const campTypes[] = {"Fly-in outpost", "Tourist lodge", "Hunt camp", "Exploration camp", "Youth camp"};
    // With no lakes this loop does not run. Each camp sits 2.8 radii from a random lake's centre
    // at a random bearing, outside the lake's nominal radius, and a lake may be picked more than
    // once.
    for (int i = 0; i < (tiny ? 14 : 60) && !lakes.empty(); ++i) {
        const LakeShape &lake = rPoints.pick(lakes);
        const double a = rPoints.uniform(0, 2 * kPi);
        const Point p{lake.centre.x + std::cos(a) * lake.radius * 2.8, lake.centre.y + std::sin(a) * lake.radius * 2.8};
        // A camp is named after the first word of its lake's name, or after a fresh stem if the
        // lake is unnamed. Several camps on one named lake therefore share a name.
        const QString base = lake.name.isEmpty() ? names.stem() : lake.name.section(QLatin1Char(' '), 0, 0);
        camp.add(Geometry::point(p), {{"NAME", base + QStringLiteral(" Camp")}, {"TYPE", QString::fromLatin1(rPoints.pick(campTypes))}, {"BEDS", (long long)rPoints.range(4, 40)}});
    }
    basin.layers.push_back(camp.take());
}

} // namespace korvis::sampledata::layerfamilies
