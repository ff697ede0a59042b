// A write that fails inside a transaction over two files (a file-size limit standing in for a full
// disk), and the super-journals such a commit leaves behind.
#include "enginefixture.h"

#include "platform/engine/filelock.h"
#include "platform/engine/transaction.h"
#include "platform/engine/writefault.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
    struct Restore
    {
        QByteArray tmp;
        ~Restore()
        {
            failWritesForTesting(QString());
            if (tmp.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmp);
        }
    } restore{oldTmp};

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

// --- super-journals ---

const QString kSuper = QStringLiteral("test.mdb-mj1A2B3C94D");

/// A super-journal listing the journals of test.mdb and update.mdb, as a commit writes it.
void writeSuperJournal(const QString &name, bool settled = true)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const char *journal : {"test.mdb-journal", "update.mdb-journal"})
        file.write(QFile::encodeName(QDir::current().absoluteFilePath(QString::fromLatin1(journal))) + '\0');
    file.close();
    if (settled) {
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
}

/// update.mdb with a hot journal: a program changed it in a transaction and was killed.
void leaveHotJournal()
{
    rawExec(QStringLiteral("update.mdb"), QStringLiteral("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('kept')"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3 *raw = nullptr;
        sqlite3_open("update.mdb", &raw);
        sqlite3_exec(raw, "PRAGMA cache_size = 1; BEGIN; UPDATE t SET x = 'lost'; "
                          "INSERT INTO t SELECT zeroblob(100000) FROM t", nullptr, nullptr, nullptr);
        _exit(0); // no commit, no rollback
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("update.mdb-journal")));
}

TEST_F(EngineTest, ASuperJournalNoJournalNamesIsRemovedWhenTheFileIsOpenedForWriting)
{
    db->Close();
    struct Case
    {
        const char *what;
        QString name;
        bool settled;
        bool readOnly;
        bool removed;
    };
    const Case cases[] = {
        {"orphaned", kSuper, true, false, true},
        {"written a moment ago, as by a commit under way", kSuper, false, false, false},
        {"the file opened read-only", kSuper, true, true, false},
        {"beside another file", QStringLiteral("other.mdb-mj1A2B3C94D"), true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeSuperJournal(c.name, c.settled);
        DBEngine::OpenDatabase(QStringLiteral("test.mdb"), false, c.readOnly)->Close();
        EXPECT_EQ(QFileInfo::exists(c.name), !c.removed);
        QFile::remove(c.name);
    }
}

// Killed between the super-journal and the journals naming it: the update file's hot journal keeps
// the super-journal through the catalogue's opening; attaching the update file rolls its journal
// back, and the super-journal goes with it.
TEST_F(EngineTest, ASuperJournalStaysWhileAJournalItListsIsHot)
{
    leaveHotJournal();
    writeSuperJournal(kSuper);
    db->Close();
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_TRUE(QFileInfo::exists(kSuper));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("update.mdb-journal")));

    db->attach(QStringLiteral("update.mdb"), QStringLiteral("upd"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("update.mdb-journal")));
    EXPECT_FALSE(QFileInfo::exists(kSuper));
    EXPECT_EQ(rows(QStringLiteral("SELECT x FROM upd.t")), QStringList{"kept"});
}

} // namespace
} // namespace korvis::engine::test
