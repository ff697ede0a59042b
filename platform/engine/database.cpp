#include "database.h"

#include "attachedtables.h"

#include "engineerror.h"
#include "filelock.h"
#include "keyread.h"
#include "sqlquote.h"
#include "sqliteconnection.h"
#include "sqltranslator.h"
#include "superjournal.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>


namespace korvis::engine {

namespace {

const QString kAttachedMeta = QStringLiteral("korvis_meta_attached");
const QString kQueryMeta = QStringLiteral("korvis_meta_querydefs");

QString notFound()
{
    return QStringLiteral("Item not found in this collection.");
}

// "dBASE IV;DATABASE=." -> driver "dBASE IV", folder ".".
struct ConnectString
{
    QString driver;
    QString folder;
};

ConnectString parseConnect(const QString &connect)
{
    ConnectString out;
    const QStringList parts = connect.split(QLatin1Char(';'));
    out.driver = parts.value(0).trimmed();
    for (int i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("DATABASE"), Qt::CaseInsensitive) == 0)
            out.folder = part.mid(eq + 1).trimmed();
    }
    if (out.folder.isEmpty())
        out.folder = QStringLiteral(".");
    return out;
}

QString moduleFor(const QString &driver)
{
    if (driver.startsWith(QLatin1String("dBASE"), Qt::CaseInsensitive))
        return QStringLiteral("korvis_dbase");
    if (driver.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("korvis_text");
    throw EngineError(QStringLiteral("Couldn't find installable ISAM for '%1'.").arg(driver));
}

// schema.table written as "schema"."table".
QString quoteQualified(const QString &name)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        return quoteSqlIdentifier(name.left(dot)) + QLatin1Char('.') + quoteSqlIdentifier(name.mid(dot + 1));
    return quoteSqlIdentifier(name);
}

} // namespace

// --- BoundStatement ---

BoundStatement::BoundStatement(std::shared_ptr<Database> database, std::unique_ptr<SqliteStatement> statement)
    : mDatabase(std::move(database))
    , mStatement(std::move(statement))
{
}

BoundStatement::BoundStatement(BoundStatement &&) noexcept = default;
BoundStatement &BoundStatement::operator=(BoundStatement &&) noexcept = default;
BoundStatement::~BoundStatement() = default;

int BoundStatement::execute(const QVariantList &values)
{
    if (!mDatabase->isOpen() || !mStatement)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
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
    mConnection = std::make_unique<SqliteConnection>(
        mPath, create ? SqliteConnection::Mode::Create
                      : (readOnly ? SqliteConnection::Mode::ReadOnly : SqliteConnection::Mode::ReadWrite));
    if (create) {
        mConnection->exec(QStringLiteral("PRAGMA application_id = 1263490646")); // 'KORV'
        mUseLock = FileUseLock::shared(mPath);
    }
    if (exclusive)
        mConnection->exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    // Opening has rolled back the file's own journal, if one was hot.
    if (!create && !readOnly)
        removeOrphanedSuperJournals(mPath);
    mConnection->setWriteGuard(
        [this](const QString &schema, const QString &table) { return mayWrite(schema, table); });
    mConnection->setRollbackWatch([this] { rolledBackBySqlite(); });
    mConnection->setTempChangeWatch({[this] { return readsFromTempTables(); },
                                     [this](const QStringList &tables, bool every) {
                                         keepRowsOfTempTables(tables, every);
                                     }});
}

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

