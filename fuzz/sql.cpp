// The SQL translator and the engine on a small catalogue. Every statement runs inside a
// transaction that is rolled back, so each input sees the same database. Checks: a statement the
// translator leaves as it is gives through the engine exactly the rows (a SELECT) or the changed
// tables (an INSERT, UPDATE or DELETE) that SQLite gives running it directly; a statement the
// translator rewrites gives through the engine what SQLite gives for this target's own reading of
// the dialect (below), whenever that reading leaves nothing of the dialect behind; and an action
// statement whose literals the engine binds as parameters changes the rows exactly as the same
// statement with its literals written in does.

#include "fuzz/fuzzcommon.h"

#include "platform/engine/engine.h"
#include "platform/engine/sqltranslator.h"

#include <QDir>
#include <QHash>
#include <QStringList>

#include <sqlite3.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

using namespace korvis;

namespace {

struct Catalogue
{
    std::shared_ptr<engine::Database> db;
    sqlite3 *raw = nullptr;
};

Catalogue &catalogue()
{
    static Catalogue c = [] {
        Catalogue made;
        const QString path = QDir(fuzz::scratchDir()).filePath(QStringLiteral("fuzz.mdb"));
        made.db = engine::DBEngine::CreateDatabase(path);
        for (const char *sql : {
                 "CREATE TABLE master (Auth TEXT(255), Titl MEMO, CiId TEXT(10), MdDt DATETIME, DcTy LONG, "
                 "Scal DOUBLE, Aval YESNO)",
                 "INSERT INTO master VALUES ('Smith', 'The Tarrow river survey', 'B00001', #1998/07/04#, 3, 1.5, True)",
                 "INSERT INTO master VALUES ('smith', 'Lake levels', 'b00002', '1999-01-02', 1, Null, False)",
                 "INSERT INTO master VALUES ('O''Brien', 'Riverbank erosion 100%', 'S00003', Null, Null, -2, Null)",
                 "INSERT INTO master VALUES ('Zo\xc3\xab', 'Caf\xc3\xa9 notes', 'T00007', '2001-05-06', 7, 0, True)",
                 "CREATE TABLE reference (citid TEXT(10), unique LONG, PlaceTypeCode TEXT(100))",
                 "INSERT INTO reference VALUES ('B00001', 10, 'Rivers: TARROW')",
                 "INSERT INTO reference VALUES ('s00003', 12, 'Lakes: NORTH ARM')",
             })
            made.db->Execute(QString::fromUtf8(sql));
        made.raw = fuzz::openRaw(path);
        return made;
    }();
    return c;
}

QStringList stateOf(sqlite3 *raw)
{
    bool ok = false;
    QStringList state = fuzz::rowsOf(raw, QStringLiteral("SELECT * FROM master ORDER BY rowid"), {}, &ok);
    state << fuzz::rowsOf(raw, QStringLiteral("SELECT * FROM reference ORDER BY rowid"), {}, &ok);
    return state;
}

/// Runs `sql` with `values` in a transaction rolled back afterwards; the tables' rows after it, or
/// an empty list (and `ok` false) when SQLite refused it.
QStringList effectOf(sqlite3 *raw, const QString &sql, const QVariantList &values, bool *ok)
{
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    fuzz::rowsOf(raw, sql, values, ok);
    const QStringList state = *ok ? stateOf(raw) : QStringList();
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    return state;
}

/// One value as SQLite gives it.
struct RawCell
{
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};
using RawRows = std::vector<std::vector<RawCell>>;
using EngineRows = std::vector<std::vector<QVariant>>;

/// Statements over the tiny catalogue that still make many rows (a recursive WITH) are compared
/// on their first rows only.
constexpr int kRowsCompared = 1000;

RawRows rawRows(sqlite3 *raw, const QString &sql, bool *ok)
{
    RawRows rows;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    *ok = sqlite3_prepare_v2(raw, text.constData(), int(text.size()), &stmt, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (*ok && int(rows.size()) < kRowsCompared && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<RawCell> row(size_t(sqlite3_column_count(stmt)));
        for (int c = 0; c < int(row.size()); ++c) {
            RawCell &cell = row[size_t(c)];
            cell.type = sqlite3_column_type(stmt, c);
            cell.integer = sqlite3_column_int64(stmt, c);
            cell.real = sqlite3_column_double(stmt, c);
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(stmt, c));
            cell.bytes = QByteArray(blob ? blob : "", sqlite3_column_bytes(stmt, c));
        }
        rows.push_back(std::move(row));
    }
    *ok = *ok && (rc == SQLITE_DONE || rc == SQLITE_ROW);
    sqlite3_finalize(stmt);
    return rows;
}

EngineRows engineRows(engine::Database &db, const QString &sql)
{
    EngineRows rows;
    auto rs = db.OpenRecordset(sql, engine::dbOpenSnapshot);
    while (!rs->EOF_() && int(rows.size()) < kRowsCompared) {
        std::vector<QVariant> row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row.push_back(rs->Fields(i).Value());
        rows.push_back(std::move(row));
        rs->MoveNext();
    }
    return rows;
}

bool sameCell(const QVariant &mine, const RawCell &theirs)
{
    if (!mine.isValid() || mine.isNull())
        return theirs.type == SQLITE_NULL;
    switch (theirs.type) {
    case SQLITE_INTEGER:
        // A Yes/No column reads as a truth value.
        if (mine.typeId() == QMetaType::Bool)
            return mine.toBool() == (theirs.integer != 0);
        return mine.typeId() == QMetaType::LongLong && mine.toLongLong() == theirs.integer;
    case SQLITE_FLOAT: {
        const double real = mine.toDouble();
        return mine.typeId() == QMetaType::Double && std::memcmp(&real, &theirs.real, sizeof real) == 0;
    }
    case SQLITE_TEXT:
        return mine.typeId() == QMetaType::QString && mine.toString().toUtf8() == theirs.bytes;
    case SQLITE_BLOB:
        return mine.typeId() == QMetaType::QByteArray && mine.toByteArray() == theirs.bytes;
    }
    return false;
}

QString describe(const RawRows &raw)
{
    QStringList rows;
    for (const auto &row : raw) {
        QStringList cells;
        for (const RawCell &cell : row)
            cells << (cell.type == SQLITE_NULL ? QStringLiteral("Null") : QString::fromUtf8(cell.bytes));
        rows << cells.join(u'|');
    }
    return rows.join(u';');
}

QString describe(const EngineRows &mine)
{
    QStringList rows;
    for (const auto &row : mine) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells << (cell.isNull() ? QStringLiteral("Null") : cell.toString());
        rows << cells.join(u'|');
    }
    return rows.join(u';');
}

