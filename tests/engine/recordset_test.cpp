// Recordsets: counting, moving, fields, sorting, finding and adding rows.
#include "enginefixture.h"

#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"

#include <QDir>
#include <QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace korvis::engine::test {
namespace {

// Each test starts from the sample catalogue that writeSampleCatalogue puts in the fixture's
// database.
class RecordsetTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        writeSampleCatalogue(*db);
    }
};

// RecordCount counts rows reached so far: 1 at open, 2 after one MoveNext, the full 5 only after
// MoveLast, and moving back does not lower it.
TEST_F(RecordsetTest, RecordCountIsOneOrZeroUntilMoveLast)
{
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM master"), dbOpenSnapshot);
    EXPECT_EQ(rs->RecordCount(), 1);
    rs->MoveNext();
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
    rs->MoveFirst();
    EXPECT_EQ(rs->RecordCount(), 5);

    // An empty result is at BOF and EOF together; MoveFirst there does nothing, while MoveNext and
    // reading a field throw.
    auto empty = db->OpenRecordset(QStringLiteral("SELECT * FROM master WHERE CiId = 'none'"));
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_TRUE(empty->BOF());
    EXPECT_TRUE(empty->EOF_());
    empty->MoveFirst(); // nothing to move to, and no failure
    EXPECT_TRUE(empty->EOF_());
    EXPECT_THROW(empty->MoveNext(), EngineError);
    EXPECT_THROW(empty->Fields(QStringLiteral("CiId")).Value(), EngineError);
}

TEST_F(RecordsetTest, MovesLandOnBofAndEofPastEitherEnd)
{
    // The order ignores letter case: B00001, b00002, g00001, S00003, T00007 at positions 0 to 4,
    // with b00002 ahead of S00003.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT CiId FROM master ORDER BY CiId"));
    // Field names are looked up without regard to case.
    auto id = [&] { return rs->Fields(QStringLiteral("ciid")).Value().toString(); };
    EXPECT_EQ(id(), QStringLiteral("B00001"));
    rs->Move(3);
    EXPECT_EQ(id(), QStringLiteral("S00003"));
    rs->Move(-2);
    EXPECT_EQ(id(), QStringLiteral("b00002"));
    // Move(10) from position 1 runs past the end onto EOF without failing; MovePrevious from there
    // gives the last row, T00007.
    rs->Move(10);
    EXPECT_TRUE(rs->EOF_());
    EXPECT_FALSE(rs->BOF());
    EXPECT_THROW(rs->MoveNext(), EngineError);
    rs->MovePrevious();
    EXPECT_EQ(id(), QStringLiteral("T00007"));
    // Move(-10) from T00007 stops on BOF, and MoveNext from BOF gives the first row again.
    rs->Move(-10);
    EXPECT_TRUE(rs->BOF());
    EXPECT_THROW(rs->MovePrevious(), EngineError);
    rs->MoveNext();
    EXPECT_EQ(id(), QStringLiteral("B00001"));
}

TEST_F(RecordsetTest, FieldsByNameAndPositionWithNullDistinctFromEmpty)
{
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM master WHERE CiId = 'T00007'"), dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(QStringLiteral("AUTH")).Value().toString(), QStringLiteral("Zoë"));
    // Fields(0).Name gives the column's own spelling, although the lookup above used "AUTH".
    EXPECT_EQ(rs->Fields(0).Name(), QStringLiteral("Auth"));
    // abst holds an empty string, a valid QVariant, whereas Note and DcTy are Null.
    EXPECT_EQ(rs->Fields(QStringLiteral("abst")).Value(), QVariant(QString()));
    EXPECT_TRUE(rs->Fields(QStringLiteral("abst")).Value().isValid());
    EXPECT_TRUE(rs->Fields(QStringLiteral("Note")).isNull());
    EXPECT_TRUE(rs->Fields(QStringLiteral("DcTy")).isNull());
    // DcTy reports dbLong while Null, so the type comes from the column rather than the value.
    EXPECT_EQ(rs->Fields(QStringLiteral("DcTy")).Type(), dbLong);
    EXPECT_EQ(rs->Fields(QStringLiteral("Titl")).Type(), dbMemo);
    EXPECT_THROW(rs->Fields(QStringLiteral("nosuch")), EngineError);
    // An index beyond master's fields throws, as an unknown name does.
    EXPECT_THROW(rs->Fields(26), EngineError);
}

