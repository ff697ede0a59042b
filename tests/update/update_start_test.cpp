/*
 * Tests the update program's start against copies of a sample basin, each placed in its own scoped
 * test directory. The UpdateStart fixture records the screen pointer, messages and program end
 * through RecordingServices. After each test it closes the update program's databases and resets
 * its globals. start() runs update::Main inside the same error boundary the runtime uses, so a
 * failure shows up as a false result rather than an exception. One test traces a successful start
 * from splash to ready window; the others check how indexes are built and that each failure ends
 * with an exit code and message while leaving files unchanged.
 */
#include "tests/common/testdir.h"
#include "tests/update/updatebasin.h"

#include "platform/data/folderlock.h"
#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/filelock.h"
#include "platform/engine/recordset.h"
#include "platform/engine/tabledef.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/twips.h"
#include "shared/frmsplash.h"
#include "shared/layertable.h"
#include "update/start/general.h"
#include "update/start/updatefiles.h"
#include "update/workspace/frmspatial.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>

#include <memory>
#include <set>

#include <gtest/gtest.h>

using namespace korvis;
using update::frmSpatial;

namespace {

struct UpdateStart : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    // The destructor body runs before the members are destroyed, in reverse order, so the
    // databases are closed and the globals reset while the scoped directory and the recording
    // services still exist.
    ~UpdateStart() override { test::resetUpdateState(); }

    /// Runs the program's start as the runtime does: an error ends it at the boundary.
    bool start() { return ui::runGuarded([] { update::Main(); }); }
};

// Returns the names of every index on the table in collection order, keeping duplicates, so a
// caller can use count() to catch an index that was appended twice.
QStringList indexNames(engine::Database &db, const QString &table)
{
    QStringList names;
    for (const auto &index : db.TableDefs().Item(table)->Indexes().items())
        names << index->Name();
    return names;
}

} // namespace

