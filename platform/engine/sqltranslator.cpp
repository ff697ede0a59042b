#include "sqltranslator.h"

#include "engineerror.h"
#include "fieldtype.h"
#include "sqlquote.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <sqlite3.h>
#include <vector>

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

// --- keywords ---

// The words the translator acts on. Other keywords (of the dialect or of SQLite) are `Other`.
enum class Keyword : unsigned char {
    None,
    Other,
    Select, Distinct, DistinctRow, Top, Into, From, Where, Having, Group, Order, Union, Join,
    Insert, Values, Delete, Update, Set, Create, Table, Unique, Drop, Alter,
    Constraint, Primary, Foreign, Check, Key, Asc, Desc, True, False, Null, As, Percent,
};

struct KeywordInfo
{
    Keyword id = Keyword::Other;
    /// A keyword of the dialect: written in upper case, never quoted.
    bool dialect = false;
    /// Reserved by SQLite: a bare name spelled so is quoted.
    bool sqlite = false;
    QString upper;
};

// Every keyword of the dialect and of SQLite, found without regard to case by one hash lookup of
// the word's ASCII upper case (instead of a case-folding compare against each list).
class KeywordTable
{
public:
    KeywordTable()
    {
        const std::pair<const char *, Keyword> dialectWords[] = {
            {"SELECT", Keyword::Select}, {"DISTINCT", Keyword::Distinct}, {"DISTINCTROW", Keyword::DistinctRow},
            {"ALL", Keyword::Other}, {"TOP", Keyword::Top}, {"FROM", Keyword::From}, {"WHERE", Keyword::Where},
            {"AND", Keyword::Other}, {"OR", Keyword::Other}, {"NOT", Keyword::Other}, {"IN", Keyword::Other},
            {"IS", Keyword::Other}, {"NULL", Keyword::Null}, {"LIKE", Keyword::Other}, {"BETWEEN", Keyword::Other},
            {"INNER", Keyword::Other}, {"LEFT", Keyword::Other}, {"RIGHT", Keyword::Other}, {"OUTER", Keyword::Other},
            {"JOIN", Keyword::Join}, {"ON", Keyword::Other}, {"ORDER", Keyword::Order}, {"BY", Keyword::Other},
            {"GROUP", Keyword::Group}, {"HAVING", Keyword::Having}, {"AS", Keyword::As}, {"INTO", Keyword::Into},
            {"INSERT", Keyword::Insert}, {"VALUES", Keyword::Values}, {"DELETE", Keyword::Delete},
            {"UPDATE", Keyword::Update}, {"SET", Keyword::Set}, {"CREATE", Keyword::Create}, {"TABLE", Keyword::Table},
            {"INDEX", Keyword::Other}, {"UNIQUE", Keyword::Unique}, {"DROP", Keyword::Drop}, {"ALTER", Keyword::Alter},
            {"ADD", Keyword::Other}, {"COLUMN", Keyword::Other}, {"PRIMARY", Keyword::Primary}, {"KEY", Keyword::Key},
            {"CONSTRAINT", Keyword::Constraint}, {"REFERENCES", Keyword::Other}, {"FOREIGN", Keyword::Foreign},
            {"UNION", Keyword::Union}, {"EXISTS", Keyword::Other}, {"ASC", Keyword::Asc}, {"DESC", Keyword::Desc},
            {"VIEW", Keyword::Other}, {"TRUE", Keyword::True}, {"FALSE", Keyword::False}, {"DEFAULT", Keyword::Other},
            {"CHECK", Keyword::Check},
        };
        for (const auto &[word, id] : dialectWords) {
            KeywordInfo &info = entry(word);
            info.id = id;
            info.dialect = true;
        }
        const int count = sqlite3_keyword_count();
        for (int i = 0; i < count; ++i) {
            const char *name = nullptr;
            int length = 0;
            if (sqlite3_keyword_name(i, &name, &length) == SQLITE_OK)
                entry(std::string(name, size_t(length))).sqlite = true;
        }
        // Not a keyword of either, but a word the translator looks for (TOP n PERCENT).
        entry("PERCENT").id = Keyword::Percent;
    }

    const KeywordInfo *find(std::string_view upper) const
    {
        const auto it = mWords.find(upper);
        return it == mWords.end() ? nullptr : &it->second;
    }

private:
    KeywordInfo &entry(std::string word)
    {
        for (char &c : word)
            c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        KeywordInfo &info = mWords[word];
        if (info.upper.isEmpty())
            info.upper = QString::fromLatin1(word.data(), qsizetype(word.size()));
        return info;
    }

    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, KeywordInfo, Hash, std::equal_to<>> mWords;
};