TEST_F(RecordsetTest, RowsAreReadAtOpenSoTablesCanBeDropped)
{
    // SELECT INTO makes a stored copy; since the recordset's rows are read at open, deleting the
    // copy still leaves MoveLast counting all 5.
    db->Execute(QStringLiteral("SELECT * INTO catseltable FROM master"));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
    db->TableDefs().Delete(QStringLiteral("catseltable"));
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
}

TEST_F(RecordsetTest, SortIsSeenByARecordsetOpenedFromIt)
{
    auto base = db->OpenRecordset(QStringLiteral("SELECT * FROM documenttypetable"));
    // setSort does not reorder base itself (code 1 stays current); it takes effect in the
    // recordset opened from it.
    base->setSort(QStringLiteral("entitytype, description"));
    EXPECT_EQ(base->Fields(QStringLiteral("code")).Value().toInt(), 1); // unchanged itself
    auto sorted = base->OpenRecordset();
    // Rows print as code|EntityType|Description: sorted by entitytype, then description, with
    // Map's Null description as <null>.
    EXPECT_EQ(rowsOf(sorted), (QStringList{"3|Book|Book", "2|Map|<null>", "1|Report|Technical report"}));
    EXPECT_TRUE(sorted->Updatable());

    // A new sort applies to the next derived set only: code DESC puts 3 first.
    base->setSort(QStringLiteral("code DESC"));
    auto scratch = base->OpenRecordset();
    EXPECT_EQ(scratch->Fields(QStringLiteral("code")).Value().toInt(), 3);

    // Sorting text ignores letter case.
    auto master = db->OpenRecordset(QStringLiteral("SELECT * FROM master"), dbOpenDynaset, dbReadOnly);
    // A bracketed column name is accepted in a sort.
    master->setSort(QStringLiteral("[Auth]"));
    QStringList authors;
    for (const QString &row : rowsOf(master->OpenRecordset()))
        authors << row.section(QLatin1Char('|'), 0, 0);
    // Jones and O'Brien lead and Zoë comes last, whatever the case of each author's first letter.
    EXPECT_EQ(authors.mid(0, 2), (QStringList{"Jones", "O'Brien"}));
    EXPECT_EQ(authors.last(), QStringLiteral("Zoë"));
    // An unknown sort column is accepted by setSort and only fails when the sorted set is opened.
    master->setSort(QStringLiteral("nosuch"));
    EXPECT_THROW(master->OpenRecordset(), EngineError);
}

TEST_F(RecordsetTest, FindLastSeeksTheLastMatchingRow)
{
    auto base = db->OpenRecordset(QStringLiteral("SELECT * FROM master"), dbOpenDynaset, dbReadOnly);
    // A dynaset opened with dbReadOnly reports itself not updatable.
    EXPECT_FALSE(base->Updatable());
    base->setSort(QStringLiteral("CiId"));
    auto sorted = base->OpenRecordset();
    // Like uses * as wildcard and ignores case: in CiId order both B00001 and b00002 match, and
    // the last of them is b00002.
    sorted->FindLast(QStringLiteral("ciid like 'b*'"));
    EXPECT_FALSE(sorted->NoMatch());
    EXPECT_EQ(sorted->Fields(QStringLiteral("ciid")).Value().toString(), QStringLiteral("b00002"));
    // = also ignores case, finding g00001 for 'g00001'.
    sorted->FindLast(QStringLiteral("CiId = 'g00001'"));
    EXPECT_EQ(sorted->Fields(QStringLiteral("Auth")).Value().toString(), QStringLiteral("Jones"));
    // A failed find sets NoMatch and leaves the current row (Jones) where it was.
    sorted->FindLast(QStringLiteral("ciid like 'x*'"));
    EXPECT_TRUE(sorted->NoMatch());
    EXPECT_EQ(sorted->Fields(QStringLiteral("Auth")).Value().toString(), QStringLiteral("Jones"));
    // Of the DcTy = 3 rows in CiId order, FindFirst lands on B00001 and FindNext moves on to
    // S00003.
    sorted->FindFirst(QStringLiteral("DcTy = 3"));
    EXPECT_EQ(sorted->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("B00001"));
    sorted->FindNext(QStringLiteral("DcTy = 3"));
    EXPECT_EQ(sorted->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("S00003"));
    // A criterion naming an unknown field throws.
    EXPECT_THROW(sorted->FindLast(QStringLiteral("nosuch = 1")), EngineError);
}

