/*
 * Tests the catalogue database start-up that frmSpatial::initialize_db runs, each time against a
 * sample basin copied into a scratch folder. The CatalogueStartUp fixture runs that start-up
 * alone. Its expectPrepared checks the state every start must leave: the workspace, the lookup
 * table name, four single-field indexes, the linked shape table, the two query definitions and
 * empty working tables. The helpers read through the global CatalogueDb, so they only work after a
 * start has opened it. indexStatements reads that connection's statement log to tell which indexes
 * a start built or dropped.
 */
#include "tests/common/qtprinters.h"
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/fieldtype.h"
#include "platform/engine/lockwait.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/frmspatial.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace korvis;
using viewer::CatalogueDb;

namespace {

// The selection table and the history levels. expectPrepared requires each to be empty after a
// start, with catseltable shaped like master and the others holding a single ciid column.
const QStringList kWorkingTables = {
    QStringLiteral("catseltable"),     QStringLiteral("zero_prevtable"), QStringLiteral("one_prevtable"),
    QStringLiteral("two_prevtable"),   QStringLiteral("three_prevtable"), QStringLiteral("four_prevtable"),
    QStringLiteral("five_prevtable"),
};

// Counts the rows of a snapshot. It returns 0 at once on an empty result, and otherwise reads
// RecordCount only after MoveLast has taken the cursor to the end of the set.
int rowCount(const QString &sql)
{
    auto records = CatalogueDb->OpenRecordset(sql, engine::dbOpenSnapshot);
    if (records->RecordCount() == 0)
        return 0;
    records->MoveLast();
    return records->RecordCount();
}

// Lists the index names stored on a table's definition; expectIndex uses it to see that a name
// appears exactly once, ignoring case.
QStringList indexNames(const QString &table)
{
    QStringList names;
    for (const auto &index : CatalogueDb->TableDefs().Item(table)->Indexes().items())
        names << index->Name();
    return names;
}

/// The index statements the catalogue's connection ran, in order.
QStringList indexStatements()
{
    QStringList built;
    // Only logged index operations are kept, such as "Indexes.Append sdidx" or "Indexes.Delete
    // sdidx"; every other statement the connection ran is dropped.
    for (const QString &statement : CatalogueDb->statementLog().originalStatements())
        if (statement.startsWith(QLatin1String("Indexes.")))
            built << statement;
    return built;
}

// Each test gets its own scratch folder and recorded messages, end of program and screen pointer.
// The destructor clears the viewer's globals even when an assertion ends the test early.
struct CatalogueStartUp : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    ~CatalogueStartUp() override { test::resetViewerState(); }

    /// Runs the database start-up alone, as the main window's load does.
    void initialize()
    {
        // The window exists only to reach initialize_db and is destroyed on return; CatalogueDb
        // and the other globals it sets stay open for the checks that follow.
        viewer::frmSpatial window;
        window.initialize_db();
    }

