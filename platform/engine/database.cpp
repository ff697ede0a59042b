// A Database opened and closed (a file, or a folder of tables read through the attached-table
// modules), its statements (Execute, SELECT … INTO, bound and prepared statements) and the
// recordsets it opens.

#include "database.h"

#include "attachedtables.h"
#include "connectstring.h"
#include "engineerror.h"
#include "fieldtype.h"
#include "filelock.h"
#include "keyset.h"
#include "rowstore.h"
#include "sqlquote.h"
#include "sqliteconnection.h"
#include "sqltranslator.h"
#include "journalleftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace korvis::engine {

// --- BoundStatement ---

BoundStatement::BoundStatement(std::shared_ptr<Database> database, std::unique_ptr<SqliteStatement> statement)
    : mDatabase(std::move(database))
    , mStatement(std::move(statement))
{
}

// These are defined here rather than in the header so that std::unique_ptr<SqliteStatement> is
// destroyed where SqliteStatement is a complete type.
BoundStatement::BoundStatement(BoundStatement &&) noexcept = default;
BoundStatement &BoundStatement::operator=(BoundStatement &&) noexcept = default;
BoundStatement::~BoundStatement() = default;

int BoundStatement::execute(const QVariantList &values)
{
    // The shared_ptr keeps the Database object alive, but after Close it is no longer open, so a
    // kept BoundStatement throws rather than running.
    if (!mDatabase->isOpen() || !mStatement)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    // Resetting before binding keeps a run that was left unfinished from carrying over. The reset
    // after the run leaves the statement idle between calls. The count is read from the
    // connection, so it is the rows changed by this run.
    mStatement->reset();
    mStatement->bindAll(values);
    mStatement->run();
    const int changes = sqlite3_changes(mDatabase->connection().handle());
    mStatement->reset();
    return changes;
}

// --- Database ---

Database::Database(OpenKey, QString path, bool readOnly, bool exclusive, Workgroup::Rights rights, bool create)
    : mPath(std::move(path))
    , mReadOnly(readOnly)
    , mRights(std::move(rights))
    , mTableDefs(this)
    , mQueryDefs(this)
{
    // A new database refuses any existing path, file or folder. An existing one must be a regular
    // file.
    if (create) {
        if (QFileInfo::exists(mPath))
            throw EngineError(QStringLiteral("Database '%1' already exists.").arg(mPath));
    } else if (!QFileInfo(mPath).isFile()) {
        throw EngineError(QStringLiteral("Could not find file '%1'.").arg(QFileInfo(mPath).absoluteFilePath()));
    } else {
        // Taken before the file is read: a compaction under way is waited for, and then the
        // compacted file is the one opened.
        mUseLock = FileUseLock::shared(mPath);
        // SQLite would take an empty file for a new database and every table would be missing.
        if (QFileInfo(mPath).size() == 0)
            throw EngineError(QStringLiteral("The file '%1' is empty; it is not a database.")
                                  .arg(QFileInfo(mPath).absoluteFilePath()));
    }
    // The mode follows the arguments: Create for a new file, otherwise ReadOnly or ReadWrite as
    // asked.
    mConnection = std::make_unique<SqliteConnection>(
        mPath, create ? SqliteConnection::Mode::Create
                      : (readOnly ? SqliteConnection::Mode::ReadOnly : SqliteConnection::Mode::ReadWrite));
    if (create) {
        mConnection->exec(QStringLiteral("PRAGMA application_id = 1263490646")); // 'KORV'
        // For a new file, the use lock is taken only once SQLite has made the file at the path.
        mUseLock = FileUseLock::shared(mPath);
    }
    // Opening has rolled back the file's own journal, if one was hot; what a killed program left
    // that SQLite never plays goes now, before this connection may hold the file for good.
    if (!create && !readOnly)
        removeJournalLeftovers(mPath);
    // In exclusive locking mode, SQLite keeps the locks it takes until the connection closes, so
    // other programs stay out of the file.
    if (exclusive)
        mConnection->exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    // The connection asks mayWrite before it writes to a table; see mayWrite for what passes.
    mConnection->setWriteGuard(
        [this](const QString &schema, const QString &table) { return mayWrite(schema, table); });
    // On a rollback SQLite made by itself, every mark ends first, because the rollback may undo
    // what a marked table held. Then the recordsets are told.
    mConnection->setRollbackWatch([this] {
        endTableMarks({}, true);
        rolledBackBySqlite();
    });
    // The first function tells the connection whether to report changes to temp tables at all. The
    // second runs before such a change, for the listed tables or for every one.
    mConnection->setTempChangeWatch({[this] { return watchesTempTables(); },
                                     [this](const QStringList &tables, bool every) {
                                         // A recordset that cannot keep its rows fails the change
                                         // before it is made: the marks then still hold.
                                         keepRowsOfTempTables(tables, every);
                                         endTableMarks(tables, every);
                                     }});
}

