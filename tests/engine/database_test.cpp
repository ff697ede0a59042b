// Databases: statements, table and query definitions, indexes, compaction, transactions.
#include "enginefixture.h"

#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace korvis::engine::test {
namespace {

// Fixture for every test here: the base setup provides the open database in db, then the sample
// catalogue is written into it, so each test starts from the same tables and rows.
class DatabaseTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first because db is dereferenced on the next line.
        EngineTest::SetUp();
        writeSampleCatalogue(*db);
    }

    /// Rebuilds an index the way both programs do at start-up.
    void rebuildIndex(const QString &table, const QString &name, const QString &field, bool unique)
    {
        // The new definition is built before anything is removed; the existing index of that name
        // is deleted only afterwards, and Append is where the engine builds the index. A build
        // that fails on duplicate keys therefore leaves the table with no index of that name, not
        // the old one.
        auto tableDef = db->TableDefs().Item(table);
        auto index = tableDef->CreateIndex(name);
        index->setUnique(unique);
        index->Fields().Append(index->CreateField(field));
        // Names are compared exactly here, so an existing index whose name differs only in letter
        // case is not deleted first.
        for (const auto &existing : tableDef->Indexes().items()) {
            if (existing->Name() == name)
                tableDef->Indexes().Delete(name);
        }
        tableDef->Indexes().Append(index);
    }
};

// Each dialect type name in CREATE TABLE maps to a field type. INTEGER becomes dbLong, like LONG,
// and TEXT(50) keeps its size.
TEST_F(DatabaseTest, CreateTableMapsTheDialectsTypes)
{
    db->Execute(QStringLiteral("CREATE TABLE t (a TEXT(50), b MEMO, c LONG, d DOUBLE, e DATETIME, f YESNO, g INTEGER)"));
    // The table was created as t but is found as "T": lookup ignores case.
    auto t = db->TableDefs().Item(QStringLiteral("T"));
    QList<int> types;
    for (const auto &field : t->Fields().items())
        types << field->Type();
    EXPECT_EQ(types, (QList<int>{dbText, dbMemo, dbLong, dbDouble, dbDate, dbBoolean, dbLong}));
    EXPECT_EQ(t->Fields().Item(QStringLiteral("a"))->Size(), 50);

    // Numbers typed as text into a number column are stored as numbers.
    db->Execute(QStringLiteral("INSERT INTO t (a, c, d) VALUES ('x', '12', '2.5')"));
    // '12' and '2.5' were stored as numbers, so c + 1 gives 13 and d * 2 gives 5. The row's
    // columns come back joined with '|'.
    EXPECT_EQ(rows(QStringLiteral("SELECT c + 1, d * 2 FROM t")), QStringList{"13|5"});
}

// SELECT INTO must copy each column's name, type, size and case-insensitive comparison, but never
// the source's indexes.
TEST_F(DatabaseTest, SelectIntoCopiesColumnsTypesAndCollationsButNotIndexes)
{
    rebuildIndex(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true);
    // The id '0' matches no sample row, so catseltable gets master's columns and no rows; copy2 is
    // then a copy of that copy.
    db->Execute(QStringLiteral("SELECT * INTO catseltable FROM master WHERE [ciid] = '0'"));
    db->Execute(QStringLiteral("SELECT * INTO copy2 FROM catseltable"));

    auto master = db->TableDefs().Item(QStringLiteral("master"))->Fields().items();
    auto copy = db->TableDefs().Item(QStringLiteral("copy2"))->Fields().items();
    ASSERT_EQ(copy.size(), master.size());
    // Master's 26 columns are all carried over, in the same order.
    ASSERT_EQ(copy.size(), 26u);
    for (size_t i = 0; i < copy.size(); ++i) {
        EXPECT_EQ(copy[i]->Name(), master[i]->Name());
        EXPECT_EQ(copy[i]->Type(), master[i]->Type()) << copy[i]->Name().toStdString();
        EXPECT_EQ(copy[i]->Size(), master[i]->Size()) << copy[i]->Name().toStdString();
    }
    // The unique CitIndex built on master above does not travel with SELECT INTO.
    EXPECT_EQ(db->TableDefs().Item(QStringLiteral("catseltable"))->Indexes().Count(), 0);

    // The copy of a copy still compares text without regard to case.
    db->Execute(QStringLiteral("INSERT INTO copy2 SELECT * FROM master"));
    // 'JONES' and 'g00001' each find exactly one row, so case-insensitive comparison survived two
    // copies. The single match also shows copy2 held no rows before the INSERT.
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM copy2 WHERE Auth = 'JONES'")), QStringList{"G00001"});
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM copy2 WHERE CiId = 'g00001'")), QStringList{"G00001"});
    // The 5 is the INSERT's count: all five master rows were copied.
    EXPECT_EQ(db->RecordsAffected(), 5);

    // The new table is made whole or not at all.
    EXPECT_THROW(db->Execute(QStringLiteral("SELECT * INTO broken FROM master WHERE nosuchcolumn = 1")), EngineError);
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("broken")));
    // copy2 already exists, so SELECT INTO that name is refused.
    EXPECT_THROW(db->Execute(QStringLiteral("SELECT * INTO copy2 FROM master")), EngineError);
}

