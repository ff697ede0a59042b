// Recordsets: counting, moving, fields, sorting, finding and adding rows.
#include "enginefixture.h"

namespace korvis::engine::test {
namespace {

class RecordsetTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        writeSampleCatalogue(*db);
    }
};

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
    auto rs = db->OpenRecordset(QStringLiteral("SELECT CiId FROM master ORDER BY CiId"));
    auto id = [&] { return rs->Fields(QStringLiteral("ciid")).Value().toString(); };
    EXPECT_EQ(id(), QStringLiteral("B00001"));
    rs->Move(3);
    EXPECT_EQ(id(), QStringLiteral("S00003"));
    rs->Move(-2);
    EXPECT_EQ(id(), QStringLiteral("b00002"));
    rs->Move(10);
    EXPECT_TRUE(rs->EOF_());
    EXPECT_FALSE(rs->BOF());
    EXPECT_THROW(rs->MoveNext(), EngineError);
    rs->MovePrevious();
    EXPECT_EQ(id(), QStringLiteral("T00007"));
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
    EXPECT_EQ(rs->Fields(0).Name(), QStringLiteral("Auth"));
    EXPECT_EQ(rs->Fields(QStringLiteral("abst")).Value(), QVariant(QString()));
    EXPECT_TRUE(rs->Fields(QStringLiteral("abst")).Value().isValid());
    EXPECT_TRUE(rs->Fields(QStringLiteral("Note")).isNull());
    EXPECT_TRUE(rs->Fields(QStringLiteral("DcTy")).isNull());
    EXPECT_EQ(rs->Fields(QStringLiteral("DcTy")).Type(), dbLong);
    EXPECT_EQ(rs->Fields(QStringLiteral("Titl")).Type(), dbMemo);
    EXPECT_THROW(rs->Fields(QStringLiteral("nosuch")), EngineError);
    EXPECT_THROW(rs->Fields(26), EngineError);
}

TEST_F(RecordsetTest, RowsAreReadAtOpenSoTablesCanBeDropped)
{
    db->Execute(QStringLiteral("SELECT * INTO catseltable FROM master"));
    auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
    db->TableDefs().Delete(QStringLiteral("catseltable"));
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
}

TEST_F(RecordsetTest, SortIsSeenByARecordsetOpenedFromIt)
{
    auto base = db->OpenRecordset(QStringLiteral("SELECT * FROM documenttypetable"));
    base->setSort(QStringLiteral("entitytype, description"));
    EXPECT_EQ(base->Fields(QStringLiteral("code")).Value().toInt(), 1); // unchanged itself
    auto sorted = base->OpenRecordset();
    EXPECT_EQ(rowsOf(sorted), (QStringList{"3|Book|Book", "2|Map|<null>", "1|Report|Technical report"}));
    EXPECT_TRUE(sorted->Updatable());

    base->setSort(QStringLiteral("code DESC"));
    auto scratch = base->OpenRecordset();
    EXPECT_EQ(scratch->Fields(QStringLiteral("code")).Value().toInt(), 3);

    // Sorting text ignores letter case.
    auto master = db->OpenRecordset(QStringLiteral("SELECT * FROM master"), dbOpenDynaset, dbReadOnly);
    master->setSort(QStringLiteral("[Auth]"));
    QStringList authors;
    for (const QString &row : rowsOf(master->OpenRecordset()))
        authors << row.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(authors.mid(0, 2), (QStringList{"Jones", "O'Brien"}));
    EXPECT_EQ(authors.last(), QStringLiteral("Zoë"));
    master->setSort(QStringLiteral("nosuch"));
    EXPECT_THROW(master->OpenRecordset(), EngineError);
}

TEST_F(RecordsetTest, FindLastSeeksTheLastMatchingRow)
{
    auto base = db->OpenRecordset(QStringLiteral("SELECT * FROM master"), dbOpenDynaset, dbReadOnly);
    EXPECT_FALSE(base->Updatable());
    base->setSort(QStringLiteral("CiId"));
    auto sorted = base->OpenRecordset();
    sorted->FindLast(QStringLiteral("ciid like 'b*'"));
    EXPECT_FALSE(sorted->NoMatch());
    EXPECT_EQ(sorted->Fields(QStringLiteral("ciid")).Value().toString(), QStringLiteral("b00002"));
    sorted->FindLast(QStringLiteral("CiId = 'g00001'"));
    EXPECT_EQ(sorted->Fields(QStringLiteral("Auth")).Value().toString(), QStringLiteral("Jones"));
    sorted->FindLast(QStringLiteral("ciid like 'x*'"));
    EXPECT_TRUE(sorted->NoMatch());
    EXPECT_EQ(sorted->Fields(QStringLiteral("Auth")).Value().toString(), QStringLiteral("Jones"));
    sorted->FindFirst(QStringLiteral("DcTy = 3"));
    EXPECT_EQ(sorted->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("B00001"));
    sorted->FindNext(QStringLiteral("DcTy = 3"));
    EXPECT_EQ(sorted->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("S00003"));
    EXPECT_THROW(sorted->FindLast(QStringLiteral("nosuch = 1")), EngineError);
}

TEST_F(RecordsetTest, AddNewStoresARowThatJoinsTheSet)
{
    auto rs = db->OpenRecordset(QStringLiteral("addsort"));
    ASSERT_TRUE(rs->Updatable());
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 2);
    rs->AddNew();
    rs->Fields(QStringLiteral("con_id")) = QStringLiteral("3");
    rs->Fields(QStringLiteral("CONT_PE")) = QStringLiteral("Ó'Neil \"Jr\"");
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields(QStringLiteral("cont_pe")).Value().toString(), QStringLiteral("Ó'Neil \"Jr\""));
    EXPECT_TRUE(rs->Fields(QStringLiteral("address")).isNull());
    EXPECT_EQ(rows(QStringLiteral("SELECT cont_pe FROM addsort WHERE con_id = '3'")), QStringList{"Ó'Neil \"Jr\""});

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
    EXPECT_EQ(rows(QStringLiteral("SELECT code + 0 FROM documenttypetable WHERE EntityType = 'atlas'")), QStringList{"4"});
}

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
        if (!c.updatable) {
            EXPECT_THROW(rs->AddNew(), EngineError) << c.source.toStdString();
        }
    }
}

TEST_F(RecordsetTest, AClosedRecordsetOrDatabaseCannotBeUsed)
{
    auto rs = db->OpenRecordset(QStringLiteral("keywords"));
    rs->Close();
    EXPECT_THROW(rs->MoveFirst(), EngineError);
    EXPECT_THROW(rs->RecordCount(), EngineError);
    EXPECT_THROW(rs->Close(), EngineError);

    auto open = db->OpenRecordset(QStringLiteral("keywords"));
    db->Close();
    EXPECT_FALSE(open->Updatable());
    EXPECT_EQ(open->Fields(0).Value().toString(), QStringLiteral("fish")); // rows were read at open
    EXPECT_THROW(db->OpenRecordset(QStringLiteral("keywords")), EngineError);
    EXPECT_THROW(db->TableDefs().names(), EngineError);
}

} // namespace
} // namespace korvis::engine::test
