#include "sqliteconnection.h"

#include "dialectfunctions.h"
#include "engineerror.h"
#include "writefault.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>
#include <cstring>
#include <QDateTime>
#include <sqlite3.h>

#include "attachedtables.h"
#include "lockwait.h"

#include <QElapsedTimer>
#include <atomic>
#include <mutex>

namespace korvis::engine {

namespace {

std::atomic<int> gLockWaitLimitMs{8000};

std::mutex &observerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(bool)> &lockWaitObserver()
{
    static std::function<void(bool)> observer;
    return observer;
}

void tellLockWait(bool waiting)
{
    std::function<void(bool)> observer;
    {
        const std::lock_guard lock(observerMutex());
        observer = lockWaitObserver();
    }
    if (observer)
        observer(waiting);
}

std::int64_t monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

void setLockWaitObserver(std::function<void(bool waiting)> observer)
{
    const std::lock_guard lock(observerMutex());
    lockWaitObserver() = std::move(observer);
}

int lockWaitLimitMs()
{
    return gLockWaitLimitMs.load();
}

void setLockWaitLimitMs(int milliseconds)
{
    gLockWaitLimitMs.store(std::max(0, milliseconds));
}

SqliteConnection::SqliteConnection(const QString &path, Mode mode)
    : mPath(path)
    , mMode(mode)
{
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Create:
    case Mode::Memory:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    flags &= ~SQLITE_OPEN_URI;
    // SQLite takes an empty file for a new, empty database: a database emptied by a fault (or
    // cut to nothing) would then open as if nothing were wrong, and a write would make it one.
    if ((mode == Mode::ReadWrite || mode == Mode::ReadOnly) && QFileInfo(path).isFile() && QFileInfo(path).size() == 0)
        throw EngineError(QStringLiteral("The database file \"%1\" is damaged: the file is empty.").arg(path),
                          SQLITE_NOTADB);
    // Before SQLite's first use in the process: counting the memory of every allocation takes one
    // lock shared by all connections, which connections reading side by side would queue on.
    static const int unused = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(unused)
    recordWriteFaults();
    const QByteArray file = mode == Mode::Memory ? QByteArray(":memory:") : path.toUtf8();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw EngineError(QStringLiteral("Could not open '%1': %2").arg(path, message), rc);
    }
    mDb = db;
    // Before anything reads a text column or an index: the engine's case rule replaces SQLite's.
    registerCaseCollation(mDb);
    sqlite3_extended_result_codes(mDb, 1);
    // Another program's lock is waited for, within a bound, rather than refused at once.
    sqlite3_busy_handler(mDb, &SqliteConnection::waitForLock, this);
    sqlite3_rollback_hook(mDb, &SqliteConnection::rolledBack, this);
    try {
        // Reading the schema proves the file is a database at all. Two programs may recover the
        // two files of one killed commit at the same moment: SQLite plays this file's journal
        // whole and only then looks at the super-journal, which the other program, finishing the
        // other file first, may have removed meanwhile; the read then fails as a journal that
        // cannot be opened, although nothing is left to recover. Read again, a few times at most.
        for (int attempt = 1;; ++attempt) {
            try {
                exec(QStringLiteral("PRAGMA schema_version"));
                break;
            } catch (const EngineError &error) {
                if ((error.code() & 0xff) != SQLITE_CANTOPEN || attempt == 3)
                    throw;
            }
        }
        if (mode != Mode::ReadOnly && mode != Mode::Memory) {
            exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            // A working table emptied and filled again by every search would otherwise have each
            // freed page zeroed on the disk; the exit compaction leaves no free page behind. The
            // larger cache (up to 8 MB, taken only as pages are read) keeps more of the pages a search
            // frees and fills in memory than the default 2 MB; a larger one measured no faster and
            // would hold memory that bounded recordsets otherwise save.
            exec(QStringLiteral("PRAGMA secure_delete=OFF"));
            exec(QStringLiteral("PRAGMA cache_size=-8192"));
        }
    } catch (const EngineError &error) {
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        throw EngineError(QStringLiteral("Could not open '%1': %2").arg(path, error.message()), error.code());
    }
    registerDialectFunctions(mDb);
    registerAttachedTableModules(mDb);
    sqlite3_set_authorizer(mDb, &SqliteConnection::authorize, this);
    if (mode == Mode::ReadWrite || mode == Mode::Create)
        rebuildCaseIndexes();
}

namespace {
/// user_version of a file whose text indexes follow the Unicode case rule.
constexpr int kCaseRuleVersion = 1;
} // namespace

bool SqliteConnection::rebuildCaseIndexes(const QString &schema)
{
    const QString quotedSchema = QLatin1Char('"') + QString(schema).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                                 QLatin1Char('"');
    try {
        {
            SqliteStatement version = prepare(QStringLiteral("PRAGMA %1.user_version").arg(quotedSchema));
            if (version.step() && version.columnValue(0).toInt() >= kCaseRuleVersion)
                return true;
        }
        if (sqlite3_db_readonly(mDb, schema.toUtf8().constData()) != 0)
            return false;
        QStringList tables;
        {
            SqliteStatement list = prepare(QStringLiteral("SELECT DISTINCT tbl_name FROM %1.sqlite_master "
                                                          "WHERE type = 'index'")
                                               .arg(quotedSchema));
            while (list.step())
                tables << list.columnValue(0).toString();
        }
        // A file being made is marked at once, so it is never rebuilt; any other file without an
        // index has nothing in the old order, and is not written to for nothing.
        const bool made = mMode == Mode::Create && schema == QLatin1String("main");
        if (tables.isEmpty() && !made)
            return true;
        SqliteSavepoint step(*this, "korvis_case_rule");
        for (const QString &table : tables)
            exec(QStringLiteral("REINDEX %1.\"%2\"").arg(quotedSchema, QString(table).replace(QLatin1Char('"'), QLatin1String("\"\""))));
        exec(QStringLiteral("PRAGMA %1.user_version = %2").arg(quotedSchema).arg(kCaseRuleVersion));
        step.commit();
        return true;
    } catch (const EngineError &) {
        // Busy, read-only or a unique key the new rule finds twice: the old order stays in force
        // for this file until it can be rebuilt.
        return false;
    }
}

SqliteConnection::~SqliteConnection()
{
    close();
}

int SqliteConnection::waitForLock(void *self, int attempt)
{
    auto *connection = static_cast<SqliteConnection *>(self);
    const std::int64_t now = monotonicMs();
    if (attempt == 0 || connection->mWaitStartedMs < 0) {
        if (connection->mWaitStartedMs < 0)
            tellLockWait(true);
        connection->mWaitStartedMs = now;
    }
    const std::int64_t waited = now - connection->mWaitStartedMs;
    const int limit = lockWaitLimitMs();
    if (waited >= limit)
        return 0;
    // Short steps first (a reader holds the file for milliseconds), then up to 50 ms.
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    const int step = attempt < int(std::size(kSteps)) ? kSteps[attempt] : 50;
    sqlite3_sleep(int(std::min<std::int64_t>(step, limit - waited)));
    return 1;
}

void SqliteConnection::rolledBack(void *self)
{
    // SQLite forbids touching the connection here: only note it (see afterStep).
    static_cast<SqliteConnection *>(self)->mRolledBack = true;
}

void SqliteConnection::endLockWait() const
{
    if (mWaitStartedMs >= 0) {
        mWaitStartedMs = -1;
        tellLockWait(false);
    }
}

void SqliteConnection::afterStep(int rc)
{
    endLockWait();
    if (!mRolledBack)
        return;
    mRolledBack = false;
    // An explicit ROLLBACK succeeds; only a failed statement means SQLite rolled back by itself.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_OK && mDb && sqlite3_get_autocommit(mDb) != 0
        && mRollbackWatch)
        mRollbackWatch();
}