// Rebuilding deletes any index of the same name and builds it again. A unique rebuild fails when
// the data holds duplicate keys.
TEST_F(DatabaseTest, IndexRebuildBuildsAndRefusesDuplicateKeys)
{
    // Run twice: the second call deletes the first index, so master still ends with exactly one
    // index.
    rebuildIndex(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true);
    rebuildIndex(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true);
    // A non-unique index on a column literally named unique keeps setUnique(false).
    rebuildIndex(QStringLiteral("reference"), QStringLiteral("uniqueidx"), QStringLiteral("unique"), false);
    auto indexes = db->TableDefs().Item(QStringLiteral("master"))->Indexes().items();
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0]->Name(), QStringLiteral("CitIndex"));
    EXPECT_TRUE(indexes[0]->Unique());
    EXPECT_FALSE(db->TableDefs().Item(QStringLiteral("reference"))->Indexes().Item(QStringLiteral("uniqueidx"))->Unique());

    // The unique index compares without regard to case, as the catalogue ids do.
    EXPECT_THROW(db->Execute(QStringLiteral("INSERT INTO master (CiId) VALUES ('g00001')")), EngineError);

    // A duplicate id makes the rebuild fail; the old index is gone, none is half-built.
    db->TableDefs().Item(QStringLiteral("master"))->Indexes().Delete(QStringLiteral("CitIndex"));
    // The sample catalogue already holds B00001, so this row duplicates an id exactly.
    db->Execute(QStringLiteral("INSERT INTO master (CiId) VALUES ('B00001')"));
    EXPECT_THROW(rebuildIndex(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true), EngineError);
    // The index was deleted just above and the failed Append built nothing, so master has no
    // indexes at all.
    EXPECT_EQ(db->TableDefs().Item(QStringLiteral("master"))->Indexes().Count(), 0);
    // Deleting an index that does not exist is an error, not a no-op.
    EXPECT_THROW(db->TableDefs().Item(QStringLiteral("master"))->Indexes().Delete(QStringLiteral("CitIndex")), EngineError);
}

