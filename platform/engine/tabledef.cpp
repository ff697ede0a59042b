#include "tabledef.h"

#include "database.h"
#include "engineerror.h"
#include "sqlquote.h"
#include "sqliteconnection.h"

namespace korvis::engine {

// --- FieldCollection ---

void FieldCollection::Append(const std::shared_ptr<Field> &field)
{
    if (!field)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    // Runs the duplicate check through find, which for a stored table reads the live columns.
    if (find(field->Name()))
        throw EngineError(QStringLiteral("Object '%1' is already in the collection.").arg(field->Name()));
    // A stored table gets the column added at once and nothing is kept. Otherwise the field waits
    // in mPending until the table is stored.
    if (mTable && mTable->isStored()) {
        mTable->database()->addColumn(mTable->Name(), *field);
        return;
    }
    mPending.push_back(field);
}

std::vector<std::shared_ptr<Field>> FieldCollection::items() const
{
    if (!mTable || !mTable->isStored())
        return mPending;
    auto db = mTable->database();
    std::vector<std::shared_ptr<Field>> out;
    SqliteStatement stmt = db->connection().prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteSqlIdentifier(mTable->Name())));
    while (stmt.step()) {
        const QString declared = stmt.columnValue(2).toString();
        out.push_back(std::make_shared<Field>(stmt.columnValue(1).toString(), fieldTypeFromDeclared(declared),
                                              fieldSizeFromDeclared(declared)));
    }
    return out;
}