// Runs a full start on an unmodified sample and checks the splash, the pointer, both databases,
// the tables added to the catalogue, and the window's layers, categories and tools.
TEST_F(UpdateStart, MainOpensBothDatabasesLoadsTheLayersAndLeavesTheStartState)
{
    // The table names are read through a separate connection that is closed again, so the start
    // opens the catalogue file itself and the list shows the state before the program touched it.
    test::copySampleBasinHere();
    QStringList tablesBefore;
    {
        auto db = engine::DBEngine::OpenDatabase(update::kCatalogueFile);
        tablesBefore = db->TableDefs().names();
        db->Close();
    }
    // A digest of the update file, compared again after the start, shows the start only opened
    // that database and never wrote to it.
    const QByteArray updateBefore = test::fileDigest(update::kUpdateFile);
    // The QPointer becomes null if the splash object is deleted; isLoaded then tells an object
    // that is kept, so its bar widths can still be read, apart from one that is only unloaded from
    // the Forms registry.
    QPointer<shared::frmSplash> splash = ui::Forms::get<shared::frmSplash>();
    ASSERT_TRUE(start());

    // The bar only grows, in ten steps; the splash is gone.
    ASSERT_TRUE(splash);
    // The bar starts at 15, then each of ten steps sets it to the next multiple of 615, ending at
    // 10 × 615 = 6150, the value of update::ProgressWidth.
    EXPECT_EQ(splash->barWidths(), (std::vector<float>{15, 615, 1230, 1845, 2460, 3075, 3690, 4305, 4920, 5535, 6150}));
    EXPECT_FALSE(ui::Forms::isLoaded<shared::frmSplash>());
    EXPECT_EQ(update::ProgressWidth, 6150);
    // The hourglass stays from before the load until the splash is gone.
    const std::vector<int> pointers = services.screen.changes();
    // The first change must be the hourglass and the last the default pointer, and the loop checks
    // every change before the last; so the pointer never goes back to default partway through the
    // load.
    ASSERT_GE(pointers.size(), 2u);
    EXPECT_EQ(pointers.front(), ui::Pointer::Hourglass);
    EXPECT_EQ(pointers.back(), ui::Pointer::Default);
    for (std::size_t i = 0; i + 1 < pointers.size(); ++i)
        EXPECT_EQ(pointers[i], ui::Pointer::Hourglass) << "change " << i;
    // A clean start shows no message and never calls the end service.
    EXPECT_TRUE(services.messages.texts().isEmpty());
    EXPECT_FALSE(services.end.hasEnded());

    // Databases and workspaces.
    ASSERT_TRUE(update::CatalogueDb && update::CatalogueDb->isOpen());
    ASSERT_TRUE(update::UpdateDb && update::UpdateDb->isOpen());
    EXPECT_EQ(update::CatalogueWorkspace->Name(), QStringLiteral("new"));
    EXPECT_EQ(update::UpdateWorkspace->Name(), QStringLiteral("upd_ws"));
    EXPECT_EQ(update::CatalogueWorkspace->UserName(), QStringLiteral("zoaadmin"));
    EXPECT_TRUE(indexNames(*update::CatalogueDb, QStringLiteral("master")).contains(QStringLiteral("CitIndex")));
    EXPECT_TRUE(indexNames(*update::CatalogueDb, QStringLiteral("reference")).contains(QStringLiteral("uniqueidx")));
    // On a catalogue the viewer never opened, the program prepares what it looks up: the document
    // types under their working name and the reference layer attached as `shape`. The viewer's
    // working tables are the viewer's business; the update database is only opened.
    update::CatalogueDb->TableDefs().Refresh();
    // The expected list is the earlier list in the same order, with one table renamed in place and
    // shape appended at the end; Refresh re-reads the definitions first, so tables the start
    // created are included.
    QStringList expectedTables = tablesBefore;
    expectedTables.replaceInStrings(QStringLiteral("Entity type Lookup Tables"), QStringLiteral("DocumentTypeTable"));
    expectedTables << QStringLiteral("shape");
    EXPECT_EQ(update::CatalogueDb->TableDefs().names(), expectedTables);
    {
        // A link that matches nothing gives an empty recordset, while the unfiltered query returns
        // rows; so shape can be queried and holds data. The brackets are needed because unique is
        // a keyword.
        auto links = update::CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM shape WHERE link = 'NO SUCH LINK'"));
        EXPECT_TRUE(links->EOF_());
        auto all = update::CatalogueDb->OpenRecordset(QStringLiteral("SELECT [unique] FROM shape"));
        EXPECT_FALSE(all->EOF_());
    }
    EXPECT_EQ(test::fileDigest(update::kUpdateFile), updateBefore);

    // The window: caption, centred, 32 layers in table order, seven visible.
    ASSERT_TRUE(ui::Forms::isLoaded<frmSpatial>());
    frmSpatial *w = ui::Forms::get<frmSpatial>();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Caption(), QStringLiteral("Tarrow Basin Records Service - Update Program"));
    // Horizontal centring is checked in twips, with one pixel's worth of slack for rounding: on a
    // 15360-twip screen, a 9000-twip frame belongs at x = 3180.
    const QRect frame = w->frameGeometry();
    EXPECT_NEAR(ui::pixelsToTwips(frame.x()), (services.screen.Width() - ui::pixelsToTwips(frame.width())) / 2,
                ui::TwipsPerPixel);

    // Layer i and list item i both come from row i of the shared layer table. A layer is visible,
    // and its item ticked, exactly when i is in the ticked set.
    const auto rows = shared::updateLayerTable();
    ASSERT_EQ(w->Map1->Layers().Count(), 32);
    ASSERT_EQ(w->lstCover->count(), 32);
    const std::set<int> ticked{5, 6, 7, 8, 27, 30, 31};
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w->Map1->Layers().Item(i)->Name(), rows[std::size_t(i)].key);
        EXPECT_EQ(w->lstCover->item(i)->text(), rows[std::size_t(i)].listTitle);
        EXPECT_EQ(w->Map1->Layers().Item(i)->Visible(), ticked.count(i) == 1);
        EXPECT_EQ(w->lstCover->item(i)->checkState() == Qt::Checked, ticked.count(i) == 1);
    }
    EXPECT_EQ(w->lstCover->item(0)->text(), QStringLiteral("Spatial Reference Updates"));
    EXPECT_EQ(w->lstCover->item(13)->text(), QStringLiteral("Mills - Mineral"));
    EXPECT_EQ(w->lstCover->currentRow(), 2);
    // The two reference globals must be the very layer objects at positions 0 and 1, not copies
    // looked up by name.
    EXPECT_EQ(update::UpdGeorefLayer, w->Map1->Layers().Item(0));
    EXPECT_EQ(update::GeorefLayer, w->Map1->Layers().Item(1));

    // Categories: 22, the first chosen, its references listed and the first shown.
    ASSERT_EQ(w->CAT_lst->count(), 22);
    EXPECT_EQ(w->CAT_lst->itemText(0), QStringLiteral("Industrial"));
    EXPECT_EQ(w->CAT_lst->itemText(16), QStringLiteral("Judical Districts"));
    EXPECT_EQ(w->CAT_lst->itemText(21), QStringLiteral("Larger than KEL"));
    EXPECT_EQ(w->CAT_lst->currentIndex(), 0);
    // Choosing the first category sets the data control's source to georef rows whose link ends in
    // _1, ordered by link.
    EXPECT_EQ(w->Data1.RecordSource, QStringLiteral("SELECT * FROM georef WHERE link like '*_1' ORDER BY link"));
    EXPECT_EQ(w->SEL_lst->count(), 0);
    ASSERT_TRUE(w->CurrentReferenceRs);
    // The first category may list no references; only when it lists some are the first entry's
    // text and a non-empty current reference checked.
    if (w->ENT_lst->count() > 0) {
        EXPECT_EQ(w->entText(), w->ENT_lst->item(0)->text());
        EXPECT_GT(w->CurrentReferenceRs->Count(), 0);
    }

    // No tool is down; the map shows its full extent.
    for (const char *tool : {"Polygons", "ZoomIn", "ZoomOut", "Pan"})
        EXPECT_FALSE(w->toolbarButton(QString::fromLatin1(tool))->isChecked()) << tool;
    const map::Rectangle extent = w->Map1->Extent();
    const map::Rectangle full = w->Map1->FullExtent();
    // Only the left and right edges are compared with the full extent.
    EXPECT_DOUBLE_EQ(extent.Left(), full.Left());
    EXPECT_DOUBLE_EQ(extent.Right(), full.Right());

    // Ticking item 0 or 1 shows the reference layers.
    w->setCoverChecked(0, true);
    w->setCoverChecked(1, true);
    EXPECT_TRUE(update::UpdGeorefLayer->Visible());
    EXPECT_TRUE(update::GeorefLayer->Visible());
}