    /// Checks what every start leaves in the catalogue.
    void expectPrepared()
    {
        ASSERT_TRUE(CatalogueDb && CatalogueDb->isOpen());
        ASSERT_TRUE(viewer::CatalogueWorkspace);
        EXPECT_EQ(viewer::CatalogueWorkspace->Name(), QStringLiteral("new"));
        auto &tables = CatalogueDb->TableDefs();
        EXPECT_TRUE(tables.contains(QStringLiteral("DocumentTypeTable")));
        EXPECT_FALSE(tables.contains(QStringLiteral("Entity type Lookup Tables")));

        // An ASSERT inside the lambda returns only from the lambda, so a missing index still lets
        // the checks on the other indexes run.
        auto expectIndex = [&](const QString &table, const QString &name, const QString &field, bool unique) {
            auto index = tables.Item(table)->Indexes().find(name);
            ASSERT_TRUE(index) << qPrintable(name);
            EXPECT_EQ(index->Unique(), unique);
            ASSERT_EQ(index->Fields().Count(), 1);
            EXPECT_EQ(index->Fields().Item(0)->Name().toLower(), field.toLower());
            EXPECT_EQ(indexNames(table).filter(name, Qt::CaseInsensitive).size(), 1);
        };
        expectIndex(QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true);
        expectIndex(QStringLiteral("reference"), QStringLiteral("uniqueidx"), QStringLiteral("unique"), false);
        expectIndex(QStringLiteral("StudyDetail"), QStringLiteral("sdidx"), QStringLiteral("CitId"), true);
        // reference carries two indexes, uniqueidx and citididx, and each is checked by its own
        // name.
        expectIndex(QStringLiteral("reference"), QStringLiteral("citididx"), QStringLiteral("citid"), false);

        // shape must be a link to the georef file in the database folder; a row count above zero
        // shows the link resolves, not just that it is defined.
        auto shape = tables.Item(QStringLiteral("shape"));
        EXPECT_EQ(shape->Connect(), QStringLiteral("dBASE IV;DATABASE=."));
        EXPECT_EQ(shape->SourceTableName(), QStringLiteral("georef"));
        EXPECT_GT(rowCount(QStringLiteral("SELECT * FROM shape")), 0);

        ASSERT_TRUE(viewer::Qry1Def && viewer::Qry2Def);
        EXPECT_EQ(viewer::Qry1Def->Name(), QStringLiteral("qry1"));
        // qry1 picks the catalogue ids whose unique key appears in tempshape; qry2 joins those ids
        // back to master's ciid to list the citation fields.
        EXPECT_EQ(CatalogueDb->QueryDefs().Item(QStringLiteral("qry1"))->SQL(),
                  QStringLiteral("SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = "
                                 "tempshape.[unique];"));
        EXPECT_EQ(CatalogueDb->QueryDefs().Item(QStringLiteral("qry2"))->SQL(),
                  QStringLiteral("SELECT [Auth], [AuRo], [Affl], [Titl], [CiId], [MdDt], [Cons], [Titlj], "
                                 "[Edition],[PlPu], [Publ], [Date], [Copy], [VoID], [IsID], [Loc], [Size], [Scal], "
                                 "[SrTi], [DcTy], [CoPh], [Aval], [AdWk], [Note], [Abst], [Desc] FROM master INNER "
                                 "JOIN qry1 ON qry1.[citid] = master.[ciid];"));

        // catseltable is compared to master by column count, and each history level's ciid by
        // type, so that inserts selected from master fit them.
        const int masterColumns = tables.Item(QStringLiteral("master"))->Fields().Count();
        for (const QString &table : kWorkingTables) {
            SCOPED_TRACE(table.toStdString());
            EXPECT_EQ(rowCount(QStringLiteral("SELECT * FROM ") + table), 0);
            // The selection holds records; a history level lists their catalogue ids.
            if (table == QLatin1String("catseltable")) {
                EXPECT_EQ(tables.Item(table)->Fields().Count(), masterColumns);
            } else {
                ASSERT_EQ(tables.Item(table)->Fields().Count(), 1);
                EXPECT_EQ(tables.Item(table)->Fields().Item(0)->Name().toLower(), QStringLiteral("ciid"));
                EXPECT_EQ(tables.Item(table)->Fields().Item(0)->Type(),
                          tables.Item(QStringLiteral("master"))->Fields().Item(QStringLiteral("ciid"))->Type());
            }
        }
        // g_seltable is checked apart from kWorkingTables: it has one featureid column of either
        // integer width, and no rows.
        auto selection = tables.Item(QStringLiteral("g_seltable"));
        ASSERT_EQ(selection->Fields().Count(), 1);
        EXPECT_EQ(selection->Fields().Item(0)->Name(), QStringLiteral("featureid"));
        const int type = selection->Fields().Item(0)->Type();
        EXPECT_TRUE(type == engine::dbLong || type == engine::dbInteger) << type;
        EXPECT_EQ(rowCount(QStringLiteral("SELECT * FROM g_seltable")), 0);
    }
};

} // namespace

