// Drawing speed of the map core over a synthetic basin written with shapelib, into a picture of
// 1000 x 800 pixels as the map control draws it: 10,000 lakes of 120 vertices, 1,000 watersheds of 480 vertices, 2,000 rivers (100
// vertices in the general set, 400 in the detailed one), 600 roads of 300 vertices, 2,000 towns and
// a basin outline of 5,000 vertices.

#include "synthbasin.h"

#include "platform/map/dataset.h"
#include "platform/map/mapdraw.h"
#include "platform/map/mapdrawcache.h"
#include "platform/map/renderer.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

using namespace korvis::map;

namespace {

struct Basin
{
    QTemporaryDir dir;
    korvis::bench::SyntheticBasin names;
    std::map<std::string, std::shared_ptr<DataSet>> sets;

    Basin()
    {
        names = korvis::bench::writeSyntheticBasin(dir.path().toStdString());
        for (const char *name : {"lakes", "wsheds", "m_river", "rivers", "roads", "towns", "kel"})
            sets[name] = DataSet::open(dir.path() + "/" + name + ".shp");
    }
    Rectangle extent() const { return Rectangle(names.left, names.top, names.right, names.bottom); }
};

Basin &basin()
{
    static Basin b;
    return b;
}

MapLayerPtr layer(const std::string &set, QColor colour, int style, bool visible, double size = 1)
{
    auto l = std::make_shared<MapLayer>();
    l->setDataSet(basin().sets.at(set));
    l->symbol().setColor(colour);
    l->symbol().setStyle(style);
    l->symbol().setSize(size);
    l->setVisible(visible);
    return l;
}

/// A map drawn as the map control draws it: the layers into a picture kept between drawings (the
/// scale rules run before each layer), then a copy of it for the tracking pass, whose drawing
/// (a selection, say) is `afterTracking`.
struct PictureMap
{
    static constexpr int Width = 1000;
    static constexpr int Height = 800;

    std::vector<MapLayerPtr> layers; ///< index 0 is drawn last, on top
    Rectangle extent;
    std::function<void(MapPainter &)> afterTracking;

    /// Adds a layer at index 0, as the map control does.
    void add(MapLayerPtr layer) { layers.insert(layers.begin(), std::move(layer)); }

    MapTransform transform() const
    {
        const Rectangle e = extent.normalized();
        return MapTransform(e.Left(), e.Right(), e.Bottom(), e.Top(), layersImage.size());
    }

    /// The map scale: map units over the picture's width in inches (15 twips a pixel).
    double scale() const { return std::floor(extent.Width() / (Width * 15.0 / 1440.0)); }

    /// Draws every layer, then the tracking pass; the picture on show.
    const QImage &refresh()
    {
        drawMapLayers(layersImage, transform(), 1.0, Qt::white, layers, &cache,
                      [this](int index) { applyScaleRules(*layers[size_t(index)]); });
        return trackingRefresh();
    }

    /// The tracking pass alone, over the picture of the layers last drawn.
    const QImage &trackingRefresh()
    {
        std::memcpy(mapImage.bits(), layersImage.constBits(), size_t(layersImage.sizeInBytes()));
        if (afterTracking) {
            QPainter painter(&mapImage);
            MapPainter mapPainter(painter, transform());
            afterTracking(mapPainter);
        }
        return mapImage;
    }

    void applyScaleRules(MapLayer &layer) const;