sqlite3 *SqliteConnection::handle() const
{
    if (!mDb)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    return mDb;
}

void SqliteConnection::close()
{
    if (mDb) {
        // close_v2 defers the close until the last statement is finalised, so a statement that
        // outlives its connection cannot touch freed memory.
        mCache.clear();
        sqlite3_finalize(mTempSchemaVersion);
        mTempSchemaVersion = nullptr;
        sqlite3_close_v2(mDb);
        mDb = nullptr;
    }
}

QString SqliteConnection::errorMessage() const
{
    return mDb ? QString::fromUtf8(sqlite3_errmsg(mDb)) : QStringLiteral("database closed");
}

void SqliteConnection::check(int rc, const QString &sql) const
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    if ((rc & 0xff) == SQLITE_AUTH && !mDeniedTable.isEmpty())
        throw EngineError(QStringLiteral("Couldn't update; the table '%1' is read-only for this account.")
                              .arg(mDeniedTable),
                          rc, sql);
    const int primary = rc & 0xff;
    const QString reason = errorMessage();
    // A memory database has no file to name.
    if (mMode == Mode::Memory || mPath.isEmpty())
        throw EngineError(reason, rc, sql);
    // A file that could not be written (or its journal not made) is known exactly: with a second
    // file attached, SQLite's own message does not say which of them failed.
    if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) {
        if (const std::optional<WriteFault> fault = takeWriteFault(); fault && !fault->database.isEmpty()) {
            const bool knownCause = primary == SQLITE_FULL || fault->systemError != 0;
            const QString text = fault->temporary ? QStringLiteral("A temporary file in \"%1\" cannot be written: %2.")
                                                  : QStringLiteral("The database file \"%1\" cannot be written: %2.");
            throw EngineError(text.arg(fault->database, knownCause ? fault->reason() : reason), rc, sql);
        }
    }
    switch (primary) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw EngineError(QStringLiteral("The database file \"%1\" is damaged: %2.").arg(faultyFile(), reason), rc, sql);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        throw EngineError(QStringLiteral("The database file \"%1\" cannot be read or written: %2.").arg(faultyFile(), reason),
                          rc, sql);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw EngineError(QStringLiteral("The database file \"%1\" is in use by another program: %2.").arg(QFileInfo(mPath).absoluteFilePath(), reason),
                          rc, sql);
    default:
        throw EngineError(reason, rc, sql);
    }
}