// The bar starts 15 wide, and initialize_db then moves it through 0.2 to 0.7 of ProgressWidth,
// 6150: 1230 (0.2 × 6150) up to 4305 (0.7 × 6150), in steps of 615.
TEST_F(CatalogueStartUp, PreparesAFreshCatalogueAndMovesTheBarFrom02To07)
{
    test::copySampleBasinHere();
    auto *splash = ui::Forms::get<shared::frmSplash>();
    initialize();
    expectPrepared();
    EXPECT_EQ(splash->barWidths(), (std::vector<float>{15, 1230, 1845, 2460, 3075, 3690, 4305}));
}

TEST_F(CatalogueStartUp, ASecondStartRebuildsEverythingAndEmptiesTheWorkingTables)
{
    test::copySampleBasinHere();
    initialize();
    // Leave a selection and a history level behind, as a session does.
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM master"));
    CatalogueDb->Execute(QStringLiteral("INSERT INTO zero_prevtable SELECT [ciid] FROM master"));
    CatalogueDb->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (7)"));
    // Closed so that the second start reopens a file that holds rows in catseltable,
    // zero_prevtable and g_seltable; expectPrepared then requires all of them gone.
    CatalogueDb->Close();

    initialize();
    expectPrepared();
}

// Once the catalogue is prepared, a start writes nothing to it: it starts while another program
// holds the file's write lock, without waiting, and the file stays byte for byte as it was.
TEST_F(CatalogueStartUp, AStartOfAPreparedCatalogueWritesNothingToIt)
{
    test::copySampleBasinHere();
    initialize();
    CatalogueDb->Close();
    // The digest is taken after Close, so the comparison at the end is between the file's bytes on
    // disk.
    const QByteArray before = test::fileDigest(viewer::kCatalogueFile);

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(viewer::kCatalogueFile).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the other connection and holds it until the
    // ROLLBACK, so any write by the start would meet a locked file.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int waitLimit = engine::lockWaitLimitMs();
    // A zero wait limit makes a locked write fail at once instead of waiting, so a write shows up
    // as a throw; the old limit is restored before the other connection lets go.
    engine::setLockWaitLimitMs(0);
    EXPECT_NO_THROW(initialize());
    engine::setLockWaitLimitMs(waitLimit);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    expectPrepared();
    CatalogueDb->Close();
    EXPECT_EQ(test::fileDigest(viewer::kCatalogueFile), before);
}

// The sample writer stores every index as the start would build it, and a catalogue without them
// gets them all: a first start on a fresh basin builds none.
TEST_F(CatalogueStartUp, BuildsTheIndexesACatalogueLacksAndNoneOfAFreshSampleBasin)
{
    // The empty variant is the sample as stored, with its indexes present, and must log no index
    // statement. no-indexes lacks them, so its start must append all four in the order CitIndex,
    // uniqueidx, citididx, sdidx.
    for (const QString &variant : {QString(), QStringLiteral("no-indexes")}) {
        SCOPED_TRACE(variant.toStdString());
        // A separate scratch folder for each variant, so the second copy is not laid over the
        // first.
        test::ScopedTestDir variantDir;
        test::copySampleBasinHere(variant);
        initialize();
        expectPrepared();
        const QStringList built = indexStatements();
        const QStringList appended{QStringLiteral("Indexes.Append CitIndex"), QStringLiteral("Indexes.Append uniqueidx"),
                                   QStringLiteral("Indexes.Append citididx"), QStringLiteral("Indexes.Append sdidx")};
        EXPECT_EQ(built, variant.isEmpty() ? QStringList() : appended);
        // Reset inside the loop, so the first variant's catalogue is closed before its folder goes
        // away and before the second start.
        test::resetViewerState();
    }
}

TEST_F(CatalogueStartUp, WorkingTablesStartEmptyEvenWithARecordWhoseIdIsZero)
{
    test::copySampleBasinHere(QStringLiteral("ciid-zero"));
    initialize();
    expectPrepared();
    // The ciid zero record is present once in master, yet expectPrepared above still found every
    // working table empty.
    EXPECT_EQ(rowCount(QStringLiteral("SELECT * FROM master WHERE [ciid] = '0'")), 1);
}

