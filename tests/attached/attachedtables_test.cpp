/*
 * Tests the engine's SQLite tables over dBASE and comma-separated text files. They cover how
 * values are read and typed, how text compares, how changes to the files are seen, that writes are
 * refused, that damaged or missing files give errors naming them, and that equality lookups agree
 * with a scan. Each test works in a ScopedTestDir and writes its files with writeDbf or writeFile.
 * It then attaches them on a SqliteTestDb through dbaseTableSql, textTableSql or
 * attachDbaseFolder. must() is used where a statement has to succeed, and query() where the error
 * itself is checked.
 */
#include "platform/data/folderlock.h"
#include "platform/engine/attachedtables.h"
#include "platform/engine/dialectfunctions.h"
#include "tests/attached/dbffixture.h"
#include "tests/attached/sqlitetestdb.h"
#include "tests/common/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include <unistd.h>

using namespace korvis::test;
using korvis::engine::attachDbaseFolder;
using korvis::engine::dbaseTableSql;
using korvis::engine::textTableSql;

namespace {

// Returns an absolute path in the current directory, which is the scoped test directory while a
// test runs. Error messages are compared against paths in this form.
QString here(const char *name)
{
    return QDir::current().absoluteFilePath(QString::fromUtf8(name));
}

/// The attribute table of a spatial-reference layer: its four fields and a few references.
void writeGeoref(const QString &path = here("georef.dbf"))
{
    // The links differ only in case or in digits, as in "NORTH ARM_7" and "north arm_17", for the
    // tests of comparison and ordering without case.
    writeDbf(path,
             {{"unique", FTInteger, 10}, {"link", FTString, 40}, {"AREA", FTDouble, 19, 3},
              {"PERIMETER", FTDouble, 19, 3}},
             {
                 {1, u"NORTH ARM_7"_qs, 1250.5, 140.25},
                 {2, u"LAKE_2_1"_qs, 88.0, 40.0},
                 {3, u"north arm_17"_qs, 10.0, 12.5},
             });
}

TEST(DbaseTable, ReadsFieldsTypedAndTextTrimmed)
{
    ScopedTestDir dir;
    // Record 2 is all Null, so every field's blank form gets written. Record 3 holds a negative
    // number, a zero and the date 2001-13-45, which cannot exist.
    writeDbf(here("sites.dbf"),
             {{"unique", FTInteger, 10},
              {"link", FTString, 20},
              {"AREA", FTDouble, 12, 3},
              {"RATIO", FTDouble, 10, 0},
              {"SURVEYED", FTDate, 8},
              {"CHECKED", FTLogical, 1}},
             {
                 {7, u"  Pier  "_qs, 12.5, 3, u"19990131"_qs, true},
                 {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
                 {-40, u"x"_qs, -0.125, 0, u"20011345"_qs, false},
             });
    SqliteTestDb db;
    db.must(dbaseTableSql("sites", ".", "sites"));

    // typeof shows the stored class. Whole numbers come back as integer, including RATIO with zero
    // decimals, while AREA comes back as real.
    const QueryResult rows =
        db.must("SELECT rowid, \"unique\", link, AREA, RATIO, SURVEYED, CHECKED, typeof(\"unique\"), typeof(AREA),"
                " typeof(RATIO) FROM sites ORDER BY rowid");
    ASSERT_EQ(rows.rows.size(), 3u);
    // Leading blanks are part of the text, the padding after it is not.
    EXPECT_EQ(rows.rows[0], (QVariantList{1LL, 7LL, u"  Pier"_qs, 12.5, 3LL, u"1999-01-31"_qs, 1LL,
                                          u"integer"_qs, u"real"_qs, u"integer"_qs}));
    // Blank numbers, text, dates and '?' logicals are Null.
    EXPECT_EQ(rows.rows[1], (QVariantList{2LL, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                                          QVariant(), u"null"_qs, u"null"_qs, u"null"_qs}));
    // An impossible date is Null rather than a made-up day.
    EXPECT_EQ(rows.rows[2], (QVariantList{3LL, -40LL, u"x"_qs, -0.125, 0LL, QVariant(), 0LL, u"integer"_qs,
                                          u"real"_qs, u"integer"_qs}));

    // These are the declared types for each dBASE field type, and only text shows its width.
    const QueryResult info = db.must("SELECT name, type FROM pragma_table_info('sites')");
    EXPECT_EQ(info.rows, (std::vector<QVariantList>{
                             {u"unique"_qs, u"INTEGER"_qs},
                             {u"link"_qs, u"TEXT(20)"_qs}, // collation NOCASE, which the table info leaves out
                             {u"AREA"_qs, u"DOUBLE"_qs},
                             {u"RATIO"_qs, u"INTEGER"_qs},
                             {u"SURVEYED"_qs, u"DATE"_qs},
                             {u"CHECKED"_qs, u"BOOLEAN"_qs},
                         }));
}

TEST(DbaseTable, ReadsNumbersWithoutADigitOnOneSideOfThePoint)
{
    ScopedTestDir dir;
    // A lone point, a sign with only a point, and a second point each read as Null. A leading
    // blank, a leading plus and an exponent are accepted.
    const struct
    {
        const char *written;
        QVariant value;
    } cases[] = {
        {".5", 0.5},   {"-.25", -0.25}, {"5.", 5.0},    {"+.5", 0.5},    {"-5.", -5.0},
        {" .75", 0.75}, {".5e1", 5.0},   {".", QVariant()}, {"-.", QVariant()}, {"5.5.", QVariant()},
    };
    std::vector<QVariantList> rows;
    for (const auto &c : cases)
        rows.push_back({QByteArray(c.written), QByteArray(c.written)});
    // The same bytes in a field with decimals and in one of whole numbers.
    writeDbf(here("points.dbf"), {{"AREA", FTDouble, 10, 3}, {"COUNT", FTInteger, 6}}, rows);
    SqliteTestDb db;
    db.must(dbaseTableSql("points", ".", "points"));
    // Adding 0.0 makes every number real, so an integer 5 equals the expected 5.0.
    const QueryResult read = db.must("SELECT AREA + 0.0, COUNT + 0.0 FROM points ORDER BY rowid");
    ASSERT_EQ(read.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read.rows[i], (QVariantList{cases[i].value, cases[i].value})) << cases[i].written;
}

TEST(DbaseTable, ComparesTextWithoutCaseAndFindsFieldsWithoutCase)
{
    ScopedTestDir dir;
    writeGeoref();
    SqliteTestDb db;
    db.must(dbaseTableSql("shape", ".", "georef"));

    // "UNIQUE" and LINK find the fields unique and link, and 'north ARM_7' matches "NORTH ARM_7"
    // without case.
    EXPECT_EQ(db.must("SELECT UNIQUE_ FROM (SELECT \"UNIQUE\" AS UNIQUE_ FROM shape WHERE LINK = 'north ARM_7')").column(),
              (QVariantList{1LL}));
    // The order ignores case. LAKE_2_1 comes first, then north arm_17 before NORTH ARM_7, because
    // '1' sorts before '7' at the same position.
    EXPECT_EQ(db.must("SELECT link FROM shape ORDER BY link").column(),
              (QVariantList{u"LAKE_2_1"_qs, u"north arm_17"_qs, u"NORTH ARM_7"_qs}));
    // IN uses the same comparison, so both lower-case values match and the count is 2.
    EXPECT_EQ(db.must("SELECT count(*) FROM shape WHERE link IN ('north arm_7', 'lake_2_1')").column(),
              (QVariantList{2LL}));
}

TEST(DbaseTable, SeesRecordsAddedAndDeletedByAnotherProgramAtOnce)
{
    ScopedTestDir dir;
    writeGeoref();
    SqliteTestDb db;
    db.must(dbaseTableSql("shape", ".", "georef"));
    EXPECT_EQ(db.must("SELECT count(*) FROM shape").column(), (QVariantList{3LL}));

    // The record is appended by writing the file directly, and the next query sees it without the
    // table being attached again.
    appendDbfRecord(here("georef.dbf"), {4, u"DELTA_3"_qs, 5.0, 9.0});
    EXPECT_EQ(db.must("SELECT \"unique\" FROM shape WHERE link = 'DELTA_3'").column(), (QVariantList{4LL}));

    // This removes record 0, the one with unique 1.
    deleteDbfRecord(here("georef.dbf"), 0);
    EXPECT_EQ(db.must("SELECT \"unique\" FROM shape ORDER BY 1").column(), (QVariantList{2LL, 3LL, 4LL}));

    // A statement kept prepared and run again reads the file again too.
    sqlite3_stmt *stmt = nullptr;
    // The statement is prepared once while three records remain. After the reset, the second step
    // must see the appended record and count 4.
    ASSERT_EQ(sqlite3_prepare_v2(db.handle(), "SELECT count(*) FROM shape", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 3);
    sqlite3_reset(stmt);
    appendDbfRecord(here("georef.dbf"), {5, u"BAY_3"_qs, 1.0, 1.0});
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 4);
    sqlite3_finalize(stmt);
}

TEST(DbaseTable, IsNeverReadWhileAChangeOfItsFolderIsUnderWay)
{
    ScopedTestDir dir;
    writeGeoref();
    SqliteTestDb db;
    db.must(dbaseTableSql("shape", ".", "georef"));
    EXPECT_EQ(db.must("SELECT count(*) FROM shape").column(), (QVariantList{3LL}));

    // The file as a change leaves it, and as it lies half-way through: the header already counts
    // the new record, whose bytes are not there yet.
    QFile file(here("georef.dbf"));
    appendDbfRecord(here("georef.dbf"), {4, u"DELTA_3"_qs, 5.0, 9.0});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    file.close();
    // Header bytes 10 and 11 hold the record length, little-endian.
    const int recordLength = quint8(after[10]) | quint8(after[11]) << 8;
    // This cuts off the new record and one byte more. The header still counts four records, but
    // only three records' bytes remain.
    const QByteArray halfWay = after.left(after.size() - recordLength - 1);

    // The change runs on a thread of its own, as another thread of this program would run it: it
    // takes the lock, the file lies half-written, then it finishes and lets go.
    std::promise<bool> locked;
    std::promise<void> halfWritten;
    // The finisher takes the folder lock exclusively and reports whether it got it. It waits for
    // the half-written file, sleeps 100 ms, then writes the whole file. Leaving the lambda
    // releases the lock.
    std::thread finisher([&] {
        const korvis::data::FolderLock change(QDir::currentPath(), korvis::data::FolderLock::Mode::Exclusive, 0);
        locked.set_value(change.held());
        halfWritten.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QFile done(here("georef.dbf"));
        if (done.open(QIODevice::WriteOnly | QIODevice::Truncate))
            done.write(after);
        done.close();
    });
    EXPECT_TRUE(locked.get_future().get());
    // The half-way bytes are written while the finisher holds the lock, so at this moment the file
    // is damaged.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(halfWay), halfWay.size());
    file.close();
    halfWritten.set_value();
    // The read waits for the change to end and sees all of it.
    EXPECT_EQ(db.must("SELECT count(*) FROM shape").column(), (QVariantList{4LL}));
    finisher.join();
}

TEST(DbaseTable, IsReadOnly)
{
    ScopedTestDir dir;
    writeGeoref();
    SqliteTestDb db;
    db.must(dbaseTableSql("shape", ".", "georef"));
    // Insert, delete and update are each refused with "may not be modified", and the count
    // afterwards is still 3.
    for (const char *sql : {"INSERT INTO shape (\"unique\") VALUES (9)", "DELETE FROM shape",
                            "UPDATE shape SET link = 'X'"}) {
        const QueryResult result = db.query(sql);
        EXPECT_FALSE(result.ok) << sql;
        EXPECT_TRUE(result.error.contains(u"may not be modified")) << result.error.toStdString();
    }
    EXPECT_EQ(db.must("SELECT count(*) FROM shape").column(), (QVariantList{3LL}));
}

TEST(DbaseTable, TextIsReadAsUtf8OrElseLatin1)
{
    ScopedTestDir dir;
    // The second and third values are not valid UTF-8 and are read as Latin-1, giving the text the
    // expected list shows.
    writeDbf(here("names.dbf"), {{"name", FTString, 20}},
             {{QByteArray("Rivi\xc3\xa8re")}, {QByteArray("Rivi\xe8re")}, {QByteArray("Lac Sainte-Th\xe9r\xe8se")}});
    SqliteTestDb db;
    db.must(dbaseTableSql("names", ".", "names"));
    EXPECT_EQ(db.must("SELECT name FROM names").column(),
              (QVariantList{u"Rivière"_qs, u"Rivière"_qs, u"Lac Sainte-Thérèse"_qs}));
}

TEST(DbaseTable, FindsTheFileWithoutRegardToCaseAndAcceptsTheExtension)
{
    ScopedTestDir dir;
    // The file name is upper case, yet base name "georef" and "georef.dbf" both find it, so each
    // table counts 3 rows and the sum is 6.
    writeGeoref(here("GEOREF.DBF"));
    SqliteTestDb db;
    db.must(dbaseTableSql("a", ".", "georef"));
    db.must(dbaseTableSql("b", ".", "georef.dbf"));
    EXPECT_EQ(db.must("SELECT (SELECT count(*) FROM a) + (SELECT count(*) FROM b)").column(), (QVariantList{6LL}));
}

TEST(DbaseTable, MissingOrDamagedFilesGiveErrorsNamingTheFile)
{
    ScopedTestDir dir;
    writeGeoref();
    QFile source(here("georef.dbf"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();
    // Header bytes 8 and 9 hold the header length, little-endian.
    const int headerLength = quint8(good[8]) | quint8(good[9]) << 8;

    QByteArray fieldPastRecord = good;
    // The first field descriptor starts at offset 32, and its byte 16 is the field's width.
    fieldPastRecord[32 + 16] = char(200); // first field's width beyond the record length

    const struct
    {
        const char *what;
        QByteArray bytes;
    } damaged[] = {
        {"empty file", QByteArray()},
        {"cut inside the header", good.left(20)},
        {"cut inside the field descriptions", good.left(50)},
        {"cut inside the records", good.left(headerLength + 30)},
        {"not a dBASE file", QByteArray(300, 'x')},
        {"field reaching past the record", fieldPastRecord},
    };
    // Every damaged form must fail at attach time with an error that names the file and says
    // "damaged".
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.what);
        writeFile(here("bad.dbf"), c.bytes);
        SqliteTestDb db;
        const QueryResult created = db.query(dbaseTableSql("bad", ".", "bad"));
        EXPECT_FALSE(created.ok);
        EXPECT_TRUE(created.error.contains(here("bad.dbf"))) << created.error.toStdString();
        EXPECT_TRUE(created.error.contains(u"damaged")) << created.error.toStdString();
    }

    SqliteTestDb db;
    // A missing file gives exactly this message, with ".dbf" added to the name.
    const QueryResult missing = db.query(dbaseTableSql("none", ".", "nowhere"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("The dBASE table '%1' was not found").arg(here("nowhere.dbf")));

    // A file that goes bad after the table was attached fails the query, not the program.
    db.must(dbaseTableSql("shape", ".", "georef"));
    // The table was attached while the file was good, and the file is then cut inside its records.
    // The query fails naming the file, and after removal the error becomes the not-found message.
    writeFile(here("georef.dbf"), good.left(headerLength + 30));
    QueryResult cut = db.query("SELECT * FROM shape");
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.error.contains(here("georef.dbf"))) << cut.error.toStdString();
    QFile::remove(here("georef.dbf"));
    cut = db.query("SELECT * FROM shape");
    EXPECT_EQ(cut.error, QStringLiteral("The dBASE table '%1' was not found").arg(here("georef.dbf")));
}

TEST(AttachedFiles, RandomlyDamagedFilesGiveAnErrorOrRowsNeverACrash)
{
    ScopedTestDir dir;
    writeGeoref();
    QFile source(here("georef.dbf"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray dbf = source.readAll();
    const QByteArray text = "unique,\"link\"\r\n1,\"A, \"\"B\"\"\"\r\n2,C\r\n";

    // A fixed seed makes every run damage the files in the same way.
    std::mt19937 random(1234u);
    for (int round = 0; round < 400; ++round) {
        // Even rounds use the dBASE file and odd rounds the text file, 200 rounds each.
        const bool isDbf = round % 2 == 0;
        QByteArray bytes = isDbf ? dbf : text;
        // Cut the file somewhere, or overwrite a few bytes (header bytes most often).
        if (random() % 3 == 0) {
            // About a third of rounds truncate the file at a random length below its size. The
            // rest overwrite 1 to 4 bytes.
            bytes.truncate(qsizetype(random() % bytes.size()));
        } else {
            for (int k = 0, n = int(random() % 4) + 1; k < n; ++k) {
                // Half of the overwrites land in the first 64 bytes, where the headers lie.
                const qsizetype at = random() % 2 ? qsizetype(random() % std::min<qsizetype>(bytes.size(), 64))
                                                  : qsizetype(random() % bytes.size());
                bytes[at] = char(random() % 256);
            }
        }
        const QString file = here(isDbf ? "fuzz.dbf" : "fuzz.txt");
        writeFile(file, bytes);
        SqliteTestDb db;
        const QueryResult created =
            db.query(isDbf ? dbaseTableSql("fuzz", ".", "fuzz") : textTableSql("fuzz", ".", "fuzz.txt"));
        // Both outcomes are accepted. The only requirement is that any error, whether on attach or
        // on read, names the file.
        if (!created.ok) {
            EXPECT_TRUE(created.error.contains(file)) << created.error.toStdString();
            continue;
        }
        const QueryResult read = db.query("SELECT * FROM fuzz ORDER BY 1");
        if (!read.ok) {
            EXPECT_TRUE(read.error.contains(file)) << read.error.toStdString();
        }
    }
}

TEST(DbaseTable, StoredTableReadsTheFolderOfTheCurrentDirectoryAndSurvivesAMissingFile)
{
    ScopedTestDir dir;
    const QString dbPath = here("catalogue.db");
    writeGeoref();
    {
        // The table is stored in catalogue.db, and closing the block closes the database.
        SqliteTestDb db(dbPath);
        db.must(dbaseTableSql("shape", ".", "georef"));
    }
    {
        // Another folder with its own georef: the stored table reads that one.
        ScopedTestDir other;
        writeDbf(here("georef.dbf"), {{"unique", FTInteger, 10}, {"link", FTString, 40}}, {{99, u"ELSEWHERE_1"_qs}});
        SqliteTestDb db(dbPath);
        // "." is resolved when the table is read, so the same stored table now reads the other
        // folder's file.
        EXPECT_EQ(db.must("SELECT link FROM shape").column(), (QVariantList{u"ELSEWHERE_1"_qs}));
    }
    QFile::remove(here("georef.dbf"));
    {
        // Opened while the file is missing: queries fail naming it, but the table can be replaced.
        SqliteTestDb db(dbPath);
        const QueryResult result = db.query("SELECT * FROM shape");
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(here("georef.dbf"))) << result.error.toStdString();
        // The table can be dropped and attached again even though its file was missing when the
        // database opened.
        db.must("DROP TABLE shape");
        writeGeoref();
        db.must(dbaseTableSql("shape", ".", "georef"));
        EXPECT_EQ(db.must("SELECT count(*) FROM shape").column(), (QVariantList{3LL}));
    }
}

TEST(DbaseFolder, EveryDbfOfTheFolderBecomesATable)
{
    ScopedTestDir dir;
    writeGeoref();
    writeDbf(here("UPD_GEOREF.DBF"), {{"unique", FTInteger, 10}, {"link", FTString, 40}}, {{8, u"NEW_1"_qs}});
    // Only .dbf files become tables. The bad one is reported in problems without stopping the
    // others, and notes.txt is ignored.
    writeFile(here("bad.dbf"), "garbage");
    writeFile(here("notes.txt"), "unique\r\n1\r\n");
    SqliteTestDb db;

    QStringList problems;
    QStringList made = attachDbaseFolder(db.handle(), ".", &problems);
    made.sort();
    // Table names keep the case of the file names. After sorting, "UPD_GEOREF" comes before
    // "georef".
    EXPECT_EQ(made, (QStringList{u"UPD_GEOREF"_qs, u"georef"_qs}));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(here("bad.dbf"))) << problems[0].toStdString();

    // The escaped underscore is literal, so only links ending in "_1" match and "north arm_17"
    // does not.
    EXPECT_EQ(db.must("SELECT link FROM georef WHERE link LIKE '%\\_1' ESCAPE '\\' ORDER BY link").column(),
              (QVariantList{u"LAKE_2_1"_qs}));
    EXPECT_EQ(db.must("SELECT link FROM upd_georef").column(), (QVariantList{u"NEW_1"_qs}));
    // Nothing is written to the database file: the tables live in the temp schema.
    EXPECT_EQ(db.must("SELECT count(*) FROM main.sqlite_master").column(), (QVariantList{0LL}));

    // A second call adds only what is new.
    writeGeoref(here("rivers.dbf"));
    // Only rivers is returned, since georef and UPD_GEOREF are already tables. The problems
    // argument is optional.
    EXPECT_EQ(attachDbaseFolder(db.handle(), "."), (QStringList{u"rivers"_qs}));
}

// ---------------------------------------------------------------------------------------------

TEST(TextTable, ReadsTheSearchResultFileAsOneNumericColumn)
{
    ScopedTestDir dir;
    // A one-column header followed by one number per line, with 12 appearing twice.
    writeFile(here("tempshape.txt"), "unique\r\n12\r\n40\r\n12\r\n");
    SqliteTestDb db;
    db.must(textTableSql("tempshape", ".", "tempshape.txt"));
    // A column whose values are all whole numbers is declared INTEGER.
    EXPECT_EQ(db.must("SELECT name, type FROM pragma_table_info('tempshape')").rows,
              (std::vector<QVariantList>{{u"unique"_qs, u"INTEGER"_qs}}));
    EXPECT_EQ(db.must("SELECT \"unique\", typeof(\"unique\") FROM tempshape").rows,
              (std::vector<QVariantList>{{12LL, u"integer"_qs}, {40LL, u"integer"_qs}, {12LL, u"integer"_qs}}));

    // The saved queries join through it.
    db.must("CREATE TABLE reference (citid TEXT COLLATE NOCASE, [unique] INTEGER, PlaceTypeCode TEXT);"
            "INSERT INTO reference VALUES ('B001', 12, 'a'), ('b001', 40, 'a'), ('G002', 40, 'a'), ('S003', 7, 'a');"
            "CREATE TABLE master (CiId TEXT COLLATE NOCASE, Titl TEXT);"
            "INSERT INTO master VALUES ('B001', 'Fish'), ('G002', 'Rocks'), ('S003', 'Towns');"
            "CREATE VIEW qry1 AS SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape"
            " ON reference.[unique] = tempshape.[unique];"
            "CREATE VIEW qry2 AS SELECT [Titl], [CiId] FROM master INNER JOIN qry1 ON qry1.[citid] = master.[ciid];");
    // Unique 12 gives B001, and unique 40 gives b001 and G002. DISTINCT on the NOCASE column folds
    // B001 and b001 into one row.
    EXPECT_EQ(db.must("SELECT citid FROM qry1 ORDER BY citid").column(), (QVariantList{u"B001"_qs, u"G002"_qs}));
    EXPECT_EQ(db.must("SELECT CiId FROM qry2 ORDER BY CiId").column(), (QVariantList{u"B001"_qs, u"G002"_qs}));

    // Rewritten by the next search: the next query sees the new rows.
    writeFile(here("tempshape.txt"), "unique\r\n7\r\n");
    // qry2 reads qry1 and tempshape again, so the new single value 7 finds S003.
    EXPECT_EQ(db.must("SELECT CiId FROM qry2").column(), (QVariantList{u"S003"_qs}));
}

TEST(TextTable, TypesColumnsByTheirValuesAndUnquotesText)
{
    ScopedTestDir dir;
    // The file opens with a UTF-8 byte order mark that must not join "id". It also has a quoted
    // value spanning two lines, a blank line that is skipped, a line ending in LF alone, and a
    // last line with no line ending.
    writeFile(here("mixed.txt"),
              "\xEF\xBB\xBF\"id\",name,ratio,code,\"\",Name,note\r\n"
              "1,\"Smith, \"\"Jo\"\"\",0.5,12,a,x,\"two\r\nlines\"\r\n"
              "\r\n"
              "2,  Lake  ,3,\"13\",b,y,\n"
              "3,,-1e2,14,c,z\r\n"
              " 40 ,\"\",,x15");
    SqliteTestDb db;
    db.must(textTableSql("mixed", ".", "mixed.txt"));
    // id is all whole numbers and ratio holds 0.5 and -1e2. An unnamed column and a duplicate name
    // get F plus their 1-based position.
    EXPECT_EQ(db.must("SELECT name, type FROM pragma_table_info('mixed')").rows,
              (std::vector<QVariantList>{
                  {u"id"_qs, u"INTEGER"_qs},
                  {u"name"_qs, u"TEXT"_qs},
                  {u"ratio"_qs, u"DOUBLE"_qs},
                  {u"code"_qs, u"TEXT"_qs}, // a quoted value makes it text
                  {u"F5"_qs, u"TEXT"_qs},   // unnamed
                  {u"F6"_qs, u"TEXT"_qs},   // same name as "name" without regard to case
                  {u"note"_qs, u"TEXT"_qs},
              }));
    // Unquoted values are trimmed, so "  Lake  " reads Lake and " 40 " reads 40. An empty unquoted
    // value is Null, an empty quoted one is the empty string, and missing trailing fields are
    // Null.
    EXPECT_EQ(db.must("SELECT id, name, ratio, code, F5, note FROM mixed ORDER BY rowid").rows,
              (std::vector<QVariantList>{
                  {1LL, u"Smith, \"Jo\""_qs, 0.5, u"12"_qs, u"a"_qs, u"two\r\nlines"_qs},
                  {2LL, u"Lake"_qs, 3.0, u"13"_qs, u"b"_qs, QVariant()},
                  {3LL, QVariant(), -100.0, u"14"_qs, u"c"_qs, QVariant()},
                  {40LL, u""_qs, QVariant(), u"x15"_qs, QVariant(), QVariant()},
              }));
    // Text columns compare without case.
    EXPECT_EQ(db.must("SELECT id FROM mixed WHERE name = 'LAKE'").column(), (QVariantList{2LL}));
}

TEST(TextTable, MadeNamesNeverCollideWithNamesOfTheHeader)
{
    ScopedTestDir dir;
    SqliteTestDb db;
    const struct
    {
        const char *header;
        QVariantList names;
    } cases[] = {
        {"F2,", {u"F2"_qs, u"F2_2"_qs}},
        {",F1", {u"F1_2"_qs, u"F1"_qs}},
        {"a,A,F2,f2_2,", {u"a"_qs, u"F2_3"_qs, u"F2"_qs, u"f2_2"_qs, u"F5"_qs}},
        {"x,,x,F3", {u"x"_qs, u"F2"_qs, u"F3_2"_qs, u"F3"_qs}},
    };
    // A made name that the header already uses, compared without case, gets _2, _3 and so on
    // appended. In "a,A,F2,f2_2,", the second A would be F2, then F2_2, so it becomes F2_3.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        // Each header is followed by the same five-value line, so every case gives exactly one
        // row.
        writeFile(here("t.txt"), QByteArray(c.header) + "\r\n1,2,3,4,5\r\n");
        db.must("DROP TABLE IF EXISTS t");
        db.must(textTableSql("t", ".", "t.txt"));
        EXPECT_EQ(db.must("SELECT name FROM pragma_table_info('t')").column(), c.names);
        EXPECT_EQ(db.must("SELECT count(*) FROM t").column(), (QVariantList{1LL}));
    }
}

TEST(TextTable, AHeaderPastTheColumnLimitIsRefusedNamingTheFile)
{
    ScopedTestDir dir;
    SqliteTestDb db;
    // Passing -1 reads SQLite's column limit without changing it.
    const int limit = sqlite3_limit(db.handle(), SQLITE_LIMIT_COLUMN, -1);
    // 50,000 names, each compared with the others only through a hash; refused before typing any column.
    QByteArray header;
    // The names cycle through 0 to 6, so almost all of them are duplicates.
    for (int i = 0; i < 50000; ++i)
        header += (i ? "," : "") + QByteArray::number(i % 7);
    writeFile(here("wide.txt"), header + "\r\n1\r\n");
    const QueryResult result = db.query(textTableSql("wide", ".", "wide.txt"));
    EXPECT_FALSE(result.ok);
    // The message states both the number of header names and the limit.
    EXPECT_EQ(result.error, QStringLiteral("The text table '%1' has 50000 columns, more than the %2 a table may have")
                                .arg(here("wide.txt"))
                                .arg(limit));

    // At the limit it attaches; lines shorter than the header read Null for the rest.
    header.clear();
    for (int i = 0; i < limit; ++i)
        header += (i ? "," : "") + QByteArray("c") + QByteArray::number(i);
    // Exactly limit columns. The first line fills one column and the second fills two.
    writeFile(here("wide.txt"), header + "\r\n1\r\n2,3\r\n");
    db.must(textTableSql("wide", ".", "wide.txt"));
    EXPECT_EQ(db.must(QStringLiteral("SELECT c0, c1, c%1 FROM wide ORDER BY rowid").arg(limit - 1)).rows,
              (std::vector<QVariantList>{{1LL, QVariant(), QVariant()}, {2LL, 3LL, QVariant()}}));
}

TEST(TextTable, MissingOrDamagedFilesGiveErrorsNamingTheFile)
{
    ScopedTestDir dir;
    SqliteTestDb db;
    const struct
    {
        const char *what;
        QByteArray bytes; // empty with `missing` for no file at all
        bool missing;
        const char *expected;
    } cases[] = {
        {"missing", {}, true, "The text table '%1' was not found"},
        {"empty", "", false, "The text table '%1' has no header line"},
        {"blank lines only", "\r\n\r\n", false, "The text table '%1' has no header line"},
        {"unclosed quote", "a,b\r\n1,\"open\r\n2,3\r\n", false,
         "The text table '%1' is damaged: the quote opened on line 2 is never closed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(here("t.txt"));
        if (!c.missing)
            writeFile(here("t.txt"), c.bytes);
        const QueryResult result = db.query(textTableSql("t", ".", "t.txt"));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, QString::fromUtf8(c.expected).arg(here("t.txt")));
    }

    writeFile(here("t.txt"), "unique\r\n1\r\n");
    db.must(textTableSql("t", ".", "t.txt"));
    writeFile(here("t.txt"), "other\r\n1\r\n");
    EXPECT_EQ(db.query("SELECT * FROM t").error,
              QStringLiteral("The text table '%1' has no column 'unique' any more").arg(here("t.txt")));
    QFile::remove(here("t.txt"));
    EXPECT_EQ(db.query("SELECT * FROM t").error, QStringLiteral("The text table '%1' was not found").arg(here("t.txt")));
}

// ---------------------------------------------------------------------------------------------

TEST(AttachedLookup, EqualityProbesFindWhatAFullScanFinds)
{
    // The table as the inner side of a join is probed by equality; the probe must find exactly the
    // rows SQLite's own comparison accepts, across number/text and letter-case differences.
    ScopedTestDir dir;
    QByteArray text = "unique,link\r\n";
    // There are 5000 rows. unique runs through 0 to 2499 twice, and each link is L0 to L96
    // followed by a or A in turn.
    for (int i = 0; i < 5000; ++i)
        text += QByteArray::number(i % 2500) + ",L" + QByteArray::number(i % 97) + (i % 2 ? "a" : "A") + "\r\n";
    writeFile(here("big.txt"), text);
    SqliteTestDb db;
    db.must(textTableSql("big", ".", "big.txt"));
    // copy is a plain table holding the same rows, and its joins give the expected results. probe
    // has 3001 rows of integers, their text forms, reals and mixed-case texts, plus one row of
    // Nulls with 0.5.
    db.must("CREATE TABLE copy (\"unique\" INTEGER, link TEXT COLLATE NOCASE);"
            "INSERT INTO copy SELECT * FROM big;"
            "CREATE TABLE probe (n INTEGER, t TEXT, r REAL, s TEXT COLLATE NOCASE);"
            "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 3000)"
            " INSERT INTO probe SELECT i, CAST(i AS TEXT), i + 0.0, 'l' || (i % 120) || 'A' FROM k;"
            "INSERT INTO probe VALUES (NULL, NULL, 0.5, NULL)");

    // Each join compares an attached column with a different kind of value: integer, text, real,
    // NOCASE text, and text against link.
    const char *joins[] = {
        "SELECT count(*) FROM probe CROSS JOIN %1 AS v ON v.\"unique\" = probe.n",
        "SELECT count(*) FROM probe CROSS JOIN %1 AS v ON v.\"unique\" = probe.t",
        "SELECT count(*) FROM probe CROSS JOIN %1 AS v ON v.\"unique\" = probe.r",
        "SELECT count(*) FROM probe CROSS JOIN %1 AS v ON v.link = probe.s",
        "SELECT count(*) FROM probe CROSS JOIN %1 AS v ON v.link = probe.t",
    };
    for (const char *join : joins) {
        const QString sql = QString::fromUtf8(join);
        const QueryResult expected = db.must(sql.arg(u"copy"_qs));
        const QueryResult actual = db.must(sql.arg(u"big"_qs));
        EXPECT_EQ(actual.rows, expected.rows) << join;
    }
    // probe.n values 0 to 2499 each meet two rows, while 2500 to 3000 and Null meet none, giving
    // 2500 × 2 = 5000.
    EXPECT_EQ(db.must("SELECT count(*) FROM probe CROSS JOIN big ON big.\"unique\" = probe.n").column(),
              (QVariantList{5000LL}));
    // The probe really is used for the join (not a scan per row).
    const QueryResult plan = db.must("EXPLAIN QUERY PLAN SELECT count(*) FROM probe CROSS JOIN big"
                                     " ON big.\"unique\" = probe.n");
    // A plan line naming the virtual table's index 1 shows that the equality lookup was chosen.
    bool usesIndex = false;
    for (const QVariantList &row : plan.rows)
        usesIndex = usesIndex || row.back().toString().contains(u"VIRTUAL TABLE INDEX 1");
    EXPECT_TRUE(usesIndex);
}

TEST(AttachedLookup, LongRealsAndNonAsciiCasePairsAreFoundInBothKindsOfTable)
{
    // Values that differ only past the sixth significant digit, and letters whose case variants
    // are not their lower case (final sigma, long s, micro sign): each probe finds through the
    // table's lookup exactly the rows SQLite's own comparison finds in a plain copy.
    ScopedTestDir dir;
    const struct
    {
        double r;
        const char *t;
    } rows[] = {
        {1234567.5, "\u03C3"},          {1234567.25, "\u03C2"},      {12345678.9, "\u03A3"},
        {12345678.8, "\u017F"},         {1234567.0, "s"},            {0.123456789, "S"},
        {98765432.1, "\u00B5"},         {2, "\u03BC"},              {3, "\u039C"},
        {4, "\u03A3\u038A\u03A3\u03A5\u03A6\u039F\u03A3"}, {5, "\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C2"},
    };
    QByteArray text = "r,t\r\n";
    std::vector<QVariantList> records;
    for (const auto &row : rows) {
        // 17 significant digits make the text hold each double exactly.
        text += QByteArray::number(row.r, 'g', 17) + ',' + row.t + "\r\n";
        records.push_back({row.r, QString::fromUtf8(row.t)});
    }
    writeFile(here("values.txt"), text);
    // The dBASE field keeps 9 decimals in a width of 19.
    writeDbf(here("values.dbf"), {{"r", FTDouble, 19, 9}, {"t", FTString, 20}}, records);
    SqliteTestDb db;
    // The engine's connections compare texts by its one case rule, which the tables' lookups
    // must agree with.
    korvis::engine::registerCaseCollation(db.handle());
    db.must(textTableSql("fromtext", ".", "values.txt"));
    db.must(dbaseTableSql("fromdbf", ".", "values"));
    // probe gets every row of the text table plus near misses. These are reals that differ past
    // the sixth digit, a real written as text, and texts that differ in case or in length.
    db.must("CREATE TABLE probe (r REAL, t TEXT COLLATE NOCASE);"
            "INSERT INTO probe SELECT r, t FROM fromtext;"
            "INSERT INTO probe VALUES (1234567.6, 'SS'), (1234567, 'M'), (12345678.85, '\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C3'),"
            " ('1234567.5', '\u00B5\u00B5'), (0.12345679, '\u1E9E');");
    for (const char *table : {"fromtext", "fromdbf"}) {
        SCOPED_TRACE(table);
        const QString copy = QString::fromUtf8(table) + u"_copy"_qs;
        // The copy keeps each rowid, so its join pairs can be compared directly with those of the
        // attached table.
        db.must(u"CREATE TABLE %1 (r DOUBLE, t TEXT COLLATE NOCASE);"
                "INSERT INTO %1 (rowid, r, t) SELECT rowid, r, t FROM %2"_qs.arg(copy, QString::fromUtf8(table)));
        for (const char *column : {"r", "t"}) {
            const QString join = u"SELECT probe.rowid, v.rowid FROM probe CROSS JOIN %1 AS v ON v.%2 = probe.%2 ORDER BY 1, 2"_qs;
            const QueryResult expected = db.must(join.arg(copy, QString::fromUtf8(column)));
            // The lookup through the attached table must give exactly the pairs the plain copy
            // gives.
            EXPECT_EQ(db.must(join.arg(QString::fromUtf8(table), QString::fromUtf8(column))).rows, expected.rows) << column;
        }
        // What the copy finds is what the letters and numbers mean.
        const auto found = [&](const QString &where) {
            return db.must(u"SELECT rowid FROM %1 WHERE %2 ORDER BY rowid"_qs.arg(QString::fromUtf8(table), where)).column();
        };
        // All three sigma forms, rows 1 to 3, count as one letter.
        EXPECT_EQ(found(u"t = '\u03C2'"_qs), (QVariantList{1LL, 2LL, 3LL}));
        EXPECT_EQ(found(u"t = 's'"_qs), (QVariantList{4LL, 5LL, 6LL}));
        EXPECT_EQ(found(u"t = '\u039C'"_qs), (QVariantList{7LL, 8LL, 9LL}));
        EXPECT_EQ(found(u"t = '\u03C3\u03AF\u03C3\u03C5\u03C6\u03BF\u03C3'"_qs), (QVariantList{10LL, 11LL}));
        // Reals match exactly, so 1234567.5 finds only row 1. A text '12345678.9' is compared as a
        // number.
        EXPECT_EQ(found(u"r = 1234567.5"_qs), (QVariantList{1LL}));
        EXPECT_EQ(found(u"r = '12345678.9'"_qs), (QVariantList{3LL}));
        EXPECT_EQ(found(u"r = 0.123456789"_qs), (QVariantList{6LL}));
    }
}

} // namespace
