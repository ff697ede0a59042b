// The exit compaction of a catalogue that other programs and accounts share: each way the viewer may
// close is tried on a copy of the sample basin and the file is then read with SQLite directly.
#include "tests/common/qtprinters.h"
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/engine.h"
#include "viewer/workspace/cataloguefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace korvis;
using engine::CompactionOutcome;
using viewer::kCatalogueFile;
using viewer::kCompactedFile;

namespace {

// Path of the helper program, taken from the build's KORVIS_CATALOGUE_USER define; every helper
// started below runs it, either directly or through setpriv.
const QString kUser = QStringLiteral(KORVIS_CATALOGUE_USER);
// Each wait on a helper uses this bound: ready lines, finishing, and the quit sent when an
// OtherProgram is destroyed.
constexpr int kReplyMs = 120000; // a bound for a hung helper, never a measure of speed

// Cases that chown files or switch to nobody through setpriv need an effective user id of 0;
// without it they are reported and skipped.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

/// The command line that runs the helper as the account `nobody` (only root may switch).
QStringList asNobody(const QStringList &arguments)
{
    // setpriv switches the real and effective user to nobody and the group to nogroup, and drops
    // supplementary groups, before it runs the helper; the helper's own arguments follow its path.
    return QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), kUser}
        + arguments;
}

/// Another program with the catalogue open through the engine, as the update program has it.
class OtherProgram
{
public:
    // The helper gets the catalogue's absolute path, so its working folder does not matter. Only
    // its start is awaited here, so callers wait for "open" before they rely on the hold.
    OtherProgram(const QString &file, bool nobody = false)
    {
        const QStringList arguments{QStringLiteral("hold"), QFileInfo(file).absoluteFilePath()};
        if (nobody)
            mProcess.start(QStringLiteral("setpriv"), asNobody(arguments));
        else
            mProcess.start(kUser, arguments);
        mProcess.waitForStarted();
    }
    // A helper still running is asked to end with quit and a closed input. It is killed if it has
    // not ended within kReplyMs, and the last wait reaps it.
    ~OtherProgram()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.write("quit\n");
            mProcess.closeWriteChannel();
            if (!mProcess.waitForFinished(kReplyMs))
                mProcess.kill();
            mProcess.waitForFinished();
        }
    }

    /// Reads lines until `expected` (past "waiting" lines); false (with the line seen) on any other
    /// line or the end of the program.
    bool waitFor(const QString &expected)
    {
        // "waiting" lines are skipped, so a helper may report waiting any number of times before
        // the expected line. Any other line ends the wait with false and stays in mLast for the
        // failure message.
        for (;;) {
            while (!mProcess.canReadLine()) {
                // No whole line within kReplyMs: what the helper wrote to stderr is kept as the
                // reason.
                if (!mProcess.waitForReadyRead(kReplyMs)) {
                    mLast = QStringLiteral("(no answer) ") + QString::fromLocal8Bit(mProcess.readAllStandardError());
                    return false;
                }
            }
            mLast = QString::fromLocal8Bit(mProcess.readLine()).trimmed();
            if (mLast == expected)
                return true;
            if (mLast != QLatin1String("waiting"))
                return false;
        }
    }
    // Sends one write command, for example "write AFTER1", and waits for the acknowledgement; the
    // test later counts that id in master with SQLite.
    bool write(const QString &id)
    {
        mProcess.write(QStringLiteral("write %1\n").arg(id).toUtf8());
        return waitFor(QStringLiteral("written"));
    }
    const QString &last() const { return mLast; }

private:
    QProcess mProcess;
    // The last line read, or the no-answer text; last() hands it to assertion messages.
    QString mLast;
};

/// What the catalogue's name is and holds, to compare before and after.
struct FileState
{
    // Whether the name itself is a symbolic link. stat below follows the link, so mode, owner,
    // group, inode and digest describe the target file.
    bool link = false;
    QString linkText;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    // Compared only for Compacted, where replacing the file gives a new inode; the other outcomes
    // compare the digest.
    ino_t inode = 0;
    QByteArray digest;
};

