// The engine against SQLite's own C interface doing the same work on the same catalogue:
// 50,000 master rows of 26 columns with memos of realistic length. Each benchmark runs both and
// prints the engine's figure beside the raw one (counters engine_ms, raw_ms, ratio).
#include "platform/engine/attachedtables.h"
#include "platform/engine/databasetestaccess.h"
#include "platform/engine/engine.h"
#include "platform/engine/passwordhash.h"
#include "platform/engine/sqliteconnection.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace korvis::engine;

namespace {

constexpr int kMasterRows = 50000;
constexpr int kTempshapeRows = 5000;

const char *const kWords[] = {"river", "lake", "basin", "survey", "fish", "habitat", "water", "quality", "sediment",
                              "forest", "mining", "report", "study", "northern", "Tarrow", "stream", "flow", "wetland",
                              "soil", "geology", "community", "traditional", "knowledge", "assessment", "impact",
                              "station", "sampling", "spring", "winter", "hydrology", "wildlife", "moose", "caribou"};

QString words(QRandomGenerator &random, int count)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(' ');
        out += QString::fromLatin1(kWords[random.bounded(int(std::size(kWords)))]);
    }
    return out;
}

const char *kCreateMaster =
    "CREATE TABLE master (Auth TEXT(255), AuRo TEXT(255), Affl TEXT(255), Titl MEMO, CiId TEXT(10), "
    "MdDt DATETIME, Cons TEXT(255), Titlj MEMO, Edition TEXT(255), PlPu TEXT(255), Publ TEXT(255), "
    "Date TEXT(50), Copy TEXT(255), VoID TEXT(255), IsID TEXT(255), Loc TEXT(255), Size TEXT(255), "
    "Scal TEXT(255), SrTi TEXT(255), DcTy LONG, CoPh TEXT(255), Aval TEXT(255), AdWk TEXT(10), Note MEMO, "
    "Abst MEMO, Desc MEMO)";

const char *kQry1 = "SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = tempshape.[unique];";
const char *kQry2 = "SELECT [Auth], [AuRo], [Affl], [Titl], [CiId], [MdDt], [Cons], [Titlj], [Edition],[PlPu], [Publ], "
                    "[Date], [Copy], [VoID], [IsID], [Loc], [Size], [Scal], [SrTi], [DcTy], [CoPh], [Aval], [AdWk], "
                    "[Note], [Abst], [Desc] FROM master INNER JOIN qry1 ON qry1.[citid] = master.[ciid];";