// holds compares an unsaved definition with what is stored. It matches the index name exactly, the
// field name without regard to case, uniqueness, the owning table and the collation the engine
// would use.
TEST_F(DatabaseTest, AnIndexIsHeldOnlyWhenStoredExactlyAsAppendWouldBuildIt)
{
    // Builds a definition only; nothing is appended, so testing it with holds never changes the
    // file.
    auto indexOn = [&](const QString &table, const QString &name, const QString &field, bool unique) {
        auto index = db->TableDefs().Item(table)->CreateIndex(name);
        index->setUnique(unique);
        index->Fields().Append(index->CreateField(field));
        return index;
    };
    auto master = db->TableDefs().Item(QStringLiteral("master"));
    // No CitIndex is stored yet, so even a matching definition is not held.
    EXPECT_FALSE(master->Indexes().holds(*indexOn(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true)));
    rebuildIndex(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("CiId"), true);

    // Each row gives the definition to test and the holds result it must produce.
    const struct
    {
        QString name;
        QString field;
        bool unique;
        bool held;
    } cases[] = {
        {QStringLiteral("CitIndex"), QStringLiteral("CiId"), true, true},
        {QStringLiteral("CitIndex"), QStringLiteral("ciid"), true, true}, // a column's name has no case
        {QStringLiteral("citindex"), QStringLiteral("ciid"), true, false}, // the rebuild would rename it
        {QStringLiteral("CitIndex"), QStringLiteral("ciid"), false, false},
        {QStringLiteral("CitIndex"), QStringLiteral("Auth"), true, false},
        {QStringLiteral("OtherIndex"), QStringLiteral("ciid"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.field.toStdString());
        // A fresh definition is built for each case, so no case can affect the next.
        EXPECT_EQ(master->Indexes().holds(*indexOn(QStringLiteral("master"), c.name, c.field, c.unique)), c.held);
    }
    // An index of the same name on another table, or one made with a collation of its own, is not it.
    EXPECT_FALSE(db->TableDefs().Item(QStringLiteral("reference"))->Indexes().holds(
        *indexOn(QStringLiteral("reference"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true)));
    master->Indexes().Delete(QStringLiteral("CitIndex"));
    // Bypasses the engine's own index building to store an index with the same name and column but
    // a binary collation. It would compare ids by exact case, so it is not what Append builds and
    // holds must reject it.
    DatabaseTestAccess::connection(*db).exec(QStringLiteral("CREATE UNIQUE INDEX \"CitIndex\" ON \"master\" (\"CiId\" COLLATE BINARY)"));
    EXPECT_FALSE(master->Indexes().holds(*indexOn(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("CiId"), true)));
}

// Corrupts one page of the table's data after a plain index was kept. readKeys must then report a
// file fault naming the file, for both table sizes.
TEST_F(DatabaseTest, ReadingTheKeysOfAKeptIndexFindsADamagedTable)
{
    // A small table is read on the database's own connection; a large one in row ranges on
    // connections of their own. A flipped page of the table is found either way, wherever it lies.
    struct Case
    {
        // Small or large, which per the comment above picks the reading path.
        int rows;
        // Fraction of the way through the table's pages where one page is inverted.
        double damageAt; ///< where in the table's part of the file; < 0: no damage
    };
    // Each size is run clean and damaged; the large one is damaged near its start and near its
    // end.
    for (const Case c : {Case{500, -1}, Case{500, 0.5}, Case{40000, -1}, Case{40000, 0.1}, Case{40000, 0.9}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, damage at " + std::to_string(c.damageAt));
        // Each case rebuilds big.mdb from scratch, so damage from an earlier case cannot leak into
        // the next.
        db->Close();
        QFile::remove(QStringLiteral("big.mdb"));
        db = DBEngine::CreateDatabase(QStringLiteral("big.mdb"));
        db->Execute(QStringLiteral("CREATE TABLE big (id TEXT(10), body MEMO)"));
        // All inserts commit together as one transaction.
        db->BeginTrans();
        for (int i = 0; i < c.rows; ++i)
            db->Execute(QStringLiteral("INSERT INTO big VALUES ('%1', '%2')").arg(i).arg(QString(120, QLatin1Char('a' + i % 26))));
        db->CommitTrans();
        // The size is taken before the index is built, so pages below tableEnd belong to the table
        // and schema and the index's own pages lie beyond it.
        const qint64 tableEnd = QFileInfo(QStringLiteral("big.mdb")).size();
        auto index = db->TableDefs().Item(QStringLiteral("big"))->CreateIndex(QStringLiteral("bigidx"));
        index->Fields().Append(index->CreateField(QStringLiteral("id")));
        db->TableDefs().Item(QStringLiteral("big"))->Indexes().Append(index);
        db->Close();
        if (c.damageAt >= 0) {
            QFile file(QStringLiteral("big.mdb"));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Picks a page between the second page and the last page before tableEnd, never the
            // first page, which holds SQLite's file header. Example: tableEnd of 81920 bytes is 20
            // pages; (20 - 2) * 0.5 + 1 = 10, so bytes 40960 to 45055 are inverted.
            const qint64 page = qint64(double(tableEnd / 4096 - 2) * c.damageAt + 1) * 4096;
            ASSERT_TRUE(file.seek(page));
            QByteArray bytes = file.read(4096);
            // Inverting every byte changes the whole page, so the damage cannot happen to leave
            // valid data.
            for (char &b : bytes)
                b = char(~b);
            ASSERT_TRUE(file.seek(page));
            ASSERT_EQ(file.write(bytes), 4096);
        }
        db = DBEngine::OpenDatabase(QStringLiteral("big.mdb"));
        auto tableDef = db->TableDefs().Item(QStringLiteral("big"));
        auto wanted = tableDef->CreateIndex(QStringLiteral("bigidx"));
        wanted->Fields().Append(wanted->CreateField(QStringLiteral("id")));
        // The stored definition is still recognised, because it is read from the schema and not
        // from the damaged page.
        ASSERT_TRUE(tableDef->Indexes().holds(*wanted));
        if (c.damageAt < 0) {
            // An undamaged file only has to read without error; nothing more is checked.
            EXPECT_NO_THROW(tableDef->Indexes().readKeys(*wanted));
            continue;
        }
        try {
            tableDef->Indexes().readKeys(*wanted);
            // Reached only if readKeys returned normally despite the damaged page.
            ADD_FAILURE() << "a damaged table was read as sound";
        } catch (const EngineError &e) {
            // The error must be classed as a fault of the file and name the file.
            EXPECT_TRUE(e.isFileFault()) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("big.mdb"))) << e.what();
        }
    }
}

TEST_F(DatabaseTest, TableDefsRenameDeleteAndCreate)
{
    // The table name holds spaces and needs brackets.
    db->Execute(QStringLiteral("CREATE TABLE [Entity type Lookup Tables] (code LONG, EntityType TEXT(50))"));
    // The saved query created here is checked at the end not to appear among the table
    // definitions.
    db->CreateQueryDef(QStringLiteral("qry1"), QStringLiteral("SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = tempshape.[unique];"));
    // The rename finds the table by exact name over items(), then renames it through setName.
    for (const auto &tableDef : db->TableDefs().items()) {
        if (tableDef->Name() == QStringLiteral("Entity type Lookup Tables"))
            tableDef->setName(QStringLiteral("DocumentTypeTable2"));
    }
    // contains ignores case, so the lower-case spelling finds the renamed table.
    EXPECT_TRUE(db->TableDefs().contains(QStringLiteral("documenttypetable2")));
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("Entity type Lookup Tables")));
    // A change of letter case only is a rename too.
    db->TableDefs().Item(QStringLiteral("documenttypetable2"))->setName(QStringLiteral("DOCUMENTTYPETABLE2"));
    // names() reports the stored spelling, so after a case-only rename the new spelling is what it
    // lists.
    EXPECT_TRUE(db->TableDefs().names().contains(QStringLiteral("DOCUMENTTYPETABLE2")));

    // The table and its unique index are built as definitions first; appending to TableDefs is
    // what creates the table.
    auto newTable = db->CreateTableDef(QStringLiteral("scratch"));
    newTable->Fields().Append(newTable->CreateField(QStringLiteral("name"), dbText, 20));
    newTable->Fields().Append(newTable->CreateField(QStringLiteral("n"), dbLong));
    auto index = newTable->CreateIndex(QStringLiteral("scratchname"));
    index->setUnique(true);
    index->Fields().Append(index->CreateField(QStringLiteral("name")));
    newTable->Indexes().Append(index);
    db->TableDefs().Append(newTable);
    EXPECT_TRUE(newTable->isStored());
    db->Execute(QStringLiteral("INSERT INTO scratch VALUES ('a', 1)"));
    // The unique index ignores case, so 'A' duplicates the stored 'a'.
    EXPECT_THROW(db->Execute(QStringLiteral("INSERT INTO scratch VALUES ('A', 2)")), EngineError);
    // Appending a definition that is already stored is refused.
    EXPECT_THROW(db->TableDefs().Append(newTable), EngineError);

    // Delete ignores case; deleting the same table again throws.
    db->TableDefs().Delete(QStringLiteral("SCRATCH"));
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("scratch")));
    EXPECT_THROW(db->TableDefs().Delete(QStringLiteral("scratch")), EngineError);
    // Saved queries and our own bookkeeping are not table definitions.
    for (const QString &name : db->TableDefs().names()) {
        EXPECT_NE(name, QStringLiteral("qry1"));
        EXPECT_FALSE(name.startsWith(QStringLiteral("korvis_")));
    }
}

