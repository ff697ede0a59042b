// The transactions of a Database, their ends (also SQLite's own rollbacks), and the second file
// attached to it.

#include "database.h"

#include "engineerror.h"
#include "sqlquote.h"
#include "sqliteconnection.h"
#include "journalleftovers.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace korvis::engine {

void Database::BeginTrans()
{
    begin(false);
}

void Database::BeginWriteTrans()
{
    begin(true);
}

void Database::begin(bool writeLock)
{
    // What the last transaction emptied is freed before the next one reuses its pages.
    if (mTransactionDepth == 0)
        dropSessionTrash();
    bool begun = false;
    if (mTransactionDepth == 0) {
        mOwnsTransaction = sqlite3_get_autocommit(connection().handle()) != 0;
        mBegunForWriting = false;
        if (writeLock && mOwnsTransaction && !mReadOnly) {
            connection().exec(QStringLiteral("BEGIN IMMEDIATE"));
            mBegunForWriting = begun = true;
        }
        ++mTransactionSerial;
    }
    ++mTransactionDepth;
    try {
        connection().exec(QStringLiteral("SAVEPOINT korvis_trans_%1").arg(mTransactionDepth));
        mSessionAtLevel.push_back({mSessionQueries, mSessionAttached});
    } catch (...) {
        --mTransactionDepth;
        if (begun) {
            mBegunForWriting = false;
            try {
                connection().exec(QStringLiteral("ROLLBACK"));
            } catch (const EngineError &) {
            }
        }
        throw;
    }
}

void Database::CommitTrans()
{
    if (mTransactionDepth == 0)
        throw EngineError(QStringLiteral("Commit or Rollback without BeginTrans."));
    try {
        // Released inside BEGIN, the outermost savepoint would leave the transaction open: COMMIT
        // ends both at once, and a COMMIT refused while another program reads leaves both as
        // they were, so the caller may commit again.
        if (mTransactionDepth == 1 && mBegunForWriting)
            connection().exec(QStringLiteral("COMMIT"));
        else
            connection().exec(QStringLiteral("RELEASE korvis_trans_%1").arg(mTransactionDepth));
    } catch (const EngineError &) {
        // A commit that fails to write (full disk, I/O error) may end the file's transaction
        // itself; the level is then over and the caller gets the write's own error. Otherwise the
        // transaction stays open for the caller to roll back.
        if (transactionEndedBySqlite())
            endLevelAlreadyUndone();
        throw;
    }
    --mTransactionDepth;
    endSessionLevel(false);
    if (mTransactionDepth == 0)
        mBegunForWriting = false;
}

void Database::endSessionLevel(bool rolledBack)
{
    if (mSessionAtLevel.empty())
        return;
    if (rolledBack) {
        mSessionQueries = std::move(mSessionAtLevel.back().queries);
        mSessionAttached = std::move(mSessionAtLevel.back().attached);
    }
    mSessionAtLevel.pop_back();
}

void Database::Rollback()
{
    if (mTransactionDepth == 0)
        throw EngineError(QStringLiteral("Commit or Rollback without BeginTrans."));
    if (transactionEndedBySqlite()) {
        // SQLite undid the whole transaction when a write failed: nothing is left to roll back,
        // and a ROLLBACK would only fail over the error that ended it.
        endLevelAlreadyUndone();
        return;
    }
    if (mTransactionDepth == 1 && mOwnsTransaction) {
        // The outermost level began the file's transaction: a plain ROLLBACK ends it without a
        // commit, so a rolled-back file is left byte for byte as it was.
        connection().exec(QStringLiteral("ROLLBACK"));
    } else {
        connection().exec(QStringLiteral("ROLLBACK TO korvis_trans_%1").arg(mTransactionDepth));
        connection().exec(QStringLiteral("RELEASE korvis_trans_%1").arg(mTransactionDepth));
    }
    --mTransactionDepth;
    endSessionLevel(true);
    if (mTransactionDepth == 0) {
        mBegunForWriting = false;
        readEveryFile();
    }
}

void Database::rolledBackBySqlite()
{
    // Outside a transaction of ours only the failed statement's own changes were undone, and no
    // recordset reads rows written by it.
    if (mTransactionDepth == 0 || !readsFromTempTables())
        return;
    for (const auto &weak : mKeyed) {
        const auto recordset = weak.lock();
        if (recordset && recordset->mKeys && recordset->mRowsOfTransaction != 0
            && recordset->mRowsOfTransaction == mTransactionSerial)
            recordset->loseRows(QStringLiteral("the transaction that wrote them was rolled back when a write failed."));
    }
    readsFromTempTables();
}

bool Database::transactionEndedBySqlite() const
{
    // Every level is a savepoint, and an open savepoint keeps SQLite out of autocommit.
    return mTransactionDepth > 0 && isOpen() && sqlite3_get_autocommit(connection().handle()) != 0;
}

void Database::endLevelAlreadyUndone()
{
    --mTransactionDepth;
    endSessionLevel(true);
    if (mTransactionDepth == 0)
        mBegunForWriting = false;
    if (mTransactionDepth == 0)
        readEveryFile();
}

void Database::readEveryFile() noexcept
{
    // After a failed write SQLite may leave a file's journal behind, to be rolled back by the
    // file's next reader. Reading each file now rolls it back at once, rather than leaving the
    // journal hot for the rest of the session. A file another program holds is left to its reader.
    try {
        QStringList schemas;
        {
            SqliteStatement list = connection().prepare(QStringLiteral("PRAGMA database_list"));
            while (list.step()) {
                const QString schema = list.columnValue(1).toString();
                if (schema != QLatin1String("temp"))
                    schemas << schema;
            }
        }
        for (const QString &schema : schemas) {
            try {
                SqliteStatement read = connection().prepare(
                    QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(quoteSqlIdentifier(schema)));
                read.step();
            } catch (const EngineError &) {
            }
        }
    } catch (...) {
    }
}

void Database::attach(const QString &path, const QString &alias)
{
    if (!QFileInfo(path).isFile())
        throw EngineError(QStringLiteral("Could not find file '%1'.").arg(QFileInfo(path).absoluteFilePath()));
    if (mTransactionDepth > 0)
        throw EngineError(QStringLiteral("Cannot attach a database inside a transaction."));
    if (QFileInfo(path).size() == 0)
        throw EngineError(QStringLiteral("The database file \"%1\" is damaged: the file is empty.").arg(path), SQLITE_NOTADB);
    SqliteStatement stmt = connection().prepare(QStringLiteral("ATTACH DATABASE ? AS ") + quoteSqlIdentifier(alias));
    stmt.bind(1, path);
    stmt.run();
    connection().exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(quoteSqlIdentifier(alias)));
    mAttachedFiles.insert(alias.toLower(), path);
    connection().rebuildCaseIndexes(alias);
    // The attached file has now been read, so its journal, if hot, is rolled back: what a killed
    // commit left beside it, and a super-journal of the two files that only its journal kept, are
    // free to go.
    if (!mReadOnly) {
        removeJournalLeftovers(path);
        removeJournalLeftovers(mPath);
    }
    // The write rights of a cached statement were judged when it was prepared: judge them afresh.
    connection().clearStatementCache();
    log(QStringLiteral("attach ") + path, QStringLiteral("ATTACH DATABASE '") + path + QStringLiteral("' AS ") + alias);
}

void Database::detach(const QString &alias)
{
    connection().exec(QStringLiteral("DETACH DATABASE ") + quoteSqlIdentifier(alias));
    mAttachedFiles.remove(alias.toLower());
    connection().clearStatementCache();
}

} // namespace korvis::engine