QString SqliteConnection::faultyFile() const
{
    // SQLite does not say which file of a connection failed. An attached file that fails its
    // own check is the one; otherwise it is the connection's own file.
    if (!mDb)
        return QFileInfo(mPath).absoluteFilePath();
    // The checks read the files, and may wait for another program's lock.
    const LockWaitEnd waited(*this);
    QStringList attached;
    sqlite3_stmt *list = nullptr;
    if (sqlite3_prepare_v2(mDb, "PRAGMA database_list", -1, &list, nullptr) == SQLITE_OK) {
        while (sqlite3_step(list) == SQLITE_ROW) {
            const auto *schema = reinterpret_cast<const char *>(sqlite3_column_text(list, 1));
            const auto *file = reinterpret_cast<const char *>(sqlite3_column_text(list, 2));
            if (schema && file && *file && std::strcmp(schema, "main") != 0 && std::strcmp(schema, "temp") != 0)
                attached << QString::fromUtf8(schema) << QString::fromUtf8(file);
        }
    }
    sqlite3_finalize(list);
    for (qsizetype i = 0; i + 1 < attached.size(); i += 2) {
        const QByteArray probe =
            "PRAGMA \"" + attached[i].toUtf8().replace("\"", "\"\"") + "\".quick_check(1)";
        sqlite3_stmt *check = nullptr;
        int rc = sqlite3_prepare_v2(mDb, probe.constData(), -1, &check, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(check);
        bool sound = rc == SQLITE_ROW;
        if (sound) {
            const auto *result = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
            sound = result && std::strcmp(result, "ok") == 0;
        }
        sqlite3_finalize(check);
        // A file another program holds could not be checked, which says nothing against it.
        const bool unchecked = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        if (!sound && !unchecked)
            return attached[i + 1];
    }
    return QFileInfo(mPath).absoluteFilePath();
}

void SqliteConnection::exec(const QString &sql)
{
    SqliteStatement stmt = prepare(sql);
    stmt.run();
}

sqlite3_stmt *SqliteConnection::prepareHandle(const QString &sql, unsigned flags)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    forgetWriteFault(); // preparing reads the schema, and may roll back a journal
    const LockWaitEnd waited(*this);
    const int rc = sqlite3_prepare_v3(handle(), utf8.constData(), int(utf8.size()), flags, &stmt, &tail);
    afterStep(SQLITE_OK);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        check(rc, sql);
    }
    if (!stmt)
        throw EngineError(QStringLiteral("The statement is empty."), SQLITE_MISUSE, sql);
    for (const char *p = tail; p && *p; ++p) {
        if (!(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';')) {
            sqlite3_finalize(stmt);
            throw EngineError(QStringLiteral("Characters found after end of SQL statement."), SQLITE_MISUSE, sql);
        }
    }
    return stmt;
}