/// The catalogue, written once per run into a temporary folder made the current directory.
struct Catalogue
{
    Catalogue()
    {
        QDir::setCurrent(dir.path());
        auto db = DBEngine::CreateDatabase(QStringLiteral("catalogue.mdb"));
        db->statementLog().setEnabled(false);
        db->Execute(QString::fromLatin1(kCreateMaster));
        db->Execute(QStringLiteral("CREATE TABLE reference (citid TEXT(10), unique LONG, PlaceTypeCode TEXT(100))"));
        QRandomGenerator random(1998);
        const char letters[] = {'B', 'G', 'D', 'S', 'T'};
        db->BeginTrans();
        auto insert = db->prepare(QStringLiteral("INSERT INTO master VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                                 "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        auto reference = db->prepare(QStringLiteral("INSERT INTO reference VALUES (?, ?, ?)"));
        for (int i = 0; i < kMasterRows; ++i) {
            const QString id = QStringLiteral("%1%2").arg(QChar::fromLatin1(letters[i % 5])).arg(i / 5 + 1, 5, 10, QLatin1Char('0'));
            insert.execute({words(random, 2), QStringLiteral("Author"), words(random, 3), words(random, 10), id,
                            QStringLiteral("1998-07-04"), QStringLiteral("None"), words(random, 6), QStringLiteral("1st"),
                            QStringLiteral("Thunder Bay"), words(random, 2), QStringLiteral("1995/03/01"), QString(), QStringLiteral("12"),
                            QStringLiteral("3"), QStringLiteral("Library"), QStringLiteral("120 p."), QStringLiteral("1:50,000"), words(random, 3),
                            random.bounded(1, 20), QString(), words(random, 2), QString::number(random.bounded(1, 400)),
                            words(random, 25), words(random, 120), words(random, 8)});
            reference.execute({id, random.bounded(1, 20000), QStringLiteral("Rivers: ") + words(random, 1).toUpper()});
        }
        db->CommitTrans();
        db->Close();
        QFile text(QStringLiteral("tempshape.txt"));
        text.open(QIODevice::WriteOnly);
        text.write("unique\r\n");
        for (int i = 0; i < kTempshapeRows; ++i)
            text.write(QByteArray::number(random.bounded(1, 20000)) + "\r\n");
    }
    QTemporaryDir dir;
};

Catalogue &catalogue()
{
    static Catalogue instance;
    return instance;
}

// --- raw SQLite helpers ---

struct Raw
{
    explicit Raw(const char *path)
    {
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        registerAttachedTableModules(db);
    }
    ~Raw() { sqlite3_close_v2(db); }
    void exec(const std::string &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql);
        }
    }
    /// Steps a query to its end and keeps a copy of every value, as a recordset does (rows read at open).
    size_t readAll(const std::string &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        std::vector<std::string> cells;
        size_t rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const int n = sqlite3_column_count(stmt);
            for (int i = 0; i < n; ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                cells.emplace_back(text ? text : "", size_t(sqlite3_column_bytes(stmt, i)));
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(cells.data());
        return rows;
    }
    sqlite3 *db = nullptr;
};

const char *kMasterColumnsRaw =
    "(Auth TEXT COLLATE NOCASE, AuRo TEXT COLLATE NOCASE, Affl TEXT COLLATE NOCASE, Titl TEXT COLLATE NOCASE, "
    "CiId TEXT COLLATE NOCASE, MdDt TEXT, Cons TEXT COLLATE NOCASE, Titlj TEXT COLLATE NOCASE, Edition TEXT COLLATE NOCASE, "
    "PlPu TEXT COLLATE NOCASE, Publ TEXT COLLATE NOCASE, Date TEXT COLLATE NOCASE, Copy TEXT COLLATE NOCASE, "
    "VoID TEXT COLLATE NOCASE, IsID TEXT COLLATE NOCASE, Loc TEXT COLLATE NOCASE, Size TEXT COLLATE NOCASE, "
    "Scal TEXT COLLATE NOCASE, SrTi TEXT COLLATE NOCASE, DcTy INTEGER, CoPh TEXT COLLATE NOCASE, Aval TEXT COLLATE NOCASE, "
    "AdWk TEXT COLLATE NOCASE, Note TEXT COLLATE NOCASE, Abst TEXT COLLATE NOCASE, \"Desc\" TEXT COLLATE NOCASE)";

const char *const kWorkingTables[] = {"catseltable", "zero_prevtable", "one_prevtable", "two_prevtable",
                                      "three_prevtable", "four_prevtable", "five_prevtable"};

// --- the benchmarks: each runs the engine and SQLite's own C interface on the same work ---

template <typename Work>
double millis(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

/// Runs the engine's work and the raw work in turn (alternating which goes first, so a busy
/// machine weighs on both alike). Each returns the milliseconds of its measured part. The time
/// column shows the engine; the counters show the engine's and the raw median side by side and
/// their ratio, the figure the goal is about (at most 1.25).
template <typename Engine, typename Raw>
void compare(benchmark::State &state, Engine &&engine, Raw &&raw)
{
    std::vector<double> engineMs, rawMs;
    bool engineFirst = true;
    for (auto _ : state) {
        double e = 0, r = 0;
        if (engineFirst) {
            e = engine();
            r = raw();
        } else {
            r = raw();
            e = engine();
        }
        engineFirst = !engineFirst;
        engineMs.push_back(e);
        rawMs.push_back(r);
        state.SetIterationTime(e / 1000.0);
    }
    const double engineMedian = median(engineMs), rawMedian = median(rawMs);
    state.counters["engine_ms"] = engineMedian;
    state.counters["raw_ms"] = rawMedian;
    state.counters["ratio"] = rawMedian > 0 ? engineMedian / rawMedian : 0;
}

void BM_PrepareWorkingTables(benchmark::State &state)
{
    catalogue();
    const auto engine = [] {
        return millis([] {
            auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
            auto master = db->TableDefs().Item(QStringLiteral("master"));
            auto index = master->CreateIndex(QStringLiteral("CitIndex"));
            index->setUnique(true);
            index->Fields().Append(index->CreateField(QStringLiteral("ciid")));
            for (const auto &existing : master->Indexes().items()) {
                if (existing->Name() == QStringLiteral("CitIndex"))
                    master->Indexes().Delete(QStringLiteral("CitIndex"));
            }
            master->Indexes().Append(index);
            for (const char *table : kWorkingTables) {
                const QString name = QString::fromLatin1(table);
                if (db->TableDefs().contains(name))
                    db->TableDefs().Delete(name);
                db->Execute(QStringLiteral("SELECT * INTO %1 FROM master WHERE [ciid] = '0'").arg(name));
                db->Execute(QStringLiteral("DELETE * FROM %1").arg(name));
            }
            if (db->TableDefs().contains(QStringLiteral("g_seltable")))
                db->TableDefs().Delete(QStringLiteral("g_seltable"));
            db->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid INTEGER)"));
            db->Close();
        });
    };
    const auto raw = [] {
        return millis([] {
            Raw raw("catalogue.mdb");
            raw.exec("DROP INDEX IF EXISTS CitIndex");
            raw.exec("CREATE UNIQUE INDEX CitIndex ON master (ciid)");
            for (const char *table : kWorkingTables) {
                const std::string name = table;
                raw.exec("DROP TABLE IF EXISTS " + name);
                raw.exec("SAVEPOINT s");
                raw.exec("CREATE TABLE " + name + " " + kMasterColumnsRaw);
                raw.exec("INSERT INTO " + name + " SELECT * FROM master WHERE ciid = '0'");
                raw.exec("RELEASE s");
                raw.exec("DELETE FROM " + name);
            }
            raw.exec("DROP TABLE IF EXISTS g_seltable");
            raw.exec("CREATE TABLE g_seltable (featureid INTEGER)");
        });
    };
    compare(state, engine, raw);
}

void BM_SelectIntoCopy(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    Raw raw("catalogue.mdb");
    compare(
        state,
        [&] {
            const double ms = millis([&] { db->Execute(QStringLiteral("SELECT * INTO mastercopy FROM master")); });
            db->TableDefs().Delete(QStringLiteral("mastercopy"));
            return ms;
        },
        [&] {
            const double ms = millis([&] {
                raw.exec("SAVEPOINT s");
                raw.exec(std::string("CREATE TABLE mastercopy ") + kMasterColumnsRaw);
                raw.exec("INSERT INTO mastercopy SELECT * FROM master");
                raw.exec("RELEASE s");
            });
            raw.exec("DROP TABLE mastercopy");
            return ms;
        });
}

/// One query through the engine's snapshot (read to its end) against the same query on SQLite
/// alone; both row counts are reported so a difference in answers shows beside the times.
/// The engine's reading of `db` (the rows it counts) against SQLite reading `rawSql` whole.
void compareReading(benchmark::State &state, Database &db, const std::function<int(Database &)> &engineRead,
                    const char *rawSql)
{
    Raw raw("catalogue.mdb");
    int engineRows = 0;
    size_t rawRows = 0;
    compare(
        state, [&] { return millis([&] { engineRows = engineRead(db); }); },
        [&] { return millis([&] { rawRows = raw.readAll(rawSql); }); });
    state.counters["rows"] = engineRows;
    state.counters["raw_rows"] = double(rawRows);
}

/// A recordset's count after MoveLast.
int countOf(const std::shared_ptr<Recordset> &rs)
{
    rs->MoveLast();
    return rs->RecordCount();
}

void compareQuery(benchmark::State &state, const QString &engineSql, const char *rawSql)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    compareReading(state, *db, [&](Database &d) { return countOf(d.OpenRecordset(engineSql, dbOpenSnapshot)); }, rawSql);
}

