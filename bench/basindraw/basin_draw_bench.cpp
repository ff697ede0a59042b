// Drawing speed of the map core over the real sample basin into a picture of 1000 x 800 pixels, as
// the map control draws the viewer's map: its 31 layers, their symbols and the drawing rules its
// main window applies before each layer (labels, lake classes and the general or detailed rivers by
// the map scale).
//
// Arguments of BM_BasinDraw: the basin's scale (1 is the regional set, 2 about twice as much) and
// the view: 0 the default view (the seven layers shown at start) at full extent, 1 zoomed 4x,
// 2 zoomed 16x (about the centre), 3 all 31 layers at full extent.
//
// KORVIS_BASIN_PICTURES=folder writes each view of the scale-1 basin as a PNG, to compare the
// pictures before and after a change in the drawing.

#include "platform/map/dataconnection.h"
#include "platform/map/layer.h"
#include "platform/map/mapdraw.h"
#include "platform/map/mapdrawcache.h"
#include "sampledata/samplebasin.h"
#include "shared/layersymbol.h"
#include "shared/layertable.h"
#include "shared/maprules.h"

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

using namespace korvis;

namespace {

constexpr int PictureWidth = 1000;
constexpr int PictureHeight = 800;
/// Twips in one logical pixel of the map window.
constexpr double TwipsPerPixel = 15;

/// One written sample basin and the connection its layers read from.
struct Basin
{
    QTemporaryDir dir;
    map::DataConnection connection;
    sampledata::SampleSummary summary;

    explicit Basin(int scale)
    {
        sampledata::SampleOptions options;
        options.scale = scale;
        options.pictures = false;
        summary = sampledata::writeSampleBasin(dir.path(), options);
        connection.setDatabase(dir.path());
        if (!connection.Connect())
            throw std::runtime_error("the sample basin cannot be read");
    }
};

/// A basin already written (by scripts/bench) in `folder`, read through a connection of its own.
struct WrittenBasin
{
    map::DataConnection connection;
    explicit WrittenBasin(const QString &folder)
    {
        connection.setDatabase(folder);
        if (!connection.Connect())
            throw std::runtime_error("the sample basin cannot be read");
    }
};

/// The basin of a scale, written on first use and kept for every later benchmark.
Basin &basin(int scale)
{
    static std::map<int, std::unique_ptr<Basin>> basins;
    auto &slot = basins[scale];
    if (!slot)
        slot = std::make_unique<Basin>(scale);
    return *slot;
}

/// The rows shown at start are those the viewer checks in its load.
bool shownAtStart(int row)
{
    for (int entry : shared::checkedAtStartOrder())
        if (entry == row)
            return true;
    return false;
}

/**
 * A map drawn by the map core alone, as the map control draws it: the layers (index 0 on top) into
 * a picture kept between drawings, with the viewer's drawing rules run before each visible layer,
 * then a copy of that picture for the tracking pass (which has no selection to draw here).
 */
class PictureMap
{
public:
    explicit PictureMap(map::DataConnection &connection) : mConnection(connection) {}

    std::vector<map::MapLayerPtr> layers;

    map::Rectangle FullExtent() const { return map::fullExtent(layers); }
    /// Sets the extent and draws, as the map control does.
    void setExtent(const map::Rectangle &extent)
    {
        mExtent = extent;
        Refresh();
    }
    /// The map scale of the view, as the map window's status bar gives it.
    double mapScale() const { return shared::computeMapScale(mExtent.Width(), PictureWidth * TwipsPerPixel); }

    /// Draws every layer, then the tracking pass.
    void Refresh()
    {
        const map::Rectangle e = mExtent.normalized();
        const map::MapTransform transform(e.Left(), e.Right(), e.Bottom(), e.Top(), mLayersImage.size());
        map::drawMapLayers(mLayersImage, transform, 1.0, Qt::white, layers, &mCache, [this](int index) {
            shared::applyLayerDrawRules(*layers[size_t(index)], mapScale(), &mConnection);
        });
        trackingRefresh();
    }
    /// The tracking pass alone, over the picture of the layers last drawn.
    void trackingRefresh()
    {
        std::memcpy(mMapImage.bits(), mLayersImage.constBits(), size_t(mLayersImage.sizeInBytes()));
    }
    const QImage &mapImage() const { return mMapImage; }

private:
    map::DataConnection &mConnection;
    map::Rectangle mExtent;
    map::MapDrawCache mCache;
    QImage mLayersImage{PictureWidth, PictureHeight, QImage::Format_ARGB32_Premultiplied};
    QImage mMapImage{PictureWidth, PictureHeight, QImage::Format_ARGB32_Premultiplied};
};

/**
 * The viewer's map: its 31 layers built in its order (highest row first, each added at index 0),
 * the row's symbol members set on every layer but the lakes, the rows of the start view visible
 * (or every row), and the scale rules run before each layer draws.
 */
class BasinMap
{
public:
    BasinMap(Basin &basin, bool allLayers) : BasinMap(basin.connection, allLayers) {}
    BasinMap(map::DataConnection &connection, bool allLayers) : map(connection)
    {
        const auto rows = shared::layerTable();
        for (int i = int(rows.size()) - 1; i >= 0; --i) {
            const shared::LayerRow &row = rows[size_t(i)];
            auto layer = std::make_shared<map::MapLayer>();
            if (auto data = connection.FindGeoDataset(row.key))
                layer->setDataSet(std::move(data));
            else
                throw std::runtime_error("missing data set " + row.key.toStdString());
            if (row.key != shared::LakesLayerName)
                shared::applyLayerSymbol(row.symbol, layer->symbol());
            map.layers.insert(map.layers.begin(), layer);
            layer->setVisible(allLayers || shownAtStart(i));
        }
    }

