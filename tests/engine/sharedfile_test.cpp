// Several programs on one file: what a session keeps for itself writes nothing to the file, a
// write waits for another program's lock within a bound, and recordsets reading rows by id
// survive SQLite's own rollbacks or say they cannot.
#include "enginefixture.h"
#include "platform/engine/databasetestaccess.h"
#include "platform/engine/lockwait.h"
#include "platform/engine/sqliteconnection.h"
#include "platform/engine/transaction.h"
#include "platform/engine/writefault.h"
#include "tests/common/scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <sqlite3.h>
#include <thread>

namespace korvis::engine::test {
namespace {

/// A second connection of SQLite's own on a file, as another program holds it.
class OtherProgram
{
public:
    explicit OtherProgram(const char *file) { sqlite3_open(file, &mDb); }
    ~OtherProgram() { sqlite3_close(mDb); }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;
    int exec(const char *sql) { return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3 *mDb = nullptr;
};

/// Sets the engine's wait for locks for the life of the object.
struct WaitLimit
{
    explicit WaitLimit(int ms) : before(lockWaitLimitMs()) { setLockWaitLimitMs(ms); }
    ~WaitLimit()
    {
        setLockWaitLimitMs(before);
        setLockWaitObserver(nullptr);
    }
    int before;
};

// The session's own queries, attached table and working tables are made, read, replaced and
// dropped while another program holds the file's write lock, and the file stays byte for byte as
// it was; the stored objects of those names stay, hidden from the session.
TEST_F(EngineTest, WhatASessionKeepsForItselfWritesNothingToTheFile)
{
    writeSampleCatalogue(*db);
    db->CreateQueryDef(QStringLiteral("qry1"), QStringLiteral("SELECT CiId FROM master")); // an older file's
    db->Execute(QStringLiteral("CREATE TABLE catseltable (x TEXT)"));
    db->Close();
    const QByteArray before = korvis::test::fileDigest(QStringLiteral("test.mdb"));

    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    db->setSessionTables({QStringLiteral("catseltable"), QStringLiteral("tempshape")});
    db->setSessionQueries({QStringLiteral("qry1"), QStringLiteral("qry2"), QStringLiteral("qry3")});
    EXPECT_FALSE(db->QueryDefs().find(QStringLiteral("qry1")) != nullptr) << "a stored one of a session name is hidden";
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("catseltable")));

