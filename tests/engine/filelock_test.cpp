// The use lock of a database file, and failures of the file itself told with its name.
#include "tests/engine/enginefixture.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

using namespace korvis::engine;
using korvis::engine::test::EngineTest;

namespace {

// Fixture for the use-lock tests; absolute() gives the full path of a name so messages can be
// checked for the path rather than only the bare name the test passed.
struct UseLock : EngineTest
{
    // The wait limit and the wait observer are static settings of FileUseLock, so they outlive a
    // test; restoring the 120000 ms limit and clearing the observer (whose lambda captures a
    // test's local list by reference) keeps them from reaching later tests.
    void TearDown() override
    {
        FileUseLock::setWaitLimitMs(120000);
        FileUseLock::setWaitObserver(nullptr);
        EngineTest::TearDown();
    }
    // QFileInfo resolves a relative name against the current directory, which is where the
    // fixture's files are opened by bare name.
    QString absolute(const QString &name) const { return QFileInfo(name).absoluteFilePath(); }
};

/// Whether SQLite refuses a write lock at once, because another connection holds a lock.
bool sqliteLocked(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // BEGIN IMMEDIATE asks for the write lock at once; this fresh connection has no busy timeout,
    // so SQLite answers SQLITE_BUSY straight away when another connection holds a lock.
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // On success the lock belongs to this probe, so it is rolled back before closing, leaving the
    // file as it was.
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Any result other than SQLITE_BUSY, an open failure included, counts as not locked.
    return rc == SQLITE_BUSY;
}

} // namespace

TEST_F(UseLock, AnOpenDatabaseKeepsCompactionOffAndOneClosingLeavesTheOthersLocks)
{
    db->Execute(QStringLiteral("CREATE TABLE t (n LONG)"));
    // With two connections open, both an exclusive lock and an in-place compaction are refused as
    // InUse.
    auto second = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    std::unique_ptr<FileUseLock> lock;
    EXPECT_EQ(FileUseLock::exclusive(QStringLiteral("test.mdb"), lock), FileUseLock::Exclusive::InUse);
    EXPECT_EQ(DBEngine::CompactInPlace(QStringLiteral("test.mdb"), QStringLiteral("copy.mdb")).outcome,
              CompactionOutcome::InUse);

    // A write under way in one connection keeps its lock while another of the same file closes.
    db->BeginTrans();
    db->Execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
    // The second connection closes while the first holds an uncommitted insert, and SQLite from
    // outside must still find the file busy.
    second->Close();
    EXPECT_TRUE(sqliteLocked(QStringLiteral("test.mdb")));
    db->CommitTrans();
    // After the commit the first connection is still open, so exclusive use is still refused.
    EXPECT_EQ(FileUseLock::exclusive(QStringLiteral("test.mdb"), lock), FileUseLock::Exclusive::InUse);

    db->Close();
    // Only once every connection is closed is the exclusive lock Taken.
    EXPECT_EQ(FileUseLock::exclusive(QStringLiteral("test.mdb"), lock), FileUseLock::Exclusive::Taken);
    // Dropping the unique_ptr releases the exclusive lock before the compaction below.
    lock.reset();
    const CompactionResult result = DBEngine::CompactInPlace(QStringLiteral("test.mdb"), QStringLiteral("copy.mdb"),
                                                             {QStringLiteral("t")});
    EXPECT_EQ(result.outcome, CompactionOutcome::Compacted) << result.reason.toStdString();
    // A successful compaction leaves no copy.mdb behind, and the row written earlier is still read
    // from test.mdb.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("copy.mdb")));
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_EQ(rows(QStringLiteral("SELECT n FROM t")), QStringList{QStringLiteral("1")});
}

TEST_F(UseLock, OpeningWaitsForACompactionAndGivesUpWithTheFileName)
{
    db->Close();
    std::unique_ptr<FileUseLock> compaction;
    // ASSERT, since without the held lock the open below would simply succeed.
    ASSERT_EQ(FileUseLock::exclusive(QStringLiteral("test.mdb"), compaction), FileUseLock::Exclusive::Taken);
    QStringList waitedFor;
    FileUseLock::setWaitObserver([&waitedFor](const QString &path) { waitedFor << path; });
    // A zero limit makes the open give up without waiting.
    FileUseLock::setWaitLimitMs(0);
    try {
        DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
        ADD_FAILURE() << "opened while the compaction held the file";
    } catch (const EngineError &error) {
        EXPECT_TRUE(error.message().contains(absolute(QStringLiteral("test.mdb")))) << error.message().toStdString();
    }
    // The observer is called exactly once, with the name as passed rather than the absolute path.
    EXPECT_EQ(waitedFor, QStringList{QStringLiteral("test.mdb")});
    // Releasing the compaction's lock lets the same open succeed.
    compaction.reset();
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_TRUE(db->isOpen());
}

TEST_F(UseLock, FailuresOfTheFileNameIt)
{
    db->Execute(QStringLiteral("CREATE TABLE t (n LONG)"));
    db->Close();
    {
        QFile empty(QStringLiteral("empty.mdb"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        QFile foreign(QStringLiteral("foreign.mdb"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        // 24 bytes repeated 200 times: 4800 bytes of text that is not a database, unlike the
        // zero-length empty.mdb.
        foreign.write(QByteArray("name,place\nTarrow,basin\n").repeated(200));
    }
    for (const QString &name : {QStringLiteral("empty.mdb"), QStringLiteral("foreign.mdb")}) {
        SCOPED_TRACE(name.toStdString());
        try {
            DBEngine::OpenDatabase(name);
            ADD_FAILURE() << "opened as a database";
        } catch (const EngineError &error) {
            // The open's message may hold either the full path or the name as given; the
            // compaction's reason must hold the full path.
            EXPECT_TRUE(error.message().contains(absolute(name)) || error.message().contains(name))
                << error.message().toStdString();
        }
        const CompactionResult result = DBEngine::CompactInPlace(name, QStringLiteral("copy.mdb"), {QStringLiteral("t")});
        EXPECT_EQ(result.outcome, CompactionOutcome::Failed);
        EXPECT_TRUE(result.reason.contains(absolute(name))) << result.reason.toStdString();
        // A failed compaction leaves no copy.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("copy.mdb")));
    }
    // The third argument opens read-only, so the insert below must fail with the file's path in
    // its message.
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"), false, true);
    try {
        db->Execute(QStringLiteral("INSERT INTO t (n) VALUES (1)"));
        ADD_FAILURE() << "wrote a database opened read-only";
    } catch (const EngineError &error) {
        EXPECT_TRUE(error.message().contains(absolute(QStringLiteral("test.mdb")))) << error.message().toStdString();
    }
}
