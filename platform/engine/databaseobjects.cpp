// The stored objects of a Database: tables, attached tables, saved queries and indexes, and
// their records in the engine's metadata tables.

#include "database.h"

#include "databaseparts.h"

#include "attachedtables.h"
#include "engineerror.h"
#include "filelock.h"
#include "keyread.h"
#include "sqlquote.h"
#include "sqliteconnection.h"
#include "sqltranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <sqlite3.h>

namespace korvis::engine {

// Keeps a Database's stored objects in step with SQLite's schema: tables, attached tables (virtual
// tables), saved queries (views) and indexes. Each object lives either in the file ('main') or in
// the session's temporary store ('temp'). Session objects keep their extra text in mSessionQueries
// and mSessionAttached, keyed by lowercased name. File objects get a row in the metadata tables
// that ensureMetadata creates, written under one savepoint together with the DDL. Every DDL goes
// through runDdl, which executes and then logs. findObject is the lookup the rest depends on: it
// returns the first matching table or view, with temp rows listed first, and returns an empty
// StoredObject when nothing matches, so an empty kind means no such object.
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
    // ?1 appears in both branches of the union, so this one bind fills every use.
    stmt.bind(1, name);
    if (!stmt.step())
        return {};
    StoredObject found;
    found.kind = stmt.columnValue(0).toString();
    // Only the CREATE text tells a virtual table from a plain one. Attached tables come out as
    // "virtual", which dropTable accepts alongside "table".
    if (found.kind == QLatin1String("table")
        && stmt.columnValue(1).toString().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        found.kind = QStringLiteral("virtual");
    // The name as SQLite stores it, whose letter case may differ from the one asked for. Drops and
    // map removals use this form.
    found.name = stmt.columnValue(2).toString();
    found.schema = stmt.columnValue(3).toString();
    return found;
}

QString Database::objectKind(const QString &name) const
{
    // Each call runs a full lookup. An empty string means neither store holds a table or view of
    // that name.
    return findObject(name).kind;
}

QString Database::storedName(const QString &name) const
{
    return findObject(name).name;
}

// Each session entry is kept only while findObject still finds that name in the temp store. erase
// returns the following iterator, so the loop advances in both branches.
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
    // The result is discarded. The call is made only so that connection() runs before the
    // definition is built.
    connection();
    return std::make_shared<TableDef>(weak_from_this(), name);
}

std::shared_ptr<QueryDef> Database::CreateQueryDef(const QString &name, const QString &sql)
{
    // An empty name makes an unsaved QueryDef: nothing is stored and the object only carries the
    // text.
    if (!name.isEmpty())
        storeQuery(name, sql);
    return std::make_shared<QueryDef>(weak_from_this(), name, sql);
}

void Database::ensureMetadata()
{
    SqliteConnection &db = connection();
    // The names are NOCASE primary keys, so INSERT OR REPLACE in storeQuery or attachTable
    // overwrites a record whose name differs only in case.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY COLLATE NOCASE, "
                           "connect TEXT NOT NULL, source TEXT NOT NULL)")
                .arg(kAttachedMeta));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY COLLATE NOCASE, sql TEXT NOT NULL)")
                .arg(kQueryMeta));
}

void Database::runDdl(const QString &original, const QString &sql)
{
    // The statement runs before logging, so one that throws is never logged.
    connection().exec(sql);
    log(original, sql);
}

void Database::storeQuery(const QString &name, const QString &sql)
{
    const TranslatedSql translated = translate(sql);
    // The error carries the caller's original text, not the translation.
    if (translated.kind != TranslatedSql::Kind::Select)
        throw EngineError(QStringLiteral("A saved query must be a SELECT query."), SQLITE_MISUSE, sql);
    SqliteConnection &db = connection();
    // A view of the file could not read the temporary store: a query over a session table is a
    // view of the session too, and its text is kept with the session, not in the file.
    // A query of the session's own names is the session's whatever it reads.
    const bool session = isSessionQuery(name) || db.readsSchema(translated.sql, QStringLiteral("temp"));
    // Checked after the session decision. For a session name findObject searches the temp store
    // only, so a file object of that name does not block it.
    if (!objectKind(name).isEmpty())
        throw EngineError(QStringLiteral("Object '%1' already exists.").arg(name), SQLITE_CONSTRAINT, sql);
    if (session) {
        // Session path: no savepoint and no metadata row. The caller's untranslated text is what
        // querySql returns later.
        runDdl(sql, QStringLiteral("CREATE TEMP VIEW %1 AS %2").arg(quoteSqlIdentifier(name), translated.sql));
        mSessionQueries.insert(name.toLower(), sql);
        return;
    }
    // The metadata table, the view and its record are written under one savepoint and committed
    // only after all three succeed.
    SqliteSavepoint step(db, "korvis_querydef");
    ensureMetadata();
    runDdl(sql, QStringLiteral("CREATE VIEW %1 AS %2").arg(quoteSqlIdentifier(name), translated.sql));
    SqliteStatement meta = db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, sql) VALUES (?, ?)").arg(kQueryMeta));
    meta.bindAll({name, sql});
    meta.run();
    step.commit();
    // Drops any session text of the same name, because querySql looks in the session map before
    // the file's record.
    mSessionQueries.remove(name.toLower());
}

