// Several programs on one basin at the same moment: this viewer searching by place and by text
// while another viewer's session searches and the update program Accepts and deletes (both as
// programs of their own), and programs starting together after an Accept was killed.
#include "tests/viewer/basinfixture.h"

#include "tests/common/recordingservices.h"
#include "tests/common/basincopy.h"
#include "tests/common/killingvfs.h"
#include "tests/common/qtprinters.h"
#include "tests/common/testdir.h"

#include "shared/cataloguenames.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/engine/engine.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvis {
namespace {

const QString kUser = QStringLiteral(KORVIS_CATALOGUE_USER);
constexpr int kReplyMs = 60000; // a bound for a hung helper, never a measure of speed

void rawExec(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

QStringList rawColumn(const QString &file, const char *sql)
{
    QStringList out;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    out.sort();
    return out;
}

/// Runs the helper program with these arguments; it starts at once.
std::unique_ptr<QProcess> startHelper(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(kUser, arguments);
    process->waitForStarted();
    return process;
}

/// The helper's whole output once it has ended.
QString outputOf(QProcess &process)
{
    if (!process.waitForFinished(kReplyMs))
        process.kill();
    process.waitForFinished();
    return QString::fromUtf8(process.readAll()).trimmed();
}

struct CatalogueAtOnce : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    viewer::frmSpatial *spatial = nullptr;

    CatalogueAtOnce()
    {
        spatial = test::startMainWindowHere();
        spatial->Map1->setFlashInterval(0);
        services.messages.clear();
    }
    ~CatalogueAtOnce() override { test::resetViewerState(); }

    /// Searches by place as the user does; the catalogue ids selected.
    QStringList searchByPlace(const map::Rectangle &place)
    {
        services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
        QStringList ids = test::catalogueIdsFoundByPlace(*spatial, map::Shape(place), place);
        ids.sort();
        return ids;
    }

    /// Runs a new text query of the catalogue as the user does; the catalogue ids selected.
    QStringList searchByText(const QString &criterion)
    {
        services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
        spatial->setCombo2ListIndex(0);
        viewer::frmQuery *query = ui::Forms::get<viewer::frmQuery>();
        query->txtCriteria[0]->setText(criterion);
        query->opNEW->setChecked(true);
        query->cmdRunQuery_Click();
        QStringList ids;
        auto found = viewer::CatalogueDb->OpenRecordset(QStringLiteral("SELECT ciid FROM catseltable"), engine::dbOpenSnapshot);
        for (; !found->EOF_(); found->MoveNext())
            ids << found->Fields(0).Value().toString();
        ids.sort();
        return ids;
    }
};

// Two viewers and the update program at once: every search and query of both viewers answered
// with its own selection, every Accept and deletion in both databases, nothing refused.
TEST_F(CatalogueAtOnce, TwoViewersAndTheUpdateProgramWorkAtTheSameMoment)
{
    const QString catalogue = QDir::current().absoluteFilePath(shared::kCatalogueFile);
    const QString update = QDir::current().absoluteFilePath(shared::kUpdateFile);
    rawExec(update, "CREATE TABLE accepted (ciid TEXT)");
    const map::Rectangle full = spatial->Map1->Layers().Item(26)->dataSet()->Extent();
    const map::Rectangle place(full.Left() + 0.3 * full.Width(), full.Bottom() + 0.7 * full.Height(),
                               full.Left() + 0.7 * full.Width(), full.Bottom() + 0.3 * full.Height());
    const QStringList foundAlone = searchByPlace(place);
    ASSERT_FALSE(foundAlone.isEmpty());
    const QString one = foundAlone.first();
    services.messages.clear();

    constexpr int kRounds = 25;
    auto otherViewer = startHelper({QStringLiteral("search"), catalogue, QString::number(kRounds), QStringLiteral("3")});
    auto updateProgram = startHelper({QStringLiteral("accept"), catalogue, update, QString::number(kRounds), QStringLiteral("N")});
    int rounds = 0;
    const auto started = std::chrono::steady_clock::now();
    while ((otherViewer->state() != QProcess::NotRunning || updateProgram->state() != QProcess::NotRunning || rounds < 5)
           && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
        EXPECT_EQ(searchByPlace(place), foundAlone) << "round " << rounds;
        EXPECT_EQ(searchByText(QStringLiteral("CiId = '%1'").arg(one)), QStringList{one}) << "round " << rounds;
        ++rounds;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(outputOf(*otherViewer), QStringLiteral("ok"));
    EXPECT_EQ(outputOf(*updateProgram), QStringLiteral("ok"));
    for (const QString &message : services.messages.texts())
        EXPECT_TRUE(message.endsWith(QStringLiteral("Record(s)"))) << message.toStdString();

    // Every Accept stands in both files, and every deletion took the rows from both.
    QStringList kept;
    for (int round = 0; round < kRounds; ++round) {
        if (!(round % 3 == 1 && round + 1 < kRounds))
            kept << QStringLiteral("N%1").arg(round);
    }
    kept.sort();
    EXPECT_EQ(rawColumn(catalogue, "SELECT ciid FROM master WHERE ciid LIKE 'N%' AND titl = 'accepted'"), kept);
    EXPECT_EQ(rawColumn(update, "SELECT ciid FROM accepted"), kept);
}

// --- a start after a killed Accept ---

/// An Accept into both files killed at update.mdb's first page write: both journals hot, naming
/// the super-journal, which is left behind as a program killed long ago leaves it.
void killAnAccept(const QString &catalogue, const QString &update)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test::installKillingVfs();
        test::killBefore([](const test::FileChange &change) {
            const size_t length = std::strlen(change.file);
            return change.mainDatabase && !change.removal && length >= 10
                   && std::strcmp(change.file + length - 10, "update.mdb") == 0;
        });
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(catalogue).constData(), &db, SQLITE_OPEN_READWRITE, test::killing::kName);
        const QByteArray sql = "ATTACH DATABASE '" + QFile::encodeName(update) + "' AS upd; BEGIN; "
                               "INSERT INTO master (ciid, titl) VALUES ('K1', 'killed'); "
                               "INSERT INTO upd.accepted (ciid) VALUES ('K1'); COMMIT";
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        _exit(1); // the commit was not killed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == test::kKilledExitCode)
        << "the Accept was not killed at the update file";
    const QStringList supers = QDir().entryList({shared::kCatalogueFile + QStringLiteral("-mj*")}, QDir::Files);
    ASSERT_EQ(supers.size(), 1);
    ASSERT_TRUE(QFileInfo::exists(update + QStringLiteral("-journal")));
    QFile super(supers.first());
    ASSERT_TRUE(super.open(QIODevice::ReadWrite));
    ASSERT_TRUE(super.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

// Two programs started together after a killed Accept: both start, both see the files as they
// were before the Accept, every time.
TEST(CatalogueAfterAKilledAccept, TwoStartsTogetherBothOpenBothFiles)
{
    test::ScopedTestDir dir;
    test::copySampleBasinHere();
    const QString catalogue = QDir::current().absoluteFilePath(shared::kCatalogueFile);
    const QString update = QDir::current().absoluteFilePath(shared::kUpdateFile);
    rawExec(update, "CREATE TABLE accepted (ciid TEXT)");
    const QString counts = QStringLiteral("ok %1 0").arg(rawColumn(catalogue, "SELECT count(*) FROM master").value(0));
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        killAnAccept(catalogue, update);
        if (::testing::Test::HasFatalFailure())
            return;
        auto first = startHelper({QStringLiteral("start"), catalogue, update});
        auto second = startHelper({QStringLiteral("start"), catalogue, update});
        EXPECT_EQ(outputOf(*first).toStdString(), counts.toStdString());
        EXPECT_EQ(outputOf(*second).toStdString(), counts.toStdString());
        EXPECT_FALSE(QFileInfo::exists(update + QStringLiteral("-journal")));
    }
}

} // namespace
} // namespace korvis
