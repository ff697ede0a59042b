/*
 * Wraps a raw SQLite connection for tests. The constructor opens the path and registers the
 * attached-table modules on it. query feeds the SQL text to SQLite one statement at a time and
 * turns each result value into a QVariant. must runs query and records a failed expectation when
 * the result is not ok.
 */
#include "tests/attached/sqlitetestdb.h"

#include "platform/engine/attachedtables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace korvis::test {

// QVariantList::value gives an invalid QVariant for an index past a row's end, so a row that is
// too short reads as Null here.
QVariantList QueryResult::column(int index) const
{
    QVariantList values;
    for (const QVariantList &row : rows)
        values << row.value(index);
    return values;
}

SqliteTestDb::SqliteTestDb(const QString &path)
{
    sqlite3_open(path.toUtf8().constData(), &mDb);
    korvis::engine::registerAttachedTableModules(mDb);
}

SqliteTestDb::~SqliteTestDb()
{
    sqlite3_close(mDb);
}

QueryResult SqliteTestDb::query(const QString &sql) const
{
    QueryResult result;
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    while (tail && *tail) {
        sqlite3_stmt *stmt = nullptr;
        // SQLite moves tail past the statement it prepared, so the loop takes the statements in
        // text order; a statement that fails to prepare ends the run with ok false.
        if (sqlite3_prepare_v2(mDb, tail, -1, &stmt, &tail) != SQLITE_OK) {
            result.error = QString::fromUtf8(sqlite3_errmsg(mDb));
            return result;
        }
        // A null statement means only whitespace or comments were left.
        if (!stmt)
            break;
        // Rows are cleared for each statement, so only the last one's rows remain: "INSERT ...;
        // SELECT 1" gives one row, [1].
        result.rows.clear();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    row << QVariant(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    row << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                // Reached for SQLITE_BLOB, the only storage class left after the four above.
                default:
                    row << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                               sqlite3_column_bytes(stmt, c)));
                }
            }
            result.rows.push_back(row);
        }
        if (rc != SQLITE_DONE) {
            result.error = QString::fromUtf8(sqlite3_errmsg(mDb));
            sqlite3_finalize(stmt);
            return result;
        }
        sqlite3_finalize(stmt);
    }
    // ok is set only once every statement has stepped to SQLITE_DONE; empty SQL gives ok with no
    // rows.
    result.ok = true;
    return result;
}

QueryResult SqliteTestDb::must(const QString &sql) const
{
    QueryResult result = query(sql);
    // EXPECT rather than ASSERT, so the test goes on and still gets the result.
    EXPECT_TRUE(result.ok) << sql.toStdString() << ": " << result.error.toStdString();
    return result;
}

} // namespace korvis::test
