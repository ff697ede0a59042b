// The viewer's catalogue spatial search on the sample basin, from the press of "Execute Spatial
// Search" to the single-record browser ready to show (the modal host is scripted), against the
// least work that gives the same answer, done directly with SQLite's C interface and GEOS in the
// same run. The basin is copied from KORVIS_BENCH_BASINS/scaleN when scripts/bench wrote it there,
// else written here first.
//
// KORVIS_BENCH_SCALE sets the basin's scale (default 1, the regional set: 20,000 records, about
// 30,000 references); the viewer's windows and catalogue are one per process, so each scale is a
// run of its own. The argument is the search: 0 a rectangle over one sub-watershed, 1 a rectangle over the whole basin
// (both with the panel's first method, "shape contains feature"), 2 the
// largest lake picked, with the within-distance method (1000 m). The history is full after the
// first searches, so each search also moves six history levels, as a user's tenth search does.
//
// Beside the least work that gives a search's answer (the map search plus one join into one
// table, BM_DirectSearch), BM_SessionAgainstLeastWork runs sessions of seven whole-basin searches,
// each followed by the direct work, and then picked-lake searches the same way: medians of both,
// the 1st and the 7th search, and the temporary store after seven searches against one copy of the
// selection.
//
// A session from its start: BM_SessionSearch times the 1st and the 7th search of a session (the
// ones before it whole-basin searches), so a small search after large ones shows too;
// BM_ExitAfterSession the exit's compaction after 0 or 7 searches (the catalogue's size after it as
// "mb"), BM_StartAfterSession the catalogue's preparation at the next start, and BM_DirectExit the
// least a compaction costs (VACUUM INTO and quick_check on the catalogue a quiet session leaves).

#include "bench/common/basinfolder.h"
#include "platform/engine/attachedtables.h"
#include "platform/engine/compaction.h"
#include "platform/engine/database.h"
#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "sampledata/samplebasin.h"
#include "viewer/catalogue/frmbrowser.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/frmspatial.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <shapefil.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace korvis;

namespace {

constexpr int kQuaternary = 24;
constexpr int kBasin = 26;
constexpr int kLakes = 30;
constexpr double kDistance = 1000;

enum Search { SubWatershed = 0, WholeBasin = 1, PickedLake = 2 };

void exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "sqlite error";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
}

/// The direct way: georef's polygons in a GEOS STRtree, the catalogue file opened with SQLite.
struct Direct
{
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry *> geometries;
    std::vector<long long> uniques;
    GEOSSTRtree *tree = nullptr;
    std::vector<GEOSGeometry *> lakes;
    sqlite3 *db = nullptr;

