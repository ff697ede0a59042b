// Rectangle searches and point picks over the lakes of sample basins written by scripts/bench: the
// cost per lake found should not grow with the scale. KORVIS_BENCH_BASINS names a folder holding
// scaleN sub-folders; a scale without its folder is skipped. bench/gdal runs the same through OGR.

#include "lakequeries.h"

#include "platform/map/dataset.h"
#include "platform/map/layer.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace korvis::map;
using korvis::bench::lakeQueries;

namespace {

MapLayer *lakesOf(const QString &shp)
{
    static std::map<QString, std::unique_ptr<MapLayer>> layers;
    auto &slot = layers[shp];
    if (!slot) {
        slot = std::make_unique<MapLayer>();
        slot->setDataSet(DataSet::open(shp));
        slot->BuildIndex(false);
    }
    return slot.get();
}

/// Runs \a search once per query of the pass that \a queriesOf picks (the boxes or the points) and
/// counts the lakes found by one pass: scripts/bench divides the pass's real time by it.
template <typename Queries, typename Search>
void searchLakes(benchmark::State &state, Queries queriesOf, Search search)
{
    const auto q = lakeQueries(int(state.range(0)));
    if (q.shp.isEmpty()) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    MapLayer *lakes = lakesOf(q.shp);
    long long found = 0;
    for (auto _ : state) {
        for (const auto &query : queriesOf(q)) {
            FeatureSetPtr set = search(*lakes, query);
            found += set->Count();
            benchmark::DoNotOptimize(set);
        }
    }
    state.counters["lakes"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void lakeRectangleSearch(benchmark::State &state)
{
    searchLakes(
        state, [](const auto &q) -> const auto & { return q.boxes; },
        [](MapLayer &lakes, const auto &b) { return lakes.SearchShape(Rectangle(b[0], b[3], b[2], b[1]), 11, QString()); });
}

void lakePointPick(benchmark::State &state)
{
    searchLakes(
        state, [](const auto &q) -> const auto & { return q.points; },
        [](MapLayer &lakes, const auto &p) { return lakes.SearchShape(Point(p[0], p[1]), 12, QString()); });
}

} // namespace

BENCHMARK(lakeRectangleSearch)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(lakePointPick)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
