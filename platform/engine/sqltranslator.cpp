#include "sqltranslator.h"

#include "engineerror.h"
#include "fieldtype.h"
#include "sqlquote.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace korvis::engine {

namespace {

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80;
}

// Sorted upper-case word lists, searched without regard to case and without making an upper-case
// copy of every word of every statement.
bool lessNoCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

std::vector<QString> sortedWords(std::initializer_list<const char *> words)
{
    std::vector<QString> out;
    for (const char *w : words)
        out.push_back(QString::fromLatin1(w));
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return lessNoCase(a, b); });
    return out;
}

bool containsNoCase(const std::vector<QString> &words, QStringView word)
{
    const auto it = std::lower_bound(words.begin(), words.end(), word,
                                     [](const QString &a, QStringView b) { return lessNoCase(a, b); });
    return it != words.end() && it->compare(word, Qt::CaseInsensitive) == 0;
}

// Words the dialect itself uses as keywords. Any other word SQLite reserves is quoted as a name.
bool isDialectKeyword(QStringView word)
{
    static const std::vector<QString> words = sortedWords({
        "SELECT", "DISTINCT", "DISTINCTROW", "ALL", "TOP", "FROM", "WHERE", "AND", "OR", "NOT",
        "IN", "IS", "NULL", "LIKE", "BETWEEN", "INNER", "LEFT", "RIGHT", "OUTER", "JOIN", "ON",
        "ORDER", "BY", "GROUP", "HAVING", "AS", "INTO", "INSERT", "VALUES", "DELETE", "UPDATE",
        "SET", "CREATE", "TABLE", "INDEX", "UNIQUE", "DROP", "ALTER", "ADD", "COLUMN", "PRIMARY",
        "KEY", "CONSTRAINT", "REFERENCES", "FOREIGN", "UNION", "EXISTS", "ASC", "DESC", "VIEW",
        "TRUE", "FALSE", "DEFAULT", "CHECK",
    });
    return containsNoCase(words, word);
}

bool isSqliteKeyword(QStringView word)
{
    static const std::vector<QString> words = [] {
        std::vector<QString> list;
        const int count = sqlite3_keyword_count();
        for (int i = 0; i < count; ++i) {
            const char *name = nullptr;
            int length = 0;
            if (sqlite3_keyword_name(i, &name, &length) == SQLITE_OK)
                list.push_back(QString::fromLatin1(name, length).toUpper());
        }
        std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return lessNoCase(a, b); });
        return list;
    }();
    return containsNoCase(words, word);
}

// Functions of the dialect whose SQLite name differs.
QString sqliteFunctionName(const QString &upper, const QString &asWritten)
{
    static const QHash<QString, QString> names = {
        {"UCASE", "upper"}, {"LCASE", "lower"}, {"LEN", "length"}, {"MID", "substr"}, {"NZ", "ifnull"},
    };
    return names.value(upper, asWritten);
}

[[noreturn]] void syntaxError(const QString &message, QStringView sql)
{
    throw EngineError(message, SQLITE_ERROR, sql.toString());
}

// #1998/07/04# (year first) or #7/4/1998# (month first, as the dialect writes dates) to ISO text.
QString dateLiteral(const QString &body, QStringView sql)
{
    const QString trimmed = body.trimmed();
    const QString datePart = trimmed.section(QLatin1Char(' '), 0, 0);
    const QString timePart = trimmed.section(QLatin1Char(' '), 1).trimmed();
    QString normalised = datePart;
    normalised.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
    const QStringList parts = normalised.split(QLatin1Char('/'));
    QDate date;
    if (parts.size() == 3) {
        const int a = parts[0].toInt(), b = parts[1].toInt(), c = parts[2].toInt();
        date = parts[0].size() == 4 ? QDate(a, b, c) : QDate(c < 100 ? 1900 + c : c, a, b);
    }
    if (!date.isValid())
        syntaxError(QStringLiteral("Syntax error in date in query expression '#%1#'.").arg(body), sql);
    QString iso = date.toString(Qt::ISODate);
    if (!timePart.isEmpty())
        iso += QLatin1Char(' ') + timePart;
    return quoteSqlText(iso);
}

} // namespace