// CreateQueryDef stores the query at once, with no separate Append, and keeps its text exactly as
// given.
TEST_F(DatabaseTest, SavedQueriesAreStoredAtOnceWithTheirText)
{
    const QString qry1 = QStringLiteral("SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = tempshape.[unique];");
    auto def = db->CreateQueryDef(QStringLiteral("qry1"), qry1);
    EXPECT_EQ(def->SQL(), qry1);
    db->Close();
    // The query is read back through a new open of the file.
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));

    // Lookup ignores case.
    auto found = db->QueryDefs().Item(QStringLiteral("QRY1"));
    EXPECT_EQ(found->SQL(), qry1);
    // It reads tempshape once that exists.
    db->Execute(QStringLiteral("CREATE TABLE tempshape ([unique] LONG)"));
    db->Execute(QStringLiteral("INSERT INTO tempshape VALUES (11)"));
    // The one row is the reference citid joined to tempshape's [unique] of 11.
    EXPECT_EQ(rowsOf(found->OpenRecordset()), QStringList{"b00002"});

    // Creating a second query with the same name is refused.
    EXPECT_THROW(db->CreateQueryDef(QStringLiteral("qry1"), qry1), EngineError);
    for (const auto &q : db->QueryDefs().items()) {
        if (q->Name() == QStringLiteral("qry1"))
            db->QueryDefs().Delete(q->Name());
    }
    EXPECT_EQ(db->QueryDefs().Count(), 0);
    // Deleting a query that is no longer there throws.
    EXPECT_THROW(db->QueryDefs().Delete(QStringLiteral("qry1")), EngineError);
    // This DELETE is refused as a saved query and is not stored.
    EXPECT_THROW(db->CreateQueryDef(QStringLiteral("bad"), QStringLiteral("DELETE * FROM master")), EngineError);
}