TEST_F(CatalogueStartUp, DocumentTypesKeepTheirNameWhenBothNamesExist)
{
    test::copySampleBasinHere(QStringLiteral("documenttypetable"));
    {
        auto db = engine::DBEngine::OpenDatabase(viewer::kCatalogueFile);
        // The catalogue gets both the current and the old lookup table name. The start must then
        // keep both, and keep DocumentTypeTable's rows.
        db->Execute(QStringLiteral("CREATE TABLE [Entity type Lookup Tables] (code INTEGER, EntityType TEXT)"));
        db->Close();
    }
    initialize();
    EXPECT_TRUE(CatalogueDb->TableDefs().contains(QStringLiteral("DocumentTypeTable")));
    EXPECT_TRUE(CatalogueDb->TableDefs().contains(QStringLiteral("Entity type Lookup Tables")));
    EXPECT_GT(rowCount(QStringLiteral("SELECT * FROM DocumentTypeTable")), 0);
}

TEST_F(CatalogueStartUp, ADuplicateCatalogueIdLeavesTheFileUntouchedAndEndsTheStartWithTheEngineMessage)
{
    test::copySampleBasinHere(QStringLiteral("duplicate-ciid"));
    const QByteArray before = test::fileDigest(viewer::kCatalogueFile);
    // A non-empty digest shows the file exists, so the equality checks below cannot pass by
    // comparing two missing files.
    ASSERT_FALSE(before.isEmpty());

    QString engineMessage;
    // The duplicate ciid makes the unique CitIndex impossible to build. initialize_db must throw
    // the engine's error, close the catalogue and leave the file as it was.
    try {
        initialize();
        FAIL() << "the unique index must be refused";
    } catch (const engine::EngineError &error) {
        engineMessage = error.message();
    }
    EXPECT_FALSE(CatalogueDb->isOpen());
    EXPECT_EQ(test::fileDigest(viewer::kCatalogueFile), before);

    // The whole start: the message is the engine's, the program ends, the file is as it was.
    test::resetViewerState();
    // runGuarded returns false when the start ends in error. The recorded services must then hold
    // only the engine's message and an end with a non-zero code, and no main window may be loaded.
    EXPECT_FALSE(ui::runGuarded([] { viewer::Main(); }));
    EXPECT_EQ(services.messages.texts(), QStringList{engineMessage});
    EXPECT_TRUE(services.end.hasEnded());
    EXPECT_NE(services.end.exitCode(), 0);
    EXPECT_FALSE(ui::Forms::isLoaded<viewer::frmSpatial>());
    EXPECT_EQ(test::fileDigest(viewer::kCatalogueFile), before);
}

TEST_F(CatalogueStartUp, KeepsAnIndexStoredAsItWouldBuildItAndRebuildsOneThatDiffers)
{
    test::copySampleBasinHere();
    initialize();
    // A non-unique sdidx, as another program might have left it.
    auto studies = CatalogueDb->TableDefs().Item(QStringLiteral("StudyDetail"));
    // Deleted and appended again with no Unique set, so only the uniqueness differs from the sdidx
    // the start builds.
    studies->Indexes().Delete(QStringLiteral("sdidx"));
    auto plain = studies->CreateIndex(QStringLiteral("sdidx"));
    plain->Fields().Append(plain->CreateField(QStringLiteral("CitId")));
    studies->Indexes().Append(plain);
    CatalogueDb->Close();

    initialize();
    expectPrepared();
    const QStringList built = indexStatements();
    // Only sdidx is rebuilt, as a delete followed by an append. The other three stored indexes
    // match and are kept, so no statement names them.
    EXPECT_EQ(built, (QStringList{QStringLiteral("Indexes.Delete sdidx"), QStringLiteral("Indexes.Append sdidx")}));
}