void Database::refreshFolderTables()
{
    if (!mFolder)
        return;
    const ConnectString connect = parseConnect(mConnect);
    if (moduleFor(connect.driver) == QLatin1String("korvis_dbase")) {
        QStringList problems;
        attachDbaseFolder(connection().handle(), mPath, &problems);
        // A damaged file leaves its own table out; the others stay usable.
        mFolderProblems = problems;
        for (const QString &problem : problems)
            log(QStringLiteral("dBASE folder ") + mPath, problem);
        return;
    }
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

void Database::Close()
{
    // The temp tables go with the connection.
    if (isOpen())
        keepRowsOfTempTables({}, true);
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

bool Database::Updatable() const
{
    if (!isOpen() || mReadOnly || mFolder)
        return false;
    return QFileInfo(mPath).isWritable();
}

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
    return SqlTranslator::translate(sql, [&db](const QString &select) {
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
        if (translated.kind == TranslatedSql::Kind::Delete && emptySessionTable(translated.sql, sql))
            return;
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
            const QString table = probe.columnOriginTable(i);
            if (!table.isEmpty()) {
                const char *type = nullptr;
                const char *coll = nullptr;
                int notNull = 0, primaryKey = 0, autoInc = 0;
                const QByteArray schema = probe.columnOriginSchema(i).toUtf8();
                const QByteArray tableUtf8 = table.toUtf8();
                const QByteArray column = probe.columnOriginName(i).toUtf8();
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
            if (!collation.isEmpty() && collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
                definition += QStringLiteral(" COLLATE ") + collation;
            columns << definition;
        }
    }
    const QString create = QStringLiteral("%1 %2 (%3)")
                               .arg(createTableVerb(translated.intoTable), quoteQualified(translated.intoTable),
                                    columns.join(QStringLiteral(", ")));
    const QString insert = QStringLiteral("INSERT INTO %1 %2").arg(quoteQualified(translated.intoTable), translated.sql);
    SqliteSavepoint step(db, "korvis_select_into");
    db.exec(create);
    SqliteStatement fill = db.prepare(insert);
    fill.run();
    noteChanges();
    step.commit();
    log(original, create + QStringLiteral("; ") + insert);
    if (create.startsWith(QLatin1String("CREATE TEMP")))
        sessionStoreMade();
}

namespace {
const QString kTrashPrefix = QStringLiteral("korvis_trash_");

/// While it lives, renames leave the views as they are: a saved query naming a table by its name
/// goes on reading that name, not following the rows to their new one.
class LegacyRenames
{
public:
    explicit LegacyRenames(SqliteConnection &db) : mDb(db) { mDb.exec(QStringLiteral("PRAGMA legacy_alter_table = ON")); }
    ~LegacyRenames()
    {
        try {
            mDb.exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
        } catch (const EngineError &) {
            // The flag only chooses how later renames treat views; it is set at each use.
        }
    }
    LegacyRenames(const LegacyRenames &) = delete;
    LegacyRenames &operator=(const LegacyRenames &) = delete;

private:
    SqliteConnection &mDb;
};
} // namespace

bool Database::emptySessionTable(const QString &sql, const QString &original)
{
    // Only a whole session table emptied inside a transaction: outside one, the freed pages are
    // free when the next statement begins, which costs nothing more.
    SqliteConnection &db = connection();
    if (sqlite3_get_autocommit(db.handle()) != 0)
        return false;
    const QList<SqlToken> tokens = tokenizeSql(sql);
    if (tokens.size() != 3 || tokens[0].text.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) != 0
        || tokens[1].text.compare(QLatin1String("FROM"), Qt::CaseInsensitive) != 0)
        return false;
    const QString name = tokens[2].text;
    if (!isSessionTable(name) || schemaOf(name) != QLatin1String("temp"))
        return false;
    QString create;
    {
        // A table with an index or a trigger is emptied as usual: those would follow the old rows.
        SqliteStatement stmt = db.prepare(QStringLiteral(
            "SELECT sql, (SELECT count(*) FROM sqlite_temp_master o WHERE o.tbl_name = t.name AND o.type <> 'table') "
            "FROM sqlite_temp_master t WHERE t.type = 'table' AND t.name = ?1 COLLATE NOCASE"));
        stmt.bind(1, name);
        if (!stmt.step() || stmt.columnValue(1).toInt() != 0)
            return false;
        create = stmt.columnValue(0).toString();
    }
    if (!create.startsWith(QLatin1String("CREATE TABLE "), Qt::CaseInsensitive))
        return false;
    create.insert(7, QStringLiteral("TEMP "));
    QString trash;
    do
        trash = kTrashPrefix + QString::number(++mTrashCount);
    while (!objectKind(trash).isEmpty());

    // The rows move to a table of another name, and the pages go back to the store after the
    // transaction (dropSessionTrash). Filling the emptied table in the same transaction then takes
    // fresh pages rather than the ones just freed, each of which the rollback journal would first
    // have to read and copy.
    SqliteSavepoint step(db, "korvis_empty");
    const LegacyRenames legacy(db); // saved queries keep naming the name
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteSqlIdentifier(name), quoteSqlIdentifier(trash)));
    db.exec(create);
    step.commit();
    mAffectedTrash = trash;
    mRecordsAffected = 0;
    log(original, QStringLiteral("ALTER TABLE %1 RENAME TO %2; %3").arg(quoteSqlIdentifier(name), quoteSqlIdentifier(trash), create));
    return true;
}

