#include "keyset.h"

#include "engineerror.h"
#include "fieldtype.h"
#include "sqlquote.h"
#include "sqliteconnection.h"
#include "sqltranslator.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>

namespace korvis::engine {

namespace {

bool isWord(const SqlToken &token, const char *word)
{
    return token.kind == SqlToken::Kind::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const SqlToken &token, char symbol)
{
    return token.kind == SqlToken::Kind::Symbol && token.text.size() == 1 && token.text.at(0) == QLatin1Char(symbol);
}

// The dialect's tokenizer takes SQLite's "name" for a text (and gives it as 'name'); after FROM,
// SQLite too reads a text as a name.
bool isName(const SqlToken &token)
{
    return token.kind == SqlToken::Kind::Word || token.kind == SqlToken::Kind::QuotedName
        || token.kind == SqlToken::Kind::String;
}

QString nameOf(const SqlToken &token)
{
    if (token.kind != SqlToken::Kind::String || token.text.size() < 2)
        return token.text;
    const QChar quote = token.text.front();
    return token.text.mid(1, token.text.size() - 2).replace(QString(2, quote), QString(quote));
}

struct PlainRead
{
    QString table;          // the name after FROM, as written
    qsizetype fromAt = -1;  // where FROM begins in the statement
};

// `SELECT list FROM t [[AS] alias] [WHERE …] [ORDER BY names]` and nothing more: the shape whose
// order and rows a read of the row ids alone reproduces. Anything else is refused, including what
// might be read so but is not worth the doubt.
std::optional<PlainRead> plainRead(const QString &sql)
{
    QList<SqlToken> tokens;
    try {
        tokens = tokenizeSql(sql);
    } catch (const EngineError &) {
        return std::nullopt;
    }
    const qsizetype n = tokens.size();
    if (n < 4 || !isWord(tokens[0], "SELECT") || isWord(tokens[1], "DISTINCT") || isWord(tokens[1], "ALL"))
        return std::nullopt;
    qsizetype i = 1;
    // The result list: names, stars and dots only; a call, subquery or parenthesis would compute.
    for (; i < n && !isWord(tokens[i], "FROM"); ++i) {
        if (isSymbol(tokens[i], '(') || isSymbol(tokens[i], ')'))
            return std::nullopt;
    }
    if (i + 1 >= n)
        return std::nullopt;
    PlainRead read;
    read.fromAt = tokens[i].position;
    ++i;
    if (!isName(tokens[i]))
        return std::nullopt;
    read.table = nameOf(tokens[i++]);
    if (i + 1 < n && isSymbol(tokens[i], '.') && isName(tokens[i + 1])) {
        read.table = nameOf(tokens[i + 1]);
        i += 2;
    }
    if (i < n && isWord(tokens[i], "AS"))
        ++i;
    if (i < n && isName(tokens[i]) && !isWord(tokens[i], "WHERE") && !isWord(tokens[i], "ORDER"))
        ++i; // an alias
    if (i < n && !isWord(tokens[i], "WHERE") && !isWord(tokens[i], "ORDER"))
        return std::nullopt;
    static const char *const kRefused[] = {"GROUP", "HAVING", "LIMIT", "OFFSET", "UNION", "INTERSECT",
                                           "EXCEPT", "WINDOW", "JOIN", "FROM"};
    int depth = 0;
    bool ordering = false;
    for (; i < n; ++i) {
        const SqlToken &t = tokens[i];
        if (isSymbol(t, '(')) {
            if (ordering)
                return std::nullopt;
            ++depth;
        } else if (isSymbol(t, ')')) {
            --depth;
        } else if (depth == 0 && t.kind == SqlToken::Kind::Word) {
            for (const char *word : kRefused) {
                if (isWord(t, word))
                    return std::nullopt;
            }
            if (isWord(t, "ORDER"))
                ordering = true;
        } else if (ordering && (t.kind == SqlToken::Kind::Number || t.kind == SqlToken::Kind::Parameter)) {
            // ORDER BY 2 names the second result column, which a read of the ids does not have.
            return std::nullopt;
        } else if (t.kind == SqlToken::Kind::Parameter) {
            return std::nullopt;
        }
    }
    return depth == 0 ? std::optional<PlainRead>(read) : std::nullopt;
}

int typeOfValue(const char *kind)
{
    const QLatin1String k(kind);
    if (k == QLatin1String("integer"))
        return dbLong;
    if (k == QLatin1String("real"))
        return dbDouble;
    if (k == QLatin1String("blob"))
        return dbLongBinary;
    return dbText;
}

} // namespace

std::optional<RowKeys> RowKeys::read(SqliteConnection &db, const SqliteStatement &stmt, const QString &sql,
                                     std::vector<int> &types)
{
    const std::optional<PlainRead> plain = plainRead(sql);
    const int columns = stmt.columnCount();
    if (!plain || columns == 0)
        return std::nullopt;
    // SQLite names the table and column each result column comes from: all of one temp table,
    // each under the column's own name (an ORDER BY naming a renamed column would mean another).
    QString table;
    QStringList origins;
    for (int c = 0; c < columns; ++c) {
        const char *schema = sqlite3_column_database_name(stmt.handle(), c);
        const char *origin = sqlite3_column_origin_name(stmt.handle(), c);
        const QString from = stmt.columnOriginTable(c);
        if (!schema || qstrcmp(schema, "temp") != 0 || !origin || from.isEmpty()
            || (!table.isEmpty() && from != table)
            || stmt.columnName(c).compare(QString::fromUtf8(origin), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        table = from;
        origins << QString::fromUtf8(origin);
    }
    if (table.compare(plain->table, Qt::CaseInsensitive) != 0)
        return std::nullopt;

    // An ordinary table: a virtual one reads a file another program may change.
    QSet<QString> names;
    {
        SqliteStatement kind = db.prepareCached(
            QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE type = 'table' AND name = ?1"));
        kind.bind(1, table);
        if (!kind.step() || kind.columnValue(0).toString().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            return std::nullopt;
        SqliteStatement info = db.prepareCached(QStringLiteral("SELECT name FROM pragma_table_info(?1, 'temp')"));
        info.bind(1, table);
        while (info.step())
            names.insert(info.columnValue(0).toString().toLower());
    }
    // A column may itself be called rowid; SQLite answers to three names for the row id.
    QString rowid;
    for (const char *candidate : {"rowid", "_rowid_", "oid"}) {
        if (!names.contains(QLatin1String(candidate))) {
            rowid = QLatin1String(candidate);
            break;
        }
    }
    if (rowid.isEmpty())
        return std::nullopt;

    // typeof() reads a value's type without reading a long value itself.
    QStringList projection{rowid};
    struct Pending
    {
        int column;
        int field; // its place in the read of the ids
    };
    std::vector<Pending> untyped;
    for (int c = 0; c < columns; ++c) {
        if (types[size_t(c)] == 0) {
            untyped.push_back({c, int(projection.size())});
            projection << QStringLiteral("typeof(%1)").arg(quoteSqlIdentifier(origins[c]));
        }
    }
    const QString keySql = QStringLiteral("SELECT ") + projection.join(QStringLiteral(", ")) + QLatin1Char(' ')
        + sql.mid(plain->fromAt);
    std::optional<SqliteStatement> keysRead;
    try {
        keysRead.emplace(db.prepare(keySql));
    } catch (const EngineError &) {
        return std::nullopt; // e.g. a table without row ids
    }
    if (!keysRead->isReadOnly())
        return std::nullopt;

    RowKeys keys;
    keys.mTable = table;
    keys.mColumns = columns;
    QStringList quoted;
    for (const QString &origin : origins)
        quoted << quoteSqlIdentifier(origin);
    keys.mFetchSql = QStringLiteral("SELECT %1 FROM temp.%2 WHERE %3 = ?1")
                         .arg(quoted.join(QStringLiteral(", ")), quoteSqlIdentifier(table), rowid);
    sqlite3_stmt *h = keysRead->handle();
    while (keysRead->step()) {
        keys.mIds.push_back(sqlite3_column_int64(h, 0));
        for (auto it = untyped.begin(); it != untyped.end();) {
            const char *kind = reinterpret_cast<const char *>(sqlite3_column_text(h, it->field));
            if (!kind || qstrcmp(kind, "null") == 0) {
                ++it;
                continue;
            }
            types[size_t(it->column)] = typeOfValue(kind);
            it = untyped.erase(it);
        }
    }
    return keys;
}

const std::vector<RowCell> &RowKeys::row(SqliteConnection &db, int index) const
{
    if (index >= mPageStart && index < mPageStart + int(mPage.size()))
        return mPage[size_t(index - mPageStart)];
    // Walking backwards, the page ends at the row asked for; otherwise it begins there.
    const bool backward = !mPage.empty() && index < mPageStart;
    std::vector<std::vector<RowCell>> page;
    qint64 bytes = 0;
    {
        SqliteStatement fetch = db.prepareCached(mFetchSql);
        for (int k = 0; k < kPageRows && bytes < kPageBytes; ++k) {
            const int r = backward ? index - k : index + k;
            if (r < 0 || r >= rows())
                break;
            fetch.bind(1, mIds[size_t(r)]);
            if (!fetch.step()) {
                fetch.reset();
                throw EngineError(QStringLiteral("Record is deleted."));
            }
            std::vector<RowCell> cells(static_cast<size_t>(mColumns));
            for (int c = 0; c < mColumns; ++c) {
                cells[size_t(c)] = fetch.columnCell(c);
                bytes += 9 + cells[size_t(c)].bytes.size();
            }
            fetch.reset();
            page.push_back(std::move(cells));
        }
    }
    if (backward)
        std::reverse(page.begin(), page.end());
    mPageStart = backward ? index - int(page.size()) + 1 : index;
    mPage = std::move(page);
    return mPage[size_t(index - mPageStart)];
}

void RowKeys::readAll(SqliteConnection &db, RowStore &store) const
{
    for (int r = 0; r < rows(); ++r)
        store.appendRow(row(db, r));
    store.finish();
}

} // namespace korvis::engine