TEST_F(RecordsetTest, AddNewStoresARowThatJoinsTheSet)
{
    // A table opened by its name gives an updatable dynaset; MoveLast shows its 2 rows.
    auto rs = db->OpenRecordset(QStringLiteral("addsort"));
    ASSERT_TRUE(rs->Updatable());
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->AddNew();
    rs->Fields(QStringLiteral("con_id")) = QStringLiteral("3");
    // The value carries both quote characters and a non-ASCII letter, and must round-trip
    // unchanged into the table.
    rs->Fields(QStringLiteral("CONT_PE")) = QStringLiteral("Ó'Neil \"Jr\"");
    rs->Update();
    // Update counts the new row at once: 3 rows, and MoveLast reaches it.
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields(QStringLiteral("cont_pe")).Value().toString(), QStringLiteral("Ó'Neil \"Jr\""));
    // A field not set during AddNew is stored as Null.
    EXPECT_TRUE(rs->Fields(QStringLiteral("address")).isNull());
    EXPECT_EQ(rows(QStringLiteral("SELECT cont_pe FROM addsort WHERE con_id = '3'")), QStringList{"Ó'Neil \"Jr\""});

    // Update without a pending AddNew throws, and so does assigning to a field outside AddNew.
    EXPECT_THROW(rs->Update(), EngineError); // no AddNew
    EXPECT_THROW(rs->Fields(QStringLiteral("con_id")) = QStringLiteral("4"), EngineError);

    // Through a sorted recordset derived from a dynaset over an SQL text.
    auto docs = db->OpenRecordset(QStringLiteral("SELECT * FROM documenttypetable"));
    docs->setSort(QStringLiteral("code"));
    auto sorted = docs->OpenRecordset();
    sorted->AddNew();
    sorted->Fields(QStringLiteral("code")) = QStringLiteral("4");
    sorted->Fields(QStringLiteral("EntityType")) = QStringLiteral("Atlas");
    sorted->Update();
    // The row added through the set derived from an SQL dynaset reaches documenttypetable, found
    // by 'atlas' although stored as 'Atlas'.
    EXPECT_EQ(rows(QStringLiteral("SELECT code + 0 FROM documenttypetable WHERE EntityType = 'atlas'")), QStringList{"4"});
}

// Only a dynaset over one table, without DISTINCT, a join or dbReadOnly, is updatable; a snapshot
// is not, nor is the stored query qry3, though it reads one table.
TEST_F(RecordsetTest, OnlyADynasetOverOneTableIsUpdatable)
{
    db->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM master where ciid = 'S00003'"));
    struct Case
    {
        QString source;
        int type;
        int options;
        bool updatable;
    };
    const Case cases[] = {
        {"master", dbOpenDynaset, 0, true},
        {"SELECT * FROM master WHERE DcTy = 3", dbOpenDynaset, 0, true},
        {"SELECT * FROM master", dbOpenSnapshot, 0, false},
        {"SELECT * FROM master", dbOpenDynaset, dbReadOnly, false},
        {"SELECT DISTINCT Auth FROM master", dbOpenDynaset, 0, false},
        {"SELECT master.CiId FROM master INNER JOIN reference ON master.CiId = reference.citid", dbOpenDynaset, 0, false},
        {"qry3", dbOpenDynaset, 0, false},
    };
    for (const Case &c : cases) {
        auto rs = db->OpenRecordset(c.source, c.type, c.options);
        EXPECT_EQ(rs->Updatable(), c.updatable) << c.source.toStdString();
        // Each set that is not updatable refuses AddNew too.
        if (!c.updatable) {
            EXPECT_THROW(rs->AddNew(), EngineError) << c.source.toStdString();
        }
    }
}

TEST_F(RecordsetTest, AClosedRecordsetOrDatabaseCannotBeUsed)
{
    auto rs = db->OpenRecordset(QStringLiteral("keywords"));
    // After Close every use throws, a second Close included.
    rs->Close();
    EXPECT_THROW(rs->MoveFirst(), EngineError);
    EXPECT_THROW(rs->RecordCount(), EngineError);
    EXPECT_THROW(rs->Close(), EngineError);

    auto open = db->OpenRecordset(QStringLiteral("keywords"));
    // Closing the database leaves an open recordset readable, its rows read at open, but no longer
    // updatable; the database's own calls throw.
    db->Close();
    EXPECT_FALSE(open->Updatable());
    EXPECT_EQ(open->Fields(0).Value().toString(), QStringLiteral("fish")); // rows were read at open
    EXPECT_THROW(db->OpenRecordset(QStringLiteral("keywords")), EngineError);
    EXPECT_THROW(db->TableDefs().names(), EngineError);
}

/// A working table of the connection's temp schema, `sel`, beside a stored table `mainsel` with the
/// same columns and rows, whose recordsets are read whole at open: what a recordset over `sel` must
/// show. The column `extra` has no declared type.
class TempRecordsetTest : public RecordsetTest
{
protected:
    void SetUp() override
    {
        RecordsetTest::SetUp();
        makeTables();
    }

