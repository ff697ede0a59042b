// Drawing speed of the map control over a synthetic basin written with shapelib, at 1000 x 800
// pixels: 10,000 lakes of 120 vertices, 1,000 watersheds of 480 vertices, 2,000 rivers (100
// vertices in the general set, 400 in the detailed one), 600 roads of 300 vertices, 2,000 towns and
// a basin outline of 5,000 vertices.

#include "synthbasin.h"

#include "platform/map/dataset.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/renderer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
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

/// What the main window's before-layer-draw handler does: a new label renderer for the towns and a
/// new value-map renderer for the lakes at every draw, heights following the scale, and the general
/// or the detailed rivers by the scale.
void connectScaleRules(MapControl &map)
{
    QObject::connect(&map, &MapControl::BeforeLayerDraw, &map, [&map](int index) {
        const MapLayerPtr l = map.Layers().Item(index);
        const double scale = std::floor(map.Extent().Width() / (map.width() * 15.0 / 1440.0));
        if (l->dataSet()->Name() == "m_river" || l->dataSet()->Name() == "rivers") {
            l->setDataSet(basin().sets.at(scale > 20000 ? "m_river" : "rivers"));
        } else if (l->dataSet()->Name() == "towns" || l->dataSet()->Name() == "wsheds") {
            auto labels = std::make_shared<LabelRenderer>();
            labels->Symbol(0).setColor(Qt::black);
            labels->Symbol(0).setHeight(scale / 10);
            QFont font("Courier");
            font.setBold(true);
            labels->Symbol(0).setFont(font);
            labels->setField("Name");
            labels->setAllowDuplicates(l->dataSet()->Name() == "towns");
            l->setRenderer(labels);
        } else if (l->dataSet()->Name() == "lakes") {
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
            l->setRenderer(values);
        }
    });
}

/// The default view: seven layers as the viewer shows them at start.
void addDefaultLayers(MapControl &map)
{
    map.Layers().Add(layer("lakes", Qt::gray, 0, true));
    map.Layers().Add(layer("m_river", QColor(0, 64, 128), 0, true));
    map.Layers().Add(layer("kel", Qt::black, 1, true));
    map.Layers().Add(layer("roads", Qt::black, 2, true));         // rail
    map.Layers().Add(layer("roads", Qt::black, 4, true));         // power lines
    map.Layers().Add(layer("roads", Qt::red, 0, true, 0.2));      // roads
    map.Layers().Add(layer("towns", Qt::red, 1, true));
}

void setUp(MapControl &map, bool allLayers)
{
    map.resize(1000, 800);
    addDefaultLayers(map);
    if (allLayers) {
        // 24 more, as the 31-layer map has them: watersheds with labels, point and polygon sets.
        const char *sets[] = {"wsheds", "towns", "lakes", "rivers"};
        for (int i = 0; i < 24; ++i) {
            const std::string set = sets[i % 4];
            map.Layers().Add(layer(set, QColor::fromHsv((i * 37) % 360, 200, 200), set == "wsheds" ? 1 : i % 8, true));
        }
    }
    connectScaleRules(map);
    map.setExtent(basin().extent());
}

void BM_DefaultView(benchmark::State &state)
{
    MapControl map;
    setUp(map, false);
    if (state.range(0) > 1) { // zoomed in
        Rectangle e = basin().extent();
        e.scale(1.0 / double(state.range(0)));
        map.setExtent(e);
    }
    for (auto _ : state) {
        map.Refresh();
        benchmark::DoNotOptimize(map.mapImage().constBits());
    }
}
BENCHMARK(BM_DefaultView)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_AllLayers(benchmark::State &state)
{
    MapControl map;
    setUp(map, true);
    for (auto _ : state) {
        map.Refresh();
        benchmark::DoNotOptimize(map.mapImage().constBits());
    }
}
BENCHMARK(BM_AllLayers)->Unit(benchmark::kMillisecond);

void BM_TrackingRefresh(benchmark::State &state)
{
    MapControl map;
    setUp(map, false);
    const MapLayerPtr lakes = map.Layers().Item(6);
    const FeatureSetPtr selection = lakes->SearchExpression("drawcode = 80");
    Symbol magenta;
    magenta.setColor(QColor(255, 0, 255));
    QObject::connect(&map, &MapControl::AfterTrackingLayerDraw, &map, [&] { map.DrawShape(selection, magenta); });
    map.Refresh();
    for (auto _ : state) {
        map.TrackingLayer().Refresh(true);
        benchmark::DoNotOptimize(map.mapImage().constBits());
    }
    state.counters["selected"] = selection->Count();
}
BENCHMARK(BM_TrackingRefresh)->Unit(benchmark::kMillisecond);

/// One layer of the default view alone, to see where the time goes.
void BM_OneLayer(benchmark::State &state)
{
    MapControl map;
    setUp(map, false);
    const int keep = int(state.range(0));
    for (int i = 0; i < map.Layers().Count(); ++i)
        map.Layers().Item(i)->setVisible(i == keep);
    state.SetLabel(keep < map.Layers().Count() ? map.Layers().Item(keep)->Name().toStdString() : "none");
    for (auto _ : state) {
        map.Refresh();
        benchmark::DoNotOptimize(map.mapImage().constBits());
    }
}
BENCHMARK(BM_OneLayer)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // For a look at what is measured: KORVIS_MAP_PICTURE=file.bmp writes the default view.
    if (const char *picture = std::getenv("KORVIS_MAP_PICTURE")) {
        MapControl map;
        setUp(map, false);
        map.ExportMap(ExportTypeBmp, QString::fromLocal8Bit(picture), 1.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
