// The update program's Accept killed at each of its writes, then a viewer session and an update
// program start on what it left: no journal or super-journal outlives them, the viewer's exit
// compacts the catalogue, and both files hold all of the addition or none of it.

#include "tests/attached/sqlitetestdb.h"
#include "tests/common/killingvfs.h"
#include "tests/common/testdir.h"
#include "tests/update/entryfixture.h"
#include "tests/update/updatebasin.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/writefault.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "shared/cataloguenames.h"
#include "shared/frmsplash.h"
#include "tests/common/recordingservices.h"
#include "update/entry/frmcatinput.h"
#include "update/workspace/frmspatial.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvis;

namespace {

/// The exit code of the child whose Accept ran whole.
constexpr int kAcceptedWhole = 18;

// ---- the files and what stays beside them ---------------------------------------------------------

/// Journals and super-journals beside the databases.
QStringList journalsHere()
{
    return QDir().entryList({QStringLiteral("*-journal"), QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden);
}

qint64 masterRows(const QString &file)
{
    test::SqliteTestDb db(file);
    return db.must(QStringLiteral("SELECT count(*) FROM master")).rows.at(0).at(0).toLongLong();
}

ino_t inodeOf(const QString &file)
{
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : 0;
}

/// A super-journal the kill left before its list was whole cannot be told from one a commit is
/// writing this moment: it is left until it has aged. The kill happened earlier than it looks.
void ageUnfinishedSuperJournals()
{
    for (const QString &name : QDir().entryList({QStringLiteral("*-mj*")}, QDir::Files)) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (file.size() == 0 || !file.readAll().endsWith('\0')) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
    }
}

struct KilledAccept : test::EntryFixture
{
    void startUpdateProgram()
    {
        EXPECT_TRUE(ui::runGuarded([] { update::Main(); }));
        w = ui::Forms::get<update::frmSpatial>();
    }

    /// Chooses a reference and accepts a new record on it in a child process killed at change
    /// `step` of the files; the form is then closed in the program. The exit code of the child.
    int acceptKilledAt(int step)
    {
        chooseReference(QStringLiteral("O'SULLIVAN LAKE_6"));
        int status = -1;
        services.modal.expect<update::frmCatInput>([&](update::frmCatInput &f) {
            f.opTek->click();
            f.Auth->setText(QStringLiteral("Killed, K."));
            f.Titl->setText(QStringLiteral("Killed at a write"));
            f.txtAdd->setText(QStringLiteral("2"));
            f.Desc->setText(QStringLiteral("Ice/Roads"));
            const pid_t child = fork();
            if (child == 0) {
                test::killBefore([step, changes = 0](const test::FileChange &) mutable { return changes++ == step; });
                f.cmdAccept->click();
                _exit(kAcceptedWhole);
            }
            int raw = 0;
            waitpid(child, &raw, 0);
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            f.close();
        });
        w->CMD_UseRef->click();
        EXPECT_EQ(services.modal.pendingScripts(), 0);
        return status;
    }

    void closeUpdateProgram()
    {
        ui::Forms::unload<update::frmSpatial>();
        test::resetUpdateState();
        w = nullptr;
    }

    /// The viewer started and its main window closed, as a user does: the messages of the exit.
    QStringList viewerSession()
    {
        ui::Forms::get<shared::frmSplash>();
        ui::Forms::get<viewer::frmSpatial>();
        ui::Forms::unload<shared::frmSplash>();
        services.messages.clear();
        ui::Forms::unload<viewer::frmSpatial>();
        const QStringList messages = services.messages.texts();
        test::resetViewerState();
        return messages;
    }
};

} // namespace

/// The writes of one test, so that the kills run side by side: from the first to before the
/// last, or on until the Accept is no longer killed.
struct Writes
{
    int first;
    int last; // -1: until the Accept runs whole
};

void PrintTo(const Writes &writes, std::ostream *os)
{
    *os << "writes " << writes.first << " to " << writes.last;
}

struct KilledAcceptAt : KilledAccept, ::testing::WithParamInterface<Writes>
{
};

// Each round starts the update program on what the round before left (after its kill, a viewer
// session and this start, nothing may be left beside the files), then kills its Accept at the
// next write. The first kill keeps nothing of the Accept; the last, past the commit, keeps it all.
TEST_P(KilledAcceptAt, NothingOutlivesAViewerSessionAndAnUpdateStartAndTheExitCompacts)
{
    const Writes writes = GetParam();
    start();
    closeUpdateProgram();
    // A viewer start prepares the catalogue once; the rounds begin from the prepared files.
    viewerSession();
    const qint64 catalogueBefore = masterRows(shared::kCatalogueFile);
    const qint64 updateBefore = masterRows(shared::kUpdateFile);
    const QString shutdown = QStringLiteral("The database will compact upon shutdown. This may take up to 2 minutes");

    engine::recordWriteFaults();
    const test::KillingVfsAsDefault killing;
    qint64 added = 0;
    bool lastKeptIt = false;
    for (int step = writes.first; writes.last < 0 || step <= writes.last; ++step) {
        SCOPED_TRACE(step);
        services.messages.clear();
        startUpdateProgram();
        EXPECT_EQ(services.messages.texts(), QStringList());
        ASSERT_EQ(journalsHere(), QStringList());
        const qint64 nowAdded = masterRows(shared::kCatalogueFile) - catalogueBefore;
        ASSERT_EQ(masterRows(shared::kUpdateFile) - updateBefore, nowAdded) << "the files hold different parts of an Accept";
        if (step > writes.first) {
            EXPECT_TRUE(nowAdded == added || nowAdded == added + 1) << nowAdded;
            lastKeptIt = nowAdded == added + 1;
            if (step == 1) {
                EXPECT_FALSE(lastKeptIt) << "a kill at the first write kept the Accept";
            }
        }
        added = nowAdded;

        const int status = acceptKilledAt(step);
        closeUpdateProgram();
        if (status == kAcceptedWhole) {
            // A range the Accept's writes do not reach tests nothing: the ranges need moving.
            ASSERT_GT(step, writes.first) << "the Accept has fewer writes than this range begins at";
            EXPECT_TRUE(lastKeptIt) << "the kill at the last write lost the Accept";
            return;
        }
        ASSERT_EQ(status, test::kKilledExitCode);
        ageUnfinishedSuperJournals();

        const ino_t inode = inodeOf(shared::kCatalogueFile);
        EXPECT_EQ(viewerSession(), QStringList{shutdown});
        EXPECT_NE(inodeOf(shared::kCatalogueFile), inode) << "the exit did not compact the catalogue";
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, KilledAcceptAt,
                         ::testing::Values(Writes{0, 9}, Writes{10, 19}, Writes{20, 29}, Writes{30, 39},
                                           Writes{40, 49}, Writes{50, -1}),
                         [](const ::testing::TestParamInfo<Writes> &info) {
                             return "Writes" + std::to_string(info.param.first) + "On";
                         });