    // Drops first, so the tables can be rebuilt between cases of one test.
    void makeTables()
    {
        SqliteConnection &c = DatabaseTestAccess::connection(*db);
        for (const char *table : {"temp.sel", "temp.sel2", "main.mainsel"})
            c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
        const QString columns = QStringLiteral("(CiId TEXT(10) COLLATE NOCASE, Auth TEXT(255) COLLATE NOCASE, DcTy LONG INTEGER, extra)");
        c.exec(QStringLiteral("CREATE TEMP TABLE sel ") + columns);
        c.exec(QStringLiteral("CREATE TEMP TABLE sel2 ") + columns);
        c.exec(QStringLiteral("CREATE TABLE mainsel ") + columns);
        // `extra` is first Null, then a number, then text: its type depends on the order read.
        c.exec(QStringLiteral("INSERT INTO sel SELECT CiId, Auth, DcTy, CASE CiId WHEN 'B00001' THEN NULL "
                              "WHEN 'b00002' THEN 7 ELSE 'x' || DcTy END FROM master ORDER BY MdDt"));
        // mainsel is the stored twin of sel; recordsets over it are always read whole and serve as
        // the reference.
        c.exec(QStringLiteral("INSERT INTO mainsel SELECT * FROM sel"));
    }

    /// Every row with the field names and types, as a recordset reads them.
    static QStringList described(const std::shared_ptr<Recordset> &rs)
    {
        QStringList out;
        for (int i = 0; i < rs->fieldCount(); ++i)
            out << rs->Fields(i).Name() + QLatin1Char(':') + QString::number(rs->Fields(i).Type());
        return out + rowsOf(rs);
    }
};

TEST_F(TempRecordsetTest, APlainReadOfATempTableReadsItsRowsByIdAndShowsWhatAWholeReadShows)
{
    struct Case
    {
        const char *source;
        bool byId;
    };
    // Reading by id holds for plain selects of sel, with WHERE, ORDER BY by name, an alias or a
    // subquery in WHERE; DISTINCT, TOP, swapped aliases, ORDER BY position, GROUP BY, a join, a
    // subquery in FROM, a computed column or a stored table read whole.
    const Case cases[] = {
        {"sel", true},
        {"SELECT * FROM sel", true},
        {"SELECT CiId, extra FROM sel WHERE DcTy = 3 ORDER BY CiId DESC", true},
        {"SELECT s.* FROM sel AS s WHERE s.Auth Like 's*'", true},
        {"SELECT * FROM [sel] ORDER BY extra, CiId", true},
        {"SELECT * FROM sel WHERE CiId IN (SELECT CiId FROM master WHERE DcTy = 3)", true},
        {"SELECT * FROM sel WHERE DcTy = 99", true},
        {"SELECT DISTINCT Auth FROM sel", false},
        {"SELECT TOP 2 * FROM sel ORDER BY CiId", false},
        {"SELECT CiId AS Auth, Auth AS CiId FROM sel ORDER BY Auth", false},
        {"SELECT * FROM sel ORDER BY 3, 1", false},
        {"SELECT Auth, count(*) AS n FROM sel GROUP BY Auth", false},
        {"SELECT sel.CiId, master.Titl FROM sel INNER JOIN master ON sel.CiId = master.CiId", false},
        {"SELECT * FROM (SELECT * FROM sel)", false},
        {"SELECT CiId & 'x' AS k FROM sel", false},
        {"SELECT * FROM master", false},
    };
    // Word boundaries replace sel in sel.CiId and [sel] without touching longer words.
    const QRegularExpression tableName(QStringLiteral("\\bsel\\b"));
    for (const Case &c : cases) {
        const QString source = QString::fromUtf8(c.source);
        SCOPED_TRACE(c.source);
        auto rs = db->OpenRecordset(source);
        EXPECT_EQ(rs->readsRowsFromTable(), c.byId);
        // The same query over mainsel, read whole, must describe the same fields, types and rows.
        auto whole = db->OpenRecordset(QString(source).replace(tableName, QStringLiteral("mainsel")));
        EXPECT_FALSE(whole->readsRowsFromTable());
        EXPECT_EQ(described(rs), described(whole));
    }
}