void Database::dropQuery(const QString &name)
{
    const StoredObject found = findObject(name);
    // Only views count here, so a table of that name reports notFound.
    if (found.kind != QLatin1String("view"))
        throw EngineError(notFound());
    dropStored(QStringLiteral("QueryDefs.Delete ") + name, QStringLiteral("DROP VIEW "), found, kQueryMeta);
    mSessionQueries.remove(found.name.toLower());
}

void Database::dropStored(const QString &operation, const QString &dropVerb, const StoredObject &stored,
                          const QString &metaTable)
{
    // Qualified by schema so the drop reaches the object findObject found, not a same-named one in
    // the other store.
    const QString drop = dropVerb + quoteSqlIdentifier(stored.schema) + QLatin1Char('.') + quoteSqlIdentifier(stored.name);
    if (stored.schema == QLatin1String("temp")) {
        // The session's own object: the file holds no record of it.
        runDdl(operation, drop);
        return;
    }
    SqliteConnection &db = connection();
    SqliteSavepoint step(db, "korvis_drop");
    runDdl(operation, drop);
    // A file that never stored such a record has no metadata table; the DELETE runs only when it
    // exists. Its name column is NOCASE, so the stored case matches.
    if (objectKind(metaTable) == QLatin1String("table")) {
        SqliteStatement meta = db.prepare(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(metaTable));
        meta.bind(1, stored.name);
        meta.run();
    }
    step.commit();
}

QString Database::querySql(const QString &name) const
{
    // Looked up in three steps: session text, then the file's record of the original text, then
    // the view's own CREATE text.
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
    // Everything after the first " AS ", in any case, is returned: "CREATE VIEW v AS SELECT 1"
    // gives "SELECT 1". With no " AS " the whole CREATE text is returned.
    const int as = text.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
    return as >= 0 ? text.mid(as + 4).trimmed() : text;
}

// Returns {connect, source}, taken from the session map first. An empty pair means the table is
// not attached, or the file has no metadata table.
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
    // Fields and indexes are read from the definition as it stands now, and nothing is written
    // when validation fails.
    const auto fields = tableDef.Fields().items();
    if (fields.empty())
        throw EngineError(QStringLiteral("The table definition '%1' has no fields.").arg(tableDef.Name()));
    QStringList definitions;
    for (const auto &field : fields) {
        // Each column is its quoted name plus the declared type for its field type and size. Text
        // columns also get NOCASE, matching the case-insensitive names used elsewhere.
        QString definition = quoteSqlIdentifier(field->Name()) + QLatin1Char(' ')
            + declaredTypeFor(FieldType(field->Type()), field->Size());
        if (isTextType(FieldType(field->Type())))
            definition += QStringLiteral(" COLLATE NOCASE");
        definitions << definition;
    }
    // The table and all its indexes commit together. An index that fails stops the commit.
    SqliteSavepoint step(connection(), "korvis_tabledef");
    runDdl(QStringLiteral("TableDefs.Append ") + tableDef.Name(),
           QStringLiteral("%1 %2 (%3)")
               .arg(createTableVerb(tableDef.Name()), quoteSqlIdentifier(tableDef.Name()),
                    definitions.join(QStringLiteral(", "))));
    for (const auto &index : tableDef.Indexes().items())
        createIndex(tableDef.Name(), *index);
    step.commit();
    // createTableVerb is asked again after the commit. Any verb other than plain CREATE TABLE
    // leads to sessionStoreMade.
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
    // The module "korvis_dbase" selects the dbase SQL; any other module gets the text-table SQL.
    // The schema argument is "temp" for session names and empty otherwise.
    const QString create = module == QLatin1String("korvis_dbase")
        ? dbaseTableSql(tableDef.Name(), connect.folder, tableDef.SourceTableName(), schema)
        : textTableSql(tableDef.Name(), connect.folder, tableDef.SourceTableName(), schema);
    if (session) {
        // The session's own: made in the temporary store, its Connect kept with the session.
        runDdl(QStringLiteral("TableDefs.Append ") + tableDef.Name(), create);
        // The same {Connect, SourceTableName} pair that attachment returns, keyed by lowercased
        // name.
        mSessionAttached.insert(tableDef.Name().toLower(), {tableDef.Connect(), tableDef.SourceTableName()});
        return;
    }
    SqliteSavepoint step(db, "korvis_tabledef");
    // As in storeQuery, the metadata table, the virtual table and its row commit together.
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
    // A file table's record was already deleted by dropStored. Only the session map needs clearing
    // here.
    mSessionAttached.remove(found.name.toLower());
}