    /// The full extent, or its middle part \a zoom times narrower; setting it draws the picture.
    void show(double zoom)
    {
        map::Rectangle extent = map.FullExtent();
        if (zoom > 1)
            extent.scale(1.0 / zoom);
        map.setExtent(extent);
    }

    PictureMap map;
};

constexpr double ZoomOfView[] = {1, 4, 16, 1};
const char *const NameOfView[] = {"default-full", "default-4x", "default-16x", "all-layers"};

void BM_BasinDraw(benchmark::State &state)
{
    const int scale = int(state.range(0));
    const int view = int(state.range(1));
    Basin &data = basin(scale);
    BasinMap basinMap(data, view == 3);
    basinMap.show(ZoomOfView[view]);
    for (auto _ : state) {
        basinMap.map.Refresh();
        benchmark::DoNotOptimize(basinMap.map.mapImage().constBits());
    }
    state.SetLabel(NameOfView[view]);
    state.counters["vertices"] = double(data.summary.vertices);
    state.counters["mapScale"] = basinMap.map.mapScale();
}
BENCHMARK(BM_BasinDraw)
    ->ArgsProduct({{1, 2}, {0, 1, 2, 3}})
    ->ArgNames({"scale", "view"})
    ->Unit(benchmark::kMillisecond);

/// Opening the basin's data sets and drawing the first picture of the start view, as the viewer's
/// main window does, on basins scripts/bench wrote into KORVIS_BENCH_BASINS/scaleN.
void BM_LoadAndFirstPicture(benchmark::State &state)
{
    const QString folder = QDir(qEnvironmentVariable("KORVIS_BENCH_BASINS")).filePath(QStringLiteral("scale%1").arg(state.range(0)));
    if (qEnvironmentVariableIsEmpty("KORVIS_BENCH_BASINS") || !QFileInfo::exists(folder)) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    for (auto _ : state) {
        WrittenBasin written(folder);
        BasinMap basinMap(written.connection, false);
        basinMap.show(1);  // draws the picture
        benchmark::DoNotOptimize(basinMap.map.mapImage().constBits());
    }
}
BENCHMARK(BM_LoadAndFirstPicture)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Drawing the start view again once its data sets are open, on the same basins: the side of the
/// comparison that BM_LoadAndFirstPicture leaves out.
void BM_DrawLoaded(benchmark::State &state)
{
    const QString folder = QDir(qEnvironmentVariable("KORVIS_BENCH_BASINS")).filePath(QStringLiteral("scale%1").arg(state.range(0)));
    if (qEnvironmentVariableIsEmpty("KORVIS_BENCH_BASINS") || !QFileInfo::exists(folder)) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    WrittenBasin written(folder);
    BasinMap basinMap(written.connection, false);
    basinMap.show(1);
    for (auto _ : state) {
        basinMap.map.Refresh();
        benchmark::DoNotOptimize(basinMap.map.mapImage().constBits());
    }
}
BENCHMARK(BM_DrawLoaded)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The default view at zooms between the fixed views (the argument is the zoom in tenths): the
/// lake classes and the detailed rivers switch on at scales 80,000 and 20,000, so the costliest
/// view can lie between the fixed ones.
void BM_BasinZoom(benchmark::State &state)
{
    const double zoom = double(state.range(0)) / 10.0;
    BasinMap basinMap(basin(1), false);
    basinMap.show(zoom);
    for (auto _ : state) {
        basinMap.map.Refresh();
        benchmark::DoNotOptimize(basinMap.map.mapImage().constBits());
    }
    state.counters["mapScale"] = basinMap.map.mapScale();
}
BENCHMARK(BM_BasinZoom)->Arg(10)->Arg(11)->Arg(15)->Arg(20)->Arg(30)->Arg(40)->Arg(44)->Arg(50)->Arg(60)->Arg(80)->Arg(120)
    ->Unit(benchmark::kMillisecond);

/// One row of the layer table alone at full extent, to see where the time of all layers goes.
void BM_BasinLayer(benchmark::State &state)
{
    const int row = int(state.range(0));
    BasinMap basinMap(basin(1), true);
    for (size_t i = 0; i < basinMap.map.layers.size(); ++i)
        basinMap.map.layers[i]->setVisible(int(i) == row);
    basinMap.show(1);
    for (auto _ : state) {
        basinMap.map.Refresh();
        benchmark::DoNotOptimize(basinMap.map.mapImage().constBits());
    }
    state.SetLabel(shared::layerTable()[size_t(row)].key.toStdString());
}
BENCHMARK(BM_BasinLayer)->DenseRange(0, shared::kLayerCount - 1)->Unit(benchmark::kMillisecond);

/// The tracking pass alone (a redraw of the selections over the cached layers), for comparison.
void BM_BasinTrackingRefresh(benchmark::State &state)
{
    BasinMap basinMap(basin(1), false);
    basinMap.show(1);
    for (auto _ : state) {
        basinMap.map.trackingRefresh();
        benchmark::DoNotOptimize(basinMap.map.mapImage().constBits());
    }
}
BENCHMARK(BM_BasinTrackingRefresh)->Unit(benchmark::kMillisecond);

void writePictures(const QString &folder)
{
    QDir().mkpath(folder);
    for (int view = 0; view < 4; ++view) {
        BasinMap basinMap(basin(1), view == 3);
        basinMap.show(ZoomOfView[view]);
        const QString file = QDir(folder).filePath(QString::fromLatin1(NameOfView[view]) + QStringLiteral(".png"));
        if (!basinMap.map.mapImage().save(file))
            throw std::runtime_error("cannot write " + file.toStdString());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (const char *folder = std::getenv("KORVIS_BASIN_PICTURES"))
        writePictures(QString::fromLocal8Bit(folder));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