TEST_F(TempRecordsetTest, ARecordsetStaysWhatItWasWhenTheConnectionChangesItsTable)
{
    // Each change is one way the connection can alter or remove sel under an open recordset.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"emptied and refilled",
         [&] {
             db->Execute(QStringLiteral("DELETE * FROM sel"));
             db->Execute(QStringLiteral("INSERT INTO sel SELECT CiId, Auth, DcTy, Null FROM master WHERE DcTy = 1"));
         }},
        {"updated", [&] { db->Execute(QStringLiteral("UPDATE sel SET Auth = 'x'")); }},
        {"bound delete", [&] { db->executeBound(QStringLiteral("DELETE FROM sel WHERE CiId = ?"), {QStringLiteral("B00001")}); }},
        {"prepared insert", [&] { db->prepare(QStringLiteral("INSERT INTO sel (CiId) VALUES (?)")).execute({QStringLiteral("Z1")}); }},
        {"renamed round", [&] { db->renameTablesRound({QStringLiteral("sel"), QStringLiteral("sel2")}); }},
        {"deleted from TableDefs", [&] { db->TableDefs().Delete(QStringLiteral("sel")); }},
        {"dropped", [&] { db->Execute(QStringLiteral("DROP TABLE sel")); }},
        {"altered", [&] { db->Execute(QStringLiteral("ALTER TABLE sel ADD COLUMN more LONG")); }},
        {"added to by another recordset",
         [&] {
             auto other = db->OpenRecordset(QStringLiteral("sel"));
             other->AddNew();
             other->Fields(QStringLiteral("CiId")) = QStringLiteral("N1");
             other->Update();
             // The set that made the change keeps reading by id and sees its own row: 6 rows, N1
             // last.
             EXPECT_TRUE(other->readsRowsFromTable());
             other->MoveLast();
             EXPECT_EQ(other->RecordCount(), 6);
             EXPECT_EQ(other->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("N1"));
         }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // Rebuilt each time, since an earlier case emptied, renamed, altered or dropped sel.
        makeTables();
        const QStringList expected = described(db->OpenRecordset(QStringLiteral("SELECT * FROM mainsel ORDER BY CiId")));
        auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM sel ORDER BY CiId"));
        ASSERT_TRUE(rs->readsRowsFromTable());
        // Writes to other tables, temp or stored, leave it reading by id.
        db->Execute(QStringLiteral("INSERT INTO sel2 SELECT * FROM sel"));
        db->Execute(QStringLiteral("DELETE * FROM mainsel WHERE CiId = 'nothing'"));
        EXPECT_TRUE(rs->readsRowsFromTable());
        // After the change the set must stop reading by id yet still show sel as it was at open.
        change();
        EXPECT_FALSE(rs->readsRowsFromTable());
        EXPECT_EQ(described(rs), expected);
    }
}

TEST_F(TempRecordsetTest, AKeptStatementThatNowReachesATempTableStillKeepsTheRows)
{
    // The statement is prepared and kept (and what it changes learned, a set over another temp
    // table being open) while the name means a stored table...
    auto other = db->OpenRecordset(QStringLiteral("sel"));
    ASSERT_TRUE(other->readsRowsFromTable());
    // The DELETE is prepared and kept while shadow names the stored table.
    db->Execute(QStringLiteral("CREATE TABLE shadow (k LONG)"));
    db->Execute(QStringLiteral("DELETE * FROM shadow"));
    // ...and run again once a temp table of that name hides it.
    SqliteConnection &c = DatabaseTestAccess::connection(*db);
    // A temp table of the same name now hides the stored one.
    c.exec(QStringLiteral("CREATE TEMP TABLE shadow (k LONG INTEGER)"));
    c.exec(QStringLiteral("INSERT INTO temp.shadow VALUES (1), (2)"));
    auto rs = db->OpenRecordset(QStringLiteral("shadow"));
    ASSERT_TRUE(rs->readsRowsFromTable());
    // The kept DELETE now reaches temp.shadow; rs must notice and keep its rows 1 and 2, while
    // other, over sel, stays reading by id.
    db->Execute(QStringLiteral("DELETE * FROM shadow"));
    EXPECT_FALSE(rs->readsRowsFromTable());
    EXPECT_TRUE(other->readsRowsFromTable());
    EXPECT_EQ(rowsOf(rs), (QStringList{"1", "2"}));
}