    MapDrawCache cache;
    QImage layersImage{Width, Height, QImage::Format_ARGB32_Premultiplied};
    QImage mapImage{Width, Height, QImage::Format_ARGB32_Premultiplied};
};

/// What the main window's before-layer-draw handler does: a new label renderer for the towns and a
/// new value-map renderer for the lakes at every draw, heights following the scale, and the general
/// or the detailed rivers by the scale.
void PictureMap::applyScaleRules(MapLayer &layer) const
{
    const double scale = this->scale();
    if (layer.dataSet()->Name() == "m_river" || layer.dataSet()->Name() == "rivers") {
        layer.setDataSet(basin().sets.at(scale > 20000 ? "m_river" : "rivers"));
    } else if (layer.dataSet()->Name() == "towns" || layer.dataSet()->Name() == "wsheds") {
        auto labels = std::make_shared<LabelRenderer>();
        labels->Symbol(0).setColor(Qt::black);
        labels->Symbol(0).setHeight(scale / 10);
        QFont font("Courier");
        font.setBold(true);
        labels->Symbol(0).setFont(font);
        labels->setField("Name");
        labels->setAllowDuplicates(layer.dataSet()->Name() == "towns");
        layer.setRenderer(labels);
    } else if (layer.dataSet()->Name() == "lakes") {
        auto values = std::make_shared<ValueMapRenderer>();
        values->setField("drawcode");
        values->setSymbolType(2);
        values->setValueCount(3);
        values->DefaultSymbol().setStyle(1);
        values->DefaultSymbol().setOutline(false);
        values->setUseDefault(true);
        const char *codes[] = {"80", "40", "0"};
        for (int i = 0; i < 3; ++i) {
            if ((i == 1 && scale >= 80000) || (i == 2 && scale >= 20000))
                break;
            values->setValue(i, codes[i]);
            values->Symbol(i).setColor(QColor(0, 255, 255));
            values->Symbol(i).setOutlineColor(QColor(0, 64, 128));
        }
        layer.setRenderer(values);
    }
}

/// The default view: seven layers as the viewer shows them at start.
void addDefaultLayers(PictureMap &map)
{
    map.add(layer("lakes", Qt::gray, 0, true));
    map.add(layer("m_river", QColor(0, 64, 128), 0, true));
    map.add(layer("kel", Qt::black, 1, true));
    map.add(layer("roads", Qt::black, 2, true));         // rail
    map.add(layer("roads", Qt::black, 4, true));         // power lines
    map.add(layer("roads", Qt::red, 0, true, 0.2));      // roads
    map.add(layer("towns", Qt::red, 1, true));
}

/// The layers and the full extent, drawn once (as setting the map's extent does).
void setUp(PictureMap &map, bool allLayers)
{
    addDefaultLayers(map);
    if (allLayers) {
        // 24 more, as the 31-layer map has them: watersheds with labels, point and polygon sets.
        const char *sets[] = {"wsheds", "towns", "lakes", "rivers"};
        for (int i = 0; i < 24; ++i) {
            const std::string set = sets[i % 4];
            map.add(layer(set, QColor::fromHsv((i * 37) % 360, 200, 200), set == "wsheds" ? 1 : i % 8, true));
        }
    }
    map.extent = basin().extent();
    map.refresh();
}

void BM_DefaultView(benchmark::State &state)
{
    PictureMap map;
    setUp(map, false);
    if (state.range(0) > 1) { // zoomed in
        map.extent.scale(1.0 / double(state.range(0)));
        map.refresh();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(map.refresh().constBits());
}
BENCHMARK(BM_DefaultView)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_AllLayers(benchmark::State &state)
{
    PictureMap map;
    setUp(map, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.refresh().constBits());
}
BENCHMARK(BM_AllLayers)->Unit(benchmark::kMillisecond);

void BM_TrackingRefresh(benchmark::State &state)
{
    PictureMap map;
    setUp(map, false);
    const MapLayerPtr lakes = map.layers.at(6);
    const FeatureSetPtr selection = lakes->SearchExpression("drawcode = 80");
    Symbol magenta;
    magenta.setColor(QColor(255, 0, 255));
    map.afterTracking = [&](MapPainter &painter) { painter.drawFeatures(*selection, magenta); };
    map.refresh();
    for (auto _ : state)
        benchmark::DoNotOptimize(map.trackingRefresh().constBits());
    state.counters["selected"] = selection->Count();
}
BENCHMARK(BM_TrackingRefresh)->Unit(benchmark::kMillisecond);

/// One layer of the default view alone, to see where the time goes.
void BM_OneLayer(benchmark::State &state)
{
    PictureMap map;
    setUp(map, false);
    const int keep = int(state.range(0));
    for (size_t i = 0; i < map.layers.size(); ++i)
        map.layers[i]->setVisible(int(i) == keep);
    state.SetLabel(keep < int(map.layers.size()) ? map.layers[size_t(keep)]->Name().toStdString() : "none");
    for (auto _ : state)
        benchmark::DoNotOptimize(map.refresh().constBits());
}
BENCHMARK(BM_OneLayer)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // For a look at what is measured: KORVIS_MAP_PICTURE=file.bmp writes the default view.
    if (const char *picture = std::getenv("KORVIS_MAP_PICTURE")) {
        PictureMap map;
        setUp(map, false);
        map.mapImage.convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(picture), "BMP");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
