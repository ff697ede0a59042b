#pragma once

#include "rowstore.h"

#include <QString>
#include <optional>
#include <vector>

namespace korvis::engine {

class SqliteConnection;
class SqliteStatement;

/// The rows of a plain read of one table of the connection's temp schema, kept as their row ids
/// in the read's order (8 bytes a row); the rows themselves are fetched from the table by id, a
/// page at a time, when they are asked for. No statement stays open between calls.
///
/// Only the connection itself can change a temp table, so the ids stay good for as long as the
/// connection tells the owner before each change (see SqliteConnection::TempChangeWatch); the
/// owner then reads the rows into a RowStore of its own.
class RowKeys
{
public:
    /// When `stmt` (prepared from `sql`) reads stored columns of one ordinary table of the temp
    /// schema and nothing else (no join, subquery, DISTINCT, grouping, LIMIT, computed or renamed
    /// column) reads that table's row ids in the statement's order and gives them; otherwise gives
    /// nothing, and the caller reads the rows whole. `types` holds each column's type code, 0 where
    /// the table declares none; such a column is given the type of its first non-Null value in the
    /// read's order, as reading the rows whole would give it.
    static std::optional<RowKeys> read(SqliteConnection &db, const SqliteStatement &stmt, const QString &sql,
                                       std::vector<int> &types);

    int rows() const { return int(mIds.size()); }
    /// The table's stored name.
    const QString &table() const { return mTable; }
    /// The cells of one row; valid until the next call. A row no longer in the table throws
    /// "Record is deleted."
    const std::vector<RowCell> &row(SqliteConnection &db, int index) const;
    /// A row added to the table joins the set at its end.
    void append(qint64 rowid) { mIds.push_back(rowid); }
    /// Reads every row, in order, into `store`.
    void readAll(SqliteConnection &db, RowStore &store) const;

    /// Rows fetched at a time, and the bytes after which a page stops early (a page always holds
    /// the row asked for).
    static constexpr int kPageRows = 64;
    static constexpr qint64 kPageBytes = qint64(1) << 20;

private:
    RowKeys() = default;

    QString mTable;
    QString mFetchSql;
    int mColumns = 0;
    std::vector<qint64> mIds;
    mutable int mPageStart = 0;
    mutable std::vector<std::vector<RowCell>> mPage;
};

} // namespace korvis::engine