void Database::noteChanges()
{
    mAffectedTrash.clear();
    mRecordsAffected = sqlite3_changes(connection().handle());
}

int Database::RecordsAffected() const
{
    if (!mAffectedTrash.isEmpty() && isOpen() && objectKind(mAffectedTrash) == QLatin1String("table")) {
        // An emptied session table (not since rolled back): its rows are counted only when asked for.
        SqliteStatement count = connection().prepare(QStringLiteral("SELECT count(*) FROM ") + quoteSqlIdentifier(mAffectedTrash));
        mRecordsAffected = count.step() ? count.columnValue(0).toInt() : 0;
    }
    mAffectedTrash.clear();
    return mRecordsAffected;
}

void Database::dropSessionTrash()
{
    if (!isOpen() || mTransactionDepth > 0 || sqlite3_get_autocommit(connection().handle()) == 0)
        return;
    QStringList trash;
    {
        SqliteStatement list = connection().prepare(
            QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'table' AND substr(name, 1, %1) = ?1")
                .arg(kTrashPrefix.size()));
        list.bind(1, kTrashPrefix);
        while (list.step())
            trash << list.columnValue(0).toString();
    }
    if (trash.isEmpty())
        return;
    RecordsAffected(); // counted before its table goes
    SqliteSavepoint step(connection(), "korvis_trash");
    for (const QString &table : trash)
        connection().exec(QStringLiteral("DROP TABLE ") + quoteSqlIdentifier(table));
    step.commit();
}

void Database::setSessionTables(const QStringList &names)
{
    mSessionTables.clear();
    for (const QString &name : names)
        mSessionTables.insert(name.toLower());
}

bool Database::isSessionTable(const QString &name) const
{
    return mSessionTables.contains(name.toLower());
}

void Database::setSessionQueries(const QStringList &names)
{
    mSessionQueryNames.clear();
    for (const QString &name : names)
        mSessionQueryNames.insert(name.toLower());
}

bool Database::isSessionQuery(const QString &name) const
{
    return mSessionQueryNames.contains(name.toLower());
}

QString Database::createTableVerb(const QString &name) const
{
    return !name.contains(QLatin1Char('.')) && isSessionTable(name) ? QStringLiteral("CREATE TEMP TABLE")
                                                                     : QStringLiteral("CREATE TABLE");
}

void Database::sessionStoreMade()
{
    if (mSessionStoreReady)
        return;
    // The temporary store opens with SQLite's built-in settings, not the ones set on the file;
    // its pages are never read by anyone else, so freed ones need no zeroing.
    SqliteConnection &db = connection();
    db.exec(QStringLiteral("PRAGMA temp.secure_delete=OFF"));
    db.exec(QStringLiteral("PRAGMA temp.cache_size=-8192"));
    mSessionStoreReady = true;
}