// Session tables live only on this connection. They hide stored tables of the same name, and they
// are gone when the connection closes.
TEST_F(DatabaseTest, SessionTablesArePrivateToTheConnectionAndCloseWithIt)
{
    // A stored table of a session name, as a file written before keeps it.
    db->Execute(QStringLiteral("SELECT CiId INTO sel FROM master WHERE CiId = 'G00001'"));
    // Session names match without regard to case: "SEL" covers sel.
    db->setSessionTables({QStringLiteral("SEL"), QStringLiteral("lvl0"), QStringLiteral("g")});
    // The file's size is recorded now so that nothing written to session tables can be seen
    // reaching it.
    const qint64 size = QFileInfo(QStringLiteral("test.mdb")).size();

    // Every way of making a table makes a session one, and it hides the stored one.
    db->Execute(QStringLiteral("SELECT CiId, Abst INTO sel FROM master WHERE CiId LIKE 'b*' ORDER BY CiId"));
    db->Execute(QStringLiteral("CREATE TABLE g (featureid LONG)"));
    auto level = db->CreateTableDef(QStringLiteral("lvl0"));
    level->Fields().Append(level->CreateField(QStringLiteral("CiId"), dbText, 10));
    level->Fields().Append(level->CreateField(QStringLiteral("Abst"), dbMemo));
    db->TableDefs().Append(level);
    // Filled well past the page cache: none of it reaches the file.
    db->BeginTrans();
    // One row with 4000 characters of text; each of the 12 copy steps below doubles the rows, 1 to
    // 2^12 = 4096, about 16 million characters in all.
    db->executeBound(QStringLiteral("INSERT INTO lvl0 VALUES (?, ?)"), {QStringLiteral("x"), QString(4000, QLatin1Char('a'))});
    for (int i = 0; i < 12; ++i)
        db->Execute(QStringLiteral("INSERT INTO lvl0 SELECT * FROM lvl0"));
    db->CommitTrans();
    // The session sel hides the stored one, which held only G00001.
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM sel")), (QStringList{"B00001", "b00002"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM lvl0")), QStringList{"4096"});
    // A saved query over one reads it; it is the session's too.
    db->CreateQueryDef(QStringLiteral("q"), QStringLiteral("SELECT CiId FROM sel WHERE CiId = 'b00002'"));
    // rows() accepts a saved query's name and runs it.
    EXPECT_EQ(rows(QStringLiteral("q")), QStringList{"b00002"});
    EXPECT_EQ(rowsOf(db->QueryDefs().Item(QStringLiteral("Q"))->OpenRecordset()), QStringList{"b00002"});
    EXPECT_TRUE(db->TableDefs().contains(QStringLiteral("g")));
    // The levels move round by name, never across to the file.
    db->renameTablesRound({QStringLiteral("sel"), QStringLiteral("lvl0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM sel")), QStringList{"4096"});
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM lvl0")), (QStringList{"B00001", "b00002"}));
    // master is a stored table, so it may not take part.
    EXPECT_THROW(db->renameTablesRound({QStringLiteral("sel"), QStringLiteral("master")}), EngineError);
    // Nothing above changed the file's size.
    EXPECT_EQ(QFileInfo(QStringLiteral("test.mdb")).size(), size);

    // Another program on the file sees only what the file stores.
    auto other = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    // A second connection sees only the stored sel row, not the session table, the session table g
    // or the query q.
    EXPECT_EQ(rowsOf(other->OpenRecordset(QStringLiteral("SELECT CiId FROM sel"))), QStringList{"G00001"});
    EXPECT_FALSE(other->TableDefs().contains(QStringLiteral("g")));
    EXPECT_FALSE(other->QueryDefs().names().contains(QStringLiteral("q")));
    other->Close();

    // Once q is deleted and the connection closed, a reopen finds the stored sel again and no
    // session tables.
    db->QueryDefs().Delete(QStringLiteral("q"));
    db->Close();
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM sel")), QStringList{"G00001"});
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("g")));
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("lvl0")));
}