void Database::renameTablesRound(const QStringList &names)
{
    // Fewer than two names leave nothing to rotate.
    if (names.size() < 2)
        return;
    SqliteConnection &db = connection();
    // Every name must share the first name's schema and be a writable table. All checks finish
    // before anything is renamed.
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
    // The first free name is used: korvis_round, then korvis_round1, korvis_round2, and so on.
    for (int n = 1; !objectKind(parked).isEmpty(); ++n)
        parked = QStringLiteral("korvis_round%1").arg(n);

    SqliteSavepoint step(db, "korvis_round");
    // Held while the renames run, as in renameTable's fallback, so each rename moves the table
    // alone.
    const LegacyRenames legacy(db);
    const auto rename = [&](const QString &from, const QString &to) {
        const QString sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteSqlIdentifier(from), quoteSqlIdentifier(to));
        db.exec(sql);
        log(QStringLiteral("TableDef.Name = ") + to, sql);
    };
    // Working backward, each target name has just been freed. For [A, B, C]: C→parked, B→C, A→B,
    // parked→A, so each table takes the next name and the last takes the first.
    rename(names.last(), parked);
    for (qsizetype i = names.size() - 2; i >= 0; --i)
        rename(names.at(i), names.at(i + 1));
    rename(parked, names.first());
    step.commit();
}

void Database::renameTable(const QString &from, const QString &to)
{
    // Only exact equality returns early. A change of letter case alone goes on.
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
    // A session attachment just moves to its new key. A file record is updated only when the
    // metadata table exists and still holds a non-empty connect for the old name.
    if (const auto session = mSessionAttached.constFind(from.toLower()); session != mSessionAttached.cend()) {
        const auto attachment = *session;
        mSessionAttached.remove(from.toLower());
        mSessionAttached.insert(to.toLower(), attachment);
    } else if (objectKind(kAttachedMeta) == QLatin1String("table") && attachment(from).first.size() > 0) {
        SqliteStatement meta = db.prepare(QStringLiteral("UPDATE %1 SET name = ? WHERE name = ?").arg(kAttachedMeta));
        meta.bindAll({to, from});
        meta.run();
    }
    // The renames and the metadata update commit together.
    step.commit();
}

void Database::addColumn(const QString &table, const Field &field)
{
    // Built the same way as a column in createTable, then run as one ALTER TABLE without a
    // savepoint.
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
    // Primary and Unique both yield UNIQUE. Columns keep the index's field order; a unique index
    // ix on t over a, b gives CREATE UNIQUE INDEX "ix" ON "t" ("a", "b") with quoted identifiers.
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
    // A separate read is used only for a file on disk with nothing pending from this connection.
    // An empty path or uncommitted writes fall through to a read on this connection.
    if (unwritten && !own.path().isEmpty() && QFileInfo(own.path()).isFile()) {
        KeyRead(own.path(), table, fields).wait();
        return;
    }
    SqliteStatement stmt = own.prepare(KeyRead::statement(table, fields));
    // The statement is stepped once and its result is not used.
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
    // False when no index of exactly this name exists on this table. Otherwise true when the whole
    // stored text equals the generated text, ignoring case.
    return stmt.step() && stmt.columnValue(0).toString().compare(sql, Qt::CaseInsensitive) == 0;
}

void Database::dropIndex(const QString &table, const QString &name)
{
    QString stored;
    {
        // Both names are compared NOCASE so the caller's spelling finds the index. The stored
        // spelling is what gets dropped.
        SqliteStatement stmt = connection().prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? COLLATE NOCASE AND name = ? COLLATE NOCASE"));
        stmt.bindAll({table, name});
        if (!stmt.step())
            throw EngineError(notFound());
        // The braces end the lookup statement before DROP INDEX runs, so no statement from the
        // lookup is still open during the drop.
        stored = stmt.columnValue(0).toString();
    }
    runDdl(QStringLiteral("Indexes.Delete ") + name, QStringLiteral("DROP INDEX ") + quoteSqlIdentifier(stored));
}

} // namespace korvis::engine