TEST_F(TempRecordsetTest, RowsAddedInATransactionStayWithTheRecordsetAfterARollbackAndAClose)
{
    db->BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO sel (CiId, DcTy) VALUES ('Z9', 9)"));
    // The set is opened inside the transaction, so it sees the inserted Z9 row.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT CiId, DcTy FROM sel WHERE DcTy = 9"));
    ASSERT_TRUE(rs->readsRowsFromTable());
    // The rollback takes Z9 out of the table, yet the set keeps it.
    db->Rollback();
    EXPECT_EQ(rowsOf(rs), QStringList{"Z9|9"});
    EXPECT_TRUE(rows(QStringLiteral("SELECT CiId FROM sel WHERE DcTy = 9")).isEmpty());

    auto open = db->OpenRecordset(QStringLiteral("SELECT CiId FROM sel ORDER BY CiId"));
    ASSERT_TRUE(open->readsRowsFromTable());
    // The set has only reached its last row when the database closes; it still shows all 5 rows,
    // T00007 being last in CiId order.
    open->MoveLast();
    db->Close();
    EXPECT_EQ(open->RecordCount(), 5);
    EXPECT_EQ(open->Fields(0).Value().toString(), QStringLiteral("T00007"));
    EXPECT_EQ(rowsOf(open).size(), 5);
}

TEST_F(TempRecordsetTest, AReopenedPlaceIsTheSameAndAnUpdateAddsItsRowById)
{
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM sel ORDER BY CiId"));
    rs->Move(2);
    // After Move(2) the set has reached rows 0 to 2, so the reopened set counts 3 and stands at
    // position 2; after MoveLast a reopen counts 5.
    auto again = Recordset::reopen(rs->place());
    EXPECT_TRUE(again->readsRowsFromTable());
    EXPECT_EQ(again->RecordCount(), 3);
    EXPECT_EQ(again->AbsolutePosition(), 2);
    EXPECT_EQ(again->Updatable(), rs->Updatable());
    EXPECT_EQ(again->Fields(0).Value().toString(), rs->Fields(0).Value().toString());
    again->MoveLast();
    EXPECT_EQ(Recordset::reopen(again->place())->RecordCount(), 5);

    rs->AddNew();
    rs->Fields(QStringLiteral("CiId")) = QStringLiteral("A1");
    // extra has no declared type, so the number 2.5 is stored as given and reads back as "2.5".
    rs->Fields(QStringLiteral("extra")) = 2.5;
    rs->Update();
    EXPECT_TRUE(rs->readsRowsFromTable());
    // Another set over the same table, here the reopened one, switches to keeping its rows and
    // still holds 5.
    EXPECT_FALSE(again->readsRowsFromTable()); // another set over the table keeps its rows
    // rs keeps position 2 and counts 3 reached plus 1 added; MoveLast goes to position 5 of its 6
    // rows, the new A1 last although it would sort first.
    EXPECT_EQ(rs->AbsolutePosition(), 2);
    EXPECT_EQ(rs->RecordCount(), 4);
    rs->MoveLast();
    EXPECT_EQ(rs->AbsolutePosition(), 5);
    EXPECT_EQ(rs->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("A1"));
    EXPECT_EQ(rs->Fields(QStringLiteral("extra")).Value().toString(), QStringLiteral("2.5"));
    EXPECT_EQ(rowsOf(again).size(), 5);
}

/// A table whose rows, read whole, far exceed what a recordset keeps in memory, with temporary files
/// made in a folder of the test's own.
class LargeRecordsetTest : public EngineTest
{
protected:
    // Matches the 30000 the recursive query below counts up to.
    static constexpr int kRows = 30000;