    Direct(const QString &folder, const QString &catalogueCopy)
    {
        readPolygons(folder + QStringLiteral("/georef"), geometries, &uniques);
        tree = GEOSSTRtree_create_r(ctx, 10);
        for (size_t i = 0; i < geometries.size(); ++i)
            if (geometries[i])
                GEOSSTRtree_insert_r(ctx, tree, geometries[i], reinterpret_cast<void *>(i));
        readPolygons(folder + QStringLiteral("/lakes"), lakes, nullptr);
        if (sqlite3_open(QFile::encodeName(catalogueCopy).constData(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot open the catalogue copy");
        engine::registerAttachedTableModules(db);
        exec(db, "PRAGMA legacy_alter_table = ON");
        exec(db, "PRAGMA secure_delete = OFF");
        exec(db, "PRAGMA cache_size = -8192");
        exec(db, "CREATE TEMP TABLE uniques (\"unique\" INTEGER)");
        // The selection as the viewer keeps it: the session's own, in the temporary store.
        exec(db, "CREATE TEMP TABLE catseltable AS SELECT * FROM master WHERE 0");
        exec(db, "PRAGMA temp.secure_delete = OFF");
        exec(db, "PRAGMA temp.cache_size = -8192");
    }
    ~Direct()
    {
        sqlite3_close(db);
        GEOSSTRtree_destroy_r(ctx, tree);
        for (auto *g : geometries)
            if (g)
                GEOSGeom_destroy_r(ctx, g);
        for (auto *g : lakes)
            if (g)
                GEOSGeom_destroy_r(ctx, g);
        GEOS_finish_r(ctx);
    }

    void readPolygons(const QString &base, std::vector<GEOSGeometry *> &out, std::vector<long long> *ids)
    {
        SHPHandle shp = SHPOpen(QFile::encodeName(base).constData(), "rb");
        DBFHandle dbf = DBFOpen(QFile::encodeName(base).constData(), "rb");
        if (!shp || !dbf)
            throw std::runtime_error("cannot read " + base.toStdString());
        const int unique = DBFGetFieldIndex(dbf, "unique");
        int count = 0;
        SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
            SHPObject *o = SHPReadObject(shp, i);
            std::vector<GEOSGeometry *> polygons;
            int p = 0;
            auto end = [&](int k) { return k + 1 < o->nParts ? o->panPartStart[k + 1] : o->nVertices; };
            auto ring = [&](int k) {
                GEOSCoordSequence *seq = GEOSCoordSeq_create_r(ctx, unsigned(end(k) - o->panPartStart[k]), 2);
                for (int v = o->panPartStart[k]; v < end(k); ++v)
                    GEOSCoordSeq_setXY_r(ctx, seq, unsigned(v - o->panPartStart[k]), o->padfX[v], o->padfY[v]);
                return GEOSGeom_createLinearRing_r(ctx, seq);
            };
            while (p < o->nParts) {
                GEOSGeometry *shell = ring(p);
                std::vector<GEOSGeometry *> holes;
                for (++p; p < o->nParts; ++p) {
                    GEOSGeometry *r = ring(p);
                    char ccw = 0;
                    GEOSCoordSeq_isCCW_r(ctx, GEOSGeom_getCoordSeq_r(ctx, r), &ccw);
                    if (!ccw) {
                        GEOSGeom_destroy_r(ctx, r);
                        break;
                    }
                    holes.push_back(r);
                }
                polygons.push_back(GEOSGeom_createPolygon_r(ctx, shell, holes.data(), unsigned(holes.size())));
            }
            out.push_back(o->nVertices ? GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOLYGON, polygons.data(),
                                                                     unsigned(polygons.size()))
                                       : nullptr);
            if (ids)
                ids->push_back(unique >= 0 ? DBFReadIntegerAttribute(dbf, i, unique) : 0);
            SHPDestroyObject(o);
        }
        SHPClose(shp);
        DBFClose(dbf);
    }

    /// Record numbers of the references the shape contains (those within `distance` when it is
    /// above 0).
    std::vector<size_t> search(const GEOSGeometry *shape, double distance)
    {
        const GEOSPreparedGeometry *prepared = GEOSPrepare_r(ctx, shape);
        GEOSGeometry *envelope = distance > 0 ? GEOSBuffer_r(ctx, GEOSEnvelope_r(ctx, shape), distance, 1)
                                              : GEOSEnvelope_r(ctx, shape);
        struct Query
        {
            Direct *self;
            const GEOSPreparedGeometry *prepared;
            double distance;
            std::vector<size_t> found;
        } q{this, prepared, distance, {}};
        GEOSSTRtree_query_r(
            ctx, tree, envelope,
            [](void *item, void *data) {
                auto *query = static_cast<Query *>(data);
                const size_t i = reinterpret_cast<size_t>(item);
                GEOSContextHandle_t c = query->self->ctx;
                const bool hit = query->distance > 0
                                     ? GEOSPreparedDistanceWithin_r(c, query->prepared, query->self->geometries[i],
                                                                    query->distance) == 1
                                     : GEOSPreparedContains_r(c, query->prepared, query->self->geometries[i]) == 1;
                if (hit)
                    query->found.push_back(i);
            },
            &q);
        GEOSPreparedGeom_destroy_r(ctx, prepared);
        std::sort(q.found.begin(), q.found.end());
        return q.found;
    }

    /// Frees what the last run set aside, as the viewer does while its browser is read.
    void dropTrash() { exec(db, "DROP TABLE IF EXISTS trash_selection"); }

    long long pragma(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const long long value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        return value;
    }

    /// Pages of the temporary store that hold rows (its size less its free pages).
    long long usedTempPages() { return pragma("PRAGMA temp.page_count") - pragma("PRAGMA temp.freelist_count"); }

    /// The bytes of the last selection written (catseltable's pages).
    double selectionBytes = 0;

    /// The least work that gives the viewer's answer: the map search, then in one transaction the
    /// found references' `unique` values and one join of the catalogue's records into catseltable;
    /// the count and the first row read. The old selection is set aside rather than emptied, so
    /// that refilling takes free pages, not ones freed in the same transaction. The join finds the
    /// references by their `unique` (uniqueidx), as the viewer's qry1 does; with `inCitidOrder`
    /// it reads `reference` whole in citid order (citididx) and looks each row's `unique` up among
    /// the found ones, the plan SQLite picks by itself when the catalogue has citididx.
    long long run(const GEOSGeometry *shape, double distance, bool inCitidOrder = false)
    {
        const std::vector<size_t> found = search(shape, distance);
        exec(db, "BEGIN");
        exec(db, "DELETE FROM uniques");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO uniques VALUES (?)", -1, &insert, nullptr);
        for (size_t i : found) {
            sqlite3_bind_int64(insert, 1, uniques[i]);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, "ALTER TABLE catseltable RENAME TO trash_selection");
        exec(db, "CREATE TEMP TABLE catseltable AS SELECT * FROM master WHERE 0");
        const long long before = usedTempPages();
        exec(db, inCitidOrder
                     ? "INSERT INTO catseltable SELECT master.* FROM master INNER JOIN (SELECT DISTINCT citid FROM reference "
                       "INDEXED BY citididx CROSS JOIN uniques ON reference.\"unique\" = uniques.\"unique\") q "
                       "ON q.citid = master.ciid"
                     : "INSERT INTO catseltable SELECT master.* FROM master INNER JOIN (SELECT DISTINCT citid FROM uniques "
                       "CROSS JOIN reference ON reference.\"unique\" = uniques.\"unique\") q ON q.citid = master.ciid");
        const long long n = sqlite3_changes(db);
        selectionBytes = double(usedTempPages() - before) * double(pragma("PRAGMA temp.page_size"));
        exec(db, "COMMIT");
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM catseltable LIMIT 1", -1, &rows, nullptr);
        if (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rows); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(rows, c));
        }
        sqlite3_finalize(rows);
        return n;
    }
};

