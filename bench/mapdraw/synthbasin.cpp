/*
 * Writes a deterministic set of synthetic shapefiles with shapelib inside one fixed projected
 * extent: polygons are wavy rings around random centres, lines are clamped random walks, and towns
 * are uniform random points. One mt19937 with a constant seed is passed through every generator in
 * a fixed order, so each data set depends on every draw made before it. Writer holds the .shp/.dbf
 * pair of one data set, and each generator adds its fields and then writes the attributes at the
 * shape id that Writer::write returns.
 */
#include "synthbasin.h"

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <stdexcept>

namespace korvis::bench {

namespace {

// Extent in metres, 500 km wide and 400 km tall; centres, walk starts and points are drawn inside
// it. Walks are clamped to it, but a ring's radius can stretch up to 1.34 times
// (1+0.15+0.1+0.05+0.03+0.01), so rings near the edge may reach past it.
constexpr double Left = 400000, Right = 900000, Bottom = 5200000, Top = 5600000;

struct Writer
{
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
    // Throws if shapelib cannot create either file of the pair at base, with the extension added
    // by shapelib.
    Writer(const std::filesystem::path &base, int type)
    {
        shp = SHPCreate(base.string().c_str(), type);
        dbf = DBFCreate(base.string().c_str());
        if (!shp || !dbf)
            throw std::runtime_error("cannot write " + base.string());
    }
    ~Writer()
    {
        SHPClose(shp);
        DBFClose(dbf);
    }
    int write(int type, const std::vector<double> &x, const std::vector<double> &y)
    {
        SHPObject *o = SHPCreateSimpleObject(type, int(x.size()), x.data(), y.data(), nullptr);
        // Index -1 appends a new shape; the returned shape number is also the DBF record that the
        // caller's attributes go to.
        const int id = SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        return id;
    }
};

/// An irregular closed ring (clockwise, as shapefiles keep outer rings) around a centre: a circle
/// bent by a few waves of random phase and a little fine detail, like a lake shore.
void blob(std::mt19937 &rng, double cx, double cy, double radius, int n, std::vector<double> &x,
          std::vector<double> &y)
{
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi), fine(-0.01, 0.01);
    const double p2 = phase(rng), p3 = phase(rng), p5 = phase(rng), p11 = phase(rng);
    x.clear();
    y.clear();
    for (int i = 0; i < n; ++i) {
        // For n = 4 the angles run 0, -π/2, -π, -3π/2, so the ring turns clockwise.
        const double a = -2 * std::numbers::pi * i / n; // negative: clockwise
        const double r = radius * (1 + 0.15 * std::sin(2 * a + p2) + 0.1 * std::sin(3 * a + p3) +
                                   0.05 * std::sin(5 * a + p5) + 0.03 * std::sin(11 * a + p11) + fine(rng));
        x.push_back(cx + r * std::cos(a));
        y.push_back(cy + r * std::sin(a));
    }
    // Repeating the first vertex closes the ring, so it holds n+1 points.
    x.push_back(x.front());
    y.push_back(y.front());
}

void walk(std::mt19937 &rng, double stepLength, int n, std::vector<double> &x, std::vector<double> &y)
{
    std::uniform_real_distribution<double> ux(Left, Right), uy(Bottom, Top), turn(-0.4, 0.4);
    // The first heading lies within ±6 radians, and each later step turns by at most 0.4 radians.
    double px = ux(rng), py = uy(rng), heading = turn(rng) * 15;
    x.assign(1, px);
    y.assign(1, py);
    for (int i = 1; i < n; ++i) {
        heading += turn(rng);
        // Clamping pins a walk to the border, so it can run along an edge for several steps.
        px = std::clamp(px + stepLength * std::cos(heading), Left, Right);
        py = std::clamp(py + stepLength * std::sin(heading), Bottom, Top);
        x.push_back(px);
        y.push_back(py);
    }
}

/// A feature's name: a prefix and a number ("P12"). Written with snprintf: GCC 12 warns wrongly
/// about std::string concatenation at -O3.
std::string nameOf(const char *prefix, int number)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%d", prefix, number);
    return buffer;
}