    OtherProgram other("test.mdb");
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK); // any write to the file would be refused
    const WaitLimit noWait(0);
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("session"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *list : {"unique\r\nB00001\r\n", "unique\r\nG00001\r\nS00003\r\n"}) {
        SCOPED_TRACE(list);
        QFile file(folder + QStringLiteral("/tempshape.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();
        inTransaction(*db, [&] {
            if (db->TableDefs().contains(QStringLiteral("tempshape")))
                db->TableDefs().Delete(QStringLiteral("tempshape"));
            for (const char *name : {"qry1", "qry2"}) {
                if (db->QueryDefs().find(QString::fromLatin1(name)) != nullptr)
                    db->QueryDefs().Delete(QString::fromLatin1(name));
            }
            auto attached = db->CreateTableDef(QStringLiteral("tempshape"));
            attached->setConnect(QStringLiteral("Text;DATABASE=") + folder);
            attached->setSourceTableName(QStringLiteral("tempshape.txt"));
            db->TableDefs().Append(attached);
            db->CreateQueryDef(QStringLiteral("qry1"),
                               QStringLiteral("SELECT CiId FROM master INNER JOIN tempshape ON master.CiId = tempshape.[unique]"));
            db->CreateQueryDef(QStringLiteral("qry2"), QStringLiteral("SELECT * FROM master WHERE CiId IN (SELECT CiId FROM qry1)"));
            if (db->TableDefs().contains(QStringLiteral("catseltable")))
                db->TableDefs().Delete(QStringLiteral("catseltable"));
            db->Execute(QStringLiteral("SELECT * INTO catseltable FROM qry2"));
            db->Execute(QStringLiteral("DROP TABLE catseltable"));
            db->Execute(QStringLiteral("SELECT * INTO catseltable FROM qry2"));
        });
        const auto tempshape = db->TableDefs().Item(QStringLiteral("tempshape"));
        EXPECT_EQ(tempshape->Connect(), QStringLiteral("Text;DATABASE=") + folder);
        EXPECT_EQ(tempshape->SourceTableName(), QStringLiteral("tempshape.txt"));
        // A text query over the catalogue alone is the session's too.
        if (db->QueryDefs().find(QStringLiteral("qry3")) != nullptr)
            db->QueryDefs().Delete(QStringLiteral("qry3"));
        db->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM master WHERE Auth = 'smith'"));
        EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM qry3")), QStringList{"2"});
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT CiId FROM catseltable ORDER BY CiId")), (QStringList{"G00001", "S00003"}));
    EXPECT_EQ(db->QueryDefs().Item(QStringLiteral("qry3"))->SQL(), QStringLiteral("SELECT * FROM master WHERE Auth = 'smith'"));
    ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);
    db->Close();

    EXPECT_EQ(korvis::test::fileDigest(QStringLiteral("test.mdb")), before);
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_EQ(db->QueryDefs().Item(QStringLiteral("qry1"))->SQL(), QStringLiteral("SELECT CiId FROM master"));
    EXPECT_FALSE(db->TableDefs().contains(QStringLiteral("tempshape")));
    EXPECT_FALSE(db->QueryDefs().find(QStringLiteral("qry3")) != nullptr);
}

// Another program's lock is waited for: the write goes on once it is let go, with the observer
// told of the wait; held past the bound, the write fails with the words for a file in use.
TEST_F(EngineTest, AWriteWaitsForAnotherProgramsLockWithinItsBound)
{
    db->Execute(QStringLiteral("CREATE TABLE t (x TEXT)"));
    QStringList told;
    std::atomic<bool> waitBegan{false};
    const WaitLimit limit(5000);
    setLockWaitObserver([&](bool waiting) {
        told << (waiting ? QStringLiteral("waiting") : QStringLiteral("done"));
        if (waiting)
            waitBegan = true;
    });
    struct Case
    {
        const char *what;
        const char *held;
        bool writeTransaction;
    };
    // A transaction that reads and then writes takes its write lock first (a read lock cannot
    // wait for a write lock: SQLite refuses that at once, as two programs could wait for each other).
    for (const Case c : {Case{"a write under way", "BEGIN IMMEDIATE", true},
                         Case{"a reader the commit waits for", "BEGIN; SELECT count(*) FROM t", false},
                         Case{"a reader, then a write after a read", "BEGIN; SELECT count(*) FROM t", true}}) {
        SCOPED_TRACE(c.what);
        told.clear();
        waitBegan = false;
        OtherProgram other("test.mdb");
        ASSERT_EQ(other.exec(c.held), SQLITE_OK);
        // Held for a while once the write waits (within a bound, should it never wait): a release
        // timed from the thread's start alone comes first when this thread is held up as long on
        // a busy machine, and the write then never waits.
        const auto started = std::chrono::steady_clock::now();
        std::thread release([&other, &waitBegan] {
            for (int i = 0; i < 1000 && !waitBegan; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.exec("ROLLBACK");
        });
        EXPECT_NO_THROW(inTransaction(
            *db,
            [&] {
                EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")).size(), 1);
                db->Execute(QStringLiteral("INSERT INTO t VALUES ('a')"));
            },
            c.writeTransaction));
        release.join();
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
        EXPECT_EQ(told, (QStringList{"waiting", "done"}));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{"3"});

    setLockWaitLimitMs(200);
    OtherProgram other("test.mdb");
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    const auto started = std::chrono::steady_clock::now();
    try {
        db->Execute(QStringLiteral("INSERT INTO t VALUES ('b')"));
        ADD_FAILURE() << "the lock was not held";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The database file \"%1\" is in use by another program: database is locked.")
                                       .arg(QFileInfo(QStringLiteral("test.mdb")).absoluteFilePath()));
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::seconds(3));
    other.exec("ROLLBACK");
}

// A COMMIT refused while another program reads past the wait leaves the transaction as it was,
// however it began: committed again once the reader has gone, it stands.
TEST_F(EngineTest, ACommitRefusedForAReaderCommitsWhenTriedAgain)
{
    db->Execute(QStringLiteral("CREATE TABLE t (x TEXT)"));
    const WaitLimit limit(100);
    for (const bool writeLock : {false, true}) {
        SCOPED_TRACE(writeLock ? "BeginWriteTrans" : "BeginTrans");
        if (writeLock)
            db->BeginWriteTrans();
        else
            db->BeginTrans();
        db->Execute(QStringLiteral("INSERT INTO t VALUES ('a')"));
        OtherProgram reader("test.mdb");
        ASSERT_EQ(reader.exec("BEGIN; SELECT count(*) FROM t"), SQLITE_OK);
        try {
            db->CommitTrans();
            ADD_FAILURE() << "the reader did not stop the commit";
        } catch (const EngineError &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("is in use by another program"))) << error.message().toStdString();
        }
        EXPECT_EQ(db->transactionDepth(), 1);
        ASSERT_EQ(reader.exec("ROLLBACK"), SQLITE_OK);
        ASSERT_NO_THROW(db->CommitTrans());
        EXPECT_EQ(db->transactionDepth(), 0);
    }
    // Stored in the file, as another program reads it.
    db->Close();
    db = DBEngine::OpenDatabase(QStringLiteral("test.mdb"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{"2"});
}