/// One basin with the viewer's main window started on it, and the direct way beside it.
struct Basin
{
    QTemporaryDir dir;
    ui::RecordingServices services;
    viewer::frmSpatial *spatial = nullptr;
    std::unique_ptr<Direct> direct;

    explicit Basin(int scale)
    {
        bench::provideBasin(dir.path(), scale);
        QDir::setCurrent(dir.path());
        ui::Forms::get<shared::frmSplash>();
        spatial = ui::Forms::get<viewer::frmSpatial>();
        ui::Forms::unload<shared::frmSplash>();
        spatial->Map1->setFlashInterval(0);
        const QString copy = dir.filePath(QStringLiteral("direct.mdb"));
        QFile::copy(dir.filePath(viewer::kCatalogueFile), copy);
        direct = std::make_unique<Direct>(dir.path(), copy);
    }

    map::MapLayerPtr layer(int index) const { return spatial->Map1->Layers().Item(index); }

    map::Rectangle extentOf(int index, const QString &expression) const
    {
        return *spatial->GetRecordsetBounds(layer(index)->SearchExpression(expression));
    }

    int largestLake() const
    {
        auto lakes = layer(kLakes)->Records();
        int best = 1;
        double area = -1;
        for (lakes->MoveFirst(); !lakes->Eof(); lakes->MoveNext()) {
            const double a = lakes->Fields(QStringLiteral("AREA")).Value().toDouble();
            if (a > area) {
                area = a;
                best = lakes->Fields(QStringLiteral("featureid")).Value().toInt();
            }
        }
        return best;
    }

    /// Sets the search shape and method of a search, as the map tools and the panel would.
    void prepare(Search search)
    {
        spatial->setCombo2ListIndex(0);
        viewer::PickedFeatures.reset();
        if (search == PickedLake) {
            viewer::PickedFeatures = layer(kLakes)->SearchExpression(QStringLiteral("featureid = ")
                                                                     + QString::number(largestLake()));
            spatial->SearchExtent = spatial->GetRecordsetBounds(viewer::PickedFeatures);
            spatial->setList1ListIndex(2);
            spatial->Text1->setText(QString::number(kDistance));
        } else {
            const map::Rectangle r = search == SubWatershed ? extentOf(kQuaternary, QStringLiteral("featureid = 1"))
                                                            : extentOf(kBasin, QString());
            viewer::PickedShape = map::Shape(r);
            spatial->SearchExtent = r;
            // The method the panel starts with: "shape contains feature".
            spatial->setList1ListIndex(0);
        }
    }

