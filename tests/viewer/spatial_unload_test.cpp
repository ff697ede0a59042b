/*
 * Tests what closing the viewer's main window does to the catalogue file. Closing should compact
 * the file in place, show one shutdown message and keep every record. The file should stay
 * untouched when another process holds it, when its copy cannot be made, or when the copy lacks
 * the required tables. A parameterised suite runs several kinds of session work before unloading
 * the window. It compares a SQLite-level digest of the file, and the file's inode, before and
 * after. Each fixture holds a scoped test folder and recording services that capture messages,
 * pointer changes, modal dialogs and prints, and it resets the viewer's global state when it is
 * destroyed.
 */
#include "tests/common/qtprinters.h"
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "shared/frmsplash.h"
#include "viewer/catalogue/frmbrowmulti.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmprintqry.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/catalogue/queryrun.h"
#include "viewer/records/frmviewrecord.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/frmspatial.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QListWidget>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::frmSpatial;
using viewer::kCatalogueFile;
using viewer::kCompactedFile;

namespace {

// Compared by equality in every test, so its wording must match what the shutdown shows, character
// for character.
const QString kShutdownMessage = QStringLiteral("The database will compact upon shutdown. This may take up to 2 minutes");

/// The catalogue opens and still holds its records.
int masterRows()
{
    // Opens its own connection and closes it before returning, so the count can be taken before
    // and after a shutdown without leaving a handle behind.
    auto db = engine::DBEngine::OpenDatabase(kCatalogueFile, false, true);
    auto records = db->OpenRecordset(QStringLiteral("SELECT * FROM master"), engine::dbOpenSnapshot);
    // The snapshot is moved to its last row before RecordCount is read, the same order the other
    // count helpers use.
    records->MoveLast();
    const int rows = records->RecordCount();
    db->Close();
    return rows;
}

/// Another program holding the catalogue open, as the update program does while it runs.
struct OtherProgramHolding
{
    // Runs `sleep 60` with the catalogue as its standard input, so a separate process keeps the
    // file open for up to a minute.
    QProcess process;
    explicit OtherProgramHolding(const QString &path)
    {
        process.setStandardInputFile(path);
        process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        // Waits for the start so that the file is already held when the test asks whether the
        // database is in use.
        process.waitForStarted();
    }
    ~OtherProgramHolding()
    {
        // Killing and waiting releases the file at scope end, which the in-use test relies on when
        // it checks that the database is no longer in use.
        process.kill();
        process.waitForFinished();
    }
};

struct Shutdown : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    // Resets the viewer's globals after every test, including a failed one, so the next test
    // starts with no window or catalogue open.
    ~Shutdown() override { test::resetViewerState(); }

    // An empty variant is a plain start; the "compaction-leftover" variant starts with a compacted
    // file already present, as the first test asserts.
    frmSpatial *start(const QString &variant = QString())
    {
        return test::startMainWindowHere(variant);
    }
};

} // namespace

TEST_F(Shutdown, ClosingCompactsTheCatalogueInPlace)
{
    // Both starts run in one test, and SCOPED_TRACE labels each failure with its variant.
    for (const QString &variant : {QString(), QStringLiteral("compaction-leftover")}) {
        SCOPED_TRACE(variant.toStdString());
        frmSpatial *w = start(variant);
        const int rows = masterRows();
        // Only the pointer changes made while closing are compared, so the number made during the
        // start is noted here.
        const auto pointerChanges = services.screen.changes().size();
        // With a leftover present, the later check that no compacted file exists proves the
        // shutdown deals with an old copy too.
        ASSERT_EQ(QFileInfo::exists(kCompactedFile), !variant.isEmpty());

        w->close(); // as the user closes it
        EXPECT_FALSE(ui::Forms::isLoaded<frmSpatial>());
        EXPECT_EQ(services.messages.texts(), QStringList{kShutdownMessage});
        // The map's own pointer stays Hourglass, while the screen pointer goes to Hourglass and
        // back to Default, as the next check expects.
        EXPECT_EQ(w->Map1->MousePointer(), ui::Pointer::Hourglass); // the map's pointer is not reset
        const std::vector<int> pointers(services.screen.changes().begin() + long(pointerChanges),
                                        services.screen.changes().end());
        EXPECT_EQ(pointers, (std::vector<int>{ui::Pointer::Hourglass, ui::Pointer::Default}));
        EXPECT_FALSE(viewer::CatalogueDb->isOpen());
        EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
        EXPECT_EQ(masterRows(), rows);

        // The fixture's destructor runs only once, so messages and viewer state are cleared by
        // hand before the second variant.
        services.messages.clear();
        test::resetViewerState();
    }
}

