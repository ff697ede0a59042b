// The lake searches of bench/map/lake_search_bench.cpp through OGR on the same files, with its .qix
// spatial index (written beside the benchmark's copy of the basin on first use) and the attribute
// fields ignored, as the map component's searches read none either.

#include "lakequeries.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <map>

using korvis::bench::lakeQueries;

namespace {

// Keeps one read-only dataset per path in a static map for the whole run and returns its first
// layer. On the first call for a path it writes the .qix if none exists yet, opens the file and
// marks every attribute field as ignored. If the read-only open fails, it returns nullptr and
// leaves a null entry in the map, so a later call tries the open again.
OGRLayerH lakesOf(const QString &shp)
{
    static std::map<QString, GDALDatasetH> open;
    auto &ds = open[shp];
    if (!ds) {
        // Replaces the last four characters of the path, so "scale4/lakes.shp" becomes
        // "scale4/lakes.qix"; the path must end in ".shp".
        const QString qix = shp.left(shp.size() - 4) + QStringLiteral(".qix");
        if (!QFileInfo::exists(qix)) {
            GDALDatasetH update = GDALOpenEx(shp.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
            if (update) {
                // The SQL names the layer "lakes", which matches here because the shapefile driver
                // names the layer after the file and lakeQueries always gives a lakes.shp.
                GDALDatasetReleaseResultSet(update, GDALDatasetExecuteSQL(update, "CREATE SPATIAL INDEX ON lakes", nullptr, nullptr));
                // The update handle is closed before the read-only open, so the index is on disk
                // when that open happens.
                GDALClose(update);
            }
        }
        ds = GDALOpenEx(shp.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
        if (!ds)
            return nullptr;
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        // The field names are copied into QByteArrays so the plain pointers handed to
        // OGR_L_SetIgnoredFields stay valid; the list given to OGR must end with a null pointer.
        std::vector<QByteArray> names;
        for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i)
            names.push_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i)));
        std::vector<const char *> ignored;
        for (const QByteArray &n : names)
            ignored.push_back(n.constData());
        ignored.push_back(nullptr);
        OGR_L_SetIgnoredFields(layer, ignored.data());
    }
    return GDALDatasetGetLayer(ds, 0);
}

// Each iteration runs one pass over all the boxes. found adds up over every iteration, and
// kAvgIterations divides it by the iteration count, so 3 iterations finding 120 lakes in all
// report 40 lakes a pass.
void ogrRectangleSearch(benchmark::State &state)
{
    const auto q = lakeQueries(int(state.range(0)));
    OGRLayerH lakes = q.shp.isEmpty() ? nullptr : lakesOf(q.shp);
    if (!lakes) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    long long found = 0;
    for (auto _ : state) {
        for (const auto &b : q.boxes) {
            // The box order (min x, min y, max x, max y) is the order OGR_L_SetSpatialFilterRect
            // expects.
            OGR_L_SetSpatialFilterRect(lakes, b[0], b[1], b[2], b[3]);
            OGR_L_ResetReading(lakes);
            while (OGRFeatureH f = OGR_L_GetNextFeature(lakes)) {
                ++found;
                // Each feature from OGR_L_GetNextFeature belongs to the caller and is freed here.
                OGR_F_Destroy(f);
            }
        }
    }
    // The filter is cleared because the layer is cached and also used by the other benchmark.
    OGR_L_SetSpatialFilter(lakes, nullptr);
    state.counters["lakes"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

// A zero-size rectangle at the point narrows the candidates, and OGR_G_Contains then keeps only
// the lakes whose geometry holds the point.
void ogrPointPick(benchmark::State &state)
{
    const auto q = lakeQueries(int(state.range(0)));
    OGRLayerH lakes = q.shp.isEmpty() ? nullptr : lakesOf(q.shp);
    if (!lakes) {
        state.SkipWithError("no basin of this scale in KORVIS_BENCH_BASINS");
        return;
    }
    long long found = 0;
    // One point geometry is reused for every pick: its coordinates are overwritten each time, and
    // it is destroyed after the loop.
    OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
    for (auto _ : state) {
        for (const auto &p : q.points) {
            OGR_G_SetPoint_2D(point, 0, p[0], p[1]);
            OGR_L_SetSpatialFilterRect(lakes, p[0], p[1], p[0], p[1]);
            OGR_L_ResetReading(lakes);
            while (OGRFeatureH f = OGR_L_GetNextFeature(lakes)) {
                if (OGR_G_Contains(OGR_F_GetGeometryRef(f), point))
                    ++found;
                OGR_F_Destroy(f);
            }
        }
    }
    OGR_G_DestroyGeometry(point);
    OGR_L_SetSpatialFilter(lakes, nullptr);
    state.counters["lakes"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

} // namespace

// Each argument is a basin scale that lakeQueries turns into the folder scale1, scale4 or scale12.
BENCHMARK(ogrRectangleSearch)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(ogrPointPick)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The drivers must be registered before the first GDALOpenEx.
    GDALAllRegister();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
