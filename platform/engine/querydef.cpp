/*
 * Gives the saved queries of a database, which are its views. A QueryDef holds a name and text,
 * and opens its recordset through its Database, held weakly so that a destroyed database makes any
 * use throw instead of keeping it alive. QueryDefCollection reads the view names of the main and
 * temp schemas each time it is asked. It builds every QueryDef anew from that list, with the text
 * that querySql gives for the name.
 */
#include "querydef.h"

#include "database.h"
#include "engineerror.h"
#include "sqliteconnection.h"

namespace korvis::engine {

QueryDef::QueryDef(std::weak_ptr<Database> database, QString name, QString sql)
    : mDatabase(std::move(database))
    , mName(std::move(name))
    , mSql(std::move(sql))
{
}

std::shared_ptr<Database> QueryDef::database() const
{
    auto db = mDatabase.lock();
    if (!db)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    return db;
}

std::shared_ptr<Recordset> QueryDef::OpenRecordset(int type, int options)
{
    // A named query opens by its name; an unnamed one runs its own text.
    return database()->OpenRecordset(mName.isEmpty() ? mSql : mName, type, options);
}

void QueryDefCollection::Delete(const QString &name)
{
    mDatabase->dropQuery(name);
}

QStringList QueryDefCollection::names() const
{
    QStringList out;
    SqliteStatement stmt = mDatabase->connection().prepare(QStringLiteral(
        "SELECT name, 0 FROM sqlite_master WHERE type = 'view' "
        "UNION ALL SELECT name, 1 FROM sqlite_temp_master WHERE type = 'view'"));
    while (stmt.step()) {
        // A stored query of a session query's name is hidden from the session.
        const QString name = stmt.columnValue(0).toString();
        // Column 1 marks a temp-schema view, which is always listed.
        if (stmt.columnValue(1).toInt() == 1 || !mDatabase->isSessionQuery(name))
            out << name;
    }
    return out;
}

std::shared_ptr<QueryDef> QueryDefCollection::find(const QString &name) const
{
    for (const QString &stored : names()) {
        // Matching ignores case, but the QueryDef keeps the name as stored.
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return std::make_shared<QueryDef>(mDatabase->weak_from_this(), stored, mDatabase->querySql(stored));
    }
    return nullptr;
}

std::shared_ptr<QueryDef> QueryDefCollection::Item(const QString &name) const
{
    auto query = find(name);
    if (!query)
        throw EngineError(notFound());
    return query;
}

std::shared_ptr<QueryDef> QueryDefCollection::Item(int index) const
{
    const QStringList all = names();
    if (index < 0 || index >= all.size())
        throw EngineError(notFound());
    return find(all[index]);
}

std::vector<std::shared_ptr<QueryDef>> QueryDefCollection::items() const
{
    std::vector<std::shared_ptr<QueryDef>> out;
    for (const QString &name : names())
        out.push_back(find(name));
    return out;
}

} // namespace korvis::engine