    GEOSGeometry *directShape(Search search)
    {
        GEOSContextHandle_t ctx = direct->ctx;
        if (search == PickedLake)
            return GEOSGeom_clone_r(ctx, direct->lakes[size_t(largestLake() - 1)]);
        const map::Rectangle r = search == SubWatershed ? extentOf(kQuaternary, QStringLiteral("featureid = 1"))
                                                        : extentOf(kBasin, QString());
        return GEOSGeom_createRectangle_r(ctx, r.Left(), r.Bottom(), r.Right(), r.Top());
    }
};

int benchScale()
{
    const char *text = std::getenv("KORVIS_BENCH_SCALE");
    return text ? std::max(1, std::atoi(text)) : 1;
}

Basin &basin()
{
    static Basin instance(benchScale());
    return instance;
}

void BM_ViewerSearch(benchmark::State &state)
{
    Basin &b = basin();
    const auto search = Search(state.range(0));
    b.prepare(search);
    for (auto _ : state) {
        b.services.messages.clear();
        b.services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
        b.spatial->CMDspatial_Click();
        // What the viewer frees while the browser is read, as the direct side does, and the
        // closed windows, as the event loop deletes them.
        state.PauseTiming();
        viewer::CatalogueDb->dropSessionTrash();
        ui::Forms::deleteUnloaded();
        state.ResumeTiming();
    }
    state.counters["scale"] = benchScale();
    state.counters["records"] = viewer::RecordTotal;
    state.counters["references"] = double(viewer::HistResultFeatures[0] ? viewer::HistResultFeatures[0]->Count() : 0);
}