// Covers two samples: the default one, where both indexes are already stored, and no-indexes,
// where they are missing. Each gets an extra index on master beforehand. initialize_db is called
// directly, without Main or the splash.
TEST(UpdateStartIndexes, CreatedWhenMissingKeptWhenStoredAsTheStartBuildsThemOthersLeftAlone)
{
    // An empty variant means the default sample.
    for (const QString &variant : {QString(), QStringLiteral("no-indexes")}) {
        SCOPED_TRACE(variant.toStdString());
        test::ScopedTestDir variantDir;
        ui::RecordingServices services;
        test::copySampleBasinHere(variant);
        {
            // An index of another name on master must survive the start.
            auto db = engine::DBEngine::OpenDatabase(update::kCatalogueFile);
            auto master = db->TableDefs().Item(QStringLiteral("master"));
            auto other = master->CreateIndex(QStringLiteral("TitlIndex"));
            other->Fields().Append(other->CreateField(QStringLiteral("Titl")));
            master->Indexes().Append(other);
            db->Close();
        }
        frmSpatial window;
        window.initialize_db();
        const QStringList master = indexNames(*update::CatalogueDb, QStringLiteral("master"));
        EXPECT_EQ(master.count(QStringLiteral("CitIndex")), 1);
        EXPECT_TRUE(master.contains(QStringLiteral("TitlIndex")));
        EXPECT_EQ(indexNames(*update::CatalogueDb, QStringLiteral("reference")).count(QStringLiteral("uniqueidx")), 1);
        EXPECT_TRUE(update::CatalogueDb->TableDefs().Item(QStringLiteral("master"))->Indexes().Item(
            QStringLiteral("CitIndex"))->Unique());
        EXPECT_FALSE(update::CatalogueDb->TableDefs().Item(QStringLiteral("reference"))->Indexes().Item(
            QStringLiteral("uniqueidx"))->Unique());
        // Only logged statements starting with Indexes. are kept. With the stored sample no index
        // is appended; without indexes exactly two are, CitIndex before uniqueidx.
        QStringList built;
        for (const QString &statement : update::CatalogueDb->statementLog().originalStatements())
            if (statement.startsWith(QLatin1String("Indexes.")))
                built << statement;
        const QStringList appended{QStringLiteral("Indexes.Append CitIndex"), QStringLiteral("Indexes.Append uniqueidx")};
        EXPECT_EQ(built, variant.isEmpty() ? QStringList() : appended);
        // Resetting inside the loop closes the catalogue before this iteration's directory is
        // destroyed and before the next variant is copied.
        test::resetUpdateState();
    }
}

TEST_F(UpdateStart, ARefusedCatalogueIndexEndsTheStartWithTheEngineMessageAndChangesNothing)
{
    // The duplicate-ciid sample cannot take the unique CitIndex, so the engine refuses it. The
    // start must end with code 1 and exactly one non-empty message.
    test::copySampleBasinHere(QStringLiteral("duplicate-ciid"));
    const QByteArray before = test::fileDigest(update::kCatalogueFile);
    EXPECT_FALSE(start());
    EXPECT_TRUE(services.end.hasEnded());
    EXPECT_EQ(services.end.exitCode(), 1);
    ASSERT_EQ(services.messages.texts().size(), 1);
    EXPECT_FALSE(services.messages.texts()[0].isEmpty());
    // The databases are closed first, so the digest is taken on a file no connection holds; an
    // equal digest shows nothing was written.
    test::resetUpdateState();
    EXPECT_EQ(test::fileDigest(update::kCatalogueFile), before);
}

