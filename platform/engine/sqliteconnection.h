#pragma once

#include "recordset.h"
#include "statementcache.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace korvis::engine {

class SqliteStatement;

/// One open SQLite connection with the dialect's functions and the attached-table modules
/// registered. Owns the handle; closing twice is harmless, using a closed connection throws.
class SqliteConnection
{
public:
    enum class Mode { ReadWrite, ReadOnly, Create, Memory };

    /// Opens the file (which must exist unless the mode is Create) in rollback-journal mode.
    SqliteConnection(const QString &path, Mode mode);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const;
    bool isOpen() const { return mDb != nullptr; }
    void close();
    const QString &path() const { return mPath; }
    bool isReadOnly() const { return mMode == Mode::ReadOnly; }

    /// Runs SQL that returns no rows (one statement, no parameters).
    void exec(const QString &sql);
    /// Prepares exactly one statement; text after it is refused.
    SqliteStatement prepare(const QString &sql);
    /// As prepare, but the statement comes from (and goes back to) the connection's statement
    /// cache: run again with the same text, it is not parsed again. For statements run often.
    SqliteStatement prepareCached(const QString &sql);
    /// Forgets every cached statement (when the meaning of a name may change without SQLite
    /// noticing, as when a database is attached or detached).
    void clearStatementCache() { mCache.clear(); }
    qsizetype cachedStatementCount() const { return mCache.size(); }

    /// Files written before the engine folded all of Unicode hold text indexes in ASCII-only order.
    /// Rebuilds every index of the schema ("main" or an attachment alias) once, in one savepoint,
    /// and marks the file (user_version) so it is not done again. A read-only file, a file another
    /// program has locked, or an index whose values the new rule finds equal (two keys differing
    /// only in a non-ASCII letter's case under a unique index) is left as it was, to be tried at
    /// the next opening; nothing is lost. Returns true when the file is (now) in the new order.
    bool rebuildCaseIndexes(const QString &schema = QStringLiteral("main"));

    /// The last error message of the connection.
    QString errorMessage() const;
    /// Throws EngineError carrying SQLite's message when rc is not a success code; a fault of the
    /// file itself (damaged, unreadable, held by another program) names the file.
    void check(int rc, const QString &sql = QString()) const;

    /// Called for every insert, update or delete that SQLite plans, with the schema name ("main"
    /// or an attachment alias) and the table; returning false refuses the statement.
    using WriteGuard = std::function<bool(const QString &schema, const QString &table)>;
    void setWriteGuard(WriteGuard guard);

    /// Whether the statement would read a table of `schema` ("temp", "main" or an alias), views
    /// followed down to their tables; false for a statement that does not prepare.
    bool readsSchema(const QString &sql, const QString &schema);
    /// Told before a statement of this connection first runs if it may change tables of the
    /// temp schema: `before` gets the temp tables it writes, drops or alters, or `every` true for
    /// a rollback (which may change any of them). While `watching` says no, statements run
    /// without the check. What `before` throws fails the statement before it has changed anything.
    struct TempChangeWatch
    {
        std::function<bool()> watching;
        std::function<void(const QStringList &tables, bool every)> before;
    };
    void setTempChangeWatch(TempChangeWatch watch) { mTempWatch = std::move(watch); }
    /// Called by SqliteStatement before a statement's first step.
    void beforeRun(sqlite3_stmt *stmt);
    /// Called by SqliteStatement after every step: ends a wait for another program's lock and,
    /// after a failed step, tells of a transaction SQLite rolled back by itself.
    void afterStep(int rc);
    /// Tells the lock-wait observer that a wait begun on this connection is over. SQLite says
    /// when a wait begins (the busy handler) but never when it ends, so every call on handle()
    /// that may wait (a step, a prepare, which may read the schema) ends it once back; see
    /// LockWaitEnd.
    void endLockWait() const;

    /// Told (on the connection's thread, after the failed statement) when SQLite has rolled back
    /// the connection's transaction by itself: a write failed (full disk, I/O error) or a
    /// constraint of ON CONFLICT ROLLBACK was met. An explicit ROLLBACK is not reported.
    void setRollbackWatch(std::function<void()> watch) { mRollbackWatch = std::move(watch); }

private:
    sqlite3_stmt *prepareHandle(const QString &sql, unsigned flags);
    QString faultyFile() const;
    static int authorize(void *self, int action, const char *a, const char *b, const char *schema,
                         const char *trigger);
    static int waitForLock(void *self, int attempt);
    static void rolledBack(void *self);

