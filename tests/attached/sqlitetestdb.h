#pragma once

#include "tests/common/qtprinters.h"

#include <QString>
#include <QVariant>

#include <ostream>
#include <vector>

struct sqlite3;

namespace korvis::test {

/// The rows of one query, or the error SQLite gave for it.
struct QueryResult
{
    bool ok = false;
    QString error;
    std::vector<QVariantList> rows;

    /// The first column of every row.
    QVariantList column(int index = 0) const;
};

/// A raw SQLite connection with the attached-table modules registered; closed with the object.
class SqliteTestDb
{
public:
    explicit SqliteTestDb(const QString &path = QStringLiteral(":memory:"));
    ~SqliteTestDb();
    SqliteTestDb(const SqliteTestDb &) = delete;
    SqliteTestDb &operator=(const SqliteTestDb &) = delete;

    sqlite3 *handle() const { return mDb; }
    /// Runs every statement of `sql`, collecting the rows of the last one; Null is an invalid QVariant.
    QueryResult query(const QString &sql) const;
    /// Runs `sql` and fails the current test when SQLite refuses it.
    QueryResult must(const QString &sql) const;

private:
    sqlite3 *mDb = nullptr;
};

} // namespace korvis::test
