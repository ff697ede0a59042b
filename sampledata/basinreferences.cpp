// The spatial references (georef) that the catalogue's reference rows link to, and the update
// program's own record of them (upd_georef).

#include "sampledata/layerfamilies.h"
#include "sampledata/measure.h"

#include <algorithm>
#include <cmath>

namespace korvis::sampledata::layerfamilies {

// Collects candidate references, each with an entry name and a category number. It then writes
// them all to georef and to basin.places, and writes a sample to upd_georef. The layers dams,
// camp, townships, mnrdist, fma, wmu and kel must already be in basin, and towns must be
// non-empty, since all are dereferenced without checks.
void addSpatialReferences(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const double cell = ctx.cell;
    const int cells = ctx.cells;
    const double x0 = ctx.x0, y0 = ctx.y0;
    const int scale = ctx.scale;
    Random &rRefs = ctx.rRefs;
    NameMaker &names = ctx.names;
    const Drainage &d = ctx.d;
    const std::vector<Stream> &streams = ctx.streams;
    const std::vector<LakeShape> &lakes = ctx.lakes;
    const std::vector<Town> &towns = ctx.towns;
    const std::vector<Site> &generatingStations = ctx.generatingStations;
    const std::vector<Site> &mineSites = ctx.mineSites;
    const std::vector<Site> &millSites = ctx.millSites;
    Basin &basin = ctx.basin;

    // Every draw below comes from this one generator, so adding, removing or reordering a draw
    // changes every shape and name after it.
    Random &r = rRefs;
    struct Ref { Geometry g; QString entry; int category; };
    std::vector<Ref> refs;
    auto add = [&](Geometry g, const QString &entry, int category) { refs.push_back({std::move(g), entry, category}); };
    auto around = [&](Point p, double radius) { return Geometry::polygon(blob(r, p, radius, 24, 0.3)); };
    // Repeated reference counts grow with scale, except in tiny mode.
    const int mult = tiny ? 1 : scale;

    for (const Site &m : mineSites)
        add(around(m.p, r.uniform(800, 2500)), m.name, 1);
    // Only about 60% of mill sites get a reference.
    for (const Site &m : millSites)
        if (r.chance(0.6))
            add(around(m.p, r.uniform(600, 1500)), m.name, 1);
    for (const Site &gs : generatingStations)
        add(around(gs.p, r.uniform(1000, 3000)), gs.name, 2);
    const Layer &damLayer = *basin.layer(QStringLiteral("dams"));
    for (const Feature &f : damLayer.features)
        add(around(f.geometry.parts[0].points[0], 1200), std::get<QString>(f.values[1]), 3);
    const Layer &campLayer = *basin.layer(QStringLiteral("camp"));
    // Only every third camp gets a reference: features 0, 3, 6 and so on.
    for (std::size_t k = 0; k < campLayer.features.size(); k += 3)
        add(around(campLayer.features[k].geometry.parts[0].points[0], 500), std::get<QString>(campLayer.features[k].values[1]), 3);
    for (const Town &t : towns)
        add(around(t.p, r.uniform(2500, 6000)), t.name, 4);
    for (int k = 0; k < 30 * mult; ++k) {
        // Boxes of a quarter degree (about 18 by 28 km) named by their south-east corner.
        const double lat = 49.0 + 0.25 * r.range(0, 18), lon = 80.0 + 0.25 * r.range(0, 24);
        const double x = x0 + (lon - 80.0) * 18000.0, y = y0 + (lat - 49.0) * 27800.0;
        // Formats whole degrees and zero-padded minutes: 49.25 becomes "49 15" and 80.0 becomes
        // "80 00".
        auto dm = [](double v) { return QStringLiteral("%1 %2").arg(int(v)).arg(int(std::round((v - int(v)) * 60)), 2, 10, QLatin1Char('0')); };
        add(Geometry::polygon(rectangle(x, y, x + 18000, y + 27800)), dm(lat) + QStringLiteral("N ") + dm(lon) + QStringLiteral("W"), 5);
    }
    for (const LakeShape &lake : lakes) {
        // Named lakes with drawcode 80 are always included. Other named lakes are included with an
        // 80% chance.
        if (!lake.name.isEmpty() && (lake.drawcode == 80 || r.chance(0.8)))
            add(lake.geometry, lake.name, 6);
    }
    // The loop is skipped when there are no lakes. Picks may repeat, and each pick k gets the name
    // Lake 10000+k, so one unnamed lake can receive several references.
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
        // The grid is one cell wider on every side, with its origin shifted back one cell, so the
        // corridor is surrounded by a border. For example, iMin 5 and iMax 9 give a width of 7.
        LabelGrid corridor(iMax - iMin + 3, jMax - jMin + 3, x0 + (iMin - 1) * cell, y0 + (jMin - 1) * cell, cell);
        for (int c : st.cells)
            corridor.at(c % cells - iMin + 1, c / cells - jMin + 1) = 0;
        Geometry g = corridor.polygons(1, corridor.smoothedBorders(2, 0.0, 0)).front();
        // A corridor whose outline comes out empty or fails the polygon check produces no
        // reference.
        if (g.parts.empty() || !isValidPolygon(g))
            continue;
        add(std::move(g), st.name, 7);
    }
    static const char *const landforms[] = {" Esker", " Moraine", " Greenstone Belt", " Fault Zone", " Kimberlite Field", " Sand Plain", " Peatland Complex"};
    for (int k = 0; k < 12 * mult; ++k) {
        Point p;
        // Points are redrawn until one falls inside the drainage.
        do
            p = {r.uniform(x0, x0 + cells * cell), r.uniform(y0, y0 + cells * cell)};
        while (!d.in(p));
        const QString landform = QString::fromLatin1(r.pick(landforms));
        const double angle = r.uniform(0, kPi);
        const double stretch = r.uniform(1.0, 3.0);
        const double radius = r.uniform(3000, 25000);
        add(Geometry::polygon(blob(r, p, radius, 36, 0.4, stretch, angle)), names.stem() + landform, 8);
    }
    const Layer &twp = *basin.layer(QStringLiteral("townships"));
    for (const Feature &f : twp.features)
        add(f.geometry, std::get<QString>(f.values[1]), 9);
    for (int k = 0; k < 40 * mult; ++k) {
        // Base map tiles of 5 km, named by zone, block and the tile's south-west corner.
        const int e = r.range(0, 100), n = r.range(0, 100);
        const double x = x0 + e * 5000.0, y = y0 + n * 5000.0;
        // The name is "17", the easting in kilometres rounded down to tens, then the northing in
        // kilometres. For example, x 453000 and y 5012000 give "17 450 5012".
        add(Geometry::polygon(rectangle(x, y, x + 5000, y + 5000)), QStringLiteral("17 %1 %2").arg(int(x / 1000) / 10 * 10).arg(int(y / 1000)), 10);
    }
    static const char *const ntsLetters = "ABCDEFGHJKLMNOP";
    // Builds a 4 by 4 block of 130 km sheets, starting 20 km in from the origin. Letters wrap
    // after 15, so sheet k = 15 gets A again.
    for (int k = 0; k < 16; ++k) {
        const int col = k % 4, row = k / 4;
        const double x = x0 + 20000 + col * 130000.0, y = y0 + 20000 + row * 130000.0;
        const QString sheet = QStringLiteral("42") + QChar(ntsLetters[(row * 4 + col) % 15]);
        add(Geometry::polygon(rectangle(x, y, x + 130000, y + 130000)), sheet, 13);
        // Sheets k = 0, 3, 6, 9, 12 and 15 also get a south-west quarter reference, in category
        // 12.
        if (k % 3 == 0)
            add(Geometry::polygon(rectangle(x, y, x + 65000, y + 65000)), sheet + QStringLiteral("/SW"), 12);
        for (int s = 0; s < 2 * mult; ++s) {
            const int sc = r.range(0, 3), sr = r.range(0, 3);
            // Subsheets are 32.5 km squares numbered 1 + row × 4 + column, so column 1, row 2 is
            // number 10.
            add(Geometry::polygon(rectangle(x + sc * 32500, y + sr * 32500, x + (sc + 1) * 32500, y + (sr + 1) * 32500)), sheet + QStringLiteral("/") + QString::number(1 + sr * 4 + sc), 11);
        }
    }
    const Layer &dist = *basin.layer(QStringLiteral("mnrdist"));
    for (const Feature &f : dist.features) {
        const QString name = std::get<QString>(f.values[1]);
        add(f.geometry, name, 15);
        // Each district also yields an area reference named by the first word of its name.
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
    // Uses the first kel feature as the whole-basin outline.
    add(basin.layer(QStringLiteral("kel"))->features.front().geometry, QStringLiteral("Tarrow River Basin"), 20);
    add(around(d.centre(d.outlet), 15000), QStringLiteral("Lower Tarrow"), 20);
    add(Geometry::polygon(blob(r, centre, 60000, 36, 0.3)), QStringLiteral("Central Tarrow Uplands"), 20);
    for (int k = 0; k < 4; ++k) {
        const double a = r.uniform(0, 2 * kPi);
        const Point p{centre.x + std::cos(a) * 240000, centre.y + std::sin(a) * 170000};
        add(Geometry::polygon(blob(r, p, r.uniform(30000, 70000), 36, 0.3)), names.stem() + QStringLiteral(" Divide"), 21);
    }
    // This box reaches well beyond the grid on every side.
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
        // Only "mud creek" keeps its small letters. Every other link is the upper-case entry, an
        // underscore and the category, as in LOWER TARROW_20.
        const QString link = (smallLetters ? ref.entry : ref.entry.toUpper()) + QStringLiteral("_") + QString::number(ref.category);
        const long long unique = (long long)k + 1;
        Feature &f = georef.add(ref.g, {{"unique", unique}, {"link", link}});
        // Without featureid, field 2 is AREA, measured in square map units. places therefore gets
        // the same area the layer stores.
        basin.places.push_back({unique, link, ref.entry.toUpper(), ref.category, std::get<double>(f.values[2])});
    }
    // The last record does not hold the largest number: the one before it does.
    Layer georefLayer = georef.take();
    if (georefLayer.features.size() >= 2) {
        auto &a = georefLayer.features[georefLayer.features.size() - 2].values[0];
        auto &b = georefLayer.features.back().values[0];
        std::swap(a, b);
        // The places entries are swapped too, so each place keeps the same unique as its georef
        // record.
        std::swap(basin.places[basin.places.size() - 2].unique, basin.places.back().unique);
    }
    // The update program's own record: a few references it added, and one that has since
    // been removed from georef by other means.
    for (std::size_t k = 0; k < georefLayer.features.size(); k += std::max<std::size_t>(1, georefLayer.features.size() / 6)) {
        const Feature &f = georefLayer.features[k];
        upd.add(f.geometry, {{"unique", f.values[0]}, {"link", f.values[1]}});
    }
    // This unique is one past the last georef number, so no georef record has it.
    upd.add(around(centre, 2500), {{"unique", (long long)refs.size() + 1}, {"link", QStringLiteral("OLD SURVEY PLOT_3")}});
    basin.layers.push_back(std::move(georefLayer));
    basin.layers.push_back(upd.take());
}

} // namespace korvis::sampledata::layerfamilies
