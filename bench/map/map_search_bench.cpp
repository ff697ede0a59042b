// Searches on a polygon layer of 10,000 to 100,000 squares written to a temporary folder:
// a rectangle search, a within-distance search, an expression search and a point pick.

#include "platform/map/dataset.h"
#include "platform/map/layer.h"

#include <shapefil.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

using namespace korvis::map;

namespace {

// Squares are 80 units wide on a 100-unit pitch, so neighbouring squares are 20 units apart.
constexpr double Cell = 100;  // squares of 80 map units on a 100-unit grid

/// Writes `count` squares in a grid and opens them as a layer (cached per count).
MapLayer &layerOf(int count)
{
    // The folder stays for the whole run and is deleted with its files at exit; the layer map
    // keeps one built layer per count.
    static QTemporaryDir folder;
    static std::map<int, std::unique_ptr<MapLayer>> layers;
    auto &slot = layers[count];
    if (slot)
        return *slot;
    // base has no extension: SHPCreate adds its own, and the .dbf name is spelled out.
    const QString base = folder.filePath(QStringLiteral("grid%1").arg(count));
    SHPHandle shp = SHPCreate(QFile::encodeName(base).constData(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreate(QFile::encodeName(base + QStringLiteral(".dbf")).constData());
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    DBFAddField(dbf, "CODE", FTInteger, 9, 0);
    DBFAddField(dbf, "AREA", FTDouble, 19, 3);
    // The grid is side x side with side = ceil(sqrt(count)): 10,000 gives 100, and 100,000 gives
    // 317 (sqrt is 316.2), so the last row is only partly filled.
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        // Square i sits at column i % side and row i / side; with side 317, i = 318 lands at
        // column 1, row 1, corner (100, 100).
        const double x = (i % side) * Cell;
        const double y = (i / side) * Cell;
        // The ring repeats its first vertex to close, going up, right and down from the lower-left
        // corner.
        double xs[] = {x, x, x + 80, x + 80, x};
        double ys[] = {y, y + 80, y + 80, y, y};
        SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, 5, xs, ys, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        // Record i gets NAME "P<i>", CODE i and AREA 6400 (80 x 80).
        DBFWriteStringAttribute(dbf, i, 0, QStringLiteral("P%1").arg(i).toLatin1().constData());
        DBFWriteIntegerAttribute(dbf, i, 1, i);
        DBFWriteDoubleAttribute(dbf, i, 2, 6400);
    }
    SHPClose(shp);
    DBFClose(dbf);
    slot = std::make_unique<MapLayer>();
    slot->setDataSet(DataSet::open(base + QStringLiteral(".shp")));
    // qFatal stops the run, so no benchmark measures an unindexed layer.
    if (!slot->BuildIndex(false))
        qFatal("index build failed: %s", qPrintable(slot->indexError()));
    return *slot;
}

// Returns the centre of the square at column side/2, row side/4; for 10,000 this is (5040, 2540)
// and for 100,000 it is (15840, 7940), both in filled rows.
Point middle(int count)
{
    const int side = int(std::ceil(std::sqrt(double(count))));
    return Point((side / 2) * Cell + 40, (side / 4) * Cell + 40);  // inside a square
}

void rectangleSearch(benchmark::State &state)
{
    MapLayer &layer = layerOf(int(state.range(0)));
    const Point c = middle(int(state.range(0)));
    // About 5 x 5 squares.
    const Rectangle r(c.X() - 250, c.Y() + 250, c.X() + 250, c.Y() - 250);
    // found keeps only the last iteration's count, not a sum like the lake benchmarks.
    int found = 0;
    for (auto _ : state) {
        FeatureSetPtr set = layer.SearchShape(r, 11, QString());
        found = set->Count();
        benchmark::DoNotOptimize(set);
    }
    state.counters["found"] = found;
}

void distanceSearch(benchmark::State &state)
{
    MapLayer &layer = layerOf(int(state.range(0)));
    const Point c = middle(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        // The search point is the centre of a square and the radius is 300 units.
        FeatureSetPtr set = layer.SearchByDistance(c, 300, QString());
        found = set->Count();
        benchmark::DoNotOptimize(set);
    }
    state.counters["found"] = found;
}

void expressionSearch(benchmark::State &state)
{
    MapLayer &layer = layerOf(int(state.range(0)));
    // The threshold is half the count: CODE >= 5000 for 10,000 and CODE >= 50000 for 100,000. AREA
    // is 6400 on every record.
    const QString expression = QStringLiteral("CODE >= %1 And NAME Like '*7' Or AREA < 0").arg(state.range(0) / 2);
    int found = 0;
    for (auto _ : state) {
        FeatureSetPtr set = layer.SearchExpression(expression);
        found = set->Count();
        benchmark::DoNotOptimize(set);
    }
    state.counters["found"] = found;
}

void idListSearch(benchmark::State &state)
{
    // The query run's "featureid = a or featureid = b ..." with 1,000 ids.
    MapLayer &layer = layerOf(int(state.range(0)));
    // Builds 1,000 terms for ids 7, 14, …, 7000, all below the 100,000 squares this benchmark is
    // run on.
    QStringList terms;
    for (int i = 1; i <= 1000; ++i)
        terms << QStringLiteral("featureid = %1").arg(i * 7);
    const QString expression = terms.join(QStringLiteral(" or "));
    for (auto _ : state)
        benchmark::DoNotOptimize(layer.SearchExpression(expression));
}

void pointPick(benchmark::State &state)
{
    MapLayer &layer = layerOf(int(state.range(0)));
    const Point c = middle(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        FeatureSetPtr set = layer.SearchShape(c, 12, QString());
        found = set->Count();
        benchmark::DoNotOptimize(set);
    }
    state.counters["found"] = found;
}

void openAndIndex(benchmark::State &state)
{
    // The cached layer is used only for its file path; every iteration opens the file again and
    // builds a new index.
    const QString shp = layerOf(int(state.range(0))).dataSet()->shpPath();
    for (auto _ : state) {
        auto data = DataSet::open(shp);
        benchmark::DoNotOptimize(data->buildIndex());
    }
}

} // namespace

// Each argument is the number of squares written, which layerOf caches by count.
BENCHMARK(rectangleSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(distanceSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(expressionSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(idListSearch)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(pointPick)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// Iterations(3) fixes the run at three opens, since each open also builds the index.
BENCHMARK(openAndIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
