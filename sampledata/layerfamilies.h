#pragma once

// Private to the basin's making (basin*.cpp): what the layer families share, and the helpers
// they build their layers with. Nothing outside sampledata/ includes this but its tests.

#include "sampledata/basin.h"
#include "sampledata/placenames.h"
#include "sampledata/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace korvis::sampledata::layerfamilies {

constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Layer building helpers

FieldDef intField(const char *name, int width = 9);
FieldDef textField(const char *name, int width);
FieldDef realField(const char *name, int width = 19, int decimals = 6);

/// Adds features by field name, filling `featureid` (1, 2, ...) and the measures on the way.
class LayerBuilder
{
public:
    LayerBuilder(const char *key, ShapeKind kind, std::vector<FieldDef> fields, bool featureIds = true);

    /// Adds a feature; values not named stay Null; AREA, PERIMETER and LENGTH are computed.
    Feature &add(Geometry geometry, std::initializer_list<std::pair<const char *, Value>> values);

    Layer take() { return std::move(mLayer); }
    std::size_t size() const { return mLayer.features.size(); }

private:
    Layer mLayer;
    bool mKilometres = true;
};

/// A closed ring around `centre` with a wavy edge: the shape of lakes, parks and study areas.
Path blob(Random &random, Point centre, double radius, int vertices, double roughness, double stretch = 1.0,
          double angle = 0.0);
Path rectangle(double x0, double y0, double x1, double y1);
/// A line from a to b that bends like a road or a power line: midpoint displacement, then densified.
Path wanderingLine(Random &random, Point a, Point b, double bend, int depth, double spacing);

// ---------------------------------------------------------------------------------------------
// Circles that must not overlap (lakes, parks). The basin keeps its size while the number of lakes
// grows with the scale, so one grid of fixed cells would fill up and every check would grow with it.
// Each circle goes into the grid of its size class instead, whose cells are twice as wide as the
// class's largest circle, and into every cell its bounding square touches (one to four): circles
// never overlap, so a cell holds a bounded number of them at any density, and a check looks at the
// cells its own square touches in each class (one to four in the classes of its size and above),
// the cells holding its centre first. As the basin fills, most checks fail because the centre lies
// inside or beside a circle already placed; a raster naming for each cell the circle that holds
// its middle (or else one that reaches into it) answers most of those with one look, before the
// grids (`taken`, `free`). Grids and raster are flat arrays over the frame: at high scales a check
// runs millions of times, and every cell looked up in a hash costs a cache miss or two.

class Spacing
{
public:
    /// Circles are expected in the square from (x0, y0) `size` wide; one outside it is still
    /// checked correctly, in the border cells nearest to it.
    Spacing(double smallest, double x0, double y0, double size);
    bool free(Point p, double r) const;
    /// Whether `p` lies inside a circle already added, so that no circle around it is free at any
    /// radius. A quick look that may miss a point near a rim (free() still decides those), but
    /// never names a point outside every circle.
    bool taken(Point p) const;
    void add(Point p, double r);

private:
    struct Raster
    {
        Raster() = default;
        Raster(double cellSize, double size);
        double cell = 0.0;
        int n = 0; ///< cells per side
        /// Column or row of a coordinate, clamped into the frame: monotonic, so the cells of a
        /// square always include the cell of whatever lies within it.
        int index(double v, double origin) const;
        std::size_t cellAt(int i, int j) const { return std::size_t(j) * std::size_t(n) + std::size_t(i); }
    };
    struct Grid : Raster
    {
        int sizeClass = 0;
        std::vector<std::uint32_t> head; ///< the first entry of each cell, or kEnd
    };
    struct Entry
    {
        Point centre;
        double r;
        std::uint32_t next; ///< the next entry of the same cell, or kEnd
    };
    static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
    bool overlapsIn(const Grid &grid, int i, int j, Point p, double r) const;

    double mSmallest, mX0, mY0, mSize;
    std::vector<Grid> mGrids; ///< by size class, smallest first
    std::vector<Entry> mEntries;
    Raster mRaster;
    std::vector<std::uint32_t> mMiddles; ///< for each raster cell: the circle holding its middle, else one reaching in, else kEnd
    std::vector<std::pair<Point, double>> mCircles;
};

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

Drainage makeDrainage(Random &random, const Noise &noise, int w, int h, double x0, double y0, double cell);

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

struct LakeShape
{
    Point centre;
    double radius;
    Geometry geometry;
    int drawcode;
    QString name;
};

struct Town { Point p; QString name; bool remote; };
struct Site { Point p; QString name; };

// ---------------------------------------------------------------------------------------------
// What the layer families share. Neighbouring families share a random stream (rTowns: towns, roads,
// railway; rPoints: river sites, mines and camps, power lines; rAdmin: administrative units,
// townships, parks) and every family takes its names from the one NameMaker, so the families must
// keep their order in generateBasin: a change to the draws of one family changes what the later
// ones make.

struct BasinContext
{
    explicit BasinContext(const BasinSize &size);
    BasinContext(const BasinContext &) = delete;
    BasinContext &operator=(const BasinContext &) = delete;

    const BasinSize size;
    const bool tiny;  ///< the small base set of the tests
    const int scale;  ///< at least 1
    Random root;
    Random rDrain, rLakes, rTowns, rPoints, rAdmin, rAquatic, rRefs, rNames;
    const Noise noise;
    NameMaker names;

    // The grid: 560 km square in projected metres (a zone of a transverse Mercator projection).
    const double cell;
    const int cells;
    const double x0 = 310000.0, y0 = 5440000.0;
    const double cellArea;
    const Drainage d;

    // Made by the hydrography, used by the families after it.
    int detailThreshold = 0;  ///< drained cells of the smallest stream of the detailed rivers
    int generalThreshold = 0; ///< drained cells of the smallest river of the general map
    std::vector<Stream> streams;
    std::vector<LakeShape> lakes;
    // Made by the settlements and sites, used by power lines, aquatic impacts and references.
    std::vector<Town> towns;
    std::vector<Site> generatingStations, mineSites, millSites;

    Basin basin;
};

// The layer families, in the order generateBasin runs them (see BasinContext for why it matters).

/// `rivers` and `m_river`: the streams of the drainage tree, detailed and general.
void addRivers(BasinContext &ctx);
/// `tertiary`, `quarternary` and `kel`: the watersheds and the basin outline.
void addWatersheds(BasinContext &ctx);
/// `lakes` and `l_names`.
void addLakes(BasinContext &ctx);
/// `towns`, `m_roads` and `rail`.
void addTownsRoadsAndRailway(BasinContext &ctx);
/// `dams`, `ehydro`, `enuhydro` and `potent`: the points along the rivers.
void addRiverSites(BasinContext &ctx);
/// `actmines`, `potmines`, `pastmine`, `mills`, `forestmills`, `enuco_ge`, `firet` and `camp`.
void addMinesMillsTowersAndCamps(BasinContext &ctx);
/// `powerln`: from the generating stations to the towns, and the trunk line along the railway.
void addPowerLines(BasinContext &ctx);
/// `mnrdist`, `wmu` and `fma`: the administrative units tiling the land.
void addAdministrativeUnits(BasinContext &ctx);
/// `townships`.
void addTownships(BasinContext &ctx);
/// `parks`.
void addParks(BasinContext &ctx);
/// `stressors`, `studys` and `stations`, and the catalogue sources their `CITID`s lead to.
void addAquaticImpacts(BasinContext &ctx);
/// `georef` and `upd_georef`, and the places the catalogue's references name.
void addSpatialReferences(BasinContext &ctx);

} // namespace korvis::sampledata::layerfamilies