FileState stateOf(const QString &name)
{
    FileState state;
    const QFileInfo info(name);
    state.link = info.isSymLink();
    if (state.link) {
        // readlink does not end its text with a zero byte, so the buffer is zeroed and one byte is
        // kept free. A failed call (n of -1) gives an empty text.
        char text[4096] = {};
        const ssize_t n = ::readlink(QFile::encodeName(name).constData(), text, sizeof text - 1);
        state.linkText = QString::fromLocal8Bit(text, int(std::max<ssize_t>(n, 0)));
    }
    // stat's result is not checked: a missing file leaves every field at zero.
    struct stat st {};
    ::stat(QFile::encodeName(name).constData(), &st);
    // Only the permission, set-id and sticky bits are kept, so a regular file's 0100664 compares
    // as 0664.
    state.mode = st.st_mode & 07777;
    state.owner = st.st_uid;
    state.group = st.st_gid;
    state.inode = st.st_ino;
    QFile file(name);
    // An unreadable file leaves the digest empty.
    if (file.open(QIODevice::ReadOnly))
        state.digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    return state;
}

/// One answer of SQLite itself on the file.
QString sqliteAnswer(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    // Marker texts tell the cases apart in an assertion message: the file cannot be opened, or the
    // statement fails to prepare or returns no row.
    QString answer = QStringLiteral("(cannot open)");
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        answer = QStringLiteral("(no row)");
        // Only the first column of the first row is read. count(*) gives a number such as "1", and
        // integrity_check gives "ok" on a sound file.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    // sqlite3_open_v2 may hand back a handle even when it fails, so the handle is closed in every
    // case.
    sqlite3_close(db);
    return answer;
}

QStringList catalogueTables()
{
    // Read from the fresh sample copy before any case changes links or permissions; CompactInPlace
    // takes this list as its third argument.
    auto db = engine::DBEngine::OpenDatabase(kCatalogueFile, false, true);
    const QStringList names = db->TableDefs().names();
    db->Close();
    return names;
}