/// Arguments: the search, and the join's plan (0 by `unique`, 1 in citid order; see Direct::run).
void BM_DirectSearch(benchmark::State &state)
{
    Basin &b = basin();
    const auto search = Search(state.range(0));
    GEOSGeometry *shape = b.directShape(search);
    long long records = 0;
    for (auto _ : state) {
        records = b.direct->run(shape, search == PickedLake ? kDistance : 0, state.range(1) == 1);
        state.PauseTiming();
        b.direct->dropTrash();
        state.ResumeTiming();
    }
    GEOSGeom_destroy_r(b.direct->ctx, shape);
    state.counters["records"] = double(records);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// A new session on the catalogue, as a start leaves it: the catalogue open, no selection and an
/// empty history.
void newSession(Basin &b)
{
    if (!viewer::CatalogueDb || !viewer::CatalogueDb->isOpen())
        b.spatial->initialize_db();
    viewer::ResetSelection();
    for (int k = 0; k < viewer::kHistoryLevels; ++k)
        viewer::CatalogueDb->Execute(QStringLiteral("DELETE * FROM ") + viewer::historyTableName(k));
    viewer::HistCount = 0;
    viewer::HistPos = 0;
}

/// The seconds of the work a search leaves for later, after the last click.
double gIdleSeconds = 0;

/// One press of "Execute Spatial Search", the browser scripted; its seconds. The work the search
/// leaves for the time its browser is read (freeing the pages of the tables it emptied, which the
/// viewer does a moment after the browser is up) is then done, timed apart (gIdleSeconds).
double click(Basin &b)
{
    b.services.messages.clear();
    b.services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
    const auto start = Clock::now();
    b.spatial->CMDspatial_Click();
    const double seconds = secondsSince(start);
    const auto idle = Clock::now();
    QCoreApplication::processEvents();
    if (viewer::CatalogueDb && viewer::CatalogueDb->isOpen())
        viewer::CatalogueDb->dropSessionTrash();
    gIdleSeconds = secondsSince(idle);
    // The closed windows go, as the program's event loop deletes them; left, every window shown
    // later would have more windows to block while it is modal.
    ui::Forms::deleteUnloaded();
    return seconds;
}

/// The whole-basin searches of a session before the one that counts.
void searchesBefore(Basin &b, int count)
{
    b.prepare(WholeBasin);
    for (int i = 0; i < count; ++i)
        click(b);
}

/// The nth search of a session (arguments: the search, n); the searches before it cover the whole
/// basin.
void BM_SessionSearch(benchmark::State &state)
{
    Basin &b = basin();
    const auto search = Search(state.range(0));
    const int nth = int(state.range(1));
    for (auto _ : state) {
        newSession(b);
        searchesBefore(b, nth - 1);
        b.prepare(search);
        state.SetIterationTime(click(b));
    }
    state.counters["scale"] = benchScale();
    state.counters["records"] = viewer::RecordTotal;
    // What the search left for the idle time (freeing the pages of the tables it emptied).
    state.counters["idle_ms"] = gIdleSeconds * 1e3;
}

/// The exit's compaction after a session of n whole-basin searches (argument: n); the catalogue's
/// size after it in MB.
void BM_ExitAfterSession(benchmark::State &state)
{
    Basin &b = basin();
    double megabytes = 0;
    for (auto _ : state) {
        newSession(b);
        searchesBefore(b, int(state.range(0)));
        const auto start = Clock::now();
        const engine::CompactionResult result = viewer::frmSpatial::closeAndCompactCatalogue();
        state.SetIterationTime(secondsSince(start));
        if (result.outcome != engine::CompactionOutcome::Compacted) {
            state.SkipWithError(("the catalogue was not compacted: " + result.reason.toStdString()).c_str());
            return;
        }
        megabytes = double(QFileInfo(viewer::kCatalogueFile).size()) / 1e6;
    }
    state.counters["mb"] = megabytes;
}

/// The catalogue's part of the next start (its preparation) after a session of n whole-basin
/// searches and the exit (argument: n).
void BM_StartAfterSession(benchmark::State &state)
{
    Basin &b = basin();
    for (auto _ : state) {
        newSession(b);
        searchesBefore(b, int(state.range(0)));
        viewer::frmSpatial::closeAndCompactCatalogue();
        const auto start = Clock::now();
        b.spatial->initialize_db();
        state.SetIterationTime(secondsSince(start));
    }
}

/// The least an exit's compaction can cost: VACUUM INTO and quick_check of the copy, with
/// SQLite's C interface, on the catalogue as a quiet session leaves it.
void BM_DirectExit(benchmark::State &state)
{
    Basin &b = basin();
    newSession(b);
    viewer::frmSpatial::closeAndCompactCatalogue();
    const QString clean = b.dir.filePath(QStringLiteral("clean.mdb"));
    const QString copy = b.dir.filePath(QStringLiteral("clean-copy.mdb"));
    QFile::remove(clean);
    QFile::copy(viewer::kCatalogueFile, clean);
    for (auto _ : state) {
        QFile::remove(copy);
        const auto start = Clock::now();
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(clean).constData(), &db);
        exec(db, ("VACUUM INTO '" + copy.toStdString() + "'").c_str());
        sqlite3_close(db);
        sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        exec(db, "PRAGMA quick_check");
        sqlite3_close(db);
        state.SetIterationTime(secondsSince(start));
    }
    QFile::remove(copy);
    state.counters["mb"] = double(QFileInfo(clean).size()) / 1e6;
}