/// A selection of the whole catalogue opened as the browser opens it (MoveLast for the count, then
/// the first page of eight rows), over a stored table (argument 0, read whole at open) and over the
/// same rows in a temp table (argument 1, read by id as asked for); the raw side reads the rows whole.
void BM_OpenSelection(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    db->statementLog().setEnabled(false);
    if (db->TableDefs().contains(QStringLiteral("sel")))
        db->TableDefs().Delete(QStringLiteral("sel"));
    if (state.range(0) == 1)
        db->setSessionTables({QStringLiteral("sel")});
    db->Execute(QStringLiteral("SELECT * INTO sel FROM master"));
    compareReading(
        state, *db,
        [](Database &d) {
            auto rs = d.OpenRecordset(QStringLiteral("SELECT * FROM sel"));
            const int rows = countOf(rs);
            rs->MoveFirst();
            for (int row = 0; row < 8 && !rs->EOF_(); ++row, rs->MoveNext()) {
                for (int f = 0; f < rs->fieldCount(); ++f)
                    benchmark::DoNotOptimize(rs->Fields(f).Value());
            }
            return rows;
        },
        "SELECT * FROM master");
}

void BM_LikeRiver(benchmark::State &state)
{
    compareQuery(state, QStringLiteral("SELECT CiId FROM master WHERE Titl Like '*river*' OR Abst Like '*river*'"),
                 "SELECT CiId FROM master WHERE Titl LIKE '%river%' OR Abst LIKE '%river%'");
}