QString Database::schemaOf(const QString &name) const
{
    SqliteStatement stmt = connection().prepareCached(
        QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE name = ?1 COLLATE NOCASE"));
    stmt.bind(1, name);
    return stmt.step() ? QStringLiteral("temp") : QStringLiteral("main");
}

bool Database::readsFromTempTables()
{
    std::erase_if(mKeyed, [](const std::weak_ptr<Recordset> &keyed) {
        const auto recordset = keyed.lock();
        return !recordset || !recordset->readsRowsFromTable();
    });
    return !mKeyed.empty();
}

void Database::keepRowsOfTempTables(const QStringList &tables, bool every)
{
    if (!readsFromTempTables())
        return;
    const std::vector<std::weak_ptr<Recordset>> keyed = mKeyed;
    for (const auto &weak : keyed) {
        const auto recordset = weak.lock();
        if (!recordset || !recordset->mKeys || recordset->mAppending
            || !(every || tables.contains(recordset->mKeys->table(), Qt::CaseInsensitive)))
            continue;
        if (!every) {
            // Failing here fails the change, before it is made: nothing is lost.
            recordset->keepRows();
            continue;
        }
        // A rollback or a close goes on whatever happens here.
        try {
            recordset->keepRows();
        } catch (const EngineError &error) {
            recordset->loseRows(error.message());
        }
    }
    readsFromTempTables();
}

std::shared_ptr<Recordset> Database::OpenRecordset(const QString &source, int type, int options)
{
    connection();
    if (mFolder)
        refreshFolderTables();
    QString sql;
    QString baseTable;
    const QString stored = storedName(source.trimmed());
    if (!stored.isEmpty()) {
        sql = QStringLiteral("SELECT * FROM ") + quoteSqlIdentifier(stored);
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

Database::StoredObject Database::findObject(const QString &name) const
{
    // As SQLite resolves a name: the temporary store first. A session's own name means its object
    // there only: a stored one of that name (an older file's) is not the session's to read,
    // change or drop.
    const bool sessionOnly = isSessionTable(name) || isSessionQuery(name);
    SqliteStatement stmt = connection().prepareCached(
        sessionOnly ? QStringLiteral("SELECT type, sql, name, 'temp' FROM sqlite_temp_master "
                                     "WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view')")
                    : QStringLiteral("SELECT type, sql, name, 'temp' FROM sqlite_temp_master "
                                     "WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view') "
                                     "UNION ALL SELECT type, sql, name, 'main' FROM sqlite_master "
                                     "WHERE name = ?1 COLLATE NOCASE AND type IN ('table', 'view')"));
    stmt.bind(1, name);
    if (!stmt.step())
        return {};
    StoredObject found;
    found.kind = stmt.columnValue(0).toString();
    if (found.kind == QLatin1String("table")
        && stmt.columnValue(1).toString().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        found.kind = QStringLiteral("virtual");
    found.name = stmt.columnValue(2).toString();
    found.schema = stmt.columnValue(3).toString();
    return found;
}

QString Database::objectKind(const QString &name) const
{
    return findObject(name).kind;
}

QString Database::storedName(const QString &name) const
{
    return findObject(name).name;
}

void Database::forgetGoneSessionObjects()
{
    // A statement that dropped a session object takes what the session kept of it.
    for (auto it = mSessionQueries.begin(); it != mSessionQueries.end();)
        it = findObject(it.key()).schema == QLatin1String("temp") ? std::next(it) : mSessionQueries.erase(it);
    for (auto it = mSessionAttached.begin(); it != mSessionAttached.end();)
        it = findObject(it.key()).schema == QLatin1String("temp") ? std::next(it) : mSessionAttached.erase(it);
}

std::shared_ptr<TableDef> Database::CreateTableDef(const QString &name)
{
    connection();
    return std::make_shared<TableDef>(weak_from_this(), name);
}

std::shared_ptr<QueryDef> Database::CreateQueryDef(const QString &name, const QString &sql)
{
    if (!name.isEmpty())
        storeQuery(name, sql);
    return std::make_shared<QueryDef>(weak_from_this(), name, sql);
}

void Database::ensureMetadata()
{
    SqliteConnection &db = connection();
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY COLLATE NOCASE, "
                           "connect TEXT NOT NULL, source TEXT NOT NULL)")
                .arg(kAttachedMeta));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY COLLATE NOCASE, sql TEXT NOT NULL)")
                .arg(kQueryMeta));
}