const KeywordTable &keywordTable()
{
    static const KeywordTable table;
    return table;
}

// A word with letters beyond ASCII is a keyword when its case folding is one (as the Kelvin sign
// folds to k), exactly as a case-insensitive compare would find it.
const KeywordInfo *findFoldedKeyword(QStringView word)
{
    std::string upper;
    for (char32_t c : word.toUcs4()) {
        const char32_t folded = QChar::toCaseFolded(c);
        if (folded >= 0x80)
            return nullptr;
        upper += (folded >= 'a' && folded <= 'z') ? char(folded - 32) : char(folded);
    }
    return keywordTable().find(upper);
}

const KeywordInfo *findAsciiKeyword(QStringView word)
{
    char upper[32];
    const qsizetype n = word.size();
    if (n > qsizetype(sizeof upper))
        return nullptr;
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t u = word[k].unicode();
        upper[k] = (u >= 'a' && u <= 'z') ? char(u - 32) : char(u);
    }
    return keywordTable().find(std::string_view(upper, size_t(n)));
}

// Functions of the dialect whose SQLite name differs; other names are kept as written.
QString sqliteFunctionName(QStringView asWritten, bool nonAscii)
{
    static const QHash<QString, QString> names = {
        {"UCASE", "upper"}, {"LCASE", "lower"}, {"LEN", "length"}, {"MID", "substr"}, {"NZ", "ifnull"},
    };
    // Most calls name a table's column list or an ordinary function: no copy for those.
    if (!nonAscii && (asWritten.size() < 2 || asWritten.size() > 5))
        return asWritten.toString();
    const auto it = names.constFind(asWritten.toString().toUpper());
    return it == names.cend() ? asWritten.toString() : it.value();
}

[[noreturn]] void syntaxError(const QString &message, QStringView sql)
{
    throw EngineError(message, SQLITE_ERROR, sql.toString());
}

// #1998/07/04# (year first) or #7/4/1998# (month first, as the dialect writes dates) to ISO text.
QString dateLiteral(const QString &body, QStringView sql)
{
    const QString trimmed = body.trimmed();
    // The date ends at the first blank of any kind (a tab too), the time follows it.
    qsizetype blank = 0;
    while (blank < trimmed.size() && !trimmed[blank].isSpace())
        ++blank;
    const QString datePart = trimmed.left(blank);
    const QString timePart = trimmed.mid(blank).trimmed();
    QString normalised = datePart;
    normalised.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
    const QStringList parts = normalised.split(QLatin1Char('/'));
    // Each part digits only: a part that is no number must not read as 0 (the year 1900).
    const bool digits = parts.size() == 3 && std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return !part.isEmpty() && part.size() <= 9
               && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    });
    QDate date;
    if (digits) {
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

// --- tokens ---

// A token as the translator reads it: views into the statement (or, for the few literals that
// are rewritten while splitting, into the tokenizer's own storage), so splitting a statement
// copies no text.
struct TokenView
{
    SqlToken::Kind kind = SqlToken::Kind::Symbol;
    QStringView text;
    QStringView gap;
    int position = 0;
    const KeywordInfo *keyword = nullptr; // words only: the keyword the word spells, if any
    bool nonAscii = false;                // words only: holds a character beyond ASCII
};

struct TokenList
{
    std::vector<TokenView> tokens;
    std::vector<QString> rewritten; // texts of double-quoted strings and #dates#, viewed by tokens
};

void tokenize(QStringView sql, TokenList &out, bool findKeywords)
{
    out.tokens.reserve(size_t(sql.size() / 4 + 4));
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (true) {
        const qsizetype gapStart = i;
        while (i < n && sql[i].isSpace())
            ++i;
        if (i >= n)
            break;
        TokenView token;
        token.gap = sql.mid(gapStart, i - gapStart);
        token.position = int(i);
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed)
                syntaxError(QStringLiteral("Syntax error in string in query expression '%1'.")
                                .arg(sql.mid(i).toString()),
                            sql);
            token.kind = SqlToken::Kind::String;
            if (c == QLatin1Char('\'')) {
                // Single-quoted texts pass untouched.
                token.text = sql.mid(i, j + 1 - i);
            } else {
                // A double-quoted text is the same text re-quoted.
                QString value = sql.mid(i + 1, j - i - 1).toString();
                value.replace(QStringLiteral("\"\""), QStringLiteral("\""));
                out.rewritten.push_back(quoteSqlText(value));
                token.text = out.rewritten.back();
            }
            i = j + 1;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
            const qsizetype j = sql.indexOf(close, i + 1);
            if (j < 0)
                syntaxError(QStringLiteral("Invalid bracketing of name '%1'.").arg(sql.mid(i).toString()), sql);
            token.kind = SqlToken::Kind::QuotedName;
            token.text = sql.mid(i + 1, j - i - 1);
            i = j + 1;
        } else if (c == QLatin1Char('#')) {
            const qsizetype j = sql.indexOf(QLatin1Char('#'), i + 1);
            if (j < 0)
                syntaxError(QStringLiteral("Syntax error in date in query expression '%1'.")
                                .arg(sql.mid(i).toString()),
                            sql);
            token.kind = SqlToken::Kind::Date;
            out.rewritten.push_back(dateLiteral(sql.mid(i + 1, j - i - 1).toString(), sql));
            token.text = out.rewritten.back();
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
            token.text = sql.mid(i, j - i);
            i = j;
        } else if (isWordStart(c)) {
            qsizetype j = i;
            char16_t bits = 0;
            while (j < n && isWordChar(sql[j]))
                bits |= sql[j++].unicode();
            token.kind = SqlToken::Kind::Word;
            token.text = sql.mid(i, j - i);
            token.nonAscii = bits >= 0x80;
            if (findKeywords)
                token.keyword = token.nonAscii ? findFoldedKeyword(token.text) : findAsciiKeyword(token.text);
            i = j;
        } else if (c == QLatin1Char('?')) {
            qsizetype j = i + 1;
            while (j < n && sql[j].isDigit())
                ++j;
            token.kind = SqlToken::Kind::Parameter;
            token.text = sql.mid(i, j - i);
            i = j;
        } else {
            token.kind = SqlToken::Kind::Symbol;
            qsizetype length = 1;
            if (i + 1 < n) {
                const char16_t a = c.unicode(), b = sql[i + 1].unicode();
                if ((a == '<' && (b == '>' || b == '=')) || (a == '>' && b == '=') || (a == '!' && b == '=')
                    || (a == '|' && b == '|') || (a == '=' && b == '='))
                    length = 2;
            }
            token.text = sql.mid(i, length);
            i += length;
        }
        out.tokens.push_back(token);
    }
}