// Text compared without regard to case on every row: the engine's case rule against SQLite's
// ASCII-only NOCASE over the same (ASCII) catalogue.
void BM_GroupAndSortText(benchmark::State &state)
{
    compareQuery(state,
                 QStringLiteral("SELECT Publ, Count(*) FROM master WHERE Auth <> 'zz' GROUP BY Publ ORDER BY Publ"),
                 "SELECT Publ, Count(*) FROM master WHERE Auth <> 'zz' GROUP BY Publ ORDER BY Publ");
}

void setUpJoin(Database &db)
{
    for (const char *name : {"qry1", "qry2"}) {
        if (db.QueryDefs().find(QString::fromLatin1(name)))
            db.QueryDefs().Delete(QString::fromLatin1(name));
    }
    if (db.TableDefs().contains(QStringLiteral("tempshape")))
        db.TableDefs().Delete(QStringLiteral("tempshape"));
    auto tempshape = db.CreateTableDef(QStringLiteral("tempshape"));
    tempshape->setConnect(QStringLiteral("Text;DATABASE=."));
    tempshape->setSourceTableName(QStringLiteral("tempshape.txt"));
    db.TableDefs().Append(tempshape);
    db.CreateQueryDef(QStringLiteral("qry1"), QString::fromLatin1(kQry1));
    db.CreateQueryDef(QStringLiteral("qry2"), QString::fromLatin1(kQry2));
}

void BM_JoinThroughTempshape(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    setUpJoin(*db);
    compareReading(state, *db, [](Database &d) { return countOf(d.OpenRecordset(QStringLiteral("qry2"))); },
                   "SELECT * FROM qry2");
}

/// 5,000 INSERT statements of the feature ids, as the spatial search writes them; `transaction`
/// puts them inside one (no disk flush per statement, so the engine's own cost per statement
/// shows), `logged` keeps the statement log on as the programs do.
void insertFeatureIds(benchmark::State &state, bool transaction, bool logged, bool besideSelection = false)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    db->statementLog().setEnabled(logged);
    if (!db->TableDefs().contains(QStringLiteral("g_seltable")))
        db->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid INTEGER)"));
    // A selection read by row id from a temp table stays open meanwhile, so every write is first
    // asked whether it changes that table.
    std::shared_ptr<Recordset> selection;
    if (besideSelection) {
        DatabaseTestAccess::connection(*db).exec(QStringLiteral("CREATE TEMP TABLE sel AS SELECT CiId FROM master LIMIT 100"));
        selection = db->OpenRecordset(QStringLiteral("sel"));
        if (!selection->readsRowsFromTable())
            state.SkipWithError("the selection is read whole");
    }
    Raw raw("catalogue.mdb");
    compare(
        state,
        [&] {
            return millis([&] {
                if (transaction)
                    db->BeginTrans();
                db->Execute(QStringLiteral("DELETE * FROM g_seltable"));
                for (int i = 0; i < 5000; ++i)
                    db->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (") + QString::number(i)
                                + QStringLiteral(")"));
                if (transaction)
                    db->CommitTrans();
            });
        },
        [&] {
            return millis([&] {
                if (transaction)
                    raw.exec("BEGIN");
                raw.exec("DELETE FROM g_seltable");
                for (int i = 0; i < 5000; ++i)
                    raw.exec("INSERT INTO g_seltable (featureid) VALUES (" + std::to_string(i) + ")");
                if (transaction)
                    raw.exec("COMMIT");
            });
        });
}