void Database::runDdl(const QString &original, const QString &sql)
{
    connection().exec(sql);
    log(original, sql);
}

void Database::storeQuery(const QString &name, const QString &sql)
{
    const TranslatedSql translated = translate(sql);
    if (translated.kind != TranslatedSql::Kind::Select)
        throw EngineError(QStringLiteral("A saved query must be a SELECT query."), SQLITE_MISUSE, sql);
    SqliteConnection &db = connection();
    // A view of the file could not read the temporary store: a query over a session table is a
    // view of the session too, and its text is kept with the session, not in the file.
    // A query of the session's own names is the session's whatever it reads.
    const bool session = isSessionQuery(name) || db.readsSchema(translated.sql, QStringLiteral("temp"));
    if (!objectKind(name).isEmpty())
        throw EngineError(QStringLiteral("Object '%1' already exists.").arg(name), SQLITE_CONSTRAINT, sql);
    if (session) {
        runDdl(sql, QStringLiteral("CREATE TEMP VIEW %1 AS %2").arg(quoteSqlIdentifier(name), translated.sql));
        mSessionQueries.insert(name.toLower(), sql);
        return;
    }
    SqliteSavepoint step(db, "korvis_querydef");
    ensureMetadata();
    runDdl(sql, QStringLiteral("CREATE VIEW %1 AS %2").arg(quoteSqlIdentifier(name), translated.sql));
    SqliteStatement meta = db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, sql) VALUES (?, ?)").arg(kQueryMeta));
    meta.bindAll({name, sql});
    meta.run();
    step.commit();
    mSessionQueries.remove(name.toLower());
}

void Database::dropQuery(const QString &name)
{
    const StoredObject found = findObject(name);
    if (found.kind != QLatin1String("view"))
        throw EngineError(notFound());
    dropStored(QStringLiteral("QueryDefs.Delete ") + name, QStringLiteral("DROP VIEW "), found, kQueryMeta);
    mSessionQueries.remove(found.name.toLower());
}

void Database::dropStored(const QString &operation, const QString &dropVerb, const StoredObject &stored,
                          const QString &metaTable)
{
    const QString drop = dropVerb + quoteSqlIdentifier(stored.schema) + QLatin1Char('.') + quoteSqlIdentifier(stored.name);
    if (stored.schema == QLatin1String("temp")) {
        // The session's own object: the file holds no record of it.
        runDdl(operation, drop);
        return;
    }
    SqliteConnection &db = connection();
    SqliteSavepoint step(db, "korvis_drop");
    runDdl(operation, drop);
    if (objectKind(metaTable) == QLatin1String("table")) {
        SqliteStatement meta = db.prepare(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(metaTable));
        meta.bind(1, stored.name);
        meta.run();
    }
    step.commit();
}

QString Database::querySql(const QString &name) const
{
    if (const auto session = mSessionQueries.constFind(name.toLower()); session != mSessionQueries.cend())
        return *session;
    if (objectKind(kQueryMeta) == QLatin1String("table")) {
        SqliteStatement stmt = connection().prepare(QStringLiteral("SELECT sql FROM %1 WHERE name = ?").arg(kQueryMeta));
        stmt.bind(1, name);
        if (stmt.step())
            return stmt.columnValue(0).toString();
    }
    // A view made by a statement: its own text after AS.
    SqliteStatement stmt = connection().prepare(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE "
                       "UNION ALL SELECT sql FROM sqlite_temp_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE"));
    stmt.bind(1, name);
    if (!stmt.step())
        return QString();
    const QString text = stmt.columnValue(0).toString();
    const int as = text.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
    return as >= 0 ? text.mid(as + 4).trimmed() : text;
}