void polygons(const std::filesystem::path &base, std::mt19937 &rng, int count, int vertices,
              double radius)
{
    Writer w(base, SHPT_POLYGON);
    DBFAddField(w.dbf, "Name", FTString, 20, 0);
    DBFAddField(w.dbf, "drawcode", FTInteger, 4, 0);
    std::uniform_real_distribution<double> ux(Left, Right), uy(Bottom, Top), ur(0.3, 1.0);
    std::vector<double> x, y;
    // Codes cycle by record: 0→0, 1→40, 2→80, 3→0.
    static const int codes[] = {0, 40, 80};
    for (int i = 0; i < count; ++i) {
        blob(rng, ux(rng), uy(rng), radius * ur(rng), vertices, x, y);
        const int id = w.write(SHPT_POLYGON, x, y);
        DBFWriteStringAttribute(w.dbf, id, 0, nameOf("P", i).c_str());
        DBFWriteIntegerAttribute(w.dbf, id, 1, codes[i % 3]);
    }
}

void lines(const std::filesystem::path &base, std::mt19937 &rng, int count, int vertices, double step)
{
    Writer w(base, SHPT_ARC);
    DBFAddField(w.dbf, "Name", FTString, 20, 0);
    std::vector<double> x, y;
    for (int i = 0; i < count; ++i) {
        walk(rng, step, vertices, x, y);
        const int id = w.write(SHPT_ARC, x, y);
        DBFWriteStringAttribute(w.dbf, id, 0, nameOf("L", i).c_str());
    }
}

void points(const std::filesystem::path &base, std::mt19937 &rng, int count)
{
    Writer w(base, SHPT_POINT);
    DBFAddField(w.dbf, "Name", FTString, 20, 0);
    DBFAddField(w.dbf, "yoffset", FTDouble, 10, 1);
    std::uniform_real_distribution<double> ux(Left, Right), uy(Bottom, Top);
    for (int i = 0; i < count; ++i) {
        // Each point is written as a one-element x and y vector.
        const int id = w.write(SHPT_POINT, {ux(rng)}, {uy(rng)});
        // Names repeat every 400 records, so the 2,000 towns of writeSyntheticBasin share each
        // name five times.
        DBFWriteStringAttribute(w.dbf, id, 0, nameOf("Town ", i % 400).c_str());
        DBFWriteDoubleAttribute(w.dbf, id, 1, 0.0);
    }
}

} // namespace

SyntheticBasin writeSyntheticBasin(const std::filesystem::path &folder, int polygonCount, int vertices)
{
    std::filesystem::create_directories(folder);
    // Fixed seed: reordering or resizing any call below changes every data set written after it.
    std::mt19937 rng(20261212);
    polygons(folder / "lakes", rng, polygonCount, vertices, 1500);
    // Watersheds use four times the vertices and an 8× larger base radius than the lakes.
    polygons(folder / "wsheds", rng, 1000, vertices * 4, 12000);
    lines(folder / "m_river", rng, 2000, 100, 1000);  // the general rivers, drawn zoomed out
    lines(folder / "rivers", rng, 2000, 400, 250);    // the detailed rivers, drawn zoomed in
    lines(folder / "roads", rng, 600, 300, 400);
    points(folder / "towns", rng, 2000);
    {
        Writer w(folder / "kel", SHPT_POLYGON);
        DBFAddField(w.dbf, "Name", FTString, 20, 0);
        std::vector<double> x, y;
        // The outline is centred on the extent with a 190 km base radius, so its widest reach of
        // about 255 km stays inside the 200 km half-height only where the waves are low.
        blob(rng, (Left + Right) / 2, (Bottom + Top) / 2, 190000, 5000, x, y);
        const int id = w.write(SHPT_POLYGON, x, y);
        DBFWriteStringAttribute(w.dbf, id, 0, "Basin");
    }
    SyntheticBasin basin;
    basin.polygonSets = {"lakes", "wsheds"};
    basin.lineSets = {"m_river", "rivers", "roads"};
    basin.pointSets = {"towns"};
    basin.outline = "kel";
    basin.left = Left;
    basin.right = Right;
    basin.bottom = Bottom;
    basin.top = Top;
    return basin;
}

} // namespace korvis::bench
