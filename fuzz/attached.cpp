// Attached dBASE and text tables: the first byte chooses the kind ("D" dBASE, "T" text, else by
// its lowest bit), the rest is the file. It attaches or is refused with a message; attached, every
// row reads, and an equality lookup of a value of the first rows in each of the first columns finds
// what a full scan finds.

#include "fuzz/fuzzcommon.h"

#include "platform/engine/attachedtables.h"

#include <QDir>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

using namespace korvis;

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

    sqlite3_exec(raw, "DROP TABLE IF EXISTS t", nullptr, nullptr, nullptr);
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
    bool ok = false;
    const QStringList all = fuzz::rowsOf(raw, QStringLiteral("SELECT * FROM t"), {}, &ok);
    if (!ok)
        return 0;
    // The values of the first rows in the first columns, each looked up through the table's hash
    // and by a full scan (+column keeps SQLite from using the hash).
    bool columnsOk = false;
    const QStringList columns = fuzz::rowsOf(raw, QStringLiteral("SELECT quote(name) FROM pragma_table_info('t') LIMIT 4"), {}, &columnsOk);
    if (!columnsOk)
        return 0;
    const QString lookup = QStringLiteral("SELECT rowid FROM t WHERE %1 = (SELECT %1 FROM t LIMIT 1 OFFSET %2) ORDER BY rowid");
    const QString scan = QStringLiteral("SELECT rowid FROM t WHERE +%1 = (SELECT %1 FROM t LIMIT 1 OFFSET %2) ORDER BY rowid");
    for (const QString &quoted : columns) {
        const QString column = QStringLiteral("\"%1\"").arg(quoted.section(u':', 1).mid(1).chopped(1).replace(QStringLiteral("''"), QStringLiteral("'")).replace(u'"', QStringLiteral("\"\"")));
        for (int row = 0; row < std::min<qsizetype>(4, all.size()); ++row) {
            bool lookupOk = false;
            bool scanOk = false;
            const QStringList viaLookup = fuzz::rowsOf(raw, lookup.arg(column, QString::number(row)), {}, &lookupOk);
            const QStringList viaScan = fuzz::rowsOf(raw, scan.arg(column, QString::number(row)), {}, &scanOk);
            if (lookupOk && scanOk && viaLookup != viaScan)
                fuzz::fail("an equality lookup and a full scan found different rows", column + QStringLiteral(" row %1: ").arg(row) + viaLookup.join(u',') + QStringLiteral(" / ") + viaScan.join(u','));
        }
    }
    return 0;
}