std::pair<QString, QString> Database::attachment(const QString &table) const
{
    if (const auto session = mSessionAttached.constFind(table.toLower()); session != mSessionAttached.cend())
        return *session;
    if (objectKind(kAttachedMeta) != QLatin1String("table"))
        return {};
    SqliteStatement stmt =
        connection().prepare(QStringLiteral("SELECT connect, source FROM %1 WHERE name = ?").arg(kAttachedMeta));
    stmt.bind(1, table);
    if (!stmt.step())
        return {};
    return {stmt.columnValue(0).toString(), stmt.columnValue(1).toString()};
}

void Database::createTable(TableDef &tableDef)
{
    if (tableDef.Name().isEmpty())
        throw EngineError(QStringLiteral("The table definition has no name."));
    const auto fields = tableDef.Fields().items();
    if (fields.empty())
        throw EngineError(QStringLiteral("The table definition '%1' has no fields.").arg(tableDef.Name()));
    QStringList definitions;
    for (const auto &field : fields) {
        QString definition = quoteSqlIdentifier(field->Name()) + QLatin1Char(' ')
            + declaredTypeFor(FieldType(field->Type()), field->Size());
        if (isTextType(FieldType(field->Type())))
            definition += QStringLiteral(" COLLATE NOCASE");
        definitions << definition;
    }
    SqliteSavepoint step(connection(), "korvis_tabledef");
    runDdl(QStringLiteral("TableDefs.Append ") + tableDef.Name(),
           QStringLiteral("%1 %2 (%3)")
               .arg(createTableVerb(tableDef.Name()), quoteSqlIdentifier(tableDef.Name()),
                    definitions.join(QStringLiteral(", "))));
    for (const auto &index : tableDef.Indexes().items())
        createIndex(tableDef.Name(), *index);
    step.commit();
    if (createTableVerb(tableDef.Name()) != QLatin1String("CREATE TABLE"))
        sessionStoreMade();
}

void Database::attachTable(TableDef &tableDef)
{
    const ConnectString connect = parseConnect(tableDef.Connect());
    const QString module = moduleFor(connect.driver);
    if (tableDef.SourceTableName().isEmpty())
        throw EngineError(QStringLiteral("The attached table '%1' has no source table.").arg(tableDef.Name()));
    SqliteConnection &db = connection();
    const bool session = isSessionTable(tableDef.Name());
    const QString schema = session ? QStringLiteral("temp") : QString();
    const QString create = module == QLatin1String("korvis_dbase")
        ? dbaseTableSql(tableDef.Name(), connect.folder, tableDef.SourceTableName(), schema)
        : textTableSql(tableDef.Name(), connect.folder, tableDef.SourceTableName(), schema);
    if (session) {
        // The session's own: made in the temporary store, its Connect kept with the session.
        runDdl(QStringLiteral("TableDefs.Append ") + tableDef.Name(), create);
        mSessionAttached.insert(tableDef.Name().toLower(), {tableDef.Connect(), tableDef.SourceTableName()});
        return;
    }
    SqliteSavepoint step(db, "korvis_tabledef");
    ensureMetadata();
    runDdl(QStringLiteral("TableDefs.Append ") + tableDef.Name(), create);
    SqliteStatement meta =
        db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, connect, source) VALUES (?, ?, ?)").arg(kAttachedMeta));
    meta.bindAll({tableDef.Name(), tableDef.Connect(), tableDef.SourceTableName()});
    meta.run();
    step.commit();
}

