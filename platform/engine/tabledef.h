#pragma once

#include "fieldtype.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace korvis::engine {

class Database;
class TableDef;

/// A column of a table definition or a field of an index definition.
class Field
{
public:
    Field(QString name, int type = dbText, int size = 0)
        : mName(std::move(name)), mType(type), mSize(size)
    {
    }
    QString Name() const { return mName; }
    void setName(const QString &name) { mName = name; }
    /// Type code: 1 yes/no, 4 long integer, 7 double, 8 date, 10 text, 12 memo, ...
    int Type() const { return mType; }
    void setType(int type) { mType = type; }
    int Size() const { return mSize; }
    void setSize(int size) { mSize = size; }

private:
    QString mName;
    int mType;
    int mSize;
};

/// The fields of a table or index definition. For a stored table, appending adds the column.
class FieldCollection
{
public:
    void Append(const std::shared_ptr<Field> &field);
    std::shared_ptr<Field> Item(const QString &name) const;
    std::shared_ptr<Field> Item(int index) const;
    std::shared_ptr<Field> find(const QString &name) const;
    int Count() const { return int(items().size()); }
    std::vector<std::shared_ptr<Field>> items() const;

private:
    friend class TableDef;
    friend class Index;
    TableDef *mTable = nullptr; // set for the columns of a table definition
    std::vector<std::shared_ptr<Field>> mPending;
};

/// An index definition. Built when appended to a table's Indexes.
class Index
{
public:
    explicit Index(QString name) : mName(std::move(name)) { mFields.mTable = nullptr; }
    QString Name() const { return mName; }
    void setName(const QString &name) { mName = name; }
    bool Unique() const { return mUnique; }
    void setUnique(bool unique) { mUnique = unique; }
    bool Primary() const { return mPrimary; }
    void setPrimary(bool primary) { mPrimary = primary; }
    /// A field object for this index; append it to Fields() to make it part of the key.
    std::shared_ptr<Field> CreateField(const QString &name) const;
    FieldCollection &Fields() { return mFields; }
    const FieldCollection &Fields() const { return mFields; }

private:
    QString mName;
    bool mUnique = false;
    bool mPrimary = false;
    FieldCollection mFields;
};

/// The indexes of a table. For a stored table the list is read from the file each time; Append
/// builds the index (failing on duplicate keys of a unique index) and Delete drops it.
class IndexCollection
{
public:
    void Append(const std::shared_ptr<Index> &index);
    void Delete(const QString &name);
    std::shared_ptr<Index> Item(const QString &name) const;
    std::shared_ptr<Index> Item(int index) const;
    std::shared_ptr<Index> find(const QString &name) const;
    int Count() const { return int(items().size()); }
    std::vector<std::shared_ptr<Index>> items() const;
    /// Whether the stored table already has `index` exactly as Append would build it (same name,
    /// letter case included, same fields in order whatever their case, same uniqueness), so dropping and building it
    /// anew would end in the same index.
    bool holds(const Index &index) const;
    /// Reads the key of every row for `index` as Append would to build it, without building it: a
    /// damaged page of the table fails here as it would fail the build.
    void readKeys(const Index &index) const;
    void Refresh() {}

private:
    friend class TableDef;
    TableDef *mTable = nullptr;
    std::vector<std::shared_ptr<Index>> mPending;
};

/// A table definition: a stored table of a database, or a new one that Append will create.
/// An attached table has a Connect string ("dBASE IV;DATABASE=." or "Text;DATABASE=.", read as
/// connectstring.h says: a folder holding ";" is written in double quotes) and a SourceTableName
/// (the .dbf or text file it reads).
class TableDef
{
public:
    /// A new, not yet stored definition.
    TableDef(std::weak_ptr<Database> database, QString name);
    TableDef(const TableDef &) = delete;
    TableDef &operator=(const TableDef &) = delete;

    QString Name() const { return mName; }
    /// Renames the stored table (or just names a new definition).
    void setName(const QString &name);
    QString Connect() const { return mConnect; }
    void setConnect(const QString &connect);
    QString SourceTableName() const { return mSourceTableName; }
    void setSourceTableName(const QString &source);

    std::shared_ptr<Field> CreateField(const QString &name, int type = dbText, int size = 0) const;
    std::shared_ptr<Index> CreateIndex(const QString &name) const;
    FieldCollection &Fields() { return mFields; }
    IndexCollection &Indexes() { return mIndexes; }
    /// Whether the definition is stored in the database.
    bool isStored() const { return mStored; }

private:
    friend class Database;
    friend class FieldCollection;
    friend class IndexCollection;
    friend class TableDefCollection;
    std::shared_ptr<Database> database() const;
    void markStored(const QString &connect, const QString &source);

    std::weak_ptr<Database> mDatabase;
    QString mName;
    QString mConnect;
    QString mSourceTableName;
    bool mStored = false;
    FieldCollection mFields;
    IndexCollection mIndexes;
};

/// The table definitions of a database, read from the file at each use (so Refresh never misses a
/// table made by a statement). Names compare without regard to case.
class TableDefCollection
{
public:
    explicit TableDefCollection(Database *database) : mDatabase(database) {}
    /// Stores a new definition: creates the table with its fields and indexes, or attaches the
    /// table its Connect names.
    void Append(const std::shared_ptr<TableDef> &tableDef);
    /// Drops the table of that name; "Item not found in this collection." when there is none.
    void Delete(const QString &name);
    std::shared_ptr<TableDef> Item(const QString &name) const;
    std::shared_ptr<TableDef> Item(int index) const;
    std::shared_ptr<TableDef> find(const QString &name) const;
    bool contains(const QString &name) const { return find(name) != nullptr; }
    int Count() const { return int(names().size()); }
    QStringList names() const;
    std::vector<std::shared_ptr<TableDef>> items() const;
    void Refresh();

private:
    Database *mDatabase;
};

} // namespace korvis::engine