// Every call of the engine that waits for another program's lock tells the observer that the
// wait is over before it returns, whether it then succeeded or failed, so the hourglass never
// stays on until some later statement.
TEST_F(EngineTest, EveryWaitForAnotherProgramsLockEndsBeforeTheCallReturns)
{
    db->Execute(QStringLiteral("CREATE TABLE t (x TEXT)"));
    db->Close();
    std::atomic<int> waiting{0}, ended{0};
    const WaitLimit limit(5000);
    setLockWaitObserver([&](bool now) { ++(now ? waiting : ended); });
    struct Case
    {
        const char *what;
        const char *held;    ///< what the other program holds while the call waits
        const char *release; ///< how it lets go once the call waits; nullptr: held past the bound
        bool readOnly;
        std::function<void(Database &)> call;
    };
    const Case cases[] = {
        {"a write", "BEGIN EXCLUSIVE", "ROLLBACK", false,
         [](Database &d) { d.Execute(QStringLiteral("INSERT INTO t VALUES ('a')")); }},
        {"a write refused past the bound", "BEGIN EXCLUSIVE", nullptr, false,
         [](Database &d) {
             EXPECT_THROW(d.Execute(QStringLiteral("INSERT INTO t VALUES ('a')")), EngineError);
         }},
        {"a look at what a statement reads, over a table another program is making",
         "BEGIN EXCLUSIVE; CREATE TABLE made (x TEXT)", "COMMIT", false,
         [](Database &d) {
             EXPECT_TRUE(DatabaseTestAccess::connection(d).readsSchema(QStringLiteral("SELECT x FROM made"),
                                                                       QStringLiteral("main")));
         }},
        // The check that names the file at fault reads the attached file, which the other
        // program holds: that says nothing against it.
        {"a refused write naming its file while the attached file is held", "BEGIN EXCLUSIVE", nullptr, true,
         [](Database &d) {
             try {
                 d.Execute(QStringLiteral("INSERT INTO t VALUES ('a')"));
                 ADD_FAILURE() << "a read-only file was written";
             } catch (const EngineError &error) {
                 EXPECT_TRUE(error.message().contains(QFileInfo(QStringLiteral("test.mdb")).absoluteFilePath()))
                     << error.message().toStdString();
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        waiting = 0;
        ended = 0;
        setLockWaitLimitMs(c.release ? 5000 : 100);
        std::shared_ptr<Database> opened = DBEngine::OpenDatabase(QStringLiteral("test.mdb"), false, c.readOnly);
        QFile::remove(QStringLiteral("second.mdb"));
        if (c.readOnly) {
            DBEngine::CreateDatabase(QStringLiteral("second.mdb"))->Close();
            opened->attach(QStringLiteral("second.mdb"), QStringLiteral("sec"));
        }
        EXPECT_EQ(rowsOf(opened->OpenRecordset(QStringLiteral("SELECT count(*) FROM t"))).size(), 1); // the schema is read
        OtherProgram other(c.readOnly ? "second.mdb" : "test.mdb");
        ASSERT_EQ(other.exec(c.held), SQLITE_OK);
        std::thread release([&] {
            if (!c.release)
                return;
            // Let go once the call waits (within a bound, should it never wait).
            for (int i = 0; i < 1000 && waiting == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            other.exec(c.release);
        });
        try {
            c.call(*opened);
        } catch (const EngineError &error) {
            ADD_FAILURE() << error.message().toStdString();
        }
        EXPECT_EQ(waiting.load(), 1) << "the call did not wait";
        EXPECT_EQ(ended.load(), 1) << "the wait was not ended";
        release.join();
        other.exec("ROLLBACK");
        opened->Close();
    }
}

// SQLite rolls the whole transaction back by itself (a full temporary folder while a session
// table grows, or a constraint of ON CONFLICT ROLLBACK): a recordset reading by row id over rows
// from before the transaction goes on reading them, one over rows the transaction wrote says so at
// its next use, never showing other rows.
TEST_F(EngineTest, RecordsetsReadingByIdAfterSqlitesOwnRollback)
{
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const korvis::test::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(folder));
    const struct Restore
    {
        ~Restore() { failWritesForTesting(QString()); }
    } restore;
    db->setSessionTables({QStringLiteral("before"), QStringLiteral("during"), QStringLiteral("grows"), QStringLiteral("u")});
    db->Execute(QStringLiteral("CREATE TABLE src (n LONG, pad MEMO)"));
    DatabaseTestAccess::connection(*db).exec(QStringLiteral(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 300) INSERT INTO src SELECT i, 'row ' || i FROM k"));
    db->Execute(QStringLiteral("SELECT * INTO before FROM src"));
    db->Execute(QStringLiteral("SELECT * INTO during FROM src WHERE n < 0"));
    db->Execute(QStringLiteral("SELECT * INTO grows FROM src WHERE n = 1"));
    db->Execute(QStringLiteral("UPDATE grows SET pad = '") + QString(3000, QLatin1Char('x')) + QStringLiteral("'"));
    DatabaseTestAccess::connection(*db).exec(QStringLiteral("CREATE TEMP TABLE u (k INTEGER UNIQUE ON CONFLICT ROLLBACK)"));

    struct Case
    {
        const char *what;
        std::function<void()> failingWrite;
        QString message;
    };
    const Case cases[] = {
        {"a full temporary folder",
         [&] {
             failWritesForTesting(folder);
             for (int i = 0; i < 13; ++i)
                 db->Execute(QStringLiteral("INSERT INTO grows SELECT * FROM grows"));
         },
         QStringLiteral("A temporary file in \"%1\" cannot be written: the disk is full.").arg(folder)},
        {"ON CONFLICT ROLLBACK",
         [&] {
             db->Execute(QStringLiteral("INSERT INTO u VALUES (1)"));
             db->Execute(QStringLiteral("INSERT INTO u VALUES (1)"));
         },
         QStringLiteral("UNIQUE constraint failed: u.k")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto old = db->OpenRecordset(QStringLiteral("SELECT * FROM before ORDER BY n DESC"));
        ASSERT_TRUE(old->readsRowsFromTable());
        std::shared_ptr<Recordset> fresh;
        try {
            inTransaction(*db, [&] {
                db->Execute(QStringLiteral("UPDATE before SET pad = 'changed'"));
                db->Execute(QStringLiteral("INSERT INTO during SELECT * FROM src"));
                fresh = db->OpenRecordset(QStringLiteral("SELECT * FROM during ORDER BY n"));
                ASSERT_TRUE(fresh->readsRowsFromTable());
                c.failingWrite();
            });
            ADD_FAILURE() << "the write did not fail";
        } catch (const EngineError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
        failWritesForTesting(QString());
        EXPECT_EQ(db->transactionDepth(), 0);
        ASSERT_TRUE(fresh);

        // Read whole before the UPDATE changed its table: the rows it opened on, all 300.
        EXPECT_FALSE(old->readsRowsFromTable());
        old->MoveLast();
        EXPECT_EQ(old->RecordCount(), 300);
        EXPECT_EQ(old->Fields(QStringLiteral("pad")).Value().toString(), QStringLiteral("row 1"));
        EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM before WHERE pad = 'changed'")), QStringList{"0"});

        // Its rows are gone with the transaction: every use says so.
        EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM during")), QStringList{"0"});
        for (const auto &use : std::initializer_list<std::function<void()>>{
                 [&] { fresh->Move(100); }, [&] { fresh->Fields(QStringLiteral("n")).Value(); }, [&] { fresh->MoveLast(); }}) {
            try {
                use();
                ADD_FAILURE() << "a recordset whose rows were rolled back was read";
            } catch (const EngineError &error) {
                EXPECT_TRUE(error.message().contains(QStringLiteral("rolled back"))) << error.message().toStdString();
            }
        }
    }

    // Opened before the transaction over a table it did not change: it goes on reading by id.
    auto kept = db->OpenRecordset(QStringLiteral("SELECT * FROM before ORDER BY n"));
    try {
        inTransaction(*db, [&] {
            db->Execute(QStringLiteral("INSERT INTO during SELECT * FROM src"));
            db->Execute(QStringLiteral("INSERT INTO u VALUES (2)"));
            db->Execute(QStringLiteral("INSERT INTO u VALUES (2)"));
        });
    } catch (const EngineError &) {
    }
    ASSERT_TRUE(kept->readsRowsFromTable());
    kept->Move(250);
    EXPECT_EQ(kept->Fields(QStringLiteral("n")).Value().toInt(), 251);
    kept->MoveLast();
    EXPECT_EQ(kept->RecordCount(), 300);

    // Rows a committed transaction wrote stay: a statement failing on its own afterwards undoes
    // only itself.
    std::shared_ptr<Recordset> committed;
    inTransaction(*db, [&] {
        db->Execute(QStringLiteral("INSERT INTO during SELECT * FROM src"));
        committed = db->OpenRecordset(QStringLiteral("SELECT * FROM during ORDER BY n"));
    });
    db->Execute(QStringLiteral("INSERT INTO u VALUES (3)"));
    EXPECT_THROW(db->Execute(QStringLiteral("INSERT INTO u VALUES (3)")), EngineError);
    ASSERT_TRUE(committed->readsRowsFromTable());
    committed->Move(200);
    EXPECT_EQ(committed->Fields(QStringLiteral("n")).Value().toInt(), 201);
}

} // namespace
} // namespace korvis::engine::test