    void SetUp() override
    {
        EngineTest::SetUp();
        temp = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
        QDir().mkpath(temp);
        // qgetenv gives a null QByteArray when TMPDIR is unset, letting TearDown tell unset from
        // empty.
        previousTemp = qgetenv("TMPDIR");
        // The tests expect the engine's temporary files in this folder, so they can check it is
        // left empty and remove it.
        qputenv("TMPDIR", QFile::encodeName(temp));
        // Texts of 150 to 400 bytes (one of 600,000), some Null, some beyond ASCII; a blob now and then.
        DatabaseTestAccess::connection(*db).exec(QStringLiteral(
            "CREATE TABLE big (id LONG INTEGER, name TEXT(255) COLLATE NOCASE, amount DOUBLE, note MEMO TEXT COLLATE NOCASE, "
            "pic LONGBINARY BLOB)"));
        // Name is Null where id % 7 == 0 (7, 14, ...), note is empty where id % 11 == 0 and
        // otherwise 150 + id % 251 hex characters (150 to 400), pic a blob of id % 50 random bytes
        // where id % 13 == 0, and amount id / 4.0 (id 6 gives 1.5).
        DatabaseTestAccess::connection(*db).exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO big SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'Röd ' || i END, i / 4.0, "
            "CASE WHEN i % 11 = 0 THEN '' ELSE substr(hex(randomblob(200)), 1, 150 + i % 251) END, "
            "CASE WHEN i % 13 = 0 THEN randomblob(i % 50) END FROM n"));
        // One row larger than what is read back from the file at a time.
        DatabaseTestAccess::connection(*db).exec(QStringLiteral("UPDATE big SET note = hex(randomblob(300000)) WHERE id = 15000"));
    }
    void TearDown() override
    {
        // Restores TMPDIR, unsetting it if it was unset before.
        if (previousTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemp);
        EngineTest::TearDown();
    }

    /// Every row of a query read with SQLite's own C interface (on the database's connection, which
    /// alone sees its temp tables), as the rows() of the fixture print them (blobs as hex).
    QStringList direct(const char *sql) const
    {
        // Uses the database's own handle, so a temp table named big hides the stored one here just
        // as it does for the recordset.
        sqlite3 *raw = DatabaseTestAccess::connection(*db).handle();
        sqlite3_stmt *stmt = nullptr;
        // EXPECT rather than ASSERT, since this function returns a value.
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr), SQLITE_OK);
        QStringList out;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << directRow(stmt);
        sqlite3_finalize(stmt);
        return out;
    }
    static QString directRow(sqlite3_stmt *stmt)
    {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                cells << QStringLiteral("<null>");
                break;
            case SQLITE_BLOB:
                cells << QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c)).toHex();
                break;
            case SQLITE_FLOAT:
                // QString::number's default format, as current() uses, so both sides print a
                // double alike.
                cells << QString::number(sqlite3_column_double(stmt, c));
                break;
            default:
                // Integers and text both print through SQLite's text form.
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
            }
        }
        return cells.join(QLatin1Char('|'));
    }
    static QString current(Recordset &rs)
    {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.Fields(i).Value();
            // An invalid QVariant stands for Null; blobs print as hex and doubles as in directRow,
            // giving the same line for the same row.
            cells << (!v.isValid()                              ? QStringLiteral("<null>")
                      : v.typeId() == QMetaType::QByteArray     ? QString::fromLatin1(v.toByteArray().toHex())
                      : v.typeId() == QMetaType::Double         ? QString::number(v.toDouble())
                                                                : v.toString());
        }
        return cells.join(QLatin1Char('|'));
    }
    QString temp;
    QByteArray previousTemp;
};

/// The large table as a stored table (read whole at open), and copied into a temp table of the
/// same name, which hides the stored one (its rows read by id as they are asked for).
class LargeRecordsetWalk : public LargeRecordsetTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        LargeRecordsetTest::SetUp();
        // False keeps only the stored table; true copies it into a temp table of the same name,
        // which hides it.
        if (!GetParam())
            return;
        SqliteConnection &c = DatabaseTestAccess::connection(*db);
        c.exec(QStringLiteral("CREATE TEMP TABLE big (id LONG INTEGER, name TEXT(255) COLLATE NOCASE, amount DOUBLE, "
                              "note MEMO TEXT COLLATE NOCASE, pic LONGBINARY BLOB)"));
        c.exec(QStringLiteral("INSERT INTO temp.big SELECT * FROM main.big"));
    }
};

INSTANTIATE_TEST_SUITE_P(StoredAndTemp, LargeRecordsetWalk, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "TempTable" : "StoredTable"; });