void Database::dropTable(const QString &name)
{
    const StoredObject found = findObject(name);
    if (found.kind != QLatin1String("table") && found.kind != QLatin1String("virtual"))
        throw EngineError(notFound());
    dropStored(QStringLiteral("TableDefs.Delete ") + name, QStringLiteral("DROP TABLE "), found, kAttachedMeta);
    mSessionAttached.remove(found.name.toLower());
}

void Database::renameTablesRound(const QStringList &names)
{
    if (names.size() < 2)
        return;
    SqliteConnection &db = connection();
    const QString schema = schemaOf(names.first());
    for (const QString &name : names) {
        if (objectKind(name) != QLatin1String("table"))
            throw EngineError(QStringLiteral("Cannot rename '%1': it is not a table of the file.").arg(name));
        // A rename never moves a table between the file and the session's store.
        if (schemaOf(name) != schema)
            throw EngineError(QStringLiteral("Cannot rename '%1': it is not kept where '%2' is.").arg(name, names.first()));
        if (!mayWrite(schema, name))
            throw EngineError(QStringLiteral("Cannot rename '%1': the account may not write it.").arg(name));
    }
    QString parked = QStringLiteral("korvis_round");
    for (int n = 1; !objectKind(parked).isEmpty(); ++n)
        parked = QStringLiteral("korvis_round%1").arg(n);

    SqliteSavepoint step(db, "korvis_round");
    const LegacyRenames legacy(db);
    const auto rename = [&](const QString &from, const QString &to) {
        const QString sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteSqlIdentifier(from), quoteSqlIdentifier(to));
        db.exec(sql);
        log(QStringLiteral("TableDef.Name = ") + to, sql);
    };
    rename(names.last(), parked);
    for (qsizetype i = names.size() - 2; i >= 0; --i)
        rename(names.at(i), names.at(i + 1));
    rename(parked, names.first());
    step.commit();
}

void Database::renameTable(const QString &from, const QString &to)
{
    if (from == to)
        return;
    if (to.isEmpty())
        throw EngineError(QStringLiteral("A table needs a name."));
    SqliteConnection &db = connection();
    const auto rename = [&](const QString &a, const QString &b) {
        const QString sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteSqlIdentifier(a), quoteSqlIdentifier(b));
        try {
            // The modern rename also rewrites the views that read the table...
            db.exec(sql);
        } catch (const EngineError &) {
            // ...but refuses while any saved query names a table that does not exist yet; then the
            // table alone is renamed, as the engine does.
            const LegacyRenames legacy(db);
            db.exec(sql);
        }
        log(QStringLiteral("TableDef.Name = ") + b, sql);
    };
    SqliteSavepoint step(db, "korvis_rename");
    if (from.compare(to, Qt::CaseInsensitive) == 0) {
        // SQLite sees a change of letter case only as a clash with itself: go through a free name.
        const QString temporary = QStringLiteral("korvis_rename_%1").arg(QString::number(qHash(from), 16));
        rename(from, temporary);
        rename(temporary, to);
    } else {
        rename(from, to);
    }
    if (const auto session = mSessionAttached.constFind(from.toLower()); session != mSessionAttached.cend()) {
        const auto attachment = *session;
        mSessionAttached.remove(from.toLower());
        mSessionAttached.insert(to.toLower(), attachment);
    } else if (objectKind(kAttachedMeta) == QLatin1String("table") && attachment(from).first.size() > 0) {
        SqliteStatement meta = db.prepare(QStringLiteral("UPDATE %1 SET name = ? WHERE name = ?").arg(kAttachedMeta));
        meta.bindAll({to, from});
        meta.run();
    }
    step.commit();
}

void Database::addColumn(const QString &table, const Field &field)
{
    QString definition = quoteSqlIdentifier(field.Name()) + QLatin1Char(' ')
        + declaredTypeFor(FieldType(field.Type()), field.Size());
    if (isTextType(FieldType(field.Type())))
        definition += QStringLiteral(" COLLATE NOCASE");
    runDdl(QStringLiteral("Fields.Append ") + field.Name(),
           QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteSqlIdentifier(table), definition));
}

