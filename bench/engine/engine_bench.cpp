// The engine against SQLite's own C interface doing the same work on the same catalogue:
// 50,000 master rows of 26 columns with memos of realistic length.
#include "platform/engine/attachedtables.h"
#include "platform/engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

// --- the benchmarks, each pair doing the same work ---

void BM_PrepareWorkingTables_Engine(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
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
    }
}

void BM_PrepareWorkingTables_Raw(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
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
    }
}

void BM_SelectIntoCopy_Engine(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    for (auto _ : state) {
        db->Execute(QStringLiteral("SELECT * INTO mastercopy FROM master"));
        state.PauseTiming();
        db->TableDefs().Delete(QStringLiteral("mastercopy"));
        state.ResumeTiming();
    }
}

void BM_SelectIntoCopy_Raw(benchmark::State &state)
{
    catalogue();
    Raw raw("catalogue.mdb");
    for (auto _ : state) {
        raw.exec("SAVEPOINT s");
        raw.exec(std::string("CREATE TABLE mastercopy ") + kMasterColumnsRaw);
        raw.exec("INSERT INTO mastercopy SELECT * FROM master");
        raw.exec("RELEASE s");
        state.PauseTiming();
        raw.exec("DROP TABLE mastercopy");
        state.ResumeTiming();
    }
}

void BM_LikeRiver_Engine(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    int count = 0;
    for (auto _ : state) {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT CiId FROM master WHERE Titl Like '*river*' OR Abst Like '*river*'"),
                                    dbOpenSnapshot);
        rs->MoveLast();
        count = rs->RecordCount();
    }
    state.counters["rows"] = count;
}

void BM_LikeRiver_Raw(benchmark::State &state)
{
    catalogue();
    Raw raw("catalogue.mdb");
    size_t count = 0;
    for (auto _ : state)
        count = raw.readAll("SELECT CiId FROM master WHERE Titl LIKE '%river%' OR Abst LIKE '%river%'");
    state.counters["rows"] = double(count);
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

void BM_JoinThroughTempshape_Engine(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    setUpJoin(*db);
    int count = 0;
    for (auto _ : state) {
        auto rs = db->OpenRecordset(QStringLiteral("qry2"));
        rs->MoveLast();
        count = rs->RecordCount();
    }
    state.counters["rows"] = count;
}

void BM_JoinThroughTempshape_Raw(benchmark::State &state)
{
    catalogue();
    {
        auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
        setUpJoin(*db);
    }
    Raw raw("catalogue.mdb");
    size_t count = 0;
    for (auto _ : state)
        count = raw.readAll("SELECT * FROM qry2");
    state.counters["rows"] = double(count);
}

void BM_InsertFeatureIds_Engine(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    db->statementLog().setEnabled(false);
    if (!db->TableDefs().contains(QStringLiteral("g_seltable")))
        db->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid INTEGER)"));
    for (auto _ : state) {
        db->Execute(QStringLiteral("DELETE * FROM g_seltable"));
        for (int i = 0; i < 5000; ++i)
            db->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (") + QString::number(i) + QStringLiteral(")"));
    }
}

void BM_InsertFeatureIds_Raw(benchmark::State &state)
{
    catalogue();
    Raw raw("catalogue.mdb");
    raw.exec("CREATE TABLE IF NOT EXISTS g_seltable (featureid INTEGER)");
    for (auto _ : state) {
        raw.exec("DELETE FROM g_seltable");
        for (int i = 0; i < 5000; ++i)
            raw.exec("INSERT INTO g_seltable (featureid) VALUES (" + std::to_string(i) + ")");
    }
}

// The same 5,000 statements inside one transaction: no disk flush per statement, so this shows the
// engine's own cost per statement (translation, preparation, logging off).
void BM_InsertFeatureIdsInTransaction_Engine(benchmark::State &state)
{
    catalogue();
    auto db = DBEngine::OpenDatabase(QStringLiteral("catalogue.mdb"));
    db->statementLog().setEnabled(false);
    if (!db->TableDefs().contains(QStringLiteral("g_seltable")))
        db->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid INTEGER)"));
    for (auto _ : state) {
        db->BeginTrans();
        db->Execute(QStringLiteral("DELETE * FROM g_seltable"));
        for (int i = 0; i < 5000; ++i)
            db->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (") + QString::number(i) + QStringLiteral(")"));
        db->CommitTrans();
    }
}

void BM_InsertFeatureIdsInTransaction_Raw(benchmark::State &state)
{
    catalogue();
    Raw raw("catalogue.mdb");
    raw.exec("CREATE TABLE IF NOT EXISTS g_seltable (featureid INTEGER)");
    for (auto _ : state) {
        raw.exec("BEGIN");
        raw.exec("DELETE FROM g_seltable");
        for (int i = 0; i < 5000; ++i)
            raw.exec("INSERT INTO g_seltable (featureid) VALUES (" + std::to_string(i) + ")");
        raw.exec("COMMIT");
    }
}

void BM_Compact_Engine(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
        DBEngine::CompactDatabase(QStringLiteral("catalogue.mdb"), QStringLiteral("catalogue2.mdb"));
        state.PauseTiming();
        QFile::remove(QStringLiteral("catalogue2.mdb"));
        state.ResumeTiming();
    }
}

void BM_Compact_Raw(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
        {
            Raw raw("catalogue.mdb");
            raw.exec("VACUUM INTO 'catalogue2.mdb'");
        }
        Raw copy("catalogue2.mdb");
        copy.readAll("PRAGMA quick_check");
        state.PauseTiming();
        QFile::remove(QStringLiteral("catalogue2.mdb"));
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_PrepareWorkingTables_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PrepareWorkingTables_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SelectIntoCopy_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SelectIntoCopy_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LikeRiver_Engine)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LikeRiver_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JoinThroughTempshape_Engine)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JoinThroughTempshape_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_InsertFeatureIds_Engine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_InsertFeatureIds_Raw)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_InsertFeatureIdsInTransaction_Engine)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_InsertFeatureIdsInTransaction_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Compact_Engine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Compact_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