TEST_P(LargeRecordsetWalk, WalkedForwardBackwardByPositionAndFindMatchesSqlite)
{
    // With DESC, the Null names, sorted lowest by SQLite, come last; ties on name fall back to id.
    const QStringList expected = direct("SELECT * FROM big ORDER BY name COLLATE NOCASE DESC, id");
    ASSERT_EQ(expected.size(), kRows);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM big ORDER BY name DESC, id"), dbOpenDynaset);
    // Even over 30000 rows, RecordCount is 1 at open.
    EXPECT_EQ(rs->RecordCount(), 1);
    // Only the temp table is read by id; the stored one is read whole at open.
    EXPECT_EQ(rs->readsRowsFromTable(), GetParam());

    // Forward to the end, then backward to the start: every row as SQLite reads it.
    int row = 0;
    for (; !rs->EOF_(); rs->MoveNext(), ++row) {
        ASSERT_EQ(current(*rs), expected[row]) << "forward, row " << row;
    }
    EXPECT_EQ(row, kRows);
    EXPECT_EQ(rs->RecordCount(), kRows);
    rs->MoveLast();
    for (row = kRows - 1; !rs->BOF(); rs->MovePrevious(), --row) {
        ASSERT_EQ(current(*rs), expected[row]) << "backward, row " << row;
    }
    EXPECT_EQ(row, -1);

    // Jumps both ways, far and near, and back to a remembered position.
    rs->MoveFirst();
    // From position 0 the steps visit 29000, 1, 15001, 15002, 15001, 8001, 17001 and 1, all inside
    // 0 to 29999.
    for (const int step : {29000, -28999, 15000, 1, -1, -7000, 9000, -17000}) {
        const int from = rs->AbsolutePosition();
        rs->Move(step);
        ASSERT_EQ(rs->AbsolutePosition(), from + step);
        EXPECT_EQ(current(*rs), expected[from + step]) << "move " << step;
    }
    // Reaching position 12345 from the middle and again from the last row must give the same row.
    const int kept = 12345;
    rs->Move(kept - rs->AbsolutePosition());
    const QString keptRow = current(*rs);
    rs->MoveLast();
    rs->Move(kept - rs->AbsolutePosition());
    EXPECT_EQ(current(*rs), keptRow);

    // Finds in either direction land where SQLite's order says.
    const auto firstWhere = [&](const std::function<bool(const QString &)> &match) {
        return int(std::find_if(expected.begin(), expected.end(), match) - expected.begin());
    };
    const auto lastWhere = [&](const std::function<bool(const QString &)> &match) {
        // The index of the last match, or -1 when no row matches.
        return int(expected.rend() - std::find_if(expected.rbegin(), expected.rend(), match)) - 1;
    };
    const auto idIs = [](int id) { return [id](const QString &r) { return r.section('|', 0, 0).toInt() == id; }; };
    rs->FindFirst(QStringLiteral("id = 29998"));
    EXPECT_EQ(rs->AbsolutePosition(), firstWhere(idIs(29998)));
    // Like ignores case here for ö too, and matches Röd 1000 and Röd 10000 to Röd 10009; the last
    // of these in the sort order is expected.
    rs->FindLast(QStringLiteral("name like 'röd 1000*'"));
    EXPECT_EQ(rs->AbsolutePosition(),
              lastWhere([](const QString &r) { return r.section('|', 1, 1).startsWith(QStringLiteral("Röd 1000")); }));
    const int at = rs->AbsolutePosition();
    // FindNext searches forward only: when id 3 lies before the current row it reports NoMatch and
    // stays at the same position.
    rs->FindNext(QStringLiteral("id = 3"));
    EXPECT_EQ(rs->NoMatch(), firstWhere(idIs(3)) < at);
    EXPECT_EQ(rs->AbsolutePosition(), rs->NoMatch() ? at : firstWhere(idIs(3)));
    rs->FindPrevious(QStringLiteral("id = 3"));
    // When id 3 lies before the current row, searching backward must find it.
    EXPECT_FALSE(rs->NoMatch() && firstWhere(idIs(3)) < at);

    // A row added joins the set at its end and is in the table.
    rs->AddNew();
    rs->Fields(QStringLiteral("id")) = 30001;
    rs->Fields(QStringLiteral("name")) = QStringLiteral("Ångström");
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), kRows + 1);
    rs->MoveLast();
    EXPECT_EQ(current(*rs), direct("SELECT * FROM big WHERE id = 30001").value(0));
    rs->MovePrevious();
    EXPECT_EQ(current(*rs), expected.last());

    // The rows were read at open, or are read whole before the table goes; closing removes the file.
    db->TableDefs().Delete(QStringLiteral("big"));
    EXPECT_FALSE(rs->readsRowsFromTable());
    // From position 29999, the last original row, Move(-20000) lands on 9999, that is kRows -
    // 20001.
    rs->Move(-20000);
    EXPECT_EQ(current(*rs), expected[kRows - 20001]);
    rs->MoveFirst();
    EXPECT_EQ(current(*rs), expected.first());
    rs->Close();
    // Closing the set removes its temporary file, leaving the folder empty.
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
}

// The rows of a large result go on into a temporary file: without a folder for it the open fails.
TEST_F(LargeRecordsetTest, AnUnusableTemporaryFolderIsAFileFaultNamingIt)
{
    // Without the folder that TMPDIR names, the whole read of big, which needs a temporary file,
    // must fail as a file fault naming the file.
    QDir(temp).removeRecursively();
    try {
        db->OpenRecordset(QStringLiteral("big"));
        FAIL() << "opened without its temporary file";
    } catch (const EngineError &error) {
        EXPECT_TRUE(error.isFileFault());
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The temporary file \"") + temp + QStringLiteral("/korvis-rows-")))
            << error.message().toStdString();
    }
    // The database is untouched, and a small result needs no file.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM big")), QStringList{QString::number(kRows)});
    EXPECT_EQ(rows(QStringLiteral("SELECT name FROM big WHERE id = 2")), QStringList{"Röd 2"});
}

} // namespace
} // namespace korvis::engine::test