// Each case damages a fresh copy in one way: a wrong password, a removed file, a missing layer, no
// map data, or a catalogue that is empty, foreign or held by a compaction. It then expects the
// listed exit code and message, and no new files.
TEST(UpdateStartFailure, MissingOrLockedDataEndsWithAClearMessageAndCreatesNothing)
{
    struct Case
    {
        const char *variant;
        const char *removeFile; ///< a file taken away after the copy
        int exitCode;
        // A case with a message expects exactly one, containing this text; the missing-layer case
        // expects the quoted layer name.
        const char *message; ///< what the one message names; nullptr for no message
        const char *catalogue = nullptr; ///< "empty", "foreign" or "compacting" (held by a compaction)
    };
    const Case cases[] = {
        {"wrong-password", nullptr, 1, "Not a valid account name or password."},
        {"", "update.mdb", 1, "update.mdb"},
        {"", "zoa-kel database - secure.mdb", 1, "zoa-kel database - secure.mdb"},
        {"", "zoa-wkg.mdw", 1, "zoa-wkg.mdw"},
        {"missing-layer", nullptr, update::kExitNoMapData, "\"firet\""},
        {"no-map-data", nullptr, update::kExitNoMapData, nullptr},
        {"", nullptr, 1, "zoa-kel database - secure.mdb", "empty"},
        {"", nullptr, 1, "zoa-kel database - secure.mdb", "foreign"},
        {"", nullptr, 1, "zoa-kel database - secure.mdb", "compacting"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + "/" + (c.removeFile ? c.removeFile : ""));
        test::ScopedTestDir caseDir;
        ui::RecordingServices caseServices;
        test::copySampleBasinHere(QString::fromLatin1(c.variant));
        if (c.removeFile) {
            // The assertion also proves the file was part of the copy, so a failure here points at
            // the sample rather than at the start.
            ASSERT_TRUE(QFile::remove(QString::fromLatin1(c.removeFile)));
        }
        const QString catalogue = QStringLiteral("zoa-kel database - secure.mdb");
        const QString state = QString::fromLatin1(c.catalogue ? c.catalogue : "");
        // Empty truncates the catalogue to zero bytes; foreign fills it with 100 copies of a
        // 16-byte line, 1600 bytes that are not a database.
        if (state == QLatin1String("empty") || state == QLatin1String("foreign")) {
            QFile file(catalogue);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (state == QLatin1String("foreign"))
                file.write(QByteArray("not a catalogue\n").repeated(100));
        }
        // A compaction by another program holds the catalogue past the (here shortest) wait.
        std::unique_ptr<engine::FileUseLock> compaction;
        if (state == QLatin1String("compacting")) {
            ASSERT_EQ(engine::FileUseLock::exclusive(catalogue, compaction), engine::FileUseLock::Exclusive::Taken);
            // A wait limit of 0 makes the start give up as soon as it finds the catalogue held,
            // instead of waiting.
            engine::FileUseLock::setWaitLimitMs(0);
        }
        // The data sets' folder lock, made by reading them, is no database.
        const auto filesNow = [] {
            QStringList files = QDir::current().entryList(QDir::Files);
            files.removeAll(data::FolderLock::fileName());
            return files;
        };
        const QStringList filesBefore = filesNow();

        EXPECT_FALSE(ui::runGuarded([] { update::Main(); }));
        // The wait limit is restored and the lock released before any assertion below can return
        // early, so a failure never leaves the zero limit or the lock behind.
        engine::FileUseLock::setWaitLimitMs(120000);
        compaction.reset();
        EXPECT_TRUE(caseServices.end.hasEnded());
        EXPECT_EQ(caseServices.end.exitCode(), c.exitCode);
        if (c.message) {
            ASSERT_EQ(caseServices.messages.texts().size(), 1);
            EXPECT_TRUE(caseServices.messages.texts()[0].contains(QString::fromLatin1(c.message)))
                << caseServices.messages.texts()[0].toStdString();
        } else {
            // The map data connection fails silently, as the viewer's does.
            EXPECT_TRUE(caseServices.messages.texts().isEmpty());
        }
        // Neither database is created, and the catalogue is not compacted.
        test::resetUpdateState();
        // Forms the failed start left loaded are discarded before the directory listing is
        // compared.
        ui::Forms::discardAll();
        EXPECT_EQ(filesNow(), filesBefore);
    }
}