void compareRows(const QString &what, const QString &sql, const EngineRows &mine, const RawRows &theirs)
{
    bool same = mine.size() == theirs.size();
    for (size_t r = 0; same && r < mine.size(); ++r) {
        same = mine[r].size() == theirs[r].size();
        for (size_t c = 0; same && c < mine[r].size(); ++c)
            same = sameCell(mine[r][c], theirs[r][c]);
    }
    if (!same)
        fuzz::fail(what.toUtf8().constData(), sql + QStringLiteral("\nengine: ") + describe(mine) + QStringLiteral("\nSQLite: ") + describe(theirs));
}

// --- the dialect read independently ---------------------------------------------------------
// A second reading of what the translator rewrites, written apart from it: #dates# (four digits
// first is year-month-day, else month-day-year, a year below 100 in the 1900s) as ISO texts,
// "texts" and [names], `&` as `||`, True and False, DISTINCTROW, the functions of other names,
// `DELETE *` and a leading `TOP n` as a LIMIT. What it does not read it leaves as written; the
// translator then still changes the reading, and the statement is not compared.

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

/// The ISO text of a date literal's body, or nothing when it is not a plain date (with an optional
/// time of digits and colons).
std::optional<QString> readDate(QStringView body)
{
    const QString text = body.trimmed().toString();
    const qsizetype blank = text.indexOf(u' ');
    const QString date = blank < 0 ? text : text.left(blank);
    const QString time = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    for (const QChar c : time) {
        if (!(c.isDigit() && c.unicode() < 128) && c != u':')
            return std::nullopt;
    }
    QStringList parts;
    QString part;
    for (const QChar c : date) {
        if (c == u'/' || c == u'-' || c == u'.') {
            parts << part;
            part.clear();
        } else if (c.unicode() >= '0' && c.unicode() <= '9' && part.size() < 4) {
            part += c;
        } else {
            return std::nullopt;
        }
    }
    parts << part;
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    const bool yearFirst = parts[0].size() == 4;
    int year = (yearFirst ? parts[0] : parts[2]).toInt();
    const int month = (yearFirst ? parts[1] : parts[0]).toInt();
    const int day = (yearFirst ? parts[2] : parts[1]).toInt();
    if (!yearFirst && year < 100)
        year += 1900;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
        return std::nullopt;
    QString iso = QString::asprintf("%04d-%02d-%02d", year, month, day);
    if (!time.isEmpty())
        iso += u' ' + time;
    return u'\'' + iso + u'\'';
}

