#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace korvis::engine {

class Database;
class Recordset;

/// The engine's table in a file of each saved query's text as it was given (name, sql); hidden
/// from TableDefs.
inline const QString kQueryMeta = QStringLiteral("korvis_meta_querydefs");

/// A saved query: stored as an SQLite view of the translated text, together with the original text.
class QueryDef
{
public:
    QueryDef(std::weak_ptr<Database> database, QString name, QString sql);
    QString Name() const { return mName; }
    /// The query's text as it was given.
    QString SQL() const { return mSql; }
    std::shared_ptr<Recordset> OpenRecordset(int type = 2, int options = 0);

private:
    std::shared_ptr<Database> database() const;
    std::weak_ptr<Database> mDatabase;
    QString mName;
    QString mSql;
};

/// The saved queries of a database, read from the file at each use.
class QueryDefCollection
{
public:
    explicit QueryDefCollection(Database *database) : mDatabase(database) {}
    void Delete(const QString &name);
    std::shared_ptr<QueryDef> Item(const QString &name) const;
    std::shared_ptr<QueryDef> Item(int index) const;
    std::shared_ptr<QueryDef> find(const QString &name) const;
    int Count() const { return int(names().size()); }
    QStringList names() const;
    std::vector<std::shared_ptr<QueryDef>> items() const;
    void Refresh() {}

private:
    Database *mDatabase;
};

} // namespace korvis::engine