/// The viewer's temporary store in bytes: the size of its file, which keeps its largest size
/// until the catalogue closes (freed pages stay in it for reuse).
double viewerTempStoreBytes()
{
    engine::SqliteConnection &c = engine::DatabaseTestAccess::connection(*viewer::CatalogueDb);
    auto value = [&](const char *sql) {
        engine::SqliteStatement stmt = c.prepare(QString::fromLatin1(sql));
        return stmt.step() ? stmt.columnValue(0).toDouble() : 0.0;
    };
    return value("PRAGMA temp.page_count") * value("PRAGMA temp.page_size");
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

/// The direct work of one search, timed; what it set aside is then freed, untimed.
double directRun(Basin &b, const GEOSGeometry *shape, double distance)
{
    const auto start = Clock::now();
    b.direct->run(shape, distance);
    const double seconds = secondsSince(start);
    b.direct->dropTrash();
    return seconds;
}

/**
 * Sessions of seven whole-basin searches on a freshly opened catalogue (a new temporary store),
 * each search followed by the same answer's least work done directly, then picked-lake searches
 * interleaved the same way. Medians: of every whole-basin search and every direct run, of the 1st
 * and the 7th search over the sessions, of the temporary store after the 7th search against one
 * copy of the selection (the pages the direct join wrote); after the first session three more
 * searches show whether the store still grows.
 */
void BM_SessionAgainstLeastWork(benchmark::State &state)
{
    Basin &b = basin();
    constexpr int kSessions = 3;
    constexpr int kSearches = 7;
    constexpr int kLakeRounds = 5;
    GEOSGeometry *whole = b.directShape(WholeBasin);
    GEOSGeometry *lake = b.directShape(PickedLake);
    std::vector<double> ours, direct, first, seventh, stores, lakeOurs, lakeDirect;
    double afterTen = 0;
    double copy = 0;
    for (auto _ : state) {
        for (int session = 0; session < kSessions; ++session) {
            if (viewer::CatalogueDb && viewer::CatalogueDb->isOpen())
                viewer::frmSpatial::closeAndCompactCatalogue();
            newSession(b);
            b.prepare(WholeBasin);
            for (int n = 1; n <= kSearches; ++n) {
                const double t = click(b);
                ours.push_back(t);
                if (n == 1)
                    first.push_back(t);
                if (n == kSearches)
                    seventh.push_back(t);
                direct.push_back(directRun(b, whole, 0));
                copy = b.direct->selectionBytes;
            }
            stores.push_back(viewerTempStoreBytes());
            if (session == 0) {
                for (int n = kSearches + 1; n <= 10; ++n)
                    click(b);
                afterTen = viewerTempStoreBytes();
            }
        }
        b.prepare(PickedLake);
        for (int round = 0; round < kLakeRounds; ++round) {
            lakeOurs.push_back(click(b));
            lakeDirect.push_back(directRun(b, lake, kDistance));
        }
    }
    GEOSGeom_destroy_r(b.direct->ctx, whole);
    GEOSGeom_destroy_r(b.direct->ctx, lake);
    state.counters["scale"] = benchScale();
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["direct_ms"] = median(direct) * 1e3;
    state.counters["ratio"] = median(ours) / median(direct);
    state.counters["first_ms"] = median(first) * 1e3;
    state.counters["seventh_ms"] = median(seventh) * 1e3;
    state.counters["ratio_7th_1st"] = median(seventh) / median(first);
    state.counters["copy_MB"] = copy / 1e6;
    state.counters["store_MB"] = median(stores) / 1e6;
    state.counters["store_ratio"] = median(stores) / copy;
    state.counters["store10_ratio"] = afterTen / copy;
    state.counters["lake_ms"] = median(lakeOurs) * 1e3;
    state.counters["lake_direct_ms"] = median(lakeDirect) * 1e3;
    state.counters["lake_extra_ms"] = (median(lakeOurs) - median(lakeDirect)) * 1e3;
}

void arguments(benchmark::internal::Benchmark *bench)
{
    bench->ArgNames({"search"});
    for (int search : {SubWatershed, WholeBasin, PickedLake})
        bench->Args({search});
    bench->Unit(benchmark::kMillisecond)->MinTime(0.1);
}

BENCHMARK(BM_ViewerSearch)->Apply(arguments);
BENCHMARK(BM_DirectSearch)
    ->ArgNames({"search", "plan"})
    ->ArgsProduct({{SubWatershed, WholeBasin, PickedLake}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.1);
BENCHMARK(BM_SessionSearch)
    ->ArgNames({"search", "nth"})
    ->Args({SubWatershed, 1})
    ->Args({WholeBasin, 1})
    ->Args({WholeBasin, 7})
    ->Args({PickedLake, 1})
    ->Args({PickedLake, 7})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    // At scale 12 a session gives one sample per benchmark, and the first in a process pays for
    // warming it: the median of three sessions.
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SessionAgainstLeastWork)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExitAfterSession)->ArgNames({"searches"})->Arg(0)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_StartAfterSession)->ArgNames({"searches"})->Arg(0)->Arg(7)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_DirectExit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);

} // namespace
