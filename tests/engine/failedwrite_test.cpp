// A write that fails inside a transaction over two files (a file-size limit standing in for a full
// disk), and what a program killed in a commit leaves beside the files.
#include "enginefixture.h"
#include "tests/common/killingvfs.h"
#include "tests/common/scopedenv.h"

#include "platform/engine/filelock.h"
#include "platform/engine/transaction.h"
#include "platform/engine/writefault.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvis::engine::test {
namespace {

/// Runs statements on the file with SQLite directly, beside the engine.
void rawExec(const QString &file, const QString &sql)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
    char *message = nullptr;
    EXPECT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(raw);
}

/// The first value of a query run on the file with SQLite directly, as text.
QString rawValue(const QString &file, const QString &sql)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    QString value = QStringLiteral("<error>");
    if (sqlite3_prepare_v2(raw, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return value;
}

/// Lets no write of this process reach `bytes` into any file, for the life of the object.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        reportFileSizeLimitAsError();
        getrlimit(RLIMIT_FSIZE, &mSaved);
        rlimit limit = mSaved;
        limit.rlim_cur = rlim_t(bytes);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    void lift() { setrlimit(RLIMIT_FSIZE, &mSaved); }

private:
    rlimit mSaved{};
};

QStringList leftoverJournals()
{
    return QDir().entryList({QStringLiteral("*-journal"), QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden);
}

qint64 rowCount(const QString &file)
{
    return rawValue(file, QStringLiteral("SELECT count(*) FROM t")).toLongLong();
}

enum class Failing { Catalogue, UpdateFile };
enum class Moment { Commit, Statement };

struct FailedWrite
{
    const char *name;
    Failing failing;
    Moment moment;

    friend void PrintTo(const FailedWrite &c, std::ostream *os) { *os << c.name; }
};

class FailedWriteTest : public EngineTest, public ::testing::WithParamInterface<FailedWrite>
{
protected:
    static constexpr qint64 kPadding = 2 * 1024 * 1024;

    /// Makes both files with a table `t`; the failing one holds a large table `pad` ahead of `t`,
    /// and the limit returned is where `t` begins: its pages, and a journal of all of `pad`, lie
    /// past it, while the other file and every other journal stay below.
    qint64 makeFiles(const QString &failing)
    {
        db->Close();
        DBEngine::CreateDatabase(QStringLiteral("update.mdb"))->Close();
        qint64 limit = 0;
        for (const QString &file : {QStringLiteral("test.mdb"), QStringLiteral("update.mdb")}) {
            if (file == failing) {
                rawExec(file, QStringLiteral("CREATE TABLE pad (b BLOB); INSERT INTO pad VALUES (zeroblob(%1))").arg(kPadding));
                limit = QFileInfo(file).size();
            }
            rawExec(file, QStringLiteral("CREATE TABLE t (x TEXT)"));
        }
        db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
        return limit;
    }

    /// One row into each file, in one transaction, as an entry is written; at `moment` the
    /// failing file's write meets the limit.
    void writeBoth(const QString &failingAlias, Moment moment)
    {
        db->attach(QStringLiteral("update.mdb"), QStringLiteral("upd"));
        try {
            inTransaction(*db, [&] {
                db->Execute(QStringLiteral("INSERT INTO t VALUES ('first')"));
                db->Execute(QStringLiteral("INSERT INTO upd.t VALUES ('first')"));
                if (moment == Moment::Statement)
                    db->executeBound(QStringLiteral("UPDATE %1pad SET b = ?").arg(failingAlias),
                                     {QByteArray(kPadding, 'x')});
            });
        } catch (...) {
            db->detach(QStringLiteral("upd"));
            throw;
        }
        db->detach(QStringLiteral("upd"));
    }
};

// The first failure is reported, naming the file that could not grow, and ends the transaction;
// once the limit is lifted the same transaction commits, and nothing of the failed one is left in
// either file, nor a journal beside them.
TEST_P(FailedWriteTest, NamesTheFileEndsTheTransactionAndTheNextOneCommits)
{
    const FailedWrite param = GetParam();
    const QString failing = param.failing == Failing::Catalogue ? QStringLiteral("test.mdb") : QStringLiteral("update.mdb");
    const QString alias = param.failing == Failing::Catalogue ? QString() : QStringLiteral("upd.");
    const qint64 limit = makeFiles(failing);

    {
        FileSizeLimit sizeLimit(limit);
        try {
            writeBoth(alias, param.moment);
            ADD_FAILURE() << "the write past the limit succeeded";
        } catch (const EngineError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("The database file \"%1\" cannot be written: the file-size "
                                                      "limit is reached.")
                                           .arg(QFileInfo(failing).canonicalFilePath()));
            EXPECT_TRUE(error.isFileFault());
        }
        EXPECT_EQ(db->transactionDepth(), 0);
    }

    writeBoth(alias, Moment::Commit);
    EXPECT_EQ(leftoverJournals(), QStringList());
    for (const QString &file : {QStringLiteral("test.mdb"), QStringLiteral("update.mdb")}) {
        EXPECT_EQ(rowCount(file), 1) << file.toStdString();
        EXPECT_EQ(rawValue(file, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachFileAndMoment, FailedWriteTest,
    ::testing::Values(FailedWrite{"CatalogueAtCommit", Failing::Catalogue, Moment::Commit},
                      FailedWrite{"CatalogueJournalDuringAStatement", Failing::Catalogue, Moment::Statement},
                      FailedWrite{"UpdateFileAtCommit", Failing::UpdateFile, Moment::Commit},
                      FailedWrite{"UpdateFileJournalDuringAStatement", Failing::UpdateFile, Moment::Statement}),
    [](const auto &info) { return std::string(info.param.name); });

// The session's working tables live in a file of the temporary folder: when that folder is full
// the message names it (not the catalogue), nothing reaches the catalogue, and once there is room
// the same work succeeds.
TEST_F(EngineTest, AFullTemporaryFolderIsNamedAndTheSessionGoesOn)
{
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const ::korvis::test::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(folder));
    const struct Restore
    {
        ~Restore() { failWritesForTesting(QString()); }
    } restore;

    db->Execute(QStringLiteral("CREATE TABLE t (a MEMO)"));
    db->executeBound(QStringLiteral("INSERT INTO t VALUES (?)"), {QString(3000, QLatin1Char('x'))});
    db->setSessionTables({QStringLiteral("sel")});
    db->Execute(QStringLiteral("SELECT * INTO sel FROM t"));
    const auto fill = [&] {
        // Well past the store's page cache, so its pages go to its file.
        inTransaction(*db, [&] {
            for (int i = 0; i < 13; ++i)
                db->Execute(QStringLiteral("INSERT INTO sel SELECT * FROM sel"));
            db->Execute(QStringLiteral("INSERT INTO t VALUES ('after')"));
        });
    };
    const QByteArray catalogue = [] {
        QFile f(QStringLiteral("test.mdb"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    failWritesForTesting(folder);
    try {
        fill();
        ADD_FAILURE() << "the full folder was not noticed";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("A temporary file in \"%1\" cannot be written: the disk is full.").arg(folder));
        EXPECT_TRUE(error.isFileFault());
    }
    EXPECT_EQ(db->transactionDepth(), 0);
    QFile file(QStringLiteral("test.mdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), catalogue);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM sel")), QStringList{"1"});

    failWritesForTesting(QString());
    fill();
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM sel")), QStringList{"8192"});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{"2"});
}

// Nested levels after SQLite ended the whole transaction: each Rollback ends one without an
// error of its own, and the file is as before.
TEST_F(EngineTest, RollbacksOfATransactionSqliteEndedEndEachLevelQuietly)
{
    db->Execute(QStringLiteral("CREATE TABLE t (x TEXT)"));
    rawExec(QStringLiteral("test.mdb"), QStringLiteral("CREATE TABLE pad (b BLOB); INSERT INTO pad VALUES (zeroblob(1000000))"));
    db->BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO t VALUES ('a')"));
    db->BeginTrans();
    {
        FileSizeLimit sizeLimit(QFileInfo(QStringLiteral("test.mdb")).size() / 2);
        EXPECT_THROW(db->executeBound(QStringLiteral("UPDATE pad SET b = ?"), {QByteArray(1000000, 'x')}), EngineError);
    }
    EXPECT_NO_THROW(db->Rollback());
    EXPECT_NO_THROW(db->Rollback());
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_THROW(db->Rollback(), EngineError) << "no level is left";
    EXPECT_EQ(rowCount(QStringLiteral("test.mdb")), 0);
}

// --- what a killed commit leaves beside the files ---

const QString kSuper = QStringLiteral("test.mdb-mj1A2B3C94D");

/// The full names of journals beside the files here, as a commit writes them into a super-journal.
QByteArray journalList(std::initializer_list<const char *> journals = {"test.mdb-journal", "update.mdb-journal"})
{
    QByteArray list;
    for (const char *journal : journals)
        list += QFile::encodeName(QDir::current().absoluteFilePath(QString::fromLatin1(journal))) + '\0';
    return list;
}

/// A super-journal with the given contents, written an hour ago or just now.
void writeSuperJournal(const QString &name, const QByteArray &contents = journalList(), bool settled = true)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    if (settled) {
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
}

/// What a program killed in a transaction on `file` (holding t = 'kept') leaves beside it.
enum class Leftover {
    EmptyJournal,      ///< killed as the journal was made
    UnfinishedJournal, ///< killed before the journal's header was written: SQLite never plays it
    HotJournal,        ///< killed after changing the file: SQLite rolls the journal back
};

void leaveJournal(const QString &file, Leftover leftover)
{
    rawExec(file, QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('kept')"));
    const QString journal = file + QStringLiteral("-journal");
    if (leftover == Leftover::EmptyJournal) {
        QFile empty(journal);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3 *raw = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &raw);
        // A small cache makes the change spill into the file, which first finishes the journal.
        sqlite3_exec(raw, leftover == Leftover::HotJournal ? "PRAGMA cache_size = 1; BEGIN; UPDATE t SET x = 'lost'; "
                                                             "INSERT INTO t SELECT zeroblob(100000) FROM t"
                                                           : "BEGIN; UPDATE t SET x = 'lost'",
                     nullptr, nullptr, nullptr);
        _exit(0); // no commit, no rollback
    }
    int status = 0;
    waitpid(child, &status, 0);
    QFile left(journal);
    ASSERT_TRUE(left.open(QIODevice::ReadOnly));
    ASSERT_EQ(left.read(1) == QByteArray(1, '\0'), leftover == Leftover::UnfinishedJournal);
}

// A journal SQLite never plays would stay for good (and stop every compaction): the first
// program that opens the file for writing, attaches it or compacts it removes it under SQLite's
// exclusive lock, after SQLite has rolled back a hot one. The file keeps its rows either way.
TEST_F(EngineTest, AJournalLeftByAKilledProgramGoesAtTheNextWritingOpeningAttachOrCompaction)
{
    db->Close();
    enum class First { Opening, ReadOnlyOpening, Attach, Compaction };
    const std::pair<Leftover, const char *> leftovers[] = {
        {Leftover::EmptyJournal, "empty"}, {Leftover::UnfinishedJournal, "unfinished"}, {Leftover::HotJournal, "hot"}};
    const std::pair<First, const char *> firsts[] = {{First::Opening, "opening"},
                                                     {First::ReadOnlyOpening, "read-only opening"},
                                                     {First::Attach, "attach"},
                                                     {First::Compaction, "compaction"}};
    for (const auto &[leftover, leftoverName] : leftovers) {
        for (const auto &[first, firstName] : firsts) {
            // A read-only connection cannot roll a hot journal back: SQLite refuses it.
            if (leftover == Leftover::HotJournal && first == First::ReadOnlyOpening)
                continue;
            SCOPED_TRACE(std::string(leftoverName) + " journal, " + firstName);
            korvis::test::ScopedTestDir caseDir;
            const QString file = first == First::Attach ? QStringLiteral("update.mdb") : QStringLiteral("test.mdb");
            leaveJournal(file, leftover);
            if (::testing::Test::HasFatalFailure())
                return;
            const QString journal = file + QStringLiteral("-journal");
            switch (first) {
            case First::Opening:
            case First::ReadOnlyOpening:
                DBEngine::OpenDatabase(file, false, first == First::ReadOnlyOpening)->Close();
                break;
            case First::Attach: {
                auto main = DBEngine::CreateDatabase(QStringLiteral("test.mdb"));
                main->attach(file, QStringLiteral("upd"));
                main->Close();
                break;
            }
            case First::Compaction: {
                const CompactionResult result = DBEngine::CompactInPlace(file, QStringLiteral("copy.mdb"));
                EXPECT_EQ(result.outcome, CompactionOutcome::Compacted) << result.reason.toStdString();
                break;
            }
            }
            EXPECT_EQ(QFileInfo::exists(journal), first == First::ReadOnlyOpening);
            EXPECT_EQ(rawValue(file, QStringLiteral("SELECT group_concat(x) FROM t")), QStringLiteral("kept"));
        }
    }
}

// The journal of a transaction another program has under way looks like an unfinished one until
// it commits: it stays, and the commit goes through whole.
TEST_F(EngineTest, TheJournalOfAWriteUnderWayInAnotherProgramStays)
{
    db->Close();
    rawExec(QStringLiteral("test.mdb"), QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('old')"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open("test.mdb", &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; UPDATE t SET x = 'new'", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("test.mdb-journal")));
    writeSuperJournal(kSuper, journalList({"test.mdb-journal"}));

    EXPECT_NO_THROW(DBEngine::OpenDatabase(QStringLiteral("test.mdb"))->Close());
    EXPECT_EQ(DBEngine::CompactInPlace(QStringLiteral("test.mdb"), QStringLiteral("copy.mdb")).outcome,
              CompactionOutcome::InUse);
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("test.mdb-journal")));
    EXPECT_TRUE(QFileInfo::exists(kSuper));

    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(rawValue(QStringLiteral("test.mdb"), QStringLiteral("SELECT x FROM t")), QStringLiteral("new"));
    EXPECT_EQ(rawValue(QStringLiteral("test.mdb"), QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

TEST_F(EngineTest, ASuperJournalNoJournalNeedsIsRemovedWhenTheFileIsOpenedForWriting)
{
    db->Close();
    rawExec(QStringLiteral("update.mdb"), QStringLiteral("CREATE TABLE t (x TEXT)"));
    QByteArray unfinishedList = journalList();
    unfinishedList.chop(3);
    const QString elsewhere = QDir::current().absoluteFilePath(QStringLiteral("store"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    rawExec(elsewhere + QStringLiteral("/update.mdb"), QStringLiteral("CREATE TABLE t (x TEXT)"));
    struct Case
    {
        const char *what;
        QString name;
        QByteArray contents;
        bool settled;
        bool readOnly;
        bool removed;
    };
    const Case cases[] = {
        {"orphaned", kSuper, journalList(), true, false, true},
        // A commit under way holds the lock of every file it lists (see below): a whole list
        // whose files nobody holds is no commit's.
        {"whole, written a moment ago", kSuper, journalList(), false, false, true},
        {"its list being written, a moment ago", kSuper, unfinishedList, false, false, false},
        {"nothing written yet, a moment ago", kSuper, QByteArray(), false, false, false},
        {"its list never finished, long ago", kSuper, unfinishedList, true, false, true},
        {"the file opened read-only", kSuper, journalList(), true, true, false},
        {"beside another file", QStringLiteral("other.mdb-mj1A2B3C94D"), journalList(), true, false, false},
        {"listing a journal in another folder", kSuper,
         journalList() + QFile::encodeName(elsewhere + QStringLiteral("/update.mdb-journal")) + '\0', true, false, false},
        {"listing what is no journal", kSuper, journalList({"test.mdb", "update.mdb"}), true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeSuperJournal(c.name, c.contents, c.settled);
        DBEngine::OpenDatabase(QStringLiteral("test.mdb"), false, c.readOnly)->Close();
        EXPECT_EQ(QFileInfo::exists(c.name), !c.removed);
        QFile::remove(c.name);
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("update.mdb")));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("test.mdb")));
}

// Killed between the super-journal and the journals naming it: the update file's journal is still
// hot, or was never finished. Opening the catalogue takes the update file's lock as well, which
// rolls a hot journal back; a journal still there then is one SQLite never plays, and both go.
TEST_F(EngineTest, TheJournalsASuperJournalListsGoWithItOnceTheirFilesAreHeld)
{
    for (const Leftover leftover : {Leftover::HotJournal, Leftover::UnfinishedJournal}) {
        SCOPED_TRACE(leftover == Leftover::HotJournal ? "hot" : "unfinished");
        korvis::test::ScopedTestDir caseDir;
        leaveJournal(QStringLiteral("update.mdb"), leftover);
        writeSuperJournal(kSuper);
        rawExec(QStringLiteral("test.mdb"), QStringLiteral("CREATE TABLE c (x TEXT)"));

        DBEngine::OpenDatabase(QStringLiteral("test.mdb"))->Close();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("update.mdb-journal")));
        EXPECT_FALSE(QFileInfo::exists(kSuper));
        EXPECT_EQ(rawValue(QStringLiteral("update.mdb"), QStringLiteral("SELECT group_concat(x) FROM t")),
                  QStringLiteral("kept"));
    }
}

// A program rolling back a journal, or committing, holds its database's lock and may still read
// the super-journal after the journal is gone: while a database the super-journal lists is locked
// by another program it stays, and the opening goes on; the next opening removes it.
TEST_F(EngineTest, ASuperJournalStaysWhileADatabaseItListsIsLocked)
{
    rawExec(QStringLiteral("update.mdb"), QStringLiteral("CREATE TABLE t (x TEXT)"));
    db->Close();
    writeSuperJournal(kSuper);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open("update.mdb", &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NO_THROW(DBEngine::OpenDatabase(QStringLiteral("test.mdb"))->Close());
    EXPECT_TRUE(QFileInfo::exists(kSuper));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_FALSE(QFileInfo::exists(kSuper));
}

// Two programs recovering the two files of one killed commit at once: this one has played the
// catalogue's journal, and before it looks at the super-journal the other has recovered the
// update file and removed the super-journal. The opening goes on, every change of the commit
// taken back and nothing of it left beside the files.
TEST_F(EngineTest, AnOpeningRecoveringAKilledCommitTogetherWithAnotherProgramSucceeds)
{
    rawExec(QStringLiteral("test.mdb"), QStringLiteral("CREATE TABLE c (x TEXT)"));
    rawExec(QStringLiteral("update.mdb"), QStringLiteral("CREATE TABLE t (x TEXT)"));
    db->Close();
    const auto endsWith = [](const char *file, const char *tail) {
        const size_t length = std::strlen(file), tailLength = std::strlen(tail);
        return length >= tailLength && std::strcmp(file + length - tailLength, tail) == 0;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        korvis::test::installKillingVfs();
        korvis::test::killBefore([&](const korvis::test::FileChange &change) {
            return change.mainDatabase && !change.removal && endsWith(change.file, "update.mdb");
        });
        sqlite3 *raw = nullptr;
        sqlite3_open_v2("test.mdb", &raw, SQLITE_OPEN_READWRITE, korvis::test::killing::kName);
        sqlite3_exec(raw, "ATTACH DATABASE 'update.mdb' AS upd; BEGIN; INSERT INTO c VALUES ('killed'); "
                          "INSERT INTO upd.t VALUES ('killed'); COMMIT", nullptr, nullptr, nullptr);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == korvis::test::kKilledExitCode);
    ASSERT_EQ(QDir().entryList({QStringLiteral("test.mdb-mj*")}, QDir::Files).size(), 1);

    const korvis::test::KillingVfsAsDefault vfs;
    bool otherRecovered = false;
    korvis::test::killing::afterRemoval() = [&](const char *file) {
        if (otherRecovered || !endsWith(file, "test.mdb-journal"))
            return;
        otherRecovered = true;
        sqlite3 *other = nullptr;
        sqlite3_open_v2("update.mdb", &other, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(other, "PRAGMA schema_version", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    };
    try {
        DBEngine::OpenDatabase(QStringLiteral("test.mdb"))->Close();
    } catch (const EngineError &error) {
        ADD_FAILURE() << error.message().toStdString();
    }
    korvis::test::killing::afterRemoval() = nullptr;
    EXPECT_TRUE(otherRecovered);
    EXPECT_TRUE(QDir().entryList({QStringLiteral("*-mj*"), QStringLiteral("*-journal")}, QDir::Files).isEmpty());
    EXPECT_EQ(rawValue(QStringLiteral("test.mdb"), QStringLiteral("SELECT count(*) FROM c")), QStringLiteral("0"));
    EXPECT_EQ(rawValue(QStringLiteral("update.mdb"), QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
}

} // namespace
} // namespace korvis::engine::test