QString sqliteReading(const QString &sql)
{
    static const QHash<QString, QString> functions = {{QStringLiteral("UCASE"), QStringLiteral("upper")},
                                                      {QStringLiteral("LCASE"), QStringLiteral("lower")},
                                                      {QStringLiteral("LEN"), QStringLiteral("length")},
                                                      {QStringLiteral("MID"), QStringLiteral("substr")},
                                                      {QStringLiteral("NZ"), QStringLiteral("ifnull")}};
    QString out;
    QString limit;
    QStringList words; // the first words of the statement, upper case, for DELETE * and TOP n
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A text to its closing quote, a doubled quote inside it.
            QString value;
            qsizetype j = i + 1;
            for (; j < sql.size(); ++j) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        value += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                value += sql[j];
            }
            if (j >= sql.size())
                return out + sql.mid(i);
            out += u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
            i = j + 1;
            words << QString();
        } else if (c == u'[' || c == u'`') {
            const qsizetype close = sql.indexOf(c == u'[' ? u']' : u'`', i + 1);
            if (close < 0)
                return out + sql.mid(i);
            out += u'"' + sql.mid(i + 1, close - i - 1).replace(u'"', QStringLiteral("\"\"")) + u'"';
            i = close + 1;
            words << QString();
        } else if (c == u'#') {
            const qsizetype close = sql.indexOf(u'#', i + 1);
            const std::optional<QString> date = close < 0 ? std::nullopt : readDate(QStringView(sql).sliced(i + 1, close - i - 1));
            if (!date)
                return out + sql.mid(i);
            out += *date;
            i = close + 1;
            words << QString();
        } else if (c == u'&') {
            out += QStringLiteral("||");
            ++i;
            words << QStringLiteral("&");
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < sql.size() && isWordChar(sql[j]))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString upper = word.toUpper();
            qsizetype next = j;
            while (next < sql.size() && sql[next].isSpace())
                ++next;
            const bool call = next < sql.size() && sql[next] == u'(';
            const bool afterDot = QStringView(out).trimmed().endsWith(u'.');
            if (!afterDot && upper == QLatin1String("TRUE"))
                out += u'1';
            else if (!afterDot && upper == QLatin1String("FALSE"))
                out += u'0';
            else if (!afterDot && upper == QLatin1String("DISTINCTROW"))
                out += QStringLiteral("DISTINCT");
            else if (!afterDot && call && functions.contains(upper))
                out += functions.value(upper);
            else if (upper == QLatin1String("TOP") && limit.isEmpty()
                     && (words == QStringList{QStringLiteral("SELECT")}
                         || words == QStringList{QStringLiteral("SELECT"), QStringLiteral("DISTINCT")}
                         || words == QStringList{QStringLiteral("SELECT"), QStringLiteral("DISTINCTROW")})) {
                // SELECT TOP n: the n rows a LIMIT keeps.
                qsizetype end = next;
                while (end < sql.size() && sql[end].unicode() >= '0' && sql[end].unicode() <= '9')
                    ++end;
                if (end == next || (end < sql.size() && (isWordChar(sql[end]) || sql[end] == u'.')))
                    return out + sql.mid(i);
                limit = sql.mid(next, end - next);
                j = end;
            } else {
                out += word;
            }
            i = j;
            words << upper;
        } else if (c == u'*' && words == QStringList{QStringLiteral("DELETE")}) {
            ++i; // DELETE * FROM t: the star names no columns
            words << QStringLiteral("*");
        } else {
            out += c;
            ++i;
            if (!c.isSpace())
                words << QString(c);
        }
    }
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == u';'))
        out.chop(1);
    if (!limit.isEmpty())
        out += QStringLiteral(" LIMIT ") + limit;
    return out;
}

QString describeStatement(const QString &sql, const QString &direct)
{
    return sql == direct ? sql : sql + QStringLiteral("\nread as: ") + direct;
}

const QString kTables[] = {QStringLiteral("SELECT * FROM master ORDER BY rowid"),
                           QStringLiteral("SELECT * FROM reference ORDER BY rowid")};

