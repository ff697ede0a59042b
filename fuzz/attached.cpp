// Attached dBASE and text tables: the first byte chooses the kind ("D" dBASE, "T" text, else by
// its lowest bit), the rest is the file. It attaches or is refused with a message; attached, every
// row reads, and an equality lookup of each value of the first rows in each of the first columns
// finds what SQLite's own comparison finds in a plain copy of the table (columns of the same
// declared types and letter-case rules).
//
// The table reads its file afresh at every statement, so the check keeps to few statements: one
// copies the rows (the read of every row), and one per column looks up all its values at once, as
// the inner side of a join, which loads the file once and probes it row by row.

#include "fuzz/fuzzcommon.h"

#include "platform/engine/attachedtables.h"

#include <QDir>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

using namespace korvis;

namespace {

QString quoted(const QByteArray &name)
{
    return u'"' + QString::fromUtf8(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool run(sqlite3 *db, const QString &sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

/// The names of the table's columns, as stored.
QList<QByteArray> columnsOf(sqlite3 *db)
{
    QList<QByteArray> names;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('t')", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    static sqlite3 *raw = fuzz::openRaw(QStringLiteral(":memory:"));
    const bool dbase = data[0] == 'D' || (data[0] != 'T' && data[0] % 2 == 0);
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QDir dir(fuzz::scratchDir());
    const QString name = dbase ? QStringLiteral("input.dbf") : QStringLiteral("input.txt");
    fuzz::writeFile(dir.filePath(name), file);

    run(raw, QStringLiteral("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS copy; DROP TABLE IF EXISTS probe"));
    const QString create = dbase ? engine::dbaseTableSql(QStringLiteral("t"), dir.path(), QStringLiteral("input"))
                                 : engine::textTableSql(QStringLiteral("t"), dir.path(), name);
    char *message = nullptr;
    if (sqlite3_exec(raw, create.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString said = QString::fromUtf8(message ? message : "");
        sqlite3_free(message);
        if (said.isEmpty())
            fuzz::fail("a table was refused without a message", name);
        // The names a text table makes for missing or repeated column names never collide. A dBASE
        // table makes none: one whose fields repeat a name is refused, and says so.
        if (!dbase && said.contains(QStringLiteral("duplicate column name")))
            fuzz::fail("a made column name collides", said);
        return 0;
    }

    // The copy: each column declared as the table declares it, with its letter-case rule.
    const QList<QByteArray> columns = columnsOf(raw);
    // The row id by a name no column takes.
    QString rowid;
    for (const char *alias : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const QByteArray &column : columns)
            taken = taken || QString::fromUtf8(column).compare(QLatin1StringView(alias), Qt::CaseInsensitive) == 0;
        if (!taken) {
            rowid = QString::fromLatin1(alias);
            break;
        }
    }
    if (rowid.isEmpty())
        return 0;
    QStringList declared;
    for (const QByteArray &column : columns) {
        const char *type = nullptr;
        const char *collation = nullptr;
        if (sqlite3_table_column_metadata(raw, "main", "t", column.constData(), &type, &collation, nullptr, nullptr,
                                          nullptr) != SQLITE_OK)
            fuzz::fail("a column of the table has no declaration", QString::fromUtf8(column));
        declared << quoted(column) + u' ' + QString::fromUtf8(type ? type : "") + QStringLiteral(" COLLATE ")
                        + QString::fromUtf8(collation ? collation : "BINARY");
    }
    if (!run(raw, QStringLiteral("CREATE TABLE copy (%1)").arg(declared.join(QStringLiteral(", ")))))
        fuzz::fail("the copy of the table was refused", declared.join(QStringLiteral(", ")));
    // Reading every row: a file that went bad since it was attached may be refused, never half read.
    if (!run(raw, QStringLiteral("INSERT INTO copy (%2, %1) SELECT %2, * FROM t").arg([&] {
            QStringList names;
            for (const QByteArray &column : columns)
                names << quoted(column);
            return names.join(QStringLiteral(", "));
        }(), rowid)))
        return 0;

    // The values of the first rows in the first columns, stored as they are (no type, no
    // conversion), each looked up through the table and in the copy.
    run(raw, QStringLiteral("CREATE TABLE probe (col, row, value)"));
    const qsizetype checked = std::min<qsizetype>(4, columns.size());
    for (qsizetype c = 0; c < checked; ++c) {
        run(raw, QStringLiteral("INSERT INTO probe SELECT %1, %2, %3 FROM copy ORDER BY %2 LIMIT 4").arg(QString::number(c), rowid, quoted(columns[c])));
    }
    const QString join = QStringLiteral("SELECT p.row, v.%4 FROM probe AS p CROSS JOIN %1 AS v ON v.%2 = p.value "
                                        "WHERE p.col = %3 ORDER BY 1, 2");
    for (qsizetype c = 0; c < checked; ++c) {
        bool lookupOk = false;
        bool copyOk = false;
        const QString column = quoted(columns[c]);
        const QStringList viaLookup = fuzz::rowsOf(raw, join.arg(QStringLiteral("t"), column, QString::number(c), rowid), {}, &lookupOk);
        const QStringList viaCopy = fuzz::rowsOf(raw, join.arg(QStringLiteral("copy"), column, QString::number(c), rowid), {}, &copyOk);
        if (lookupOk && copyOk && viaLookup != viaCopy)
            fuzz::fail("an equality lookup and the copy found different rows",
                       column + QStringLiteral(": ") + viaLookup.join(u',') + QStringLiteral(" / ") + viaCopy.join(u','));
    }
    return 0;
}