// A folder is always read-only. Its tables are virtual or text tables in the temp schema of an
// in-memory connection, filled by refreshFolderTables.
Database::Database(OpenKey, FolderTag, QString folder, QString connect)
    : mPath(std::move(folder))
    , mConnect(std::move(connect))
    , mReadOnly(true)
    , mFolder(true)
    , mTableDefs(this)
    , mQueryDefs(this)
{
    if (!QFileInfo(mPath).isDir())
        throw EngineError(QStringLiteral("'%1' is not a valid path.").arg(mPath));
    mConnection = std::make_unique<SqliteConnection>(QString(), SqliteConnection::Mode::Memory);
    refreshFolderTables();
}

Database::~Database() = default;

// This runs again on every OpenRecordset of a folder. dBASE folders are attached afresh, and their
// problem list is replaced. Text folders only gain tables for files not yet present.
void Database::refreshFolderTables()
{
    if (!mFolder)
        return;
    const ConnectString connect = parseConnect(mConnect);
    // parseConnect and moduleFor throw for an unreadable Connect string or an unknown driver, so a
    // refresh can fail as well.
    if (moduleFor(connect.driver) == QLatin1String("korvis_dbase")) {
        QStringList problems;
        attachDbaseFolder(connection().handle(), mPath, &problems);
        // A damaged file leaves its own table out; the others stay usable.
        mFolderProblems = problems;
        for (const QString &problem : problems)
            log(QStringLiteral("dBASE folder ") + mPath, problem);
        return;
    }
    // Names are compared in lower case: a file "List.csv" is skipped when a temp table "list.csv"
    // already exists.
    QSet<QString> present;
    {
        SqliteStatement stmt = connection().prepare(
            QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'table'"));
        while (stmt.step())
            present.insert(stmt.columnValue(0).toString().toLower());
    }
    const QStringList files = QDir(mPath).entryList({QStringLiteral("*.txt"), QStringLiteral("*.csv")}, QDir::Files);
    for (const QString &file : files) {
        if (!present.contains(file.toLower()))
            connection().exec(textTableSql(file, mPath, file, QStringLiteral("temp")));
    }
}

// Throws after Close, or once the connection has closed.
SqliteConnection &Database::connection() const
{
    if (!mConnection || !mConnection->isOpen())
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    return *mConnection;
}

bool Database::isOpen() const
{
    return mConnection && mConnection->isOpen();
}

// The order matters. Recordsets copy their temp-table rows while the connection still holds them.
// Marks end. An open transaction is rolled back, and its errors are swallowed so the close goes
// on. The transaction state is cleared. The connection closes, and only then is the use lock
// released.
void Database::Close()
{
    // The temp tables go with the connection.
    if (isOpen())
        keepRowsOfTempTables({}, true);
    endTableMarks({}, true);
    if (mConnection) {
        if (mTransactionDepth > 0 && mConnection->isOpen()) {
            // An open transaction is undone, as the engine does when a database closes.
            try {
                mConnection->exec(QStringLiteral("ROLLBACK"));
            } catch (const EngineError &) {
            }
        }
        mTransactionDepth = 0;
        mBegunForWriting = false;
        mSessionAtLevel.clear();
        mConnection->close();
    }
    mUseLock.reset();
}

// Beyond the open mode, this reads whether the file is writable on disk at the moment of the call.
bool Database::Updatable() const
{
    if (!isOpen() || mReadOnly || mFolder)
        return false;
    return QFileInfo(mPath).isWritable();
}

// The engine's korvis_meta_ tables and the temp schema always pass. A table of "main" is checked
// against the file's own path. An attached alias is looked up in lower case, and an unknown alias
// is passed on as it stands.
bool Database::mayWrite(const QString &schema, const QString &table) const
{
    if (table.startsWith(QLatin1String("korvis_meta_")))
        return true;
    if (schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
        return mRights.mayWrite(mPath, table);
    if (schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
        return true;
    return mRights.mayWrite(mAttachedFiles.value(schema.toLower(), schema), table);
}

TranslatedSql Database::translate(const QString &sql, int options) const
{
    SqliteConnection &db = connection();
    // The translator's callback returns the column count of a SELECT, or -1 when it does not
    // prepare. The statement is finalized on both paths.
    return SqlTranslator::translate(sql, [&db](const QString &select) {
        const LockWaitEnd waited(db); // preparing may read the schema
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = select.toUtf8();
        if (sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return -1;
        }
        const int count = sqlite3_column_count(stmt);
        sqlite3_finalize(stmt);
        return count;
    }, options);
}

void Database::Execute(const QString &sql, int options)
{
    // The options are accepted but not used.
    Q_UNUSED(options);
    // The values of an INSERT, UPDATE or DELETE are bound, so statements that differ only in
    // their values share one cached prepared statement.
    const TranslatedSql translated = translate(sql, SqlTranslator::ParameteriseLiterals);
    switch (translated.kind) {
    case TranslatedSql::Kind::Select:
        throw EngineError(QStringLiteral("Cannot execute a select query."), SQLITE_MISUSE, sql);
    case TranslatedSql::Kind::SelectInto:
        selectInto(translated, sql);
        return;
    case TranslatedSql::Kind::Insert:
    case TranslatedSql::Kind::Update:
    case TranslatedSql::Kind::Delete: {
        // This returns before noteChanges. If emptySessionTable recorded the emptied table in
        // mAffectedTrash, it stays there for RecordsAffected to count.
        if (translated.kind == TranslatedSql::Kind::Delete && emptySessionTable(translated.sql, sql))
            return;
        // An empty parameterisedSql means the translator bound nothing, so the plain text is
        // cached and run as it is.
        const bool bound = !translated.parameterisedSql.isEmpty();
        SqliteStatement stmt = connection().prepareCached(bound ? translated.parameterisedSql : translated.sql);
        if (bound) {
            for (int i = 0; i < translated.parameters.size(); ++i)
                stmt.bind(i + 1, translated.parameters.at(i));
        }
        stmt.run();
        noteChanges();
        log(sql, translated.sql);
        return;
    }
    default:
        break;
    }
    QString executed = translated.sql;
    bool madeSessionTable = false;
    if (translated.kind == TranslatedSql::Kind::CreateTable) {
        // CREATE TABLE name …: the session's own tables go to the temporary store.
        const QList<SqlToken> tokens = tokenizeSql(executed);
        // The tokens must read CREATE TABLE name, with no '.' after the name (no schema), and the
        // name must be a session table's. For example, "CREATE TABLE Work (a INT)" with Work a
        // session name becomes "CREATE TEMP TABLE Work (a INT)".
        if (tokens.size() > 3 && tokens[1].text.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0
            && !(tokens[3].kind == SqlToken::Kind::Symbol && tokens[3].text == QLatin1String("."))
            && createTableVerb(tokens[2].text) != QLatin1String("CREATE TABLE")) {
            executed.insert(tokens[1].position, QStringLiteral("TEMP "));
            madeSessionTable = true;
        }
    }
    SqliteStatement stmt = connection().prepare(executed);
    stmt.run();
    noteChanges();
    log(sql, executed);
    // This runs only after the temp table exists, because the temporary store is set up once it
    // has been made.
    if (madeSessionTable)
        sessionStoreMade();
    if (translated.kind == TranslatedSql::Kind::Drop && objectKind(kAttachedMeta) == QLatin1String("table")) {
        // A table dropped by a statement takes its attachment record with it. Asked first, so a
        // drop of anything else writes nothing to the file.
        const QString orphans = QStringLiteral("FROM %1 WHERE name NOT IN (SELECT name FROM sqlite_master)").arg(kAttachedMeta);
        bool any = false;
        {
            SqliteStatement probe = connection().prepare(QStringLiteral("SELECT 1 ") + orphans);
            any = probe.step();
        }
        if (any)
            connection().exec(QStringLiteral("DELETE ") + orphans);
    }
    // This runs after every DROP, whether or not an attachment record was removed.
    if (translated.kind == TranslatedSql::Kind::Drop)
        forgetGoneSessionObjects();
}

void Database::selectInto(const TranslatedSql &translated, const QString &original)
{
    SqliteConnection &db = connection();
    QStringList columns;
    {
        SqliteStatement probe = db.prepare(translated.sql);
        QSet<QString> used;
        // Qualified names lose their prefix ("t.a" becomes "a"), but a name starting with '('
        // keeps its text. Duplicates are renumbered without regard to case: a, a, A become a, a1,
        // A2.
        for (int i = 0; i < probe.columnCount(); ++i) {
            QString name = probe.columnName(i);
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0 && !name.startsWith(QLatin1Char('(')))
                name = name.mid(dot + 1);
            QString unique = name;
            for (int n = 1; used.contains(unique.toLower()); ++n)
                unique = name + QString::number(n);
            used.insert(unique.toLower());

            const QString declared = probe.columnDeclaredType(i);
            QString collation;
            // The collation is read from the column the value came from. An expression has no
            // origin table and keeps none.
            const QString table = probe.columnOriginTable(i);
            if (!table.isEmpty()) {
                const char *type = nullptr;
                const char *coll = nullptr;
                int notNull = 0, primaryKey = 0, autoInc = 0;
                const QByteArray schema = probe.columnOriginSchema(i).toUtf8();
                const QByteArray tableUtf8 = table.toUtf8();
                const QByteArray column = probe.columnOriginName(i).toUtf8();
                const LockWaitEnd waited(db); // the look-up may read the schema
                if (sqlite3_table_column_metadata(db.handle(), schema.constData(), tableUtf8.constData(),
                                                  column.constData(), &type, &coll, &notNull, &primaryKey,
                                                  &autoInc)
                        == SQLITE_OK
                    && coll)
                    collation = QString::fromUtf8(coll);
            }
            // Text columns compare without regard to case, in every copy.
            if (!declared.isEmpty() && isTextType(fieldTypeFromDeclared(declared))
                && (collation.isEmpty() || collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0))
                collation = QStringLiteral("NOCASE");
            QString definition = quoteSqlIdentifier(unique);
            if (!declared.isEmpty())
                definition += QLatin1Char(' ') + declared;
            // BINARY is never written, since it is SQLite's default.
            if (!collation.isEmpty() && collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
                definition += QStringLiteral(" COLLATE ") + collation;
            columns << definition;
        }
    }
    // createTableVerb puts a session name in the temporary store, and the CREATE TEMP test below
    // relies on that.
    const QString create = QStringLiteral("%1 %2 (%3)")
                               .arg(createTableVerb(translated.intoTable), quoteQualified(translated.intoTable),
                                    columns.join(QStringLiteral(", ")));
    const QString insert = QStringLiteral("INSERT INTO %1 %2").arg(quoteQualified(translated.intoTable), translated.sql);
    // The table is made and filled inside one savepoint. commit is reached only when both steps
    // succeeded; an exception from either leaves the savepoint uncommitted.
    SqliteSavepoint step(db, "korvis_select_into");
    db.exec(create);
    SqliteStatement fill = db.prepare(insert);
    fill.run();
    // RecordsAffected becomes the number of rows inserted into the new table.
    noteChanges();
    step.commit();
    log(original, create + QStringLiteral("; ") + insert);
    if (create.startsWith(QLatin1String("CREATE TEMP")))
        sessionStoreMade();
}

// Clearing mAffectedTrash here means a count postponed by an earlier emptying no longer applies.
void Database::noteChanges()
{
    mAffectedTrash.clear();
    mRecordsAffected = sqlite3_changes(connection().handle());
}

int Database::RecordsAffected() const
{
    // The emptied table is counted only when asked for, and only if it still exists as a table.
    // The name is then cleared, so later calls return the stored count.
    if (!mAffectedTrash.isEmpty() && isOpen() && objectKind(mAffectedTrash) == QLatin1String("table")) {
        // An emptied session table (not since rolled back): its rows are counted only when asked for.
        SqliteStatement count = connection().prepare(QStringLiteral("SELECT count(*) FROM ") + quoteSqlIdentifier(mAffectedTrash));
        mRecordsAffected = count.step() ? count.columnValue(0).toInt() : 0;
    }
    mAffectedTrash.clear();
    return mRecordsAffected;
}

std::shared_ptr<Recordset> Database::OpenRecordset(const QString &source, int type, int options)
{
    // This is called only to throw when the database is closed.
    connection();
    // A folder is refreshed first, so files added since the last open are found.
    if (mFolder)
        refreshFolderTables();
    QString sql;
    QString baseTable;
    const QString stored = storedName(source.trimmed());
    if (!stored.isEmpty()) {
        sql = QStringLiteral("SELECT * FROM ") + quoteSqlIdentifier(stored);
        // Only a table can be a base table. A view opens, but it cannot be updated or opened as
        // dbOpenTable.
        if (objectKind(stored) == QLatin1String("table"))
            baseTable = stored;
    } else {
        const TranslatedSql translated = translate(source);
        if (translated.kind != TranslatedSql::Kind::Select)
            throw EngineError(QStringLiteral("Invalid operation: only a SELECT opens a recordset."), SQLITE_MISUSE,
                              source);
        sql = translated.sql;
        if (!translated.singleTable.isEmpty()) {
            const QString &single = translated.singleTable;
            const int dot = single.indexOf(QLatin1Char('.'));
            // A name with a schema prefix (alias.table) counts as a base table without looking it
            // up; its rights are checked in openSql.
            if (dot > 0) {
                baseTable = single; // an attached file's table; checked when written
            } else if (objectKind(single) == QLatin1String("table")) {
                baseTable = storedName(single);
            }
        }
    }
    if (type == dbOpenTable && baseTable.isEmpty())
        throw EngineError(QStringLiteral("Invalid operation: '%1' is not a table.").arg(source));
    return openSql(source, sql, baseTable, type, options);
}

std::shared_ptr<Recordset> Database::openSql(const QString &original, const QString &sql, const QString &baseTable,
                                             int type, int options)
{
    SqliteConnection &db = connection();
    SqliteStatement stmt = [&] {
        try {
            return db.prepare(sql);
        } catch (const EngineError &error) {
            // A table of a folder left out because its file is damaged: say so, not "no such table".
            const QString missing = QStringLiteral("no such table: ");
            // SQLite names the table in "no such table: orders". The problems are then searched
            // for "/orders.dbf'", and a match is reported as SQLITE_CORRUPT in place of SQLite's
            // message.
            if (mFolder && error.message().startsWith(missing)) {
                const QString file = QLatin1Char('/') + error.message().mid(missing.size()) + QStringLiteral(".dbf'");
                for (const QString &problem : mFolderProblems) {
                    if (problem.contains(file, Qt::CaseInsensitive))
                        throw EngineError(problem + QLatin1Char('.'), SQLITE_CORRUPT, sql);
                }
            }
            throw;
        }
    }();
    std::vector<Recordset::Column> columns(stmt.columnCount());
    for (int i = 0; i < int(columns.size()); ++i) {
        columns[i].name = stmt.columnName(i);
        const QString declared = stmt.columnDeclaredType(i);
        // Type 0 marks a column whose type comes from its values below.
        columns[i].type = declared.isEmpty() ? 0 : fieldTypeFromDeclared(declared);
        columns[i].size = declared.isEmpty() ? 0 : fieldSizeFromDeclared(declared);
    }
    // A column without a declared type (an expression) takes the type of its first value.
    const int n = int(columns.size());
    std::vector<int> untyped;
    for (int i = 0; i < n; ++i) {
        if (columns[i].type == 0)
            untyped.push_back(i);
    }
    // Snapshot, forward-only and read-only recordsets, those with no base table, and a database
    // that is not updatable never update. An alias-qualified base table is then checked against
    // that alias's file.
    bool updatable = type != dbOpenSnapshot && type != dbOpenForwardOnly && !(options & dbReadOnly)
        && !baseTable.isEmpty() && Updatable();
    if (updatable) {
        const int dot = baseTable.indexOf(QLatin1Char('.'));
        updatable = dot > 0 ? mayWrite(baseTable.left(dot), baseTable.mid(dot + 1)) : mayWrite(QStringLiteral("main"), baseTable);
    }

    // A folder's tables live in its temp schema, but they read files another program may change.
    if (!mFolder) {
        std::vector<int> types(columns.size());
        for (size_t i = 0; i < columns.size(); ++i)
            types[i] = columns[i].type;
        // When RowKeys can read the rows by key, they are fetched as they are asked for, and
        // untyped columns become dbText at once. The recordset joins mKeyed, so changes to temp
        // tables reach it.
        if (std::optional<RowKeys> keys = RowKeys::read(db, stmt, sql, types)) {
            for (size_t i = 0; i < columns.size(); ++i)
                columns[i].type = types[i] == 0 ? int(dbText) : types[i];
            log(original, sql);
            auto recordset = std::make_shared<Recordset>(shared_from_this(), sql, type, options, baseTable, updatable,
                                                         std::move(columns), RowStore(n), std::move(keys));
            // Rows this transaction wrote are gone if SQLite rolls it back by itself.
            if (sqlite3_txn_state(db.handle(), "temp") == SQLITE_TXN_WRITE)
                recordset->mRowsOfTransaction = mTransactionSerial;
            mKeyed.push_back(recordset);
            return recordset;
        }
    }

    // Otherwise every row is read now. An untyped column takes its type from its first non-NULL
    // value: NULL, then 3, gives dbLong. A column is dropped from the list once typed, so later
    // rows are not checked. A column that held only NULLs ends as dbText.
    RowStore rows(n);
    while (stmt.step()) {
        rows.appendStatementRow(stmt.handle());
        for (auto it = untyped.begin(); it != untyped.end();) {
            const int kind = sqlite3_column_type(stmt.handle(), *it);
            if (kind == SQLITE_NULL) {
                ++it;
                continue;
            }
            columns[size_t(*it)].type = kind == SQLITE_INTEGER ? dbLong
                : kind == SQLITE_FLOAT                          ? dbDouble
                : kind == SQLITE_BLOB                           ? dbLongBinary
                                                                : dbText;
            it = untyped.erase(it);
        }
    }
    rows.finish();
    for (int i : untyped)
        columns[size_t(i)].type = dbText;
    log(original, sql);
    return std::make_shared<Recordset>(shared_from_this(), sql, type, options, baseTable, updatable,
                                       std::move(columns), std::move(rows));
}

int Database::executeBound(const QString &sql, const QVariantList &values)
{
    const TranslatedSql translated = translate(sql);
    // Unlike Execute, literals are not parameterised here, so the caller's own ? parameters are
    // the only ones bound, in order.
    if (translated.kind == TranslatedSql::Kind::SelectInto || translated.kind == TranslatedSql::Kind::Select)
        throw EngineError(QStringLiteral("Bound statements must be action statements without INTO."), SQLITE_MISUSE, sql);
    const bool action = translated.kind == TranslatedSql::Kind::Insert || translated.kind == TranslatedSql::Kind::Update
        || translated.kind == TranslatedSql::Kind::Delete;
    // Action statements share the cached prepared statement; any other statement is prepared
    // afresh.
    SqliteStatement stmt = action ? connection().prepareCached(translated.sql) : connection().prepare(translated.sql);
    stmt.bindAll(values);
    stmt.run();
    noteChanges();
    log(sql, translated.sql);
    return mRecordsAffected;
}

BoundStatement Database::prepare(const QString &sql)
{
    const TranslatedSql translated = translate(sql);
    if (translated.kind == TranslatedSql::Kind::SelectInto || translated.kind == TranslatedSql::Kind::Select)
        throw EngineError(QStringLiteral("Bound statements must be action statements without INTO."), SQLITE_MISUSE, sql);
    // The statement is only prepared here, not run. The BoundStatement holds the database through
    // shared_from_this, so the database must be owned by a shared_ptr.
    auto stmt = std::make_unique<SqliteStatement>(connection().prepare(translated.sql));
    log(sql, translated.sql);
    return BoundStatement(shared_from_this(), std::move(stmt));
}

} // namespace korvis::engine