TEST_F(Shutdown, ACatalogueInUseByAnotherProgramIsNotCompacted)
{
    start();
    // Closing the catalogue here leaves the other process as its only holder.
    viewer::CatalogueDb->Close();
    const QByteArray before = test::fileDigest(kCatalogueFile);
    {
        OtherProgramHolding other(kCatalogueFile);
        ASSERT_TRUE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
        // The window still unloads when compaction is skipped.
        ASSERT_TRUE(ui::Forms::unload<frmSpatial>());
    }
    // The in-use message follows the shutdown message, and nothing else is shown.
    EXPECT_EQ(services.messages.texts(),
              (QStringList{kShutdownMessage, QStringLiteral("The database is in use by another program and was not compacted.")}));
    EXPECT_EQ(test::fileDigest(kCatalogueFile), before);
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
    // The other process was killed when its scope ended, so the file is no longer held.
    EXPECT_FALSE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
}

TEST_F(Shutdown, ALockHeldByAnotherConnectionCountsAsInUse)
{
    test::copySampleBasinHere();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(kCatalogueFile).constData(), &db), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock on this separate connection, so the catalogue is
    // locked with no other process involved.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
    const auto result = engine::DBEngine::CompactInPlace(kCatalogueFile, kCompactedFile);
    EXPECT_EQ(result.outcome, engine::CompactionOutcome::InUse);
    // Rolling back and closing releases the lock, and the last check expects the file to count as
    // free again.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(engine::DBEngine::DatabaseInUse(kCatalogueFile));
}