void appendNumber(QString &out, int number)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

// The text of a single-quoted SQL literal.
QString unquoteSqlText(QStringView quoted)
{
    const QStringView inner = quoted.mid(1, quoted.size() - 2);
    QString value = inner.toString();
    if (inner.contains(QLatin1Char('\'')))
        value.replace(QStringLiteral("''"), QStringLiteral("'"));
    return value;
}

// A plain decimal integer that SQLite reads as a 64-bit integer (a longer one it reads as a real).
bool isInt64Literal(QStringView text)
{
    if (text.isEmpty() || text.size() > 19)
        return false;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return text.size() < 19 || text.compare(QLatin1String("9223372036854775807")) <= 0;
}

} // namespace

QList<SqlToken> tokenizeSql(QStringView sql)
{
    TokenList list;
    tokenize(sql, list, false);
    QList<SqlToken> tokens;
    tokens.reserve(qsizetype(list.tokens.size()));
    // The usual gap is one blank: share one string instead of allocating one per token.
    static const QString oneBlank = QStringLiteral(" ");
    for (const TokenView &view : list.tokens) {
        SqlToken token;
        token.kind = view.kind;
        token.text = view.text.toString();
        if (view.gap.size() == 1 && view.gap.front() == QLatin1Char(' '))
            token.gap = oneBlank;
        else if (!view.gap.isEmpty())
            token.gap = view.gap.toString();
        token.position = view.position;
        tokens.append(std::move(token));
    }
    return tokens;
}

namespace {

class Translator
{
public:
    Translator(QStringView sql, const SqlTranslator::ColumnCounter &counter, int options)
        : mSql(sql)
        , mCounter(counter)
        , mParameteriseRequested(options & SqlTranslator::ParameteriseLiterals)
    {
    }

