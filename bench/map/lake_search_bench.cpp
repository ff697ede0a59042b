// 50-km rectangle searches over the lakes of sample basins written by scripts/bench: the cost per
// lake found should not grow with the scale. KORVIS_BENCH_BASINS names a folder holding scaleN
// sub-folders; a scale without its folder is skipped.

#include "platform/map/dataset.h"
#include "platform/map/layer.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace korvis::map;

namespace {

MapLayer *lakesOf(int scale)
{
    static std::map<int, std::unique_ptr<MapLayer>> layers;
    auto &slot = layers[scale];
    if (slot)
        return slot.get();
    const QString folder = qEnvironmentVariable("KORVIS_BENCH_BASINS");
    const QString shp = QDir(folder).filePath(QStringLiteral("scale%1/lakes.shp").arg(scale));
    if (folder.isEmpty() || !QFileInfo::exists(shp))
        return nullptr;
    slot = std::make_unique<MapLayer>();
    slot->setDataSet(DataSet::open(shp));
    slot->BuildIndex(false);
    return slot.get();
}

void lakeRectangleSearch(benchmark::State &state)
{
    MapLayer *lakes = lakesOf(int(state.range(0)));
    if (!lakes) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    // Boxes of 50 km on a 100-km grid over the basin.
    const Rectangle extent = lakes->dataSet()->Extent().normalized();
    const QRectF e = extent.toBounds();
    std::vector<Rectangle> boxes;
    for (double x = e.left(); x + 50000 <= e.right(); x += 100000) {
        for (double y = e.top(); y + 50000 <= e.bottom(); y += 100000)
            boxes.emplace_back(x, y + 50000, x + 50000, y);
    }
    long long found = 0;
    for (auto _ : state) {
        for (const Rectangle &box : boxes) {
            FeatureSetPtr set = lakes->SearchShape(box, 11, QString());
            found += set->Count();
            benchmark::DoNotOptimize(set);
        }
    }
    // Lakes found by one pass over all boxes: scripts/bench divides the pass's real time by it.
    state.counters["lakes"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(lakeRectangleSearch)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