TEST_F(Shutdown, AFailedCompactionIsToldOnceLeavesTheFileAndStillCloses)
{
    frmSpatial *w = start();
    viewer::CatalogueDb->Close();
    // Damage the file so that its copy cannot be made.
    {
        QFile file(kCatalogueFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(0);
        file.write(QByteArray(4096, 'x'));
    }
    // The digest is taken after the damage, so the check below shows shutdown left the damaged
    // file as it was.
    const QByteArray before = test::fileDigest(kCatalogueFile);
    w->close();
    EXPECT_FALSE(ui::Forms::isLoaded<frmSpatial>());
    // Exactly two messages. The second is only checked by its start because a reason follows it.
    ASSERT_EQ(services.messages.texts().size(), 2);
    EXPECT_EQ(services.messages.texts()[0], kShutdownMessage);
    EXPECT_TRUE(services.messages.texts()[1].startsWith(
        QStringLiteral("The database could not be compacted and was left as it was.")));
    EXPECT_EQ(services.messages.messages()[1].pointer, ui::Pointer::Default);
    EXPECT_FALSE(services.end.hasEnded()); // an ordinary end, not an error end
    EXPECT_EQ(test::fileDigest(kCatalogueFile), before);
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
}

TEST_F(Shutdown, ACopyThatDoesNotHoldTheCatalogueTablesNeverReplacesIt)
{
    test::copySampleBasinHere();
    const QByteArray before = test::fileDigest(kCatalogueFile);
    // The third argument lists tables the copy must hold. A table that does not exist makes that
    // check fail, so the outcome is Failed with a reason, the original keeps its digest, and the
    // copy is removed.
    const auto result = engine::DBEngine::CompactInPlace(kCatalogueFile, kCompactedFile, {QStringLiteral("no_such_table")});
    EXPECT_EQ(result.outcome, engine::CompactionOutcome::Failed);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(test::fileDigest(kCatalogueFile), before);
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
}

TEST_F(Shutdown, ASessionOfSearchesLeavesTheCatalogueAtTheSizeOfAQuietOne)
{
    // The size a compaction gives the catalogue after a start without any search.
    start()->close();
    const qint64 clean = QFileInfo(kCatalogueFile).size();
    test::resetViewerState();

    // Seven whole-basin searches fill the selection and all six history levels.
    frmSpatial *w = test::startMainWindowHere();
    const int records = masterRows();
    w->setCombo2ListIndex(0);
    w->setList1ListIndex(0);
    // The bounds of that layer's search result are used as the whole basin for every search below.
    const map::Rectangle basin = *w->GetRecordsetBounds(w->Map1->Layers().Item(26)->SearchExpression(QString()));
    for (int search = 0; search < 7; ++search) {
        // Each search starts with no picked features and the basin as both picked shape and search
        // extent. It expects one browser dialog, whose script closes it without doing anything.
        viewer::PickedFeatures.reset();
        viewer::PickedShape = map::Shape(basin);
        w->SearchExtent = basin;
        services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
        w->CMDspatial_Click();
    }
    ASSERT_GT(viewer::RecordTotal, 0);
    // Seven searches overfill the history, so the count and every level are checked to be full
    // before the size is measured.
    ASSERT_EQ(viewer::HistCount, 5);
    for (int level = 0; level < viewer::kHistoryLevels; ++level)
        ASSERT_TRUE(viewer::historyLevelHoldsQuery(level)) << level;
    const qint64 used = QFileInfo(kCatalogueFile).size();

    w->close();
    const qint64 after = QFileInfo(kCatalogueFile).size();
    // The selection and the history are the session's own: the searches never grew the file.
    EXPECT_LE(double(used), double(clean) * 1.05) << "clean " << clean << ", in use " << used;
    EXPECT_LE(double(after), double(clean) * 1.05) << "clean " << clean << ", in use " << used;
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
    EXPECT_EQ(masterRows(), records);
}

// ---- every kind of session ends with the catalogue compacted ------------------------------------

namespace {

// The Combo2 list index used as the target for layer queries and searches; those open a record
// viewer rather than a browser.
constexpr int kTowns = 4;

/// What the catalogue file stores, read with SQLite directly: every schema entry (its kind, name,
/// table and statement) and a digest of every stored table's rows in row order. An attached
/// table's rows live in another folder: its entry stands for it.
QMap<QString, QByteArray> storedCatalogue()
{
    QMap<QString, QByteArray> stored;
    sqlite3 *db = nullptr;
    // The file is opened read-only, so reading it cannot change what is compared. If it fails to
    // open, an empty map is returned and the handle is still closed.
    if (sqlite3_open_v2(QFile::encodeName(kCatalogueFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "the catalogue does not open";
        sqlite3_close(db);
        return stored;
    }
    // Runs a statement and calls the row callback for each row, expecting the steps to end with
    // SQLITE_DONE. An ASSERT here returns only from this lambda, so a failed prepare skips that
    // statement's rows.
    const auto each = [db](const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            row(statement);
        EXPECT_EQ(rc, SQLITE_DONE) << sql.constData() << ": " << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    };
    // A NULL column gives a null pointer, which becomes an empty string.
    const auto text = [](sqlite3_stmt *statement, int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
    };
    QStringList tables;
    // Each entry is keyed by name and stores "type|table|sql". Only ordinary tables, not virtual
    // ones, get their rows digested.
    each("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name", [&](sqlite3_stmt *entry) {
        const QString name = text(entry, 1);
        const QString sql = text(entry, 3);
        stored.insert(name, (text(entry, 0) + QLatin1Char('|') + text(entry, 2) + QLatin1Char('|') + sql).toUtf8());
        if (text(entry, 0) == QLatin1String("table") && !sql.startsWith(QLatin1String("CREATE VIRTUAL")))
            tables << name;
    });
    for (const QString &table : tables) {
        QCryptographicHash rows(QCryptographicHash::Sha256);
        qint64 count = 0;
        QString quoted = table;
        // Doubles any quote in the name so it can sit inside a quoted identifier: a"b becomes
        // "a""b".
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        each(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(quoted).toUtf8(), [&](sqlite3_stmt *row) {
            ++count;
            for (int column = 0; column < sqlite3_column_count(row); ++column) {
                // Each value is hashed as its type code, a colon, its bytes and a 0x1f separator.
                // The type keeps integer 1 and text '1' apart, and the separator keeps adjacent
                // values from running together.
                const int type = sqlite3_column_type(row, column);
                rows.addData(QByteArray::number(type) + ':');
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(row, column));
                rows.addData(QByteArrayView(bytes, sqlite3_column_bytes(row, column)));
                rows.addData("\x1f");
            }
        });
        // Appends the row count and the hex SHA-256 to the table's schema entry, so both must
        // match after the shutdown.
        stored[table] += QByteArray("|rows ") + QByteArray::number(count) + ' ' + rows.result().toHex();
    }
    sqlite3_close(db);
    return stored;
}

ino_t inodeOf(const QString &file)
{
    struct stat info {};
    // Gives 0 when stat fails. A new inode after shutdown shows the file was replaced by another
    // file rather than rewritten.
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
}

/// One kind of work a session does before the main window is closed.
struct SessionFlow
{
    const char *name;
    std::function<void(frmSpatial &, ui::RecordingServices &)> work;
};

// Lets gtest print a flow by its name instead of its bytes.
void PrintTo(const SessionFlow &flow, std::ostream *os)
{
    *os << flow.name;
}

/// The builder run on a target in a mode, as the user presses Run.
void runQuery(frmSpatial &w, int target, const QString &criteria, QRadioButton *viewer::frmQuery::*mode)
{
    // Selects the target in Combo2 and fills the query form's first criteria box. It checks the
    // mode's radio button through the member pointer, then presses Run.
    w.setCombo2ListIndex(target);
    auto *query = ui::Forms::get<viewer::frmQuery>();
    query->txtCriteria[0]->setText(criteria);
    (query->*mode)->setChecked(true);
    query->cmdRunQuery_Click();
}

void textQuery(frmSpatial &w, ui::RecordingServices &services, const QString &criteria,
               QRadioButton *viewer::frmQuery::*mode = &viewer::frmQuery::opNEW)
{
    // The browser's script is registered before the run because the browser opens during it.
    services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
    runQuery(w, 0, criteria, mode);
}

void layerQuery(frmSpatial &w, ui::RecordingServices &services, const QString &criteria,
                QRadioButton *viewer::frmQuery::*mode)
{
    services.modal.expect<viewer::frmViewRecord>([](viewer::frmViewRecord &) {});
    runQuery(w, kTowns, criteria, mode);
}

/// The whole basin drawn as the search shape.
map::Rectangle wholeBasin(frmSpatial &w)
{
    return *w.GetRecordsetBounds(w.Map1->Layers().Item(26)->SearchExpression(QString()));
}

// A Like pattern with * wildcards, used by several flows.
const QString kHallowell = QStringLiteral("auth Like '*Hallowell*'");

// Each entry becomes one test case named after its name, doing its work before the window is
// unloaded.
const SessionFlow kSessionFlows[] = {
    {"StartOnly", [](frmSpatial &, ui::RecordingServices &) {}},
    {"TextQueries",
     [](frmSpatial &w, ui::RecordingServices &services) {
         textQuery(w, services, kHallowell);
         textQuery(w, services, QStringLiteral("MdDt > '2000'"));
     }},
    {"PlaceSearchOnTheCatalogue",
     [](frmSpatial &w, ui::RecordingServices &services) {
         // Registered before the search, which opens the browser; the search must find at least
         // one catalogue id.
         services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
         const map::Rectangle basin = wholeBasin(w);
         EXPECT_FALSE(test::catalogueIdsFoundByPlace(w, map::Shape(basin), basin).isEmpty());
     }},
    {"PlaceSearchOnALayer",
     [](frmSpatial &w, ui::RecordingServices &services) {
         const map::Rectangle basin = wholeBasin(w);
         // Towns as the target, the first Combo1 entry and the second List1 entry; the spatial
         // button then opens a record viewer.
         w.setCombo2ListIndex(kTowns);
         w.setCombo1ListIndex(0);
         viewer::PickedShape = map::Shape(basin);
         w.SearchExtent = basin;
         w.setList1ListIndex(1);
         services.modal.expect<viewer::frmViewRecord>([](viewer::frmViewRecord &) {});
         w.CMDspatial->click();
     }},
    {"LayerQueries",
     [](frmSpatial &w, ui::RecordingServices &services) {
         // The criteria span two lines joined by Or. The next two queries add to this selection
         // and then search within it.
         layerQuery(w, services, QStringLiteral("featureid = 1\r\nOr featureid = 2"), &viewer::frmQuery::opNEW);
         layerQuery(w, services, QStringLiteral("featureid = 3"), &viewer::frmQuery::opADD);
         layerQuery(w, services, QStringLiteral("featureid > 1"), &viewer::frmQuery::opFROM);
     }},
    {"NewAddAndFrom",
     [](frmSpatial &w, ui::RecordingServices &services) {
         textQuery(w, services, kHallowell);
         textQuery(w, services, QStringLiteral("MdDt > '2000'"), &viewer::frmQuery::opADD);
         textQuery(w, services, kHallowell, &viewer::frmQuery::opFROM);
     }},
    {"HistorySteps",
     [](frmSpatial &w, ui::RecordingServices &services) {
         // A query and a place search make two history entries, so Previous is enabled; stepping
         // back enables Next.
         textQuery(w, services, kHallowell);
         services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
         const map::Rectangle basin = wholeBasin(w);
         test::catalogueIdsFoundByPlace(w, map::Shape(basin), basin);
         QAction *previous = w.toolbarButton(QStringLiteral("PrevQuery"));
         QAction *next = w.toolbarButton(QStringLiteral("NextQuery"));
         ASSERT_TRUE(previous->isEnabled());
         previous->trigger();
         ASSERT_TRUE(next->isEnabled());
         next->trigger();
     }},
    {"BrowsersAndPrints",
     [](frmSpatial &w, ui::RecordingServices &services) {
         // The browser's script opens a multi-record browser, whose own script registers the print
         // dialog before pressing print, because that dialog opens from inside it.
         services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &b) {
             b.cmdNext->click();
             b.cmdPrint->click();
             b.CMDMulti->click();
         });
         services.modal.expect<viewer::frmBrowMulti>([&services](viewer::frmBrowMulti &m) {
             services.modal.expect<viewer::frmPrintQry>([](viewer::frmPrintQry &d) { d.cmdAll->click(); });
             m.CMDprint->click();
         });
         runQuery(w, 0, kHallowell, &viewer::frmQuery::opNEW);
         services.modal.expect<viewer::frmViewRecord>([](viewer::frmViewRecord &v) { v.cmdPrint->click(); });
         runQuery(w, kTowns, QStringLiteral("featureid = 1"), &viewer::frmQuery::opNEW);
         // Answers No to the map print's question.
         services.messages.answerNext(ui::MsgBoxResult::No);
         w.toolbarButton(QStringLiteral("PrintMap"))->trigger();
         // Four documents are expected: one from each of the browser, multi-record browser, record
         // viewer and map print actions.
         EXPECT_EQ(services.printer.documents().size(), 4u);
     }},
};

/// The messages the flows may show: what a query or search found, what a browser or viewer says
/// of a record without a place or a source, and the map print's question.
const QRegularExpression kFlowMessage(QStringLiteral(
    "^(\\d+ Record\\(s\\)|This record does not have a spatial reference|No Source of information record found"
    "|Would you like to customize the map \\rbefore printing\\?)$"));

struct EverySession : ::testing::TestWithParam<SessionFlow>
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    ~EverySession() override { test::resetViewerState(); }
};

} // namespace