// Deleting all of a session table inside a transaction gives the name fresh storage; the old rows
// are kept until rollback, or until the next transaction begins.
TEST_F(DatabaseTest, ASessionTableEmptiedInATransactionIsFilledAgainFromFreshPages)
{
    // sel is named a session table before it is created, so SELECT INTO makes it as one.
    db->setSessionTables({QStringLiteral("sel")});
    db->Execute(QStringLiteral("SELECT CiId, Abst INTO sel FROM master"));
    db->CreateQueryDef(QStringLiteral("q"), QStringLiteral("SELECT CiId FROM sel ORDER BY CiId"));
    const QStringList all = rows(QStringLiteral("q"));
    ASSERT_EQ(all.size(), 5);
    // Lists the tables in SQLite's temporary schema, where session tables are kept.
    const auto stored = [&] {
        return rows(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'table' ORDER BY name"));
    };

    // Emptied and filled in one transaction, as a search does; then undone.
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE * FROM sel"));
    // The full delete still reports the five rows it removed.
    EXPECT_EQ(db->RecordsAffected(), 5);
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM sel")).isEmpty());
    db->Execute(QStringLiteral("INSERT INTO sel SELECT CiId, Abst FROM master WHERE CiId LIKE 'b*'"));
    // The saved query finds the new rows through the name sel.
    EXPECT_EQ(rows(QStringLiteral("q")), (QStringList{"B00001", "b00002"})); // the saved query follows the name
    // Rollback restores all five rows, and only sel remains in the temporary schema.
    db->Rollback();
    EXPECT_EQ(rows(QStringLiteral("q")), all);
    EXPECT_EQ(stored(), QStringList{"sel"});

    // Committed: the old rows wait under another name, which no collection lists, until the next
    // transaction begins.
    db->BeginTrans();
    db->Execute(QStringLiteral("DELETE * FROM sel"));
    db->Execute(QStringLiteral("INSERT INTO sel SELECT CiId, Abst FROM master WHERE CiId LIKE 'g*'"));
    db->CommitTrans();
    EXPECT_EQ(rows(QStringLiteral("q")), QStringList{"G00001"});
    // After commit the temporary schema holds two tables: the new sel and the old rows.
    EXPECT_EQ(stored().size(), 2);
    // The hidden old table never appears among the table definitions.
    for (const QString &name : db->TableDefs().names())
        EXPECT_FALSE(name.startsWith(QStringLiteral("korvis_"))) << name.toStdString();
    db->BeginTrans();
    // Beginning a transaction discards the kept old rows, leaving sel alone.
    EXPECT_EQ(stored(), QStringList{"sel"});
    // A partial delete, and a delete outside a transaction, run as written.
    db->Execute(QStringLiteral("DELETE * FROM sel WHERE CiId = 'x'"));
    db->CommitTrans();
    // Outside a transaction a full delete also runs as written: it removes the one G00001 row.
    db->Execute(QStringLiteral("DELETE * FROM sel"));
    EXPECT_EQ(db->RecordsAffected(), 1);
    EXPECT_EQ(stored(), QStringList{"sel"});
}

// A mark on a session table lasts exactly until the table changes, whichever way it is changed,
// and every rollback ends it; reads and changes of other tables leave it.
TEST_F(DatabaseTest, AMarkOnASessionTableEndsAtItsNextChange)
{
    // One action on the database, and whether a mark on sel must still hold after it.
    struct Case
    {
        const char *name;
        std::function<void(Database &)> act;
        bool unchanged;
    };
    // The closure keeps the pointer to the literal, which stays valid for the whole run.
    const auto execute = [](const char *sql) { return [sql](Database &d) { d.Execute(QString::fromLatin1(sql)); }; };
    // Runs the statement inside a transaction, then commits or rolls back as asked.
    const auto inTransaction = [](const char *sql, bool commit) {
        return [sql, commit](Database &d) {
            d.BeginTrans();
            d.Execute(QString::fromLatin1(sql));
            commit ? d.CommitTrans() : d.Rollback();
        };
    };
    const Case cases[] = {
        {"insert", execute("INSERT INTO sel SELECT CiId, Abst FROM master"), false},
        {"bound insert", [](Database &d) { d.executeBound(QStringLiteral("INSERT INTO sel VALUES (?, ?)"), {1, 2}); }, false},
        {"update", execute("UPDATE sel SET Abst = 'x' WHERE CiId = 'G00001'"), false},
        {"partial delete", execute("DELETE * FROM sel WHERE CiId = 'G00001'"), false},
        {"delete all", execute("DELETE * FROM sel"), false},
        {"delete all in a transaction", inTransaction("DELETE * FROM sel", true), false},
        {"dropped", [](Database &d) { d.TableDefs().Delete(QStringLiteral("sel")); }, false},
        {"renamed round", [](Database &d) { d.renameTablesRound({QStringLiteral("sel"), QStringLiteral("other")}); }, false},
        {"a rollback that wrote another table", inTransaction("INSERT INTO other SELECT CiId, Abst FROM master", false), false},
        {"closed", [](Database &d) { d.Close(); }, false},
        {"read", [](Database &d) { d.OpenRecordset(QStringLiteral("SELECT * FROM sel"))->MoveLast(); }, true},
        {"another session table written", execute("INSERT INTO other SELECT CiId, Abst FROM master"), true},
        {"a commit that wrote another table", inTransaction("DELETE * FROM other", true), true},
        {"a stored table written", execute("UPDATE master SET Note = 'n' WHERE CiId = 'G00001'"), true},
    };
    int made = 0;
    // Each case gets a new file, marked1.mdb and up, so a drop, rename or close in one case cannot
    // touch the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->Close();
        db = DBEngine::CreateDatabase(QStringLiteral("marked%1.mdb").arg(++made));
        writeSampleCatalogue(*db);
        db->setSessionTables({QStringLiteral("sel"), QStringLiteral("other")});
        db->Execute(QStringLiteral("SELECT CiId, Abst INTO sel FROM master"));
        db->Execute(QStringLiteral("SELECT CiId, Abst INTO other FROM master"));
        // The mark is taken as "SEL": session names match without case.
        const auto mark = db->markSessionTable(QStringLiteral("SEL"));
        // A mark holds from the moment it is taken.
        ASSERT_TRUE(mark->unchanged());
        c.act(*db);
        EXPECT_EQ(mark->unchanged(), c.unchanged);
    }

    // A table of the file may be changed by other programs: its mark never holds. Nor does one
    // whose database is gone.
    EXPECT_FALSE(db->markSessionTable(QStringLiteral("master"))->unchanged());
    const auto mark = db->markSessionTable(QStringLiteral("sel"));
    // Destroying the database ends a mark that still exists.
    db.reset();
    EXPECT_FALSE(mark->unchanged());
}

