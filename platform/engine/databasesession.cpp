// The session's own objects of a Database: its tables in the temporary store, the tables it
// empties, and the recordsets reading rows by id from temp tables.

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

namespace {

/// Names as the engine compares them: without regard to case.
QSet<QString> foldedNames(const QStringList &names)
{
    QSet<QString> folded;
    for (const QString &name : names)
        folded.insert(name.toLower());
    return folded;
}

} // namespace

void Database::setSessionTables(const QStringList &names)
{
    mSessionTables = foldedNames(names);
}

bool Database::isSessionTable(const QString &name) const
{
    return mSessionTables.contains(name.toLower());
}

void Database::setSessionQueries(const QStringList &names)
{
    mSessionQueryNames = foldedNames(names);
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

} // namespace korvis::engine