    sqlite3 *mDb = nullptr;
    QString mPath;
    Mode mMode;
    WriteGuard mWriteGuard;
    QString mDeniedTable;
    QByteArray mWatchedSchema; // readsSchema: the schema looked for while preparing
    bool mWatchedRead = false;
    StatementCache mCache;
    TempChangeWatch mTempWatch;
    bool mProbing = false;       // preparing a statement again only to learn what it changes
    QStringList mProbedTables;   // the temp tables it changes
    /// What a statement text changes in the temp schema, as learned at a version of that schema
    /// (which only this connection changes), so a statement run over and over is prepared again
    /// only once.
    struct Probed
    {
        int tempSchema = -1;
        bool failed = false;
        QStringList tables;
    };
    QHash<QByteArray, Probed> mProbed;
    sqlite3_stmt *mTempSchemaVersion = nullptr;
    int tempSchemaVersion();
    mutable std::int64_t mWaitStartedMs = -1; // while a statement waits for another program's lock
    bool mRolledBack = false;          // SQLite rolled the transaction back during the last step
    std::function<void()> mRollbackWatch;
};

/// Ends, when it goes, any wait for another program's lock begun on the connection while it
/// lived: for calls straight on the handle, on every way out, a thrown error included.
class LockWaitEnd
{
public:
    explicit LockWaitEnd(const SqliteConnection &connection)
        : mConnection(connection)
    {
    }
    ~LockWaitEnd() { mConnection.endLockWait(); }
    LockWaitEnd(const LockWaitEnd &) = delete;
    LockWaitEnd &operator=(const LockWaitEnd &) = delete;

private:
    const SqliteConnection &mConnection;
};

/// A prepared statement. Finalised when it goes out of scope, or, when it was lent by the
/// connection's statement cache, reset and given back.
class SqliteStatement
{
public:
    SqliteStatement(SqliteConnection *connection, sqlite3_stmt *stmt, QString sql);
    SqliteStatement(SqliteConnection *connection, std::shared_ptr<StatementCache::Slot> slot, QString sql);
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    sqlite3_stmt *handle() const { return mStmt; }
    const QString &sql() const { return mSql; }

    /// Binds a value to the 1-based parameter: Null for an invalid QVariant, integers, reals,
    /// booleans as 0/1, byte arrays as blobs, everything else as text.
    void bind(int index, const QVariant &value);
    void bindAll(const QVariantList &values);
    /// Steps once; true while a row is available.
    bool step();
    /// Steps to completion, ignoring any rows.
    void run();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    /// The declared type of a result column that names a table column directly, else empty.
    QString columnDeclaredType(int column) const;
    QString columnOriginTable(int column) const;
    QString columnOriginName(int column) const;
    QString columnOriginSchema(int column) const;
    /// The current row's value; Null is an invalid QVariant, distinct from an empty text.
    QVariant columnValue(int column) const;
    /// The current row's value as stored, text kept as UTF-8 (cheap to copy).
    Recordset::Cell columnCell(int column) const;
    int parameterCount() const;
    bool isReadOnly() const;

private:
    void finalize();

    SqliteConnection *mConnection = nullptr;
    sqlite3_stmt *mStmt = nullptr;
    std::shared_ptr<StatementCache::Slot> mSlot; // set while lent by the cache
    QString mSql;
};

/// Bracket of work that either all stands or is all undone: a savepoint released on commit() and
/// rolled back when the object dies uncommitted (also during an exception).
class SqliteSavepoint
{
public:
    SqliteSavepoint(SqliteConnection &connection, const char *name = "korvis_step");
    ~SqliteSavepoint();
    SqliteSavepoint(const SqliteSavepoint &) = delete;
    SqliteSavepoint &operator=(const SqliteSavepoint &) = delete;
    void commit();

private:
    SqliteConnection &mConnection;
    QString mName;
    bool mDone = false;
};

} // namespace korvis::engine
