#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantList>
#include <functional>

namespace korvis::engine {

/// One token of a statement in the dialect. Whitespace is kept as the gap before each token so the
/// translated text reads like the original.
struct SqlToken
{
    enum class Kind { Word, QuotedName, String, Number, Parameter, Date, Symbol };
    Kind kind = Kind::Symbol;
    /// Words and symbols as written; a quoted name without its brackets; a string with its quotes.
    QString text;
    QString gap;
    int position = 0;
};

/// Splits a statement into tokens. String literals, bracketed names and #date# literals are single
/// tokens; nothing inside them is ever rewritten. Throws EngineError on an unterminated literal.
QList<SqlToken> tokenizeSql(QStringView sql);

/// What a statement of the dialect becomes in SQLite.
struct TranslatedSql
{
    enum class Kind { Select, SelectInto, Insert, Delete, Update, CreateTable, CreateIndex, Drop, Alter, Other };
    Kind kind = Kind::Other;
    /// The SQLite statement; for SELECT … INTO, the SELECT without its INTO clause.
    QString sql;
    /// The new table of a SELECT … INTO.
    QString intoTable;
    /// For a SELECT over exactly one table (no join, DISTINCT, GROUP BY or UNION): that table.
    QString singleTable;
    /// With SqlTranslator::ParameteriseLiterals, when some literals became parameters: `sql` with
    /// those literals replaced by ?1, ?2, … (so statements that differ only in their values share
    /// one prepared statement), and the values in that order. Empty otherwise.
    QString parameterisedSql;
    /// The values of the parameters of parameterisedSql: qlonglong for an integer, QString for a
    /// text or date, exactly the types SQLite gives the literals they replace.
    QVariantList parameters;
};

/// Translates the desktop engine's SQL dialect into SQLite, token by token:
/// - `DELETE * FROM t` and `DELETE t.* FROM t` lose the star;
/// - `SELECT … INTO t FROM …` is split into the new table's name and the SELECT that fills it;
/// - `[name]` and `` `name` `` become "name"; bare words that SQLite reserves but the dialect does
///   not (and `unique`, `desc`, `asc` where they stand for names) are quoted as names;
/// - "double-quoted" texts become 'single-quoted' ones, #dates# ISO texts, `&` becomes `||`;
/// - `True`/`False` become 1/0, `DISTINCTROW` DISTINCT, `TOP n` a LIMIT;
/// - CREATE TABLE column types map to the engine's declared types, text columns COLLATE NOCASE;
/// - a top-level SELECT DISTINCT without ORDER BY is ordered by all its columns, so the order is
///   stable and sorted;
/// - a trailing `;` is dropped and a second statement is refused;
/// - a statement text holding a NUL character is refused before anything else.
///
/// With ParameteriseLiterals, the literal values of an INSERT, UPDATE or DELETE that are plainly
/// values (inside VALUES (…), right of `=` in SET, in the statement's own WHERE) are also given
/// as parameters. Literals SQLite must see as written are never replaced: anything in a nested
/// SELECT, after ORDER BY, GROUP BY or TOP, in DDL, next to a `.` or after AS, numbers other than
/// plain 64-bit integers, and every literal of a statement that has `?` parameters of its own.
class SqlTranslator
{
public:
    enum Option { NoOptions = 0, ParameteriseLiterals = 1 };

    /// Gives the number of result columns of an SQLite SELECT, or -1 when it cannot be known (used
    /// to order a SELECT DISTINCT * whose columns the text alone does not tell).
    using ColumnCounter = std::function<int(const QString &sqliteSelect)>;

    static TranslatedSql translate(QStringView dialectSql, const ColumnCounter &columnCounter = {},
                                   int options = NoOptions);
};

} // namespace korvis::engine