/// A statement through the engine, and `direct` (the same statement in SQLite's own words) through
/// SQLite.
void compareWithSqlite(Catalogue &c, const QString &sql, const QString &direct, engine::TranslatedSql::Kind kind)
{
    using Kind = engine::TranslatedSql::Kind;
    if (kind != Kind::Select && kind != Kind::Insert && kind != Kind::Update && kind != Kind::Delete)
        return;
    sqlite3_exec(c.raw, "BEGIN", nullptr, nullptr, nullptr);
    bool rawOk = false;
    const RawRows directRows = rawRows(c.raw, direct, &rawOk);
    std::vector<RawRows> rawTables;
    for (const QString &table : kTables) {
        bool ok = false;
        rawTables.push_back(rawRows(c.raw, table, &ok));
    }
    sqlite3_exec(c.raw, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!rawOk)
        return; // what SQLite refuses (or stops on) the engine may refuse with its own message

    c.db->BeginTrans();
    try {
        if (kind == Kind::Select) {
            compareRows(QStringLiteral("the engine's rows differ from SQLite's"), describeStatement(sql, direct),
                        engineRows(*c.db, sql), directRows);
        } else {
            c.db->Execute(sql);
            for (size_t t = 0; t < std::size(kTables); ++t)
                compareRows(QStringLiteral("the engine changed the tables otherwise than SQLite"), describeStatement(sql, direct),
                            engineRows(*c.db, kTables[t]), rawTables[t]);
        }
    } catch (const engine::EngineError &error) {
        fuzz::fail("the engine refused a statement SQLite runs", describeStatement(sql, direct) + u' ' + error.message());
    }
    c.db->Rollback();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    Catalogue &c = catalogue();
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // Through the engine, as the programs run statements. A statement holding a NUL is refused
    // whole: SQLite would silently drop what follows it.
    const bool holdsNul = sql.contains(QChar(0));
    c.db->BeginTrans();
    try {
        const engine::TranslatedSql probe = engine::SqlTranslator::translate(sql);
        if (probe.kind == engine::TranslatedSql::Kind::Select) {
            auto rs = c.db->OpenRecordset(sql, engine::dbOpenSnapshot);
            int guard = 0;
            while (!rs->EOF_() && ++guard < 1000) {
                for (int i = 0; i < rs->fieldCount(); ++i)
                    (void)rs->Fields(i).Value();
                rs->MoveNext();
            }
        } else {
            c.db->Execute(sql);
        }
        if (holdsNul)
            fuzz::fail("a statement holding a NUL was run", sql);
    } catch (const engine::EngineError &error) {
        if (holdsNul && !error.message().contains(QStringLiteral("NUL")))
            fuzz::fail("a statement holding a NUL was refused for another cause", error.message());
    }
    c.db->Rollback();

    try {
        const engine::TranslatedSql same = engine::SqlTranslator::translate(sql);
        if (same.sql == sql && same.intoTable.isEmpty()) {
            compareWithSqlite(c, sql, sql, same.kind);
        } else if (same.intoTable.isEmpty()) {
            // Rewritten: against the independent reading, when SQLite takes that as it is.
            const QString reading = sqliteReading(sql);
            const engine::TranslatedSql plain = engine::SqlTranslator::translate(reading);
            if (plain.sql == reading && plain.intoTable.isEmpty())
                compareWithSqlite(c, sql, reading, same.kind);
        }
    } catch (const engine::EngineError &) {
    }

    // Bound and literal values give the same rows.
    engine::TranslatedSql translated;
    try {
        translated = engine::SqlTranslator::translate(sql, {}, engine::SqlTranslator::ParameteriseLiterals);
    } catch (const engine::EngineError &) {
        return 0;
    }
    if (translated.parameterisedSql.isEmpty())
        return 0;
    bool literalOk = false;
    bool boundOk = false;
    const QStringList literal = effectOf(c.raw, translated.sql, {}, &literalOk);
    const QStringList bound = effectOf(c.raw, translated.parameterisedSql, translated.parameters, &boundOk);
    if (literalOk && boundOk && literal != bound) {
        fuzz::fail("bound and literal values changed the rows differently",
                   sql + QStringLiteral("\nliteral: ") + literal.join(u';') + QStringLiteral("\nbound: ") + bound.join(u';'));
    }
    return 0;
}
