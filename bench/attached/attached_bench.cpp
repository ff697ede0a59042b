// Attached tables and the wildcard matcher against the same work done natively: a join through a
// 5,000-row text table versus the same rows in an SQLite table, a full read of a 5,000-record
// dBASE table versus an SQLite copy, and `Like '*river*'` versus a plain case-blind search.

#include "platform/common/wildcard.h"
#include "platform/engine/attachedtables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <sqlite3.h>

#include <random>
#include <stdexcept>

namespace {

// sqlite3_exec runs every statement in the string in turn, which lets the fixture set up all its
// tables and views in one call; on failure SQLite's message, or "?" when it gives none, is freed
// and rethrown as a runtime_error.
void exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

/// Runs a query to the end and returns the number of rows.
long long rows(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    long long count = 0;
    // The loop ends at the first step result other than SQLITE_ROW, so the count is the number of
    // rows read up to that point.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Read each value in its own type, as a recordset does.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // NULL and blob values fall to the default case and are not read.
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                break;
            default:
                break;
            }
        }
        ++count;
    }
    sqlite3_finalize(stmt);
    return count;
}

/// A folder with tempshape.txt and georef.dbf, and a connection holding 50,000 references and
/// master rows, the two files attached, and native copies of both.
struct Fixture
{
    // The attached tables read their files from this folder. The destructor body closes the
    // connection before the members are destroyed, so the folder is removed only after the
    // connection is closed.
    QTemporaryDir dir;
    sqlite3 *db = nullptr;

    Fixture()
    {
        // A fixed seed gives every run the same text table.
        std::mt19937 random(7);
        QByteArray text = "unique\r\n";
        for (int i = 0; i < 5000; ++i)
            text += QByteArray::number(int(random() % 20000)) + "\r\n";
        QFile file(dir.filePath("tempshape.txt"));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();

        DBFHandle dbf = DBFCreate(QFile::encodeName(dir.filePath("georef.dbf")).constData());
        DBFAddField(dbf, "unique", FTInteger, 10, 0);
        DBFAddField(dbf, "link", FTString, 40, 0);
        DBFAddField(dbf, "AREA", FTDouble, 19, 3);
        DBFAddField(dbf, "PERIMETER", FTDouble, 19, 3);
        for (int i = 0; i < 5000; ++i) {
            DBFWriteIntegerAttribute(dbf, i, 0, i + 1);
            // Link text is "REFERENCE i_k" with k = i % 22 + 1; for example, row 30 gives
            // "REFERENCE 30_9".
            DBFWriteStringAttribute(dbf, i, 1, QStringLiteral("REFERENCE %1_%2").arg(i).arg(i % 22 + 1).toLatin1().constData());
            DBFWriteDoubleAttribute(dbf, i, 2, 1000.0 + i);
            DBFWriteDoubleAttribute(dbf, i, 3, 100.0 + i);
        }
        DBFClose(dbf);

        sqlite3_open(":memory:", &db);
        // The modules must be registered before the CREATE statements below that refer to them.
        korvis::engine::registerAttachedTableModules(db);
        const QString folder = dir.path();
        exec(db, korvis::engine::textTableSql("tempshape", folder, "tempshape.txt"));
        exec(db, korvis::engine::dbaseTableSql("shape", folder, "georef"));
        // The native copies are filled by reading through the attached tables, so both sides of
        // each comparison hold the same rows. Reference gets 50,000 rows, citid 'B0' to 'B49999',
        // with unique = (i * 7919) % 20000; for example, i = 3 gives 3757. Master has one row per
        // reference.
        exec(db, "CREATE TABLE tempshape_native (\"unique\" INTEGER);"
                 "INSERT INTO tempshape_native SELECT * FROM tempshape;"
                 "CREATE TABLE shape_native (\"unique\" INTEGER, link TEXT COLLATE NOCASE, AREA DOUBLE, PERIMETER DOUBLE);"
                 "INSERT INTO shape_native SELECT * FROM shape;"
                 "CREATE TABLE reference (citid TEXT COLLATE NOCASE, \"unique\" INTEGER);"
                 "CREATE TABLE master (CiId TEXT COLLATE NOCASE, Titl TEXT);"
                 "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 49999)"
                 " INSERT INTO reference SELECT 'B' || i, (i * 7919) % 20000 FROM k;"
                 "INSERT INTO master SELECT citid, 'Title ' || citid FROM reference;"
                 "CREATE INDEX uniqueidx ON reference (\"unique\");"
                 "CREATE UNIQUE INDEX CitIndex ON master (CiId);"
                 "CREATE VIEW qry1 AS SELECT DISTINCT citid FROM reference INNER JOIN tempshape"
                 " ON reference.\"unique\" = tempshape.\"unique\";"
                 "CREATE VIEW qry2 AS SELECT master.* FROM master INNER JOIN qry1 ON qry1.citid = master.ciid;"
                 "CREATE VIEW qry1_native AS SELECT DISTINCT citid FROM reference INNER JOIN tempshape_native"
                 " ON reference.\"unique\" = tempshape_native.\"unique\";"
                 "CREATE VIEW qry2_native AS SELECT master.* FROM master INNER JOIN qry1_native"
                 " ON qry1_native.citid = master.ciid;");
    }
    ~Fixture() { sqlite3_close(db); }
};