std::shared_ptr<Field> FieldCollection::find(const QString &name) const
{
    for (const auto &field : items()) {
        if (field->Name().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

std::shared_ptr<Field> FieldCollection::Item(const QString &name) const
{
    auto field = find(name);
    if (!field)
        throw EngineError(notFound());
    return field;
}

std::shared_ptr<Field> FieldCollection::Item(int index) const
{
    const auto all = items();
    // Positions run from 0 to count minus 1; with three fields, both 3 and -1 throw.
    if (index < 0 || index >= int(all.size()))
        throw EngineError(notFound());
    return all[size_t(index)];
}

// --- Index ---

std::shared_ptr<Field> Index::CreateField(const QString &name) const
{
    return std::make_shared<Field>(name);
}

// --- IndexCollection ---

void IndexCollection::Append(const std::shared_ptr<Index> &index)
{
    if (!index)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    // Creates the index at once for a stored table; the duplicate check below applies only to
    // pending indexes.
    if (mTable && mTable->isStored()) {
        mTable->database()->createIndex(mTable->Name(), *index);
        return;
    }
    if (find(index->Name()))
        throw EngineError(QStringLiteral("Object '%1' is already in the collection.").arg(index->Name()));
    mPending.push_back(index);
}

void IndexCollection::Delete(const QString &name)
{
    if (mTable && mTable->isStored()) {
        mTable->database()->dropIndex(mTable->Name(), name);
        return;
    }
    // Removes the first pending index whose name matches, ignoring case. A name that matches none
    // throws.
    for (auto it = mPending.begin(); it != mPending.end(); ++it) {
        if ((*it)->Name().compare(name, Qt::CaseInsensitive) == 0) {
            mPending.erase(it);
            return;
        }
    }
    throw EngineError(notFound());
}

std::vector<std::shared_ptr<Index>> IndexCollection::items() const
{
    if (!mTable || !mTable->isStored())
        return mPending;
    auto db = mTable->database();
    std::vector<std::shared_ptr<Index>> out;
    SqliteStatement list = db->connection().prepare(QStringLiteral("PRAGMA index_list(%1)").arg(quoteSqlIdentifier(mTable->Name())));
    while (list.step()) {
        const QString name = list.columnValue(1).toString();
        // Skips the indexes SQLite creates itself for UNIQUE and PRIMARY KEY constraints.
        if (name.startsWith(QLatin1String("sqlite_autoindex_")))
            continue;
        auto index = std::make_shared<Index>(name);
        index->setUnique(list.columnValue(2).toInt() != 0);
        SqliteStatement info = db->connection().prepare(QStringLiteral("PRAGMA index_info(%1)").arg(quoteSqlIdentifier(name)));
        while (info.step())
            index->Fields().Append(index->CreateField(info.columnValue(2).toString()));
        out.push_back(index);
    }
    return out;
}

bool IndexCollection::holds(const Index &index) const
{
    // An unstored table has no index in the database, so this is false without asking it.
    return mTable && mTable->isStored() && mTable->database()->holdsIndex(mTable->Name(), index);
}

void IndexCollection::readKeys(const Index &index) const
{
    if (mTable && mTable->isStored())
        mTable->database()->readIndexKeys(mTable->Name(), index);
}

std::shared_ptr<Index> IndexCollection::find(const QString &name) const
{
    for (const auto &index : items()) {
        if (index->Name().compare(name, Qt::CaseInsensitive) == 0)
            return index;
    }
    return nullptr;
}

std::shared_ptr<Index> IndexCollection::Item(const QString &name) const
{
    auto index = find(name);
    if (!index)
        throw EngineError(notFound());
    return index;
}

std::shared_ptr<Index> IndexCollection::Item(int position) const
{
    const auto all = items();
    if (position < 0 || position >= int(all.size()))
        throw EngineError(notFound());
    return all[size_t(position)];
}

// --- TableDef ---

TableDef::TableDef(std::weak_ptr<Database> database, QString name)
    : mDatabase(std::move(database))
    , mName(std::move(name))
{
    // The collections reach back through this pointer to learn whether the table is stored, and
    // which database and name to use.
    mFields.mTable = this;
    mIndexes.mTable = this;
}

std::shared_ptr<Database> TableDef::database() const
{
    // Only a weak reference is held, so every database call throws once the Database is gone.
    auto db = mDatabase.lock();
    if (!db)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    return db;
}

void TableDef::setName(const QString &name)
{
    // Renames in the database first, so a failed rename throws before mName changes.
    if (mStored)
        database()->renameTable(mName, name);
    mName = name;
}

void TableDef::setConnect(const QString &connect)
{
    // Connect and SourceTableName decide how Append stores the table, so they are fixed once it is
    // stored.
    if (mStored)
        throw EngineError(QStringLiteral("Cannot set the Connect of a stored table."));
    mConnect = connect;
}

void TableDef::setSourceTableName(const QString &source)
{
    if (mStored)
        throw EngineError(QStringLiteral("Cannot set the SourceTableName of a stored table."));
    mSourceTableName = source;
}

std::shared_ptr<Field> TableDef::CreateField(const QString &name, int type, int size) const
{
    return std::make_shared<Field>(name, type, size);
}

std::shared_ptr<Index> TableDef::CreateIndex(const QString &name) const
{
    return std::make_shared<Index>(name);
}

void TableDef::markStored(const QString &connect, const QString &source)
{
    mStored = true;
    mConnect = connect;
    mSourceTableName = source;
    // Dropping the pending lists makes items() read the stored schema from now on.
    mFields.mPending.clear();
    mIndexes.mPending.clear();
}

// --- TableDefCollection ---

void TableDefCollection::Append(const std::shared_ptr<TableDef> &tableDef)
{
    if (!tableDef)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    // A stored def already belongs to a database, so appending it again is refused.
    if (tableDef->isStored())
        throw EngineError(QStringLiteral("Object '%1' is already in the collection.").arg(tableDef->Name()));
    if (!mDatabase->objectKind(tableDef->Name()).isEmpty())
        throw EngineError(QStringLiteral("Table '%1' already exists.").arg(tableDef->Name()));
    // A def with a Connect string goes to attachTable, and one without it goes to createTable.
    // Either way it is then marked stored with its own Connect and source.
    if (!tableDef->Connect().isEmpty())
        mDatabase->attachTable(*tableDef);
    else
        mDatabase->createTable(*tableDef);
    tableDef->markStored(tableDef->Connect(), tableDef->SourceTableName());
}

void TableDefCollection::Delete(const QString &name)
{
    mDatabase->dropTable(name);
}

QStringList TableDefCollection::names() const
{
    if (mDatabase->isFolder())
        mDatabase->refreshFolderTables();
    QStringList out;
    // Flag 0 marks stored tables, which exclude SQLite's own and korvis_meta_ tables. Flag 1 marks
    // temporary ones, which exclude korvis_trash_ tables.
    SqliteStatement stmt = mDatabase->connection().prepare(QStringLiteral(
        "SELECT name, 0 FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_' "
        "AND substr(name, 1, 12) <> 'korvis_meta_' "
        "UNION ALL SELECT name, 1 FROM sqlite_temp_master WHERE type = 'table' AND substr(name, 1, 13) <> 'korvis_trash_'"));
    while (stmt.step()) {
        // A stored table of a session table's name is hidden from the session.
        const QString name = stmt.columnValue(0).toString();
        if (stmt.columnValue(1).toInt() == 1 || !mDatabase->isSessionTable(name))
            out << name;
    }
    return out;
}

std::shared_ptr<TableDef> TableDefCollection::find(const QString &name) const
{
    for (const QString &stored : names()) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0) {
            // Builds a new stored def under the name as stored, with the connect string and source
            // recorded for that table.
            auto tableDef = std::make_shared<TableDef>(mDatabase->weak_from_this(), stored);
            const auto [connect, source] = mDatabase->attachment(stored);
            tableDef->markStored(connect, source);
            return tableDef;
        }
    }
    return nullptr;
}

std::shared_ptr<TableDef> TableDefCollection::Item(const QString &name) const
{
    auto tableDef = find(name);
    if (!tableDef)
        throw EngineError(notFound());
    return tableDef;
}

std::shared_ptr<TableDef> TableDefCollection::Item(int index) const
{
    const QStringList all = names();
    if (index < 0 || index >= all.size())
        throw EngineError(notFound());
    return find(all[index]);
}

std::vector<std::shared_ptr<TableDef>> TableDefCollection::items() const
{
    std::vector<std::shared_ptr<TableDef>> out;
    // Runs one names() query, then a find per table, each of which lists the tables again.
    for (const QString &name : names())
        out.push_back(find(name));
    return out;
}

void TableDefCollection::Refresh()
{
    if (mDatabase->isFolder())
        mDatabase->refreshFolderTables();
}

} // namespace korvis::engine