SqliteStatement SqliteConnection::prepare(const QString &sql)
{
    return SqliteStatement(this, prepareHandle(sql, 0), sql);
}

SqliteStatement SqliteConnection::prepareCached(const QString &sql)
{
    if (auto slot = mCache.borrow(sql))
        return SqliteStatement(this, std::move(slot), sql);
    sqlite3_stmt *stmt = prepareHandle(sql, SQLITE_PREPARE_PERSISTENT);
    if (auto slot = mCache.keepAndBorrow(sql, stmt))
        return SqliteStatement(this, std::move(slot), sql);
    // The kept statement is busy (a statement run inside another's run): this one is the caller's.
    return SqliteStatement(this, stmt, sql);
}

void SqliteConnection::setWriteGuard(WriteGuard guard)
{
    mWriteGuard = std::move(guard);
}

void SqliteConnection::beforeRun(sqlite3_stmt *stmt)
{
    if (mProbing || !mTempWatch.watching || !mTempWatch.watching())
        return;
    if (sqlite3_stmt_readonly(stmt)) {
        // Of the statements SQLite counts as reading only, a rollback alone changes rows.
        const char *sql = sqlite3_sql(stmt);
        while (sql && (*sql == ' ' || *sql == '\t' || *sql == '\r' || *sql == '\n'))
            ++sql;
        if (sql && sqlite3_strnicmp(sql, "ROLLBACK", 8) == 0)
            mTempWatch.before({}, true);
        return;
    }
    // What a statement writes is known only while it is prepared, and a kept statement was
    // prepared long ago (perhaps when a name meant another table): prepare it again to learn it,
    // once for each version of the temp schema, which alone decides what a name means there.
    const QByteArray sql(sqlite3_sql(stmt));
    const int version = tempSchemaVersion();
    auto known = mProbed.find(sql);
    if (known == mProbed.end() || version < 0 || known->tempSchema != version) {
        mProbing = true;
        mProbedTables.clear();
        sqlite3_stmt *probe = nullptr;
        const int rc = sqlite3_prepare_v3(mDb, sql.constData(), int(sql.size()), 0, &probe, nullptr);
        sqlite3_finalize(probe);
        mProbing = false;
        if (mProbed.size() >= 256)
            mProbed.clear();
        known = mProbed.insert(sql, Probed{version, rc != SQLITE_OK, std::move(mProbedTables)});
        mProbedTables.clear();
    }
    const Probed probed = *known; // the call below may run statements of its own
    if (probed.failed)
        mTempWatch.before({}, true);
    else if (!probed.tables.isEmpty())
        mTempWatch.before(probed.tables, false);
}