TEST_P(EverySession, EndsWithTheCatalogueCompactedWholeAndOnlyTheShutdownMessage)
{
    frmSpatial *w = test::startMainWindowHere();
    w->Map1->setFlashInterval(0);
    // Installs the viewer's runQuery as the form's Run handler, so the flows' queries run against
    // the catalogue.
    viewer::frmQuery::runQueryHandler = viewer::runQuery;
    // Messages from the start are dropped, so only the flow's messages are checked against the
    // allowed pattern.
    services.messages.clear();

    GetParam().work(*w, services);
    // An ASSERT inside a flow returns only from its lambda, so the test stops here if one failed.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Every registered dialog script was used, so each expected dialog opened.
    EXPECT_EQ(services.modal.pendingScripts(), 0);
    for (const QString &message : services.messages.texts())
        EXPECT_TRUE(kFlowMessage.match(message).hasMatch()) << message.toStdString();
    const QMap<QString, QByteArray> before = storedCatalogue();
    ASSERT_TRUE(before.contains(QStringLiteral("master")));
    const ino_t inode = inodeOf(kCatalogueFile);
    // Cleared so that only what the shutdown shows is compared below.
    services.messages.clear();

    ASSERT_TRUE(ui::Forms::unload<frmSpatial>());

    EXPECT_EQ(services.messages.texts(), QStringList{kShutdownMessage})
        << services.messages.texts().join(QStringLiteral("\n")).toStdString();
    EXPECT_NE(inodeOf(kCatalogueFile), inode) << "the catalogue was not replaced by its compacted copy";
    EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
    // Same schema entries and same rows in the same order, so compaction lost or changed nothing.
    EXPECT_EQ(storedCatalogue(), before);
}

INSTANTIATE_TEST_SUITE_P(Flows, EverySession, ::testing::ValuesIn(kSessionFlows),
                         [](const ::testing::TestParamInfo<SessionFlow> &info) { return std::string(info.param.name); });