// Compaction writes a new file with the queries, indexes and case-insensitive comparison of the
// source, leaves the source in place, and refuses a target or a source that would make it
// overwrite or invent a file.
TEST_F(DatabaseTest, CompactionMakesACheckedCopyAndRefusesAnExistingTarget)
{
    rebuildIndex(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true);
    db->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM master where ciid = 'S00003'"));
    // The database is closed before the file is compacted.
    db->Close();
    DBEngine::CompactDatabase(QStringLiteral("test.mdb"), QStringLiteral("test2.mdb"));
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("test.mdb")));
    auto copy = DBEngine::OpenDatabase(QStringLiteral("test2.mdb"));
    // The saved query still runs in the copy and finds S00003's author.
    EXPECT_EQ(rowsOf(copy->OpenRecordset(QStringLiteral("SELECT Auth FROM qry3"))), QStringList{"O'Brien"});
    EXPECT_EQ(copy->TableDefs().Item(QStringLiteral("master"))->Indexes().Count(), 1);
    // The copy still compares ids without regard to case.
    EXPECT_EQ(rowsOf(copy->OpenRecordset(QStringLiteral("SELECT CiId FROM master WHERE CiId = 'g00001'"))), QStringList{"G00001"});
    copy->Close();

    // The target's size is recorded to show that a refused compaction leaves it untouched.
    const qint64 size = QFileInfo(QStringLiteral("test2.mdb")).size();
    try {
        DBEngine::CompactDatabase(QStringLiteral("test.mdb"), QStringLiteral("test2.mdb"));
        ADD_FAILURE() << "compacted over an existing file";
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("already exists")));
    }
    EXPECT_EQ(QFileInfo(QStringLiteral("test2.mdb")).size(), size);
    // A missing source fails and creates no target file.
    EXPECT_THROW(DBEngine::CompactDatabase(QStringLiteral("nosuch.mdb"), QStringLiteral("x.mdb")), EngineError);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x.mdb")));
}

// After attaching a second file, one transaction covers both files: a rollback undoes both and a
// commit keeps both.
TEST_F(DatabaseTest, OneTransactionCoversTheAttachedFile)
{
    {
        // The block ends the creating handle's scope before the file is attached.
        auto update = DBEngine::CreateDatabase(QStringLiteral("update.mdb"));
        update->Execute(QStringLiteral("CREATE TABLE keywords (keywords TEXT(255))"));
    }
    // The attached file's tables are reached with the prefix upd.
    db->attach(QStringLiteral("update.mdb"), QStringLiteral("upd"));

    db->BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO keywords VALUES ('both')"));
    db->Execute(QStringLiteral("INSERT INTO upd.keywords VALUES ('both')"));
    db->Rollback();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM upd.keywords")), QStringList{});
    // The rollback undid both inserts; the main keywords table still holds only the sample 'fish'.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM keywords")), QStringList{"fish"});

    db->BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO keywords VALUES ('both')"));
    // A recordset on the attached table can be edited, and its AddNew/Update joins the same
    // transaction.
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM upd.keywords"));
    ASSERT_TRUE(rs->Updatable());
    rs->AddNew();
    rs->Fields(QStringLiteral("keywords")) = QStringLiteral("both");
    rs->Update();
    db->CommitTrans();
    db->Close();

    // A separate open of update.mdb sees the committed row, so the commit reached the attached
    // file.
    auto update = DBEngine::OpenDatabase(QStringLiteral("update.mdb"));
    EXPECT_EQ(rowsOf(update->OpenRecordset(QStringLiteral("keywords"))), QStringList{"both"});
    // db was closed above, so any statement on it throws.
    EXPECT_THROW(db->Execute(QStringLiteral("DELETE * FROM keywords")), EngineError); // closed
}

// A prepared statement stores each bound value as written, including quotes, non-ASCII text, empty
// text and SQL text, and stores a null QVariant as Null.
TEST_F(DatabaseTest, BoundValuesAreStoredAsTyped)
{
    auto insert = db->prepare(QStringLiteral("INSERT INTO keywords (keywords) VALUES (?)"));
    // Each value would break a statement that pasted it in without quoting.
    const QStringList values = {"O'Brien", "say \"hi\"", "Zoë – ñ", "", "'; DROP TABLE master; --"};
    db->BeginTrans();
    for (const QString &v : values)
        EXPECT_EQ(insert.execute({v}), 1);
    insert.execute({QVariant()});
    db->CommitTrans();
    for (const QString &v : values) {
        // Each value is found exactly once through a quoted literal.
        EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM keywords WHERE keywords = ") + quoteSqlText(v)), QStringList{"1"})
            << v.toStdString();
    }
    // Only the null QVariant is Null, so the empty string was stored as text, not as Null.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM keywords WHERE keywords Is Null")), QStringList{"1"});
    // The DROP TABLE text was stored as data, so master still exists.
    EXPECT_TRUE(db->TableDefs().contains(QStringLiteral("master")));
    // executeBound also returns the number of rows changed: the one sample 'fish' row.
    EXPECT_EQ(db->executeBound(QStringLiteral("DELETE * FROM keywords WHERE keywords = ?"), {QStringLiteral("fish")}), 1);
    // Binding no values for the one placeholder is an error.
    EXPECT_THROW(insert.execute({}), EngineError);
}