/// The compaction run by the helper in a program of its own: as `nobody`, or with a file-size limit.
engine::CompactionResult compactInAnotherProcess(bool nobody, rlim_t sizeLimit = RLIM_INFINITY)
{
    QProcess process;
    const QStringList arguments{QStringLiteral("compact"), QFileInfo(kCatalogueFile).absoluteFilePath(),
                                QFileInfo(kCompactedFile).absoluteFilePath()};
    if (sizeLimit != RLIM_INFINITY) {
        // The modifier runs in the child between fork and exec, so only the helper (and setpriv's
        // exec of it) gets RLIMIT_FSIZE.
        process.setChildProcessModifier([sizeLimit] {
            const struct rlimit limit{sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    if (nobody)
        process.start(QStringLiteral("setpriv"), asNobody(arguments));
    else
        process.start(kUser, arguments);
    process.waitForFinished(kReplyMs);
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QStringList outcomes{QStringLiteral("Compacted"), QStringLiteral("InUse"), QStringLiteral("Skipped"),
                               QStringLiteral("Failed")};
    // The first output line names the outcome, and the cast turns its index in this list into the
    // CompactionOutcome, so this order has to match the enum's.
    const qsizetype index = outcomes.indexOf(lines.value(0));
    engine::CompactionResult result;
    // An unknown first line, empty output included, counts as Failed.
    result.outcome = index >= 0 ? CompactionOutcome(index) : CompactionOutcome::Failed;
    // A helper that died (a signal, a refused account switch) shows what it left: no file name.
    result.reason = index >= 0 ? lines.value(1)
                               : lines.join(QLatin1Char(' ')) + QString::fromLocal8Bit(process.readAllStandardError())
            + QStringLiteral(" exit %1").arg(process.exitCode());
    return result;
}

enum class Exit {
    IdleProgram,
    IdleProgramOfAnotherAccount,
    ProgramStartingDuringCompaction,
    OwnedByAnotherAccountWithGroupWrite,
    OwnedByAnAccountTheCloserCannotGiveFilesTo,
    RelativeLink,
    AbsoluteLink,
    ReadOnlyFolder,
    FileSizeLimit,
};

struct ExitCase
{
    const char *name;
    Exit exit;
    CompactionOutcome expected;
    bool needsRoot;
};

// Each case runs in this order in a fresh copy; expected is the outcome the compaction has to
// report.
const ExitCase kExits[] = {
    {"an idle program holds the catalogue", Exit::IdleProgram, CompactionOutcome::InUse, false},
    {"an idle program of another account holds it", Exit::IdleProgramOfAnotherAccount, CompactionOutcome::InUse, true},
    {"a program starts during the compaction", Exit::ProgramStartingDuringCompaction, CompactionOutcome::Compacted,
     false},
    {"the catalogue belongs to another account, group writable", Exit::OwnedByAnotherAccountWithGroupWrite,
     CompactionOutcome::Compacted, true},
    {"the closing account cannot keep the owner", Exit::OwnedByAnAccountTheCloserCannotGiveFilesTo,
     CompactionOutcome::Skipped, true},
    {"the catalogue's name is a relative link", Exit::RelativeLink, CompactionOutcome::Compacted, false},
    {"the catalogue's name is an absolute link", Exit::AbsoluteLink, CompactionOutcome::Compacted, false},
    {"the folder cannot be written", Exit::ReadOnlyFolder, CompactionOutcome::Failed, false},
    {"the file-size limit is below the catalogue's size", Exit::FileSizeLimit, CompactionOutcome::Failed, false},
};

struct SharedCatalogue : ::testing::Test
{
    test::ScopedTestDir dir;
    // Also clears the hook when a fatal assertion leaves the loop early, so it cannot reach later
    // tests.
    ~SharedCatalogue() override { engine::setCompactionHook(nullptr); }
};

/// Puts the catalogue into a store folder under `stored` and names it here by a link.
void linkCatalogue(bool absolute)
{
    // The relative target resolves against the link's folder, the current one here, so both forms
    // name the same file.
    QDir().mkdir(QStringLiteral("store"));
    ASSERT_TRUE(QFile::rename(kCatalogueFile, QStringLiteral("store/catalogue.mdb")));
    const QString target = absolute ? QDir::current().absoluteFilePath(QStringLiteral("store/catalogue.mdb"))
                                    : QStringLiteral("store/catalogue.mdb");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(kCatalogueFile).constData()), 0);
}

} // namespace

TEST_F(SharedCatalogue, EveryExitKeepsTheOtherProgramsRowsAndTheFileAsItWas)
{
    for (const ExitCase &c : kExits) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !runningAsRoot()) {
            std::cout << "[ NOTE     ] not run without root (no other account to switch to): " << c.name << std::endl;
            continue;
        }
        // Each case gets its own folder and a fresh copy of the sample basin, so one case's owner,
        // mode and link changes do not reach the next.
        test::ScopedTestDir caseDir;
        test::copySampleBasinHere();
        const QStringList tables = catalogueTables();
        std::unique_ptr<OtherProgram> other;
        std::unique_ptr<OtherProgram> starter;
        // Set when the compaction has to run in a process of its own: as nobody, or under a
        // file-size limit that would otherwise bind the test process.
        bool runsElsewhere = false;
        bool nobodyCompacts = false;
        rlim_t sizeLimit = RLIM_INFINITY;

        switch (c.exit) {
        case Exit::IdleProgram:
            other = std::make_unique<OtherProgram>(kCatalogueFile);
            break;
        // The folder and the file are opened to every account, so nobody's helper can open and
        // write the catalogue here.
        case Exit::IdleProgramOfAnotherAccount:
            ::chmod(".", 0777);
            ::chmod(QFile::encodeName(kCatalogueFile).constData(), 0666);
            other = std::make_unique<OtherProgram>(kCatalogueFile, true);
            break;
        case Exit::ProgramStartingDuringCompaction:
            // The engine calls the hook during the compaction. The helper started here has to
            // answer "waiting" while the file is held, and is awaited for "open" after the
            // compaction.
            engine::setCompactionHook([&starter](const QString &) {
                starter = std::make_unique<OtherProgram>(kCatalogueFile);
                EXPECT_TRUE(starter->waitFor(QStringLiteral("waiting"))) << starter->last().toStdString();
            });
            break;
        case Exit::OwnedByAnotherAccountWithGroupWrite:
            // 65534 is nobody; the file keeps the test's group with group write, and the
            // compaction runs in this process as root.
            ASSERT_EQ(::chown(QFile::encodeName(kCatalogueFile).constData(), 65534, ::getegid()), 0);
            ::chmod(QFile::encodeName(kCatalogueFile).constData(), 0664);
            break;
        case Exit::OwnedByAnAccountTheCloserCannotGiveFilesTo:
            // Root's file, writable for the group nogroup, in a folder nobody may write: nobody could
            // make the copy, but not give it to root.
            ::chmod(".", 0777);
            ASSERT_EQ(::chown(QFile::encodeName(kCatalogueFile).constData(), 0, 65534), 0);
            ::chmod(QFile::encodeName(kCatalogueFile).constData(), 0664);
            // The helper compacts as nobody and has to give Skipped, leaving root's file as it
            // was.
            runsElsewhere = nobodyCompacts = true;
            break;
        case Exit::RelativeLink:
        case Exit::AbsoluteLink:
            linkCatalogue(c.exit == Exit::AbsoluteLink);
            break;
        case Exit::ReadOnlyFolder:
            if (runningAsRoot()) {
                // Root writes every folder: the closing account is nobody, who owns the file only.
                ASSERT_EQ(::chown(QFile::encodeName(kCatalogueFile).constData(), 65534, 65534), 0);
                ::chmod(".", 0755);
                runsElsewhere = nobodyCompacts = true;
            } else {
                ::chmod(".", 0555);
            }
            break;
        case Exit::FileSizeLimit:
            // Half the catalogue's size (a 4 MB file gives a 2 MB limit), so a copy of about the
            // file's size cannot be written in full.
            sizeLimit = rlim_t(QFileInfo(kCatalogueFile).size() / 2);
            runsElsewhere = true;
            break;
        }
        // Taken after the case's own changes to owner, mode and links, so only the compaction's
        // effects are compared.
        const FileState before = stateOf(kCatalogueFile);
        if (other) {
            // The "open" line shows the helper holds the catalogue before the lock probe and the
            // compaction.
            ASSERT_TRUE(other->waitFor(QStringLiteral("open"))) << other->last().toStdString();
            // The use lock alone finds it, whoever runs it and whatever the process list shows.
            std::unique_ptr<engine::FileUseLock> lock;
            EXPECT_EQ(engine::FileUseLock::exclusive(kCatalogueFile, lock), engine::FileUseLock::Exclusive::InUse);
        }

        const engine::CompactionResult result = runsElsewhere
            ? compactInAnotherProcess(nobodyCompacts, sizeLimit)
            : engine::DBEngine::CompactInPlace(kCatalogueFile, kCompactedFile, tables);
        // Cleared at once, so no later compaction starts another helper.
        engine::setCompactionHook(nullptr);

        EXPECT_EQ(result.outcome, c.expected) << result.reason.toStdString();
        // A Failed or Skipped reason has to name the file by its canonical path; through a link,
        // that is the target in store.
        if (c.expected == CompactionOutcome::Failed || c.expected == CompactionOutcome::Skipped) {
            EXPECT_TRUE(result.reason.contains(QFileInfo(kCatalogueFile).canonicalFilePath()))
                << result.reason.toStdString();
        }
        const FileState after = stateOf(kCatalogueFile);
        // A compacted file is a new file at the same name, so its inode differs. Every other
        // outcome has to leave the contents byte for byte as they were.
        if (c.expected == CompactionOutcome::Compacted)
            EXPECT_NE(after.inode, before.inode);
        else
            EXPECT_EQ(after.digest, before.digest);
        EXPECT_EQ(after.link, before.link);
        EXPECT_EQ(after.linkText, before.linkText);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        // No compacted file may be left, neither here nor beside a link's target.
        EXPECT_FALSE(QFileInfo::exists(kCompactedFile));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("store/catalogue.mdb-compacted")));

        // The other program writes on after the closing, into the file at the catalogue's name.
        if (starter) {
            // The helper started in the hook has waited through the compaction and now has to open
            // the file at the catalogue's name.
            ASSERT_TRUE(starter->waitFor(QStringLiteral("open"))) << starter->last().toStdString();
            other = std::move(starter);
        }
        // Cases without a holder start one now, as a program that opens the catalogue after the
        // closing.
        if (!other) {
            other = std::make_unique<OtherProgram>(kCatalogueFile);
            ASSERT_TRUE(other->waitFor(QStringLiteral("open"))) << other->last().toStdString();
        }
        ASSERT_TRUE(other->write(QStringLiteral("AFTER1"))) << other->last().toStdString();
        // The helper is ended (quit, then kill after kReplyMs) before SQLite reads the file
        // directly.
        other.reset();
        EXPECT_EQ(sqliteAnswer(kCatalogueFile, QStringLiteral("SELECT count(*) FROM master WHERE ciid = 'AFTER1'")),
                  QStringLiteral("1"));
        EXPECT_EQ(sqliteAnswer(kCatalogueFile, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        ::chmod(".", 0755);
    }
}