void BM_InsertFeatureIds(benchmark::State &state)
{
    insertFeatureIds(state, false, false);
}

void BM_InsertFeatureIdsInTransaction(benchmark::State &state)
{
    insertFeatureIds(state, true, false);
}

void BM_InsertFeatureIdsInTransactionBesideASelection(benchmark::State &state)
{
    insertFeatureIds(state, true, false, true);
}

void BM_InsertFeatureIdsInTransactionLogged(benchmark::State &state)
{
    insertFeatureIds(state, true, true);
}

void BM_Compact(benchmark::State &state)
{
    catalogue();
    compare(
        state,
        [] {
            const double ms = millis(
                [] { DBEngine::CompactDatabase(QStringLiteral("catalogue.mdb"), QStringLiteral("catalogue2.mdb")); });
            QFile::remove(QStringLiteral("catalogue2.mdb"));
            return ms;
        },
        [] {
            const double ms = millis([] {
                {
                    Raw raw("catalogue.mdb");
                    raw.exec("VACUUM INTO 'catalogue2.mdb'");
                }
                Raw copy("catalogue2.mdb");
                copy.readAll("PRAGMA quick_check");
            });
            QFile::remove(QStringLiteral("catalogue2.mdb"));
            return ms;
        });
}

/// The exit compaction with every safety step (the use lock held throughout, the in-use probes, the
/// check, the table comparison, mode and owner, the copy written to the disk, the rename) against
/// the bare copy and check.
void BM_CompactInPlace(benchmark::State &state)
{
    catalogue();
    const auto fresh = [](const QString &name) {
        QFile::remove(name);
        QFile::copy(QStringLiteral("catalogue.mdb"), name);
    };
    compare(
        state,
        [&fresh] {
            fresh(QStringLiteral("exit.mdb"));
            // The tables the file holds now, as the viewer reads them before it closes the catalogue
            // (the benchmarks before this one leave working tables in it).
            QStringList tables;
            {
                auto db = DBEngine::OpenDatabase(QStringLiteral("exit.mdb"), false, true);
                tables = db->TableDefs().names();
                db->Close();
            }
            const double ms = millis([&tables] {
                const CompactionResult result =
                    DBEngine::CompactInPlace(QStringLiteral("exit.mdb"), QStringLiteral("exit2.mdb"), tables);
                if (result.outcome != CompactionOutcome::Compacted)
                    throw std::runtime_error(result.reason.toStdString());
            });
            return ms;
        },
        [&fresh] {
            fresh(QStringLiteral("rawexit.mdb"));
            const double ms = millis([] {
                {
                    Raw raw("rawexit.mdb");
                    raw.exec("VACUUM INTO 'rawexit2.mdb'");
                }
                Raw copy("rawexit2.mdb");
                copy.readAll("PRAGMA quick_check");
            });
            QFile::remove(QStringLiteral("rawexit2.mdb"));
            return ms;
        });
}

// The key derivation of one logon at the rounds a new account gets.
void BM_LogonHash(benchmark::State &state)
{
    const QByteArray salt(16, '\x5a');
    for (auto _ : state)
        benchmark::DoNotOptimize(pbkdf2Sha256("a password", salt, 20000, 32));
}

} // namespace

BENCHMARK(BM_LogonHash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareWorkingTables)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_SelectIntoCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_OpenSelection)->ArgName("temp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_LikeRiver)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_GroupAndSortText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_JoinThroughTempshape)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_InsertFeatureIds)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_InsertFeatureIdsInTransaction)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_InsertFeatureIdsInTransactionBesideASelection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_InsertFeatureIdsInTransactionLogged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Compact)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_CompactInPlace)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