    TranslatedSql run();

private:
    qsizetype count() const { return qsizetype(mTokens.size()); }
    bool isSymbol(qsizetype i, char symbol) const
    {
        return i >= 0 && i < count() && mTokens[size_t(i)].kind == SqlToken::Kind::Symbol
            && mTokens[size_t(i)].text.size() == 1 && mTokens[size_t(i)].text.front() == QLatin1Char(symbol);
    }
    /// The keyword a word token spells (whatever its place), None for other tokens.
    Keyword keywordAt(qsizetype i) const
    {
        if (i < 0 || i >= count() || mTokens[size_t(i)].kind != SqlToken::Kind::Word || !mTokens[size_t(i)].keyword)
            return Keyword::None;
        return mTokens[size_t(i)].keyword->id;
    }
    void put(QStringView gap, QStringView text, bool endsExpression);
    void putKeyword(const TokenView &t, bool endsExpression);
    void emitName(qsizetype i);
    void translateCreateTableType(qsizetype &i);
    bool mayParameterise(qsizetype i, int depth) const;
    void putLiteral(qsizetype i, int depth);

    // The steps of run(), in order.
    void dropTrailingSemicolons();
    TranslatedSql::Kind statementKind() const;
    void decideParameterising();
    void translateSymbol(qsizetype i);
    void translateQuotedName(qsizetype &i);
    void translateWord(qsizetype &i);
    bool translateCreateTableElement(qsizetype &i, Keyword id);
    void translateKeyword(qsizetype &i, Keyword id);
    bool noteSelectClause(qsizetype &i, Keyword id);
    void noteParameterPlace(Keyword id);
    void noteFromItem(qsizetype i, bool afterDot);
    void finishSelect();
    void parameteriseLiterals();

    QStringView mSql;
    const SqlTranslator::ColumnCounter &mCounter;
    TokenList mList;
    std::vector<TokenView> &mTokens = mList.tokens;
    /// The translated text: the first mLength characters of mOut, which is kept larger than
    /// needed so appending a token is a plain copy.
    QString mOut;
    qsizetype mLength = 0;
    void append(QStringView text)
    {
        const qsizetype n = text.size();
        if (mLength + n > mOut.size())
            mOut.resize(std::max(2 * mOut.size(), mLength + n));
        QChar *out = mOut.data() + mLength;
        for (qsizetype k = 0; k < n; ++k)
            out[k] = text[k];
        mLength += n;
    }
    QStringView output() const { return QStringView(mOut).first(mLength); }
    bool mPrevEndsExpression = false;
    Keyword mPrevKeyword = Keyword::None; // the last keyword emitted

    // Turning literals into parameters.
    struct Literal
    {
        qsizetype offset; // in mOut
        qsizetype length;
        QVariant value;
    };
    bool mParameteriseRequested = false;
    bool mParameterise = false;
    bool mInValues = false;   // after VALUES: the lists at depth 1 and deeper hold values
    bool mInWhere = false;    // after the statement's own WHERE
    bool mInSet = false;      // in UPDATE's SET list
    bool mInSetValue = false; // right of a SET item's '='
    int mQuietDepth = INT_MAX; // no literal at this depth or deeper becomes a parameter
    std::vector<Literal> mLiterals;