// Failures surface as EngineError carrying the engine's own message, and a failing statement
// changes nothing.
TEST_F(DatabaseTest, FailuresAreEngineErrorsWithTheEnginesMessage)
{
    try {
        db->Execute(QStringLiteral("DELETE * FROM nosuch"));
        ADD_FAILURE();
    } catch (const EngineError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuch")));
    }
    // Execute refuses a statement that returns rows.
    EXPECT_THROW(db->Execute(QStringLiteral("SELECT * FROM master")), EngineError);
    // Two statements in one text are refused; the count below shows the DELETE never ran.
    EXPECT_THROW(db->OpenRecordset(QStringLiteral("SELECT * FROM master; DELETE * FROM master")), EngineError);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM master")), QStringList{"5"});
    try {
        DBEngine::OpenDatabase(QStringLiteral("zoa-kel database - secure.mdb"));
        ADD_FAILURE();
    } catch (const EngineError &e) {
        // Opening a missing file fails with this message, and no file of that name is created.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not find file"))) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("zoa-kel database - secure.mdb")));
    // CreateDatabase refuses a file that already exists.
    EXPECT_THROW(DBEngine::CreateDatabase(QStringLiteral("test.mdb")), EngineError);

    // With the third argument true, the database and its recordsets are not updatable and Execute
    // refuses changes.
    auto readOnly = DBEngine::OpenDatabase(QStringLiteral("test.mdb"), false, true);
    EXPECT_FALSE(readOnly->Updatable());
    EXPECT_FALSE(readOnly->OpenRecordset(QStringLiteral("master"))->Updatable());
    EXPECT_THROW(readOnly->Execute(QStringLiteral("DELETE * FROM master")), EngineError);
}

// A NUL anywhere in a statement's text, even inside a string literal, refuses the whole statement
// on both Execute and OpenRecordset.
TEST_F(DatabaseTest, AStatementHoldingANulIsRefusedWholeAndRunsNothing)
{
    const QString nul(QChar(0));
    // The NUL is placed inside a name, inside a literal and at the very end.
    const QStringList statements{
        QStringLiteral("DELETE FROM master WHERE DcTy") + nul + QStringLiteral(" > DcTy"),
        QStringLiteral("SELECT * FROM master WHERE DcTy") + nul + QStringLiteral(" > 100"),
        QStringLiteral("SELECT * FROM master WHERE DcTy = 'a") + nul + QStringLiteral("b'"),
        QStringLiteral("UPDATE master SET DcTy = 'x'") + nul,
    };
    for (const QString &sql : statements) {
        for (const auto &run : std::vector<std::function<void()>>{
                 [&] { db->Execute(sql); },
                 [&] { db->OpenRecordset(sql); },
             }) {
            try {
                run();
                ADD_FAILURE() << "ran: " << sql.toStdString();
            } catch (const EngineError &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("NUL character"))) << e.message().toStdString();
            }
        }
    }
    // No statement ran: master still has five rows and none was set to 'x'.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM master")), QStringList{"5"});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM master WHERE DcTy = 'x'")), QStringList{"0"});
}

// Each entry keeps the text as given and the text as run: "DELETE *" becomes "DELETE" and the
// trailing semicolon is dropped.
TEST_F(DatabaseTest, TheLogHoldsTheOriginalAndTheExecutedText)
{
    // Clearing first leaves exactly this statement's entry.
    db->statementLog().clear();
    db->Execute(QStringLiteral("DELETE * FROM keywords;"));
    const auto entries = db->statementLog().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].original, QStringLiteral("DELETE * FROM keywords;"));
    EXPECT_EQ(entries[0].executed, QStringLiteral("DELETE FROM keywords"));
}

// StatementLog keeps at most its capacity of entries, dropping the oldest first.
TEST(StatementLog, KeepsTheNewestEntriesInOrder)
{
    StatementLog log;
    // Five adds at capacity 3 keep o3 to o5 and their executed texts.
    log.setCapacity(3);
    for (int i = 1; i <= 5; ++i)
        log.add(QStringLiteral("o%1").arg(i), QStringLiteral("e%1").arg(i));
    EXPECT_EQ(log.originalStatements(), (std::vector<QString>{"o3", "o4", "o5"}));
    EXPECT_EQ(log.executedStatements(), (std::vector<QString>{"e3", "e4", "e5"}));
    // Shrinking to 2 drops o3 and keeps o4 and o5.
    log.setCapacity(2); // shrinking keeps the newest
    EXPECT_EQ(log.originalStatements(), (std::vector<QString>{"o4", "o5"}));
    // At capacity 2, adding o6 drops o4, so o5 is now the oldest entry.
    log.add(QStringLiteral("o6"), QStringLiteral("e6"));
    EXPECT_EQ(log.entries().front().original, QStringLiteral("o5"));
    EXPECT_EQ(log.entries().back().executed, QStringLiteral("e6"));
    log.setEnabled(false);
    log.add(QStringLiteral("o7"), QStringLiteral("e7"));
    // Clearing empties the log, so after re-enabling, o8 is its only entry.
    log.clear();
    log.setEnabled(true);
    log.add(QStringLiteral("o8"), QStringLiteral("e8"));
    EXPECT_EQ(log.originalStatements(), std::vector<QString>{"o8"});
}

} // namespace
} // namespace korvis::engine::test