Fixture &fixture()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the setup is
    // never timed.
    static Fixture f;
    return f;
}

void BM_SavedQueryJoin_TextTable(benchmark::State &state)
{
    sqlite3 *db = fixture().db;
    // Each iteration prepares the query again, so the time includes planning the views as well as
    // stepping them.
    for (auto _ : state)
        benchmark::DoNotOptimize(rows(db, "SELECT * FROM qry2"));
}
BENCHMARK(BM_SavedQueryJoin_TextTable)->Unit(benchmark::kMillisecond);

void BM_SavedQueryJoin_NativeTable(benchmark::State &state)
{
    sqlite3 *db = fixture().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows(db, "SELECT * FROM qry2_native"));
}
BENCHMARK(BM_SavedQueryJoin_NativeTable)->Unit(benchmark::kMillisecond);

void BM_ReadAll_DbaseTable(benchmark::State &state)
{
    sqlite3 *db = fixture().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows(db, "SELECT * FROM shape ORDER BY link"));
}
BENCHMARK(BM_ReadAll_DbaseTable)->Unit(benchmark::kMillisecond);

void BM_ReadAll_NativeTable(benchmark::State &state)
{
    sqlite3 *db = fixture().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows(db, "SELECT * FROM shape_native ORDER BY link"));
}
BENCHMARK(BM_ReadAll_NativeTable)->Unit(benchmark::kMillisecond);

QStringList abstracts()
{
    // The 50,000 texts are built once, with seed 11, and shared by both LIKE benchmarks.
    static const QStringList texts = [] {
        std::mt19937 random(11);
        const QStringList words = {"basin", "sediment", "Tarrow", "survey", "fish", "habitat", "flow",
                                   "RIVER", "lake", "mining", "forest", "water", "quality", "report"};
        QStringList out;
        for (int i = 0; i < 50000; ++i) {
            QString text;
            while (text.size() < 400)
                text += words[random() % (words.size() - (i % 3 ? 1 : 0))] + u' ';
            out << text;
        }
        return out;
    }();
    return texts;
}

void BM_LikeRiver_Wildcard(benchmark::State &state)
{
    const QStringList texts = abstracts();
    // The pattern is built once outside the loop, so only matching is timed.
    const korvis::WildcardPattern pattern(u"*river*");
    for (auto _ : state) {
        int hits = 0;
        for (const QString &text : texts)
            hits += pattern.matches(text);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_LikeRiver_Wildcard)->Unit(benchmark::kMillisecond);

void BM_LikeRiver_QStringContains(benchmark::State &state)
{
    const QStringList texts = abstracts();
    for (auto _ : state) {
        int hits = 0;
        for (const QString &text : texts)
            hits += text.contains(u"river", Qt::CaseInsensitive);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_LikeRiver_QStringContains)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main; no Qt application object is created, and none of the benchmarks here makes one.
BENCHMARK_MAIN();