int SqliteConnection::tempSchemaVersion()
{
    // Stepped directly: this runs before every write and must not run the checks above again.
    if (!mTempSchemaVersion
        && sqlite3_prepare_v3(mDb, "PRAGMA temp.schema_version", -1, SQLITE_PREPARE_PERSISTENT, &mTempSchemaVersion,
                              nullptr)
               != SQLITE_OK) {
        sqlite3_finalize(mTempSchemaVersion);
        mTempSchemaVersion = nullptr;
        return -1;
    }
    const int version = sqlite3_step(mTempSchemaVersion) == SQLITE_ROW ? sqlite3_column_int(mTempSchemaVersion, 0) : -1;
    sqlite3_reset(mTempSchemaVersion);
    return version;
}

int SqliteConnection::authorize(void *self, int action, const char *a, const char *b, const char *schema,
                                const char *)
{
    auto *connection = static_cast<SqliteConnection *>(self);
    if (action == SQLITE_READ && schema && !connection->mWatchedSchema.isEmpty()
        && connection->mWatchedSchema == schema)
        connection->mWatchedRead = true;
    if (connection->mProbing) {
        const char *table = nullptr;
        if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE
            || action == SQLITE_DROP_TEMP_TABLE || action == SQLITE_DROP_TABLE)
            table = schema && qstrcmp(schema, "temp") == 0 ? a : nullptr;
        else if (action == SQLITE_ALTER_TABLE)
            table = a && qstrcmp(a, "temp") == 0 ? b : nullptr;
        if (table && qstrncmp(table, "sqlite_", 7) != 0) {
            const QString name = QString::fromUtf8(table);
            if (!connection->mProbedTables.contains(name))
                connection->mProbedTables << name;
        }
    }
    if (!connection->mWriteGuard || !a)
        return SQLITE_OK;
    if (action != SQLITE_INSERT && action != SQLITE_UPDATE && action != SQLITE_DELETE)
        return SQLITE_OK;
    const QString table = QString::fromUtf8(a);
    if (table.startsWith(QLatin1String("sqlite_")))
        return SQLITE_OK;
    const QString schemaName = schema ? QString::fromUtf8(schema) : QStringLiteral("main");
    if (connection->mWriteGuard(schemaName, table))
        return SQLITE_OK;
    connection->mDeniedTable = table;
    return SQLITE_DENY;
}

