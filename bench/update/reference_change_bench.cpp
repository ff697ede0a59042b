// Creating and deleting a spatial reference in both reference layers of sample basins written by
// scripts/bench, through the journal, flushes to disk included. KORVIS_BENCH_BASINS names a folder
// holding scaleN sub-folders; a scale without its folder is skipped. The counter "flushes" is the
// number of flushes to disk (journal, data files and folder) of one change.

#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/layer.h"
#include "update/workspace/spatialrefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace korvis;

namespace {

/// Both reference layers of a basin, copied into a folder of their own.
struct Layers
{
    // Removed together with the Layers, so each benchmark run changes only its own copies and the
    // basin files stay as scripts/bench wrote them.
    QTemporaryDir dir;
    map::MapLayer georef, upd;

    bool open(int scale)
    {
        const QString basins = qEnvironmentVariable("KORVIS_BENCH_BASINS");
        const QDir from(basins + QStringLiteral("/scale%1").arg(scale));
        // Only georef.shp is checked here; a missing upd_georef file makes the copy loop below
        // return false instead.
        if (basins.isEmpty() || !from.exists(QStringLiteral("georef.shp")))
            return false;
        // Six files are copied, .shp, .shx and .dbf of each layer; the first failed copy makes
        // open() return false.
        for (const char *base : {"georef", "upd_georef"}) {
            for (const char *extension : {".shp", ".shx", ".dbf"}) {
                const QString name = QLatin1String(base) + QLatin1String(extension);
                if (!QFile::copy(from.filePath(name), dir.filePath(name)))
                    return false;
            }
        }
        georef.setDataSet(map::DataSet::open(dir.filePath(QStringLiteral("georef.shp"))));
        upd.setDataSet(map::DataSet::open(dir.filePath(QStringLiteral("upd_georef.shp"))));
        return true;
    }
};

// Shared by both benchmarks, so each one clears it after installing the hook.
int flushesCounted = 0;

void countFlushes()
{
    // Only the three sync kinds are counted; every other step passes through uncounted.
    map::DataSetChange::setFaultHook([](const map::DataSetChange::Step &step) {
        if (step.kind == map::DataSetChange::Step::JournalSync || step.kind == map::DataSetChange::Step::FileSync
            || step.kind == map::DataSetChange::Step::FolderSync)
            ++flushesCounted;
        return 0;
    });
}

void createReference(benchmark::State &state)
{
    Layers layers;
    if (!layers.open(int(state.range(0)))) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    // The same square, a third of the way into the extent from its bottom-left corner, is stored
    // in every iteration; only its unique number changes.
    const map::Rectangle extent = layers.georef.dataSet()->Extent();
    const double x = extent.Left() + extent.Width() / 3, y = extent.Bottom() + extent.Height() / 3;
    const map::Shape square(map::Polygon(
        {QPolygonF({QPointF(x, y), QPointF(x + 500, y), QPointF(x + 500, y + 500), QPointF(x, y + 500), QPointF(x, y)})}));
    countFlushes();
    // Cleared after the hook is set, so flushes left over from an earlier benchmark do not enter
    // this one's figure.
    flushesCounted = 0;
    // The pre-increment makes the first stored number 800000001; after the 50 iterations it is
    // 800000050, still nine digits.
    qint32 unique = 800000000;  // the field holds nine digits
    for (auto _ : state) {
        const QString message = update::storeReference(layers.georef, layers.upd, square, QStringLiteral("BENCH_1"), ++unique);
        if (!message.isEmpty()) {
            state.SkipWithError(message.toStdString().c_str());
            break;
        }
    }
    // Flushes per change, e.g. 150 counted over 50 iterations gives 3; the divisor is at least 1,
    // so a run that stopped early never divides by zero.
    state.counters["flushes"] = double(flushesCounted) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // Removes the hook so that later code is not counted.
    map::DataSetChange::setFaultHook({});
}

void deleteReference(benchmark::State &state)
{
    Layers layers;
    if (!layers.open(int(state.range(0)))) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    countFlushes();
    flushesCounted = 0;
    for (auto _ : state) {
        // Fetched afresh in each pass because the previous pass deleted the first record; the
        // basin must hold at least 50 references, or the run is skipped.
        map::FeatureSetPtr shown = layers.georef.Records();
        shown->MoveFirst();
        if (shown->Eof()) {
            state.SkipWithError("no reference left to delete");
            break;
        }
        const QString message = update::deleteReference(shown, layers.upd);
        if (!message.isEmpty()) {
            state.SkipWithError(message.toStdString().c_str());
            break;
        }
    }
    state.counters["flushes"] = double(flushesCounted) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    map::DataSetChange::setFaultHook({});
}

} // namespace

BENCHMARK(createReference)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(deleteReference)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(50);