    TranslatedSql mResult;
    bool mIsSelect = false;      // the statement began as a SELECT (it may turn into SELECT … INTO)
    bool mIsCreateTable = false;
    int mDepth = 0;              // parentheses open
    bool mElementStart = false;  // CREATE TABLE: the next token starts a column or constraint
    /// Facts about the top-level SELECT.
    struct SelectFacts
    {
        bool distinct = false, orderBy = false, grouped = false, joined = false, unioned = false;
        bool inSelectList = false, selectListHasStar = false, inFrom = false;
        int selectItems = 0;
        QStringList fromItems;
        int fromCommas = 0;
        QString limit;
    } mSelect;
};

void Translator::put(QStringView gap, QStringView text, bool endsExpression)
{
    // The statement's leading blanks are dropped; every other gap is kept as written.
    if (mLength > 0) {
        if (!gap.isEmpty()) {
            append(gap);
        } else if (!text.isEmpty()) {
            // Two symbols written together in the dialect must not become an SQLite comment.
            const QChar last = mOut[mLength - 1], first = text.front();
            if ((last == QLatin1Char('-') && first == QLatin1Char('-'))
                || (last == QLatin1Char('/') && first == QLatin1Char('*'))
                || (last == QLatin1Char('*') && first == QLatin1Char('/')))
                append(u" ");
        }
    }
    append(text);
    mPrevEndsExpression = endsExpression;
}

// A keyword is written in upper case: its own spelling, or, for a word that is a keyword only
// once case-folded (the Kelvin sign for K), the word's upper case as written.
void Translator::putKeyword(const TokenView &t, bool endsExpression)
{
    if (t.nonAscii)
        put(t.gap, t.text.toString().toUpper(), endsExpression);
    else
        put(t.gap, t.keyword->upper, endsExpression);
}

void Translator::emitName(qsizetype i)
{
    const TokenView &t = mTokens[size_t(i)];
    put(t.gap, quoteSqlIdentifier(t.text), true);
    mPrevKeyword = Keyword::None;
}

// Replaces a column type of CREATE TABLE (word and optional size) by the engine's declared type.
void Translator::translateCreateTableType(qsizetype &i)
{
    const TokenView &t = mTokens[size_t(i)];
    const QString upper = t.text.toString().toUpper();
    const int code = fieldTypeFromDialectWord(upper);
    if (code == 0)
        syntaxError(QStringLiteral("Syntax error in field definition ('%1').").arg(t.text), mSql);
    int size = 0;
    qsizetype next = i + 1;
    if (isSymbol(next, '(')) {
        qsizetype close = next + 1;
        while (close < count() && !isSymbol(close, ')'))
            ++close;
        if (close >= count())
            syntaxError(QStringLiteral("Syntax error in field definition."), mSql);
        if (next + 1 < close && mTokens[size_t(next + 1)].kind == SqlToken::Kind::Number)
            size = mTokens[size_t(next + 1)].text.toInt();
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
    mPrevKeyword = Keyword::None;
    i = next - 1;
}

// Whether the literal at i is plainly a value SQLite would read the same when bound.
bool Translator::mayParameterise(qsizetype i, int depth) const
{
    if (!mParameterise || depth >= mQuietDepth)
        return false;
    const bool valuePlace = (mInValues && depth > 0) || mInWhere || (mInSet && mInSetValue);
    if (!valuePlace)
        return false;
    // 'name'.column and AS 'alias' are names to SQLite, not texts.
    if (isSymbol(i - 1, '.') || isSymbol(i + 1, '.') || keywordAt(i - 1) == Keyword::As)
        return false;
    const TokenView &t = mTokens[size_t(i)];
    switch (t.kind) {
    case SqlToken::Kind::Number:
        // 1e3 and 1.5 stay as written (SQLite's own reading of a real is not ours to repeat); so
        // does a number run together with a word (0x1F).
        if (!isInt64Literal(t.text))
            return false;
        return !(i + 1 < count() && mTokens[size_t(i + 1)].gap.isEmpty()
                 && mTokens[size_t(i + 1)].kind == SqlToken::Kind::Word);
    case SqlToken::Kind::String:
        // X'00FF' is a blob: the X and its quoted digits are one literal to SQLite.
        if (t.gap.isEmpty() && i > 0 && mTokens[size_t(i - 1)].kind == SqlToken::Kind::Word
            && mTokens[size_t(i - 1)].text.compare(QLatin1String("x"), Qt::CaseInsensitive) == 0)
            return false;
        [[fallthrough]];
    case SqlToken::Kind::Date:
        // SQLite's parser ends a statement at a NUL character; a bound text would keep it.
        return !t.text.contains(QChar(0));
    default:
        return false;
    }
}

void Translator::putLiteral(qsizetype i, int depth)
{
    const TokenView &t = mTokens[size_t(i)];
    put(t.gap, t.text, true);
    mPrevKeyword = Keyword::None;
    if (!mayParameterise(i, depth))
        return;
    QVariant value = t.kind == SqlToken::Kind::Number ? QVariant(t.text.toLongLong()) : QVariant(unquoteSqlText(t.text));
    mLiterals.push_back({mLength - t.text.size(), t.text.size(), std::move(value)});
}

TranslatedSql Translator::run()
{
    tokenize(mSql, mList, true);
    mOut.resize(mSql.size() + 32);
    dropTrailingSemicolons();
    mResult.kind = statementKind();
    mIsSelect = mResult.kind == TranslatedSql::Kind::Select;
    mIsCreateTable = mResult.kind == TranslatedSql::Kind::CreateTable;
    decideParameterising();

    for (qsizetype i = 0; i < count(); ++i) {
        switch (mTokens[size_t(i)].kind) {
        case SqlToken::Kind::Symbol:
            translateSymbol(i);
            break;
        case SqlToken::Kind::String:
        case SqlToken::Kind::Number:
        case SqlToken::Kind::Date:
            putLiteral(i, mDepth);
            break;
        case SqlToken::Kind::Parameter:
            put(mTokens[size_t(i)].gap, mTokens[size_t(i)].text, true);
            mPrevKeyword = Keyword::None;
            break;
        case SqlToken::Kind::QuotedName:
            translateQuotedName(i);
            break;
        case SqlToken::Kind::Word:
            translateWord(i);
            break;
        }
    }
    if (mDepth != 0)
        syntaxError(QStringLiteral("Syntax error: unbalanced parentheses."), mSql);

    finishSelect();
    parameteriseLiterals();
    // Nothing to trim: the leading gap was never written and no token ends in a blank.
    mOut.truncate(mLength);
    mResult.sql = std::move(mOut);
    return std::move(mResult);
}

void Translator::dropTrailingSemicolons()
{
    // One statement per call: a trailing ';' is dropped, anything after it refused.
    for (qsizetype i = 0; i < count(); ++i) {
        if (isSymbol(i, ';')) {
            for (qsizetype j = i + 1; j < count(); ++j) {
                if (!isSymbol(j, ';'))
                    syntaxError(QStringLiteral("Characters found after end of SQL statement."), mSql);
            }
            mTokens.resize(size_t(i));
            break;
        }
    }
}

TranslatedSql::Kind Translator::statementKind() const
{
    const auto refuse = [this] {
        syntaxError(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', "
                                   "'SELECT', or 'UPDATE'."),
                    mSql);
    };
    if (mTokens.empty() || mTokens[0].kind != SqlToken::Kind::Word)
        refuse();
    switch (keywordAt(0)) {
    case Keyword::Select:
        return TranslatedSql::Kind::Select;
    case Keyword::Insert:
        return TranslatedSql::Kind::Insert;
    case Keyword::Delete:
        return TranslatedSql::Kind::Delete;
    case Keyword::Update:
        return TranslatedSql::Kind::Update;
    case Keyword::Create:
        return keywordAt(1) == Keyword::Table ? TranslatedSql::Kind::CreateTable : TranslatedSql::Kind::CreateIndex;
    case Keyword::Drop:
        return TranslatedSql::Kind::Drop;
    case Keyword::Alter:
        return TranslatedSql::Kind::Alter;
    default:
        refuse();
    }
    return TranslatedSql::Kind::Other;
}

void Translator::decideParameterising()
{
    const TranslatedSql::Kind kind = mResult.kind;
    if (!mParameteriseRequested
        || (kind != TranslatedSql::Kind::Insert && kind != TranslatedSql::Kind::Update
            && kind != TranslatedSql::Kind::Delete))
        return;
    // A statement with parameters of its own keeps its literals: numbering stays the caller's.
    mParameterise = true;
    for (const TokenView &t : mTokens) {
        const char16_t symbol = t.kind == SqlToken::Kind::Symbol && t.text.size() == 1 ? t.text.front().unicode() : 0;
        if (t.kind == SqlToken::Kind::Parameter || symbol == ':' || symbol == '@' || symbol == '$') {
            mParameterise = false;
            break;
        }
    }
}

void Translator::translateSymbol(qsizetype i)
{
    const TokenView &t = mTokens[size_t(i)];
    const char16_t symbol = t.text.size() == 1 ? t.text.front().unicode() : 0;
    if (symbol == '(') {
        ++mDepth;
        put(t.gap, t.text, false);
        if (mIsCreateTable && mDepth == 1)
            mElementStart = true;
    } else if (symbol == ')') {
        --mDepth;
        if (mDepth < mQuietDepth)
            mQuietDepth = INT_MAX;
        put(t.gap, t.text, true);
    } else if (symbol == ',') {
        if (mDepth == 0 && mSelect.inSelectList)
            ++mSelect.selectItems;
        if (mDepth == 0 && mSelect.inFrom)
            ++mSelect.fromCommas;
        if (mDepth == 0 && mInSet)
            mInSetValue = false;
        put(t.gap, t.text, false);
        if (mIsCreateTable && mDepth == 1)
            mElementStart = true;
    } else if (symbol == '&') {
        put(t.gap, u"||", false);
    } else if (symbol == '*') {
        // DELETE * FROM t: the star names no columns.
        if (mResult.kind == TranslatedSql::Kind::Delete && mPrevKeyword == Keyword::Delete)
            return;
        if (mDepth == 0 && mSelect.inSelectList && !mPrevEndsExpression)
            mSelect.selectListHasStar = true;
        put(t.gap, t.text, false);
    } else {
        if (symbol == '=' && mDepth == 0 && mInSet)
            mInSetValue = true;
        put(t.gap, t.text, false);
    }
    if (symbol != '*')
        mPrevKeyword = Keyword::None;
}

void Translator::noteFromItem(qsizetype i, bool afterDot)
{
    if (mDepth != 0 || !mSelect.inFrom)
        return;
    const QStringView text = mTokens[size_t(i)].text;
    if (afterDot && !mSelect.fromItems.isEmpty())
        mSelect.fromItems.last().append(QLatin1Char('.')).append(text);
    else
        mSelect.fromItems << text.toString();
}

void Translator::translateQuotedName(qsizetype &i)
{
    if (mIsCreateTable && mDepth == 1 && mElementStart) {
        emitName(i);
        mElementStart = false;
        if (i + 1 < count() && mTokens[size_t(i + 1)].kind == SqlToken::Kind::Word) {
            ++i;
            translateCreateTableType(i);
        }
        return;
    }
    noteFromItem(i, isSymbol(i - 1, '.'));
    emitName(i);
}

bool Translator::translateCreateTableElement(qsizetype &i, Keyword id)
{
    if (!mIsCreateTable || mDepth != 1 || !mElementStart)
        return false;
    mElementStart = false;
    // A table constraint, unless the word is a column's name ("unique LONG").
    const bool tableConstraint = id == Keyword::Constraint
        || ((id == Keyword::Primary || id == Keyword::Foreign) && keywordAt(i + 1) == Keyword::Key)
        || ((id == Keyword::Unique || id == Keyword::Check) && isSymbol(i + 1, '('));
    if (tableConstraint) {
        putKeyword(mTokens[size_t(i)], false);
        mPrevKeyword = id;
        return true;
    }
    emitName(i);
    if (i + 1 < count() && mTokens[size_t(i + 1)].kind == SqlToken::Kind::Word) {
        ++i;
        translateCreateTableType(i);
    }
    return true;
}

bool Translator::noteSelectClause(qsizetype &i, Keyword id)
{
    if (mDepth != 0 || !(mIsSelect || mResult.kind == TranslatedSql::Kind::SelectInto))
        return false;
    SelectFacts &s = mSelect;
    if (id == Keyword::Select) {
        s.inSelectList = true;
        s.selectItems = 1;
    } else if ((id == Keyword::Distinct || id == Keyword::DistinctRow) && mPrevKeyword == Keyword::Select) {
        s.distinct = true;
    } else if (id == Keyword::Top && s.inSelectList
               && (mPrevKeyword == Keyword::Select || mPrevKeyword == Keyword::Distinct) && i + 1 < count()
               && mTokens[size_t(i + 1)].kind == SqlToken::Kind::Number) {
        if (keywordAt(i + 2) == Keyword::Percent)
            syntaxError(QStringLiteral("TOP … PERCENT is not supported."), mSql);
        s.limit = mTokens[size_t(i + 1)].text.toString();
        ++i;
        return true;
    } else if (id == Keyword::Into && s.inSelectList) {
        // SELECT … INTO t FROM …: remember the new table, leave out the clause.
        if (i + 1 >= count()
            || (mTokens[size_t(i + 1)].kind != SqlToken::Kind::Word
                && mTokens[size_t(i + 1)].kind != SqlToken::Kind::QuotedName))
            syntaxError(QStringLiteral("Syntax error in SELECT INTO statement."), mSql);
        mResult.kind = TranslatedSql::Kind::SelectInto;
        mResult.intoTable = mTokens[size_t(i + 1)].text.toString();
        ++i;
        return true;
    } else if (id == Keyword::From) {
        s.inSelectList = false;
        s.inFrom = true;
    } else if (id == Keyword::Where || id == Keyword::Having) {
        s.inFrom = false;
    } else if (id == Keyword::Group) {
        s.inFrom = false;
        s.grouped = true;
    } else if (id == Keyword::Order) {
        s.inFrom = false;
        s.orderBy = true;
    } else if (id == Keyword::Union) {
        s.inFrom = false;
        s.unioned = true;
    } else if (id == Keyword::Join) {
        s.joined = true;
    }
    return false;
}

void Translator::noteParameterPlace(Keyword id)
{
    if (!mParameterise)
        return;
    switch (id) {
    case Keyword::Values:
        if (mDepth == 0)
            mInValues = true;
        break;
    case Keyword::Where:
        if (mDepth == 0) {
            mInWhere = true;
            mInSet = false;
        }
        break;
    case Keyword::Set:
        if (mDepth == 0 && mResult.kind == TranslatedSql::Kind::Update) {
            mInSet = true;
            mInSetValue = false;
        }
        break;
    // Where SQLite reads a literal as written (a column number, a count) or a nested SELECT whose
    // column names come from its text: literals stay.
    case Keyword::Select:
    case Keyword::Order:
    case Keyword::Group:
    case Keyword::Having:
    case Keyword::Union:
    case Keyword::Top:
        mQuietDepth = std::min(mQuietDepth, mDepth);
        break;
    default:
        break;
    }
}

void Translator::translateKeyword(qsizetype &i, Keyword id)
{
    const TokenView &t = mTokens[size_t(i)];
    if (id == Keyword::True || id == Keyword::False) {
        put(t.gap, id == Keyword::True ? u"1" : u"0", true);
        mPrevKeyword = Keyword::None;
        return;
    }
    if (noteSelectClause(i, id))
        return;
    noteParameterPlace(id);
    if (id == Keyword::DistinctRow) {
        put(t.gap, u"DISTINCT", false);
        mPrevKeyword = Keyword::Distinct;
    } else {
        putKeyword(t, id == Keyword::Null);
        mPrevKeyword = id;
    }
}

void Translator::translateWord(qsizetype &i)
{
    const TokenView &t = mTokens[size_t(i)];
    const bool afterDot = isSymbol(i - 1, '.');
    const KeywordInfo *info = t.keyword;
    const Keyword id = info ? info->id : Keyword::None;
    const bool dialectKeyword = !afterDot && info && info->dialect;
    // DELETE t.* FROM t: drop the qualified star as well.
    if (mResult.kind == TranslatedSql::Kind::Delete && mPrevKeyword == Keyword::Delete && isSymbol(i + 1, '.')
        && isSymbol(i + 2, '*')) {
        i += 2;
        return;
    }
    if (translateCreateTableElement(i, id))
        return;
    bool keyword = dialectKeyword;
    if (keyword && id == Keyword::Unique)
        keyword = mPrevKeyword == Keyword::Create || (mIsCreateTable && mDepth >= 1);
    if (keyword && (id == Keyword::Asc || id == Keyword::Desc))
        keyword = mPrevEndsExpression;
    if (keyword) {
        translateKeyword(i, id);
        return;
    }
    if (!afterDot && isSymbol(i + 1, '(')) {
        put(t.gap, sqliteFunctionName(t.text, t.nonAscii), false);
        mPrevKeyword = Keyword::None;
        return;
    }
    noteFromItem(i, afterDot);
    if (info && info->sqlite) {
        emitName(i);
    } else {
        put(t.gap, t.text, true);
        mPrevKeyword = Keyword::None;
    }
}

void Translator::finishSelect()
{
    const SelectFacts &s = mSelect;
    const bool selecting = mResult.kind == TranslatedSql::Kind::Select || mResult.kind == TranslatedSql::Kind::SelectInto;
    if (selecting && s.distinct && !s.orderBy && !s.unioned) {
        int columns = s.selectListHasStar ? -1 : s.selectItems;
        if (columns < 0 && mCounter)
            columns = mCounter(output().toString());
        if (columns > 0) {
            QString order = QStringLiteral(" ORDER BY ");
            for (int c = 1; c <= columns; ++c) {
                if (c > 1)
                    order += QStringLiteral(", ");
                order += QString::number(c);
            }
            append(order);
        }
    }
    if (!s.limit.isEmpty())
        append(QString(QStringLiteral(" LIMIT ") + s.limit));
    if (selecting && !s.distinct && !s.grouped && !s.joined && !s.unioned && s.fromCommas == 0 && s.fromItems.size() == 1)
        mResult.singleTable = s.fromItems.first();
}

void Translator::parameteriseLiterals()
{
    if (mLiterals.empty())
        return;
    QString parameterised;
    parameterised.reserve(mLength + 8);
    qsizetype from = 0;
    int number = 0;
    mResult.parameters.reserve(qsizetype(mLiterals.size()));
    for (Literal &literal : mLiterals) {
        parameterised += output().mid(from, literal.offset - from);
        parameterised += QLatin1Char('?');
        appendNumber(parameterised, ++number);
        from = literal.offset + literal.length;
        mResult.parameters.append(std::move(literal.value));
    }
    parameterised += output().mid(from);
    mResult.parameterisedSql = std::move(parameterised);
}

} // namespace

TranslatedSql SqlTranslator::translate(QStringView dialectSql, const ColumnCounter &columnCounter, int options)
{
    // SQLite ends a statement's text at a NUL, so what follows one would be dropped without a word
    // (a DELETE whose condition is cut off deletes every row). No statement holds one.
    if (const qsizetype nul = dialectSql.indexOf(QChar(0)); nul >= 0) {
        syntaxError(QStringLiteral("The SQL statement holds a NUL character at position %1; it was not run.")
                        .arg(nul + 1),
                    dialectSql);
    }
    Translator translator(dialectSql, columnCounter, options);
    return translator.run();
}

} // namespace korvis::engine