QString Database::indexSql(const QString &table, const Index &index) const
{
    const auto fields = index.Fields().items();
    if (fields.empty())
        throw EngineError(QStringLiteral("The index '%1' has no fields.").arg(index.Name()));
    QStringList columns;
    for (const auto &field : fields)
        columns << quoteSqlIdentifier(field->Name());
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.Unique() || index.Primary() ? QStringLiteral("UNIQUE ") : QString(), quoteSqlIdentifier(index.Name()),
             quoteSqlIdentifier(table), columns.join(QStringLiteral(", ")));
}

void Database::createIndex(const QString &table, const Index &index)
{
    runDdl(QStringLiteral("Indexes.Append ") + index.Name(), indexSql(table, index));
}

void Database::readIndexKeys(const QString &table, const Index &index) const
{
    QStringList fields;
    for (const auto &field : index.Fields().items())
        fields << field->Name();
    if (fields.isEmpty())
        throw EngineError(QStringLiteral("The index '%1' has no fields.").arg(index.Name()));
    SqliteConnection &own = connection();
    // Other connections see what is committed: once this connection has written in its
    // transaction, it reads alone.
    const bool unwritten = sqlite3_txn_state(own.handle(), "main") != SQLITE_TXN_WRITE;
    if (unwritten && !own.path().isEmpty() && QFileInfo(own.path()).isFile()) {
        KeyRead(own.path(), table, fields).wait();
        return;
    }
    SqliteStatement stmt = own.prepare(KeyRead::statement(table, fields));
    stmt.step();
}

bool Database::holdsIndex(const QString &table, const Index &index) const
{
    const QString sql = indexSql(table, index);
    // SQLite keeps the statement that built an index as it was given: the same text is the same
    // key, order, collation and uniqueness. Identifiers name the same column whatever their case;
    // the index's own name and its table's must match exactly.
    SqliteStatement stmt = connection().prepare(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND name = ?"));
    stmt.bindAll({table, index.Name()});
    return stmt.step() && stmt.columnValue(0).toString().compare(sql, Qt::CaseInsensitive) == 0;
}

void Database::dropIndex(const QString &table, const QString &name)
{
    QString stored;
    {
        SqliteStatement stmt = connection().prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE AND name = ? COLLATE NOCASE"));
        stmt.bindAll({table, name});
        if (!stmt.step())
            throw EngineError(notFound());
        stored = stmt.columnValue(0).toString();
    }
    runDdl(QStringLiteral("Indexes.Delete ") + name, QStringLiteral("DROP INDEX ") + quoteSqlIdentifier(stored));
}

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
        connection().exec(QStringLiteral("RELEASE korvis_trans_%1").arg(mTransactionDepth));
        // Released inside BEGIN, the outermost savepoint leaves the transaction open.
        if (mTransactionDepth == 1 && mBegunForWriting)
            connection().exec(QStringLiteral("COMMIT"));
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
    // The attached file has now been read, so its journal, if hot, is rolled back: a super-journal
    // of the two files that only its journal kept is free to go.
    removeOrphanedSuperJournals(mPath);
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

int Database::executeBound(const QString &sql, const QVariantList &values)
{
    const TranslatedSql translated = translate(sql);
    if (translated.kind == TranslatedSql::Kind::SelectInto || translated.kind == TranslatedSql::Kind::Select)
        throw EngineError(QStringLiteral("Bound statements must be action statements without INTO."), SQLITE_MISUSE, sql);
    const bool action = translated.kind == TranslatedSql::Kind::Insert || translated.kind == TranslatedSql::Kind::Update
        || translated.kind == TranslatedSql::Kind::Delete;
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
    auto stmt = std::make_unique<SqliteStatement>(connection().prepare(translated.sql));
    log(sql, translated.sql);
    return BoundStatement(shared_from_this(), std::move(stmt));
}

} // namespace korvis::engine