QList<SqlToken> tokenizeSql(QStringView sql)
{
    QList<SqlToken> tokens;
    tokens.reserve(sql.size() / 4 + 4);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (true) {
        const qsizetype gapStart = i;
        while (i < n && sql[i].isSpace())
            ++i;
        if (i >= n)
            break;
        SqlToken token;
        // The usual gap is one blank: share one string instead of allocating one per token.
        static const QString oneBlank = QStringLiteral(" ");
        if (i - gapStart == 1 && sql[gapStart] == QLatin1Char(' '))
            token.gap = oneBlank;
        else if (i > gapStart)
            token.gap = sql.mid(gapStart, i - gapStart).toString();
        token.position = int(i);
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            QString value;
            bool closed = false;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += sql[j++];
            }
            if (!closed)
                syntaxError(QStringLiteral("Syntax error in string in query expression '%1'.")
                                .arg(sql.mid(i).toString()),
                            sql);
            token.kind = SqlToken::Kind::String;
            // Single-quoted texts pass untouched; double-quoted ones are the same text re-quoted.
            token.text = c == QLatin1Char('\'') ? sql.mid(i, j + 1 - i).toString() : quoteSqlText(value);
            i = j + 1;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
            const qsizetype j = sql.indexOf(close, i + 1);
            if (j < 0)
                syntaxError(QStringLiteral("Invalid bracketing of name '%1'.").arg(sql.mid(i).toString()), sql);
            token.kind = SqlToken::Kind::QuotedName;
            token.text = sql.mid(i + 1, j - i - 1).toString();
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            const qsizetype j = sql.indexOf(QLatin1Char('#'), i + 1);
            if (j < 0)
                syntaxError(QStringLiteral("Syntax error in date in query expression '%1'.")
                                .arg(sql.mid(i).toString()),
                            sql);
            token.kind = SqlToken::Kind::Date;
            token.text = dateLiteral(sql.mid(i + 1, j - i - 1).toString(), sql);
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && sql[j].isDigit())
                ++j;
            if (j < n && sql[j] == QLatin1Char('.')) {
                ++j;
                while (j < n && sql[j].isDigit())
                    ++j;
            }
            if (j < n && (sql[j] == QLatin1Char('e') || sql[j] == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (sql[k] == QLatin1Char('+') || sql[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && sql[k].isDigit()) {
                    while (k < n && sql[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            token.kind = SqlToken::Kind::Number;
            token.text = sql.mid(i, j - i).toString();
            i = j;
        } else if (isWordStart(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            token.kind = SqlToken::Kind::Word;
            token.text = sql.mid(i, j - i).toString();
            i = j;
        } else if (c == QLatin1Char('?')) {
            qsizetype j = i + 1;
            while (j < n && sql[j].isDigit())
                ++j;
            token.kind = SqlToken::Kind::Parameter;
            token.text = sql.mid(i, j - i).toString();
            i = j;
        } else {
            static const char *const twoCharSymbols[] = {"<>", "<=", ">=", "!=", "||", "=="};
            token.kind = SqlToken::Kind::Symbol;
            token.text = c;
            if (i + 1 < n) {
                const QString two = sql.mid(i, 2).toString();
                for (const char *symbol : twoCharSymbols) {
                    if (two == QLatin1String(symbol)) {
                        token.text = two;
                        break;
                    }
                }
            }
            i += token.text.size();
        }
        tokens.append(std::move(token));
    }
    return tokens;
}

namespace {

class Translator
{
public:
    Translator(QStringView sql, const SqlTranslator::ColumnCounter &counter)
        : mSql(sql)
        , mCounter(counter)
    {
    }

    TranslatedSql run();

private:
    bool isSymbol(qsizetype i, const char *symbol) const
    {
        return i >= 0 && i < mTokens.size() && mTokens[i].kind == SqlToken::Kind::Symbol
            && mTokens[i].text == QLatin1String(symbol);
    }
    QString upperWord(qsizetype i) const
    {
        return (i >= 0 && i < mTokens.size() && mTokens[i].kind == SqlToken::Kind::Word)
            ? mTokens[i].text.toUpper()
            : QString();
    }
    void put(const QString &gap, const QString &text, bool endsExpression);
    void emitName(qsizetype i);
    void translateCreateTableType(qsizetype &i);

    QStringView mSql;
    const SqlTranslator::ColumnCounter &mCounter;
    QList<SqlToken> mTokens;
    QString mOut;
    bool mPrevEndsExpression = false;
    QString mPrevKeyword; // the last keyword emitted, upper case
};

void Translator::put(const QString &gap, const QString &text, bool endsExpression)
{
    QString spacing = gap;
    if (spacing.isEmpty() && !mOut.isEmpty() && !text.isEmpty()) {
        // Two symbols written together in the dialect must not become an SQLite comment.
        const QChar last = mOut.back(), first = text.front();
        if ((last == QLatin1Char('-') && first == QLatin1Char('-'))
            || (last == QLatin1Char('/') && first == QLatin1Char('*'))
            || (last == QLatin1Char('*') && first == QLatin1Char('/')))
            spacing = QStringLiteral(" ");
    }
    mOut += spacing;
    mOut += text;
    mPrevEndsExpression = endsExpression;
}

void Translator::emitName(qsizetype i)
{
    const SqlToken &t = mTokens[i];
    put(t.gap, quoteSqlIdentifier(t.text), true);
    mPrevKeyword.clear();
}

// Replaces a column type of CREATE TABLE (word and optional size) by the engine's declared type.
void Translator::translateCreateTableType(qsizetype &i)
{
    const SqlToken &t = mTokens[i];
    const QString upper = t.text.toUpper();
    const int code = fieldTypeFromDialectWord(upper);
    if (code == 0)
        syntaxError(QStringLiteral("Syntax error in field definition ('%1').").arg(t.text), mSql);
    int size = 0;
    qsizetype next = i + 1;
    if (isSymbol(next, "(")) {
        qsizetype close = next + 1;
        while (close < mTokens.size() && !isSymbol(close, ")"))
            ++close;
        if (close >= mTokens.size())
            syntaxError(QStringLiteral("Syntax error in field definition."), mSql);
        if (next + 1 < close && mTokens[next + 1].kind == SqlToken::Kind::Number)
            size = mTokens[next + 1].text.toInt();
        next = close + 1;
    }
    QString declared;
    if (upper == QLatin1String("COUNTER") || upper == QLatin1String("AUTOINCREMENT"))
        declared = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    else
        declared = declaredTypeFor(FieldType(code), size);
    if (isTextType(FieldType(code)))
        declared += QStringLiteral(" COLLATE NOCASE");
    put(t.gap, declared, false);
    mPrevKeyword.clear();
    i = next - 1;
}

TranslatedSql Translator::run()
{
    mTokens = tokenizeSql(mSql);
    mOut.reserve(mSql.size() + 32);

    // One statement per call: a trailing ';' is dropped, anything after it refused.
    for (qsizetype i = 0; i < mTokens.size(); ++i) {
        if (isSymbol(i, ";")) {
            for (qsizetype j = i + 1; j < mTokens.size(); ++j) {
                if (!isSymbol(j, ";"))
                    syntaxError(QStringLiteral("Characters found after end of SQL statement."), mSql);
            }
            mTokens.resize(i);
            break;
        }
    }
    if (mTokens.isEmpty() || mTokens[0].kind != SqlToken::Kind::Word)
        syntaxError(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', "
                                   "'SELECT', or 'UPDATE'."),
                    mSql);

    TranslatedSql result;
    const QString first = upperWord(0);
    if (first == QLatin1String("SELECT"))
        result.kind = TranslatedSql::Kind::Select;
    else if (first == QLatin1String("INSERT"))
        result.kind = TranslatedSql::Kind::Insert;
    else if (first == QLatin1String("DELETE"))
        result.kind = TranslatedSql::Kind::Delete;
    else if (first == QLatin1String("UPDATE"))
        result.kind = TranslatedSql::Kind::Update;
    else if (first == QLatin1String("CREATE"))
        result.kind = upperWord(1) == QLatin1String("TABLE") ? TranslatedSql::Kind::CreateTable
                                                             : TranslatedSql::Kind::CreateIndex;
    else if (first == QLatin1String("DROP"))
        result.kind = TranslatedSql::Kind::Drop;
    else if (first == QLatin1String("ALTER"))
        result.kind = TranslatedSql::Kind::Alter;
    else
        syntaxError(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', "
                                   "'SELECT', or 'UPDATE'."),
                    mSql);
    const bool isSelect = result.kind == TranslatedSql::Kind::Select;
    const bool isCreateTable = result.kind == TranslatedSql::Kind::CreateTable;

    int depth = 0;
    // Facts about the top-level SELECT.
    bool distinct = false, orderBy = false, grouped = false, joined = false, unioned = false;
    bool inSelectList = false, selectListHasStar = false, inFrom = false;
    int selectItems = 0;
    QStringList fromItems;
    int fromCommas = 0;
    QString limit;
    // CREATE TABLE column list state.
    bool elementStart = false;

    for (qsizetype i = 0; i < mTokens.size(); ++i) {
        const SqlToken &t = mTokens[i];
        switch (t.kind) {
        case SqlToken::Kind::Symbol: {
            if (t.text == QLatin1String("(")) {
                ++depth;
                put(t.gap, t.text, false);
                if (isCreateTable && depth == 1)
                    elementStart = true;
            } else if (t.text == QLatin1String(")")) {
                --depth;
                put(t.gap, t.text, true);
            } else if (t.text == QLatin1String(",")) {
                if (depth == 0 && inSelectList)
                    ++selectItems;
                if (depth == 0 && inFrom)
                    ++fromCommas;
                put(t.gap, t.text, false);
                if (isCreateTable && depth == 1)
                    elementStart = true;
            } else if (t.text == QLatin1String("&")) {
                put(t.gap, QStringLiteral("||"), false);
            } else if (t.text == QLatin1String("*")) {
                // DELETE * FROM t: the star names no columns.
                if (result.kind == TranslatedSql::Kind::Delete && mPrevKeyword == QLatin1String("DELETE"))
                    break;
                if (depth == 0 && inSelectList && !mPrevEndsExpression)
                    selectListHasStar = true;
                put(t.gap, t.text, false);
            } else if (t.text == QLatin1String(".")) {
                put(t.gap, t.text, false);
            } else {
                put(t.gap, t.text, false);
            }
            if (t.text != QLatin1String("*"))
                mPrevKeyword.clear();
            break;
        }
        case SqlToken::Kind::String:
        case SqlToken::Kind::Number:
        case SqlToken::Kind::Parameter:
        case SqlToken::Kind::Date:
            put(t.gap, t.text, true);
            mPrevKeyword.clear();
            break;
        case SqlToken::Kind::QuotedName:
            if (isCreateTable && depth == 1 && elementStart) {
                emitName(i);
                elementStart = false;
                if (i + 1 < mTokens.size() && mTokens[i + 1].kind == SqlToken::Kind::Word) {
                    ++i;
                    translateCreateTableType(i);
                }
                break;
            }
            if (depth == 0 && inFrom) {
                if (isSymbol(i - 1, ".") && !fromItems.isEmpty())
                    fromItems.last() += QLatin1Char('.') + t.text;
                else
                    fromItems << t.text;
            }
            emitName(i);
            break;
        case SqlToken::Kind::Word: {
            const bool afterDot = isSymbol(i - 1, ".");
            const bool dialectKeyword = !afterDot && isDialectKeyword(t.text);
            // Upper case is needed for keywords, function names and column definitions only.
            const QString upper = (dialectKeyword || isCreateTable || isSymbol(i + 1, "(")) ? t.text.toUpper() : QString();
            // DELETE t.* FROM t: drop the qualified star as well.
            if (result.kind == TranslatedSql::Kind::Delete && mPrevKeyword == QLatin1String("DELETE")
                && isSymbol(i + 1, ".") && isSymbol(i + 2, "*")) {
                i += 2;
                break;
            }
            if (isCreateTable && depth == 1 && elementStart) {
                elementStart = false;
                // A table constraint, unless the word is a column's name ("unique LONG").
                const bool tableConstraint = upper == QLatin1String("CONSTRAINT")
                    || ((upper == QLatin1String("PRIMARY") || upper == QLatin1String("FOREIGN"))
                        && upperWord(i + 1) == QLatin1String("KEY"))
                    || ((upper == QLatin1String("UNIQUE") || upper == QLatin1String("CHECK")) && isSymbol(i + 1, "("));
                if (tableConstraint) {
                    put(t.gap, upper, false);
                    mPrevKeyword = upper;
                    break;
                }
                emitName(i);
                if (i + 1 < mTokens.size() && mTokens[i + 1].kind == SqlToken::Kind::Word) {
                    ++i;
                    translateCreateTableType(i);
                }
                break;
            }
            bool keyword = dialectKeyword;
            if (keyword && upper == QLatin1String("UNIQUE"))
                keyword = mPrevKeyword == QLatin1String("CREATE") || (isCreateTable && depth >= 1);
            if (keyword && (upper == QLatin1String("ASC") || upper == QLatin1String("DESC")))
                keyword = mPrevEndsExpression;
            if (keyword) {
                if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
                    put(t.gap, upper == QLatin1String("TRUE") ? QStringLiteral("1") : QStringLiteral("0"), true);
                    mPrevKeyword.clear();
                    break;
                }
                if (depth == 0 && (isSelect || result.kind == TranslatedSql::Kind::SelectInto)) {
                    if (upper == QLatin1String("SELECT")) {
                        inSelectList = true;
                        selectItems = 1;
                    } else if ((upper == QLatin1String("DISTINCT") || upper == QLatin1String("DISTINCTROW"))
                               && mPrevKeyword == QLatin1String("SELECT")) {
                        distinct = true;
                    } else if (upper == QLatin1String("TOP") && inSelectList
                               && (mPrevKeyword == QLatin1String("SELECT") || mPrevKeyword == QLatin1String("DISTINCT"))
                               && i + 1 < mTokens.size() && mTokens[i + 1].kind == SqlToken::Kind::Number) {
                        if (upperWord(i + 2) == QLatin1String("PERCENT"))
                            syntaxError(QStringLiteral("TOP … PERCENT is not supported."), mSql);
                        limit = mTokens[i + 1].text;
                        ++i;
                        break;
                    } else if (upper == QLatin1String("INTO") && inSelectList) {
                        // SELECT … INTO t FROM …: remember the new table, leave out the clause.
                        if (i + 1 >= mTokens.size()
                            || (mTokens[i + 1].kind != SqlToken::Kind::Word
                                && mTokens[i + 1].kind != SqlToken::Kind::QuotedName))
                            syntaxError(QStringLiteral("Syntax error in SELECT INTO statement."), mSql);
                        result.kind = TranslatedSql::Kind::SelectInto;
                        result.intoTable = mTokens[i + 1].text;
                        ++i;
                        break;
                    } else if (upper == QLatin1String("FROM")) {
                        inSelectList = false;
                        inFrom = true;
                    } else if (upper == QLatin1String("WHERE") || upper == QLatin1String("HAVING")) {
                        inFrom = false;
                    } else if (upper == QLatin1String("GROUP")) {
                        inFrom = false;
                        grouped = true;
                    } else if (upper == QLatin1String("ORDER")) {
                        inFrom = false;
                        orderBy = true;
                    } else if (upper == QLatin1String("UNION")) {
                        inFrom = false;
                        unioned = true;
                    } else if (upper == QLatin1String("JOIN")) {
                        joined = true;
                    }
                }
                const QString text = upper == QLatin1String("DISTINCTROW") ? QStringLiteral("DISTINCT") : upper;
                put(t.gap, text, upper == QLatin1String("NULL"));
                mPrevKeyword = text;
                break;
            }
            if (!afterDot && isSymbol(i + 1, "(")) {
                put(t.gap, sqliteFunctionName(upper, t.text), false);
                mPrevKeyword.clear();
                break;
            }
            if (depth == 0 && inFrom) {
                if (afterDot && !fromItems.isEmpty())
                    fromItems.last() += QLatin1Char('.') + t.text;
                else
                    fromItems << t.text;
            }
            if (isSqliteKeyword(t.text)) {
                emitName(i);
            } else {
                put(t.gap, t.text, true);
                mPrevKeyword.clear();
            }
            break;
        }
        }
    }
    if (depth != 0)
        syntaxError(QStringLiteral("Syntax error: unbalanced parentheses."), mSql);

    const bool selecting = result.kind == TranslatedSql::Kind::Select || result.kind == TranslatedSql::Kind::SelectInto;
    if (selecting && distinct && !orderBy && !unioned) {
        int columns = selectListHasStar ? -1 : selectItems;
        if (columns < 0 && mCounter)
            columns = mCounter(mOut);
        if (columns > 0) {
            QString order = QStringLiteral(" ORDER BY ");
            for (int c = 1; c <= columns; ++c) {
                if (c > 1)
                    order += QStringLiteral(", ");
                order += QString::number(c);
            }
            mOut += order;
        }
    }
    if (!limit.isEmpty())
        mOut += QStringLiteral(" LIMIT ") + limit;
    if (selecting && !distinct && !grouped && !joined && !unioned && fromCommas == 0 && fromItems.size() == 1)
        result.singleTable = fromItems.first();
    result.sql = mOut.trimmed();
    return result;
}

} // namespace

TranslatedSql SqlTranslator::translate(QStringView dialectSql, const ColumnCounter &columnCounter)
{
    Translator translator(dialectSql, columnCounter);
    return translator.run();
}

} // namespace korvis::engine