bool SqliteConnection::readsSchema(const QString &sql, const QString &schema)
{
    mWatchedSchema = schema.toUtf8();
    mWatchedRead = false;
    const struct Unwatch
    {
        SqliteConnection &c;
        ~Unwatch() { c.mWatchedSchema.clear(); }
    } unwatch{*this};
    const LockWaitEnd waited(*this); // preparing may read the schema
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const bool prepared = sqlite3_prepare_v2(mDb, utf8.constData(), int(utf8.size()), &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return prepared && mWatchedRead;
}

// --- SqliteStatement ---

SqliteStatement::SqliteStatement(SqliteConnection *connection, sqlite3_stmt *stmt, QString sql)
    : mConnection(connection)
    , mStmt(stmt)
    , mSql(std::move(sql))
{
}

SqliteStatement::SqliteStatement(SqliteConnection *connection, std::shared_ptr<StatementCache::Slot> slot, QString sql)
    : mConnection(connection)
    , mStmt(slot->stmt)
    , mSlot(std::move(slot))
    , mSql(std::move(sql))
{
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : mConnection(other.mConnection)
    , mStmt(other.mStmt)
    , mSlot(std::move(other.mSlot))
    , mSql(std::move(other.mSql))
{
    other.mStmt = nullptr;
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        finalize();
        mConnection = other.mConnection;
        mStmt = other.mStmt;
        mSlot = std::move(other.mSlot);
        mSql = std::move(other.mSql);
        other.mStmt = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    finalize();
}

void SqliteStatement::finalize()
{
    if (mSlot) {
        StatementCache::giveBack(*mSlot);
        mSlot.reset();
    } else if (mStmt) {
        sqlite3_finalize(mStmt);
    }
    mStmt = nullptr;
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(mStmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(mStmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(mStmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(mStmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(mStmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(mStmt, index, value.toDate().toString(Qt::ISODate).toUtf8().constData(),
                                   -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime: {
            const QByteArray text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(mStmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(mStmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        mConnection->check(rc, mSql);
}

void SqliteStatement::bindAll(const QVariantList &values)
{
    if (values.size() != parameterCount())
        throw EngineError(QStringLiteral("The statement expects %1 values, %2 were given.")
                              .arg(parameterCount())
                              .arg(values.size()),
                          SQLITE_RANGE, mSql);
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool SqliteStatement::step()
{
    // The check before the first step prepares the statement again, and may wait as the step does.
    const LockWaitEnd waited(*mConnection);
    if (!sqlite3_stmt_busy(mStmt))
        mConnection->beforeRun(mStmt);
    forgetWriteFault();
    const int rc = sqlite3_step(mStmt);
    mConnection->afterStep(rc);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement's own error code is reported by reset in legacy mode; prepare_v2 gives it directly.
    mConnection->check(rc, mSql);
    return false;
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    sqlite3_reset(mStmt);
    sqlite3_clear_bindings(mStmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(mStmt);
}

static QString fromUtf8OrEmpty(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString SqliteStatement::columnName(int column) const
{
    return fromUtf8OrEmpty(sqlite3_column_name(mStmt, column));
}

QString SqliteStatement::columnDeclaredType(int column) const
{
    return fromUtf8OrEmpty(sqlite3_column_decltype(mStmt, column));
}

QString SqliteStatement::columnOriginTable(int column) const
{
    return fromUtf8OrEmpty(sqlite3_column_table_name(mStmt, column));
}

QString SqliteStatement::columnOriginName(int column) const
{
    return fromUtf8OrEmpty(sqlite3_column_origin_name(mStmt, column));
}

QString SqliteStatement::columnOriginSchema(int column) const
{
    return fromUtf8OrEmpty(sqlite3_column_database_name(mStmt, column));
}

QVariant SqliteStatement::columnValue(int column) const
{
    switch (sqlite3_column_type(mStmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(mStmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(mStmt, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(mStmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(mStmt, column)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(mStmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(mStmt, column)));
    }
    default:
        return QVariant();
    }
}

Recordset::Cell SqliteStatement::columnCell(int column) const
{
    Recordset::Cell cell;
    switch (sqlite3_column_type(mStmt, column)) {
    case SQLITE_INTEGER:
        cell.kind = Recordset::Cell::Integer;
        cell.integer = sqlite3_column_int64(mStmt, column);
        break;
    case SQLITE_FLOAT:
        cell.kind = Recordset::Cell::Real;
        cell.real = sqlite3_column_double(mStmt, column);
        break;
    case SQLITE_TEXT: {
        cell.kind = Recordset::Cell::Text;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(mStmt, column));
        cell.bytes = QByteArray(text, sqlite3_column_bytes(mStmt, column));
        break;
    }
    case SQLITE_BLOB: {
        cell.kind = Recordset::Cell::Blob;
        const auto *data = static_cast<const char *>(sqlite3_column_blob(mStmt, column));
        cell.bytes = QByteArray(data, sqlite3_column_bytes(mStmt, column));
        break;
    }
    default:
        break;
    }
    return cell;
}

int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(mStmt);
}

bool SqliteStatement::isReadOnly() const
{
    return sqlite3_stmt_readonly(mStmt) != 0;
}

// --- SqliteSavepoint ---

SqliteSavepoint::SqliteSavepoint(SqliteConnection &connection, const char *name)
    : mConnection(connection)
    , mName(QString::fromLatin1(name))
{
    mConnection.exec(QStringLiteral("SAVEPOINT ") + mName);
}

SqliteSavepoint::~SqliteSavepoint()
{
    if (mDone || !mConnection.isOpen())
        return;
    try {
        mConnection.exec(QStringLiteral("ROLLBACK TO ") + mName);
        mConnection.exec(QStringLiteral("RELEASE ") + mName);
    } catch (...) {
        // A destructor must not throw; the connection reports the state on its next use.
    }
}

void SqliteSavepoint::commit()
{
    mConnection.exec(QStringLiteral("RELEASE ") + mName);
    mDone = true;
}

} // namespace korvis::engine
