/*
 * Turns a filter text over a data set's fields into a tree of nodes and tests records against it.
 * Lexer cuts the text into tokens; Parser reads an Or of Ands of comparisons or parenthesised
 * groups, resolving field names through a Schema built from the field list. For each comparison it
 * picks a node kind from the field's type and the literal, decides comparisons of two constants at
 * once, and merges many equalities of one field into a set node. evaluate walks the tree with
 * short-circuit And and Or, and a null value makes any comparison false. A blank text gives no
 * tree, which matches every record.
 */
#include "expression.h"

#include "dataset.h"
#include "field.h"

#include "platform/common/wildcard.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <unordered_set>

namespace korvis::map {

namespace {

// Parentheses may nest 200 deep; the 201st opening parenthesis fails, which bounds the parser's
// recursion.
constexpr int MaxNesting = 200;
// -1 stands apart from attribute indexes, which start at 0, and from the -2 that parseOperand uses
// for an unknown name.
constexpr int FeatureIdColumn = -1;
/// Equalities of one field with constants in one Or, from this many on, become a set lookup.
constexpr size_t SetLookupThreshold = 4;

enum class Op { Eq, Ne, Gt, Ge, Lt, Le, Like };

// Used when a literal stands left of a field: "5 < [A]" becomes "[A] > 5". Eq, Ne and Like are
// left as they are.
Op reversed(Op op)
{
    switch (op) {
    case Op::Gt: return Op::Lt;
    case Op::Ge: return Op::Le;
    case Op::Lt: return Op::Gt;
    case Op::Le: return Op::Ge;
    default: return op;
    }
}

// Uses only == and <, so any type with those two operators works.
template<typename T>
bool compareWith(Op op, const T &a, const T &b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return !(a == b);
    case Op::Gt: return b < a;
    case Op::Ge: return !(a < b);
    case Op::Lt: return a < b;
    case Op::Le: return !(b < a);
    case Op::Like: return false;
    }
    return false;
}

// Turns the sign of a compare() result into the operator's answer.
bool compareOrder(Op op, int order)
{
    switch (op) {
    case Op::Eq: return order == 0;
    case Op::Ne: return order != 0;
    case Op::Gt: return order > 0;
    case Op::Ge: return order >= 0;
    case Op::Lt: return order < 0;
    case Op::Le: return order <= 0;
    case Op::Like: return false;
    }
    return false;
}

// Reads in the C locale after trimming, so "1.5" is a number and "1,5" is not. A result that is
// not finite is refused.
bool readNumber(const QString &text, double *value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*value);
}

// Tries the three formats in order and returns the first valid date. Eight digits without
// separators match the second format; text that fits none gives an invalid date.
QDate readDate(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"yyyy-MM-dd", "yyyyMMdd", "M/d/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

// --- Tokens ------------------------------------------------------------------------------------

enum class TokenKind { End, Name, Number, Text, Op, LeftParen, RightParen, Sign, And, Or, Like, True, False };

struct Token
{
    // `position` is where the token starts in the source, used by error messages; the End token is
    // at the source's length.
    TokenKind kind = TokenKind::End;
    QString text;   // name, text literal, operator, sign
    double number = 0;
    qsizetype position = 0;
};

class Lexer
{
public:
    explicit Lexer(const QString &source) : mSource(source) {}

    // Reports the position counted from 1, followed by up to 24 characters of the source from
    // there.
    [[noreturn]] void fail(qsizetype position, const QString &what) const
    {
        const QString near = mSource.mid(position, 24);
        throw ExpressionError(QStringLiteral("Syntax error in expression at position %1: %2%3")
                                  .arg(position + 1)
                                  .arg(what, near.isEmpty() ? QString() : QStringLiteral(" near \"%1\"").arg(near)));
    }

    // A name in brackets may hold spaces and is trimmed, so "[ Land use ]" gives "Land use". A
    // sign is its own token, which parseOperand joins to the following number. Of two-character
    // operators only <>, <= and >= are read, so "=>" gives "=" and then ">". Words are keywords in
    // any case.
    Token next()
    {
        while (mAt < mSource.size() && mSource.at(mAt).isSpace())
            ++mAt;
        Token token;
        token.position = mAt;
        if (mAt >= mSource.size())
            return token;
        const QChar c = mSource.at(mAt);
        if (c == QLatin1Char('(')) {
            ++mAt;
            token.kind = TokenKind::LeftParen;
        } else if (c == QLatin1Char(')')) {
            ++mAt;
            token.kind = TokenKind::RightParen;
        } else if (c == QLatin1Char('\'')) {
            token.kind = TokenKind::Text;
            token.text = readText();
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = mSource.indexOf(QLatin1Char(']'), mAt + 1);
            if (close < 0)
                fail(mAt, QStringLiteral("a field name in [ ] is not closed"));
            token.kind = TokenKind::Name;
            token.text = mSource.mid(mAt + 1, close - mAt - 1).trimmed();
            if (token.text.isEmpty())
                fail(mAt, QStringLiteral("an empty field name"));
            mAt = close + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && mAt + 1 < mSource.size() && mSource.at(mAt + 1).isDigit())) {
            token.kind = TokenKind::Number;
            token.number = readNumber();
        } else if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
            ++mAt;
            token.kind = TokenKind::Sign;
            token.text = c;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            token.kind = TokenKind::Op;
            token.text = c;
            ++mAt;
            if (mAt < mSource.size()) {
                const QChar d = mSource.at(mAt);
                if ((c == QLatin1Char('<') && (d == QLatin1Char('>') || d == QLatin1Char('=')))
                    || (c == QLatin1Char('>') && d == QLatin1Char('='))) {
                    token.text += d;
                    ++mAt;
                }
            }
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = mAt;
            while (mAt < mSource.size()
                   && (mSource.at(mAt).isLetterOrNumber() || mSource.at(mAt) == QLatin1Char('_')))
                ++mAt;
            token.text = mSource.mid(start, mAt - start);
            token.kind = keyword(token.text);
        } else {
            fail(mAt, QStringLiteral("unexpected character '%1'").arg(c));
        }
        return token;
    }

private:
    static TokenKind keyword(const QString &word)
    {
        if (word.compare(QLatin1String("and"), Qt::CaseInsensitive) == 0)
            return TokenKind::And;
        if (word.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0)
            return TokenKind::Or;
        if (word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0)
            return TokenKind::Like;
        if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return TokenKind::True;
        if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return TokenKind::False;
        return TokenKind::Name;
    }

    // Two quotes in a row stand for one quote, so 'it''s' reads as it's. An unclosed text is
    // reported at its opening quote.
    QString readText()
    {
        const qsizetype start = mAt;
        QString text;
        ++mAt;
        while (true) {
            if (mAt >= mSource.size())
                fail(start, QStringLiteral("a text in quotes is not closed"));
            const QChar c = mSource.at(mAt++);
            if (c != QLatin1Char('\'')) {
                text += c;
                continue;
            }
            if (mAt < mSource.size() && mSource.at(mAt) == QLatin1Char('\'')) {
                text += c;
                ++mAt;
                continue;
            }
            return text;
        }
    }

    // Reads digits, an optional fraction, and an exponent only when digits follow it. So "2e"
    // stops before the e, then fails because a letter follows. "12abc" fails the same way, and
    // "1e999" fails as out of range.
    double readNumber()
    {
        const qsizetype start = mAt;
        while (mAt < mSource.size() && mSource.at(mAt).isDigit())
            ++mAt;
        if (mAt < mSource.size() && mSource.at(mAt) == QLatin1Char('.')) {
            ++mAt;
            while (mAt < mSource.size() && mSource.at(mAt).isDigit())
                ++mAt;
        }
        if (mAt < mSource.size() && (mSource.at(mAt) == QLatin1Char('e') || mSource.at(mAt) == QLatin1Char('E'))) {
            qsizetype at = mAt + 1;
            if (at < mSource.size() && (mSource.at(at) == QLatin1Char('+') || mSource.at(at) == QLatin1Char('-')))
                ++at;
            if (at < mSource.size() && mSource.at(at).isDigit()) {
                mAt = at;
                while (mAt < mSource.size() && mSource.at(mAt).isDigit())
                    ++mAt;
            }
        }
        if (mAt < mSource.size() && (mSource.at(mAt).isLetter() || mSource.at(mAt) == QLatin1Char('_')))
            fail(start, QStringLiteral("a number runs into a name"));
        double value = 0;
        if (!korvis::map::readNumber(mSource.mid(start, mAt - start), &value))
            fail(start, QStringLiteral("a number out of range"));
        return value;
    }

    // Holds only a reference, so the source text must outlive the lexer.
    const QString &mSource;
    qsizetype mAt = 0;
};

// --- Operands ----------------------------------------------------------------------------------

enum class ValueKind { Number, Text, Boolean };

// A field operand uses the first group of members; a literal uses `kind` and the value member that
// matches it.
struct Operand
{
    bool isField = false;
    int column = 0;                 // field: attribute index or FeatureIdColumn
    int fieldType = FieldTypeLong;  // field: its type code
    QString name;                   // field: as written
    ValueKind kind = ValueKind::Number;  // literal
    double number = 0;
    QString text;
    bool boolean = false;
};

// Numbers are written in the C locale with up to 15 significant digits: 3 gives "3" and 0.1 gives
// "0.1".
QString literalText(const Operand &o)
{
    switch (o.kind) {
    case ValueKind::Number:
        return QLocale::c().toString(o.number, 'g', 15);
    case ValueKind::Boolean:
        return o.boolean ? QStringLiteral("True") : QStringLiteral("False");
    case ValueKind::Text:
        return o.text;
    }
    return {};
}

} // namespace

// --- Nodes -------------------------------------------------------------------------------------

struct Expression::Node
{
    enum class Kind {
        Or, And, Constant,
        NumberField,      // numeric/date/Boolean field against a number
        TextField,        // text field against a text
        TextAsNumber,     // text field read as a number against a number
        DateAsText,       // date field as yyyy-MM-dd against a text
        LikeField,        // any field's text form against a pattern
        FieldField,       // two fields
        NumberSet,        // numeric field equal to one of several numbers
        TextSet,          // text field equal to one of several texts
    };
    // `constant` is used only by Constant nodes. `number` and `text` hold the compared literal;
    // `pattern` serves Like; `numbers` and `texts` serve the sets; `children` serves And and Or.
    Kind kind = Kind::Constant;
    Op op = Op::Eq;
    int column = 0;
    int otherColumn = 0;
    bool constant = true;
    double number = 0;
    QString text;
    std::unique_ptr<WildcardPattern> pattern;
    std::unordered_set<double> numbers;
    QSet<QString> texts;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

// Names are looked up in lowercase. With two fields differing only in case, the later insert
// replaces the earlier one.
struct Schema
{
    QList<FieldInfo> fields;
    QHash<QString, int> byName;

    explicit Schema(const QList<FieldInfo> &list) : fields(list)
    {
        for (int i = 0; i < list.size(); ++i)
            byName.insert(list[i].name.toLower(), i);
    }
};

class Parser
{
public:
    // The first token is read here, so mToken always holds the token not yet consumed.
    Parser(const QString &source, const Schema &schema) : mLexer(source), mSchema(schema) { advance(); }

    // Anything left after the top-level Or is an error, such as a stray ")" at the end.
    NodePtr parse()
    {
        NodePtr root = parseOr(0);
        if (mToken.kind != TokenKind::End)
            mLexer.fail(mToken.position, QStringLiteral("expected And, Or or the end"));
        return root;
    }

private:
    void advance() { mToken = mLexer.next(); }

    // Or binds more loosely than And: "a Or b And c" becomes Or(a, And(b, c)). Only parentheses
    // raise the depth.
    NodePtr parseOr(int depth)
    {
        std::vector<NodePtr> terms;
        terms.push_back(parseAnd(depth));
        while (mToken.kind == TokenKind::Or) {
            advance();
            terms.push_back(parseAnd(depth));
        }
        if (terms.size() == 1)
            return std::move(terms.front());
        return makeOr(std::move(terms));
    }

    NodePtr parseAnd(int depth)
    {
        std::vector<NodePtr> factors;
        factors.push_back(parseFactor(depth));
        while (mToken.kind == TokenKind::And) {
            advance();
            factors.push_back(parseFactor(depth));
        }
        if (factors.size() == 1)
            return std::move(factors.front());
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::And;
        node->children = std::move(factors);
        return node;
    }

    // A group returns its inner node as it is. Otherwise a factor is always operand, operator,
    // operand; a field on its own is refused.
    NodePtr parseFactor(int depth)
    {
        if (mToken.kind == TokenKind::LeftParen) {
            if (depth >= MaxNesting)
                mLexer.fail(mToken.position, QStringLiteral("parentheses nest more than %1 deep").arg(MaxNesting));
            advance();
            NodePtr inner = parseOr(depth + 1);
            if (mToken.kind != TokenKind::RightParen)
                mLexer.fail(mToken.position, QStringLiteral("expected )"));
            advance();
            return inner;
        }
        const qsizetype position = mToken.position;
        Operand left = parseOperand();
        Op op = Op::Eq;
        if (mToken.kind == TokenKind::Like) {
            op = Op::Like;
        } else if (mToken.kind == TokenKind::Op) {
            static const QHash<QString, Op> ops{{QStringLiteral("="), Op::Eq},  {QStringLiteral("<>"), Op::Ne},
                                                {QStringLiteral(">"), Op::Gt},  {QStringLiteral(">="), Op::Ge},
                                                {QStringLiteral("<"), Op::Lt},  {QStringLiteral("<="), Op::Le}};
            // The lexer only makes operator tokens of these six texts, so the lookup always finds
            // one.
            op = ops.value(mToken.text);
        } else {
            mLexer.fail(mToken.position, QStringLiteral("expected a comparison (= <> > >= < <= Like)"));
        }
        advance();
        Operand right = parseOperand();
        return makeComparison(std::move(left), op, std::move(right), position);
    }

    // featureid is checked before the schema, so it always means the feature's id, even when a
    // field has that name. An unknown name throws at once, with its own message for Shape.
    Operand parseOperand()
    {
        Operand o;
        switch (mToken.kind) {
        case TokenKind::Name: {
            o.isField = true;
            o.name = mToken.text;
            if (mToken.text.compare(QLatin1String("featureid"), Qt::CaseInsensitive) == 0) {
                o.column = FeatureIdColumn;
                o.fieldType = FieldTypeLong;
            } else {
                const int index = mSchema.byName.value(mToken.text.toLower(), -2);
                if (index == -2) {
                    if (mToken.text.compare(QLatin1String("shape"), Qt::CaseInsensitive) == 0)
                        throw ExpressionError(QStringLiteral("The field Shape cannot be compared in an expression"));
                    throw ExpressionError(QStringLiteral("Unknown field \"%1\" in expression").arg(mToken.text));
                }
                o.column = index;
                o.fieldType = mSchema.fields[index].type;
            }
            break;
        }
        case TokenKind::Sign: {
            const bool negative = mToken.text == QLatin1String("-");
            advance();
            // A sign must be followed by a number, so "-[A]" fails.
            if (mToken.kind != TokenKind::Number)
                mLexer.fail(mToken.position, QStringLiteral("expected a number after the sign"));
            o.kind = ValueKind::Number;
            o.number = negative ? -mToken.number : mToken.number;
            break;
        }
        case TokenKind::Number:
            o.kind = ValueKind::Number;
            o.number = mToken.number;
            break;
        case TokenKind::Text:
            o.kind = ValueKind::Text;
            o.text = mToken.text;
            break;
        case TokenKind::True:
        case TokenKind::False:
            o.kind = ValueKind::Boolean;
            o.boolean = mToken.kind == TokenKind::True;
            break;
        default:
            mLexer.fail(mToken.position, QStringLiteral("expected a field name, a number or a text in quotes"));
        }
        advance();
        return o;
    }

    [[noreturn]] void mismatch(const Operand &field, const Operand &literal) const
    {
        throw ExpressionError(QStringLiteral("Type mismatch in expression: field %1 cannot be compared with %2")
                                  .arg(field.name, literal.kind == ValueKind::Text
                                                       ? QStringLiteral("'%1'").arg(literal.text)
                                                       : literalText(literal)));
    }

    // Puts the field on the left, except for Like, so "'a*' Like [F]" stays as written and fails
    // below. The node kind then follows from the field's type and the literal's kind.
    NodePtr makeComparison(Operand left, Op op, Operand right, qsizetype position)
    {
        auto node = std::make_unique<Node>();
        node->op = op;
        if (!left.isField && right.isField && op != Op::Like) {
            std::swap(left, right);
            node->op = op = reversed(op);
        }
        if (!left.isField && !right.isField) {
            // Two constants: decided once.
            node->kind = Node::Kind::Constant;
            if (op == Op::Like) {
                const WildcardPattern pattern(literalText(right));
                if (!pattern.isValid())
                    mLexer.fail(position, QStringLiteral("bad Like pattern: %1").arg(pattern.errorString()));
                node->constant = pattern.matches(literalText(left));
            } else if (left.kind == ValueKind::Number && right.kind == ValueKind::Number) {
                node->constant = compareWith(op, left.number, right.number);
            } else {
                // Constants that are not both numbers are compared by their text forms: 10 against
                // '9' compares "10" with "9", so 10 < '9' is true.
                node->constant = compareOrder(op, literalText(left).compare(literalText(right)));
            }
            return node;
        }
        if (op == Op::Like) {
            if (right.isField)
                mLexer.fail(position, QStringLiteral("Like needs a pattern in quotes"));
            node->kind = Node::Kind::LikeField;
            node->column = left.column;
            // The pattern is the literal's text form, so Like 5 uses the pattern "5".
            node->pattern = std::make_unique<WildcardPattern>(literalText(right));
            if (!node->pattern->isValid())
                mLexer.fail(position, QStringLiteral("bad Like pattern: %1").arg(node->pattern->errorString()));
            return node;
        }
        node->column = left.column;
        // Two fields are compared by their types only when a record is evaluated.
        if (right.isField) {
            node->kind = Node::Kind::FieldField;
            node->otherColumn = right.column;
            return node;
        }
        switch (left.fieldType) {
        case FieldTypeLong:
        case FieldTypeDouble:
            node->kind = Node::Kind::NumberField;
            // A text literal is accepted for a number field if it reads as a number: [Pop] > '100'
            // compares with 100. A Boolean literal is a mismatch.
            if (right.kind == ValueKind::Number)
                node->number = right.number;
            else if (right.kind != ValueKind::Text || !readNumber(right.text, &node->number))
                mismatch(left, right);
            break;
        case FieldTypeText:
            if (right.kind == ValueKind::Text) {
                node->kind = Node::Kind::TextField;
                node->text = right.text;
            } else if (right.kind == ValueKind::Number) {
                node->kind = Node::Kind::TextAsNumber;
                node->number = right.number;
            } else {
                mismatch(left, right);
            }
            break;
        case FieldTypeDate:
            if (right.kind != ValueKind::Text)
                mismatch(left, right);
            // A text that reads as a date is compared by its Julian day number. Any other text is
            // compared with the field's text form.
            if (const QDate d = readDate(right.text); d.isValid()) {
                node->kind = Node::Kind::NumberField;
                node->number = double(d.toJulianDay());
            } else {
                node->kind = Node::Kind::DateAsText;
                node->text = right.text;
            }
            break;
        case FieldTypeBoolean: {
            node->kind = Node::Kind::NumberField;
            if (right.kind == ValueKind::Boolean) {
                node->number = right.boolean ? 1 : 0;
            } else if (right.kind == ValueKind::Number) {
                // Any non-zero number counts as true, so [Flag] = 5 means the same as [Flag] = 1.
                // Texts are trimmed and compared in upper case.
                node->number = right.number != 0 ? 1 : 0;
            } else {
                const QString t = right.text.trimmed().toUpper();
                if (t == QLatin1String("T") || t == QLatin1String("TRUE") || t == QLatin1String("Y"))
                    node->number = 1;
                else if (t == QLatin1String("F") || t == QLatin1String("FALSE") || t == QLatin1String("N"))
                    node->number = 0;
                else
                    mismatch(left, right);
            }
            break;
        }
        default:
            mismatch(left, right);
        }
        return node;
    }

    /// An Or node; equalities of one field with constants are gathered into a set lookup.
    static NodePtr makeOr(std::vector<NodePtr> terms)
    {
        // Only Eq terms of NumberField or TextField are grouped, by kind and column, so date terms
        // turned into numbers take part too. For example, [A]=1 Or [A]=2 Or [A]=3 Or [A]=4 Or
        // [B]=5 becomes Or(NumberSet on A, [B]=5), while three equalities of A would stay as they
        // are.
        QHash<QPair<int, int>, std::vector<size_t>> groups;  // (kind, column) -> term positions
        for (size_t i = 0; i < terms.size(); ++i) {
            const Node &t = *terms[i];
            if (t.op == Op::Eq && (t.kind == Node::Kind::NumberField || t.kind == Node::Kind::TextField))
                groups[{int(t.kind), t.column}].push_back(i);
        }
        std::vector<NodePtr> kept;
        std::vector<bool> taken(terms.size(), false);
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            if (it.value().size() < SetLookupThreshold)
                continue;
            auto set = std::make_unique<Node>();
            const bool numeric = it.key().first == int(Node::Kind::NumberField);
            set->kind = numeric ? Node::Kind::NumberSet : Node::Kind::TextSet;
            set->column = it.key().second;
            for (size_t i : it.value()) {
                if (numeric)
                    set->numbers.insert(terms[i]->number + 0.0);  // +0.0 folds -0 into 0
                else
                    set->texts.insert(terms[i]->text);
                taken[i] = true;
            }
            kept.push_back(std::move(set));
        }
        // Set nodes come first and the remaining terms follow in their order. Every term is a pure
        // test, so this order leaves the result unchanged.
        for (size_t i = 0; i < terms.size(); ++i) {
            if (!taken[i])
                kept.push_back(std::move(terms[i]));
        }
        // When all terms went into one set, that set is returned without an Or around it.
        if (kept.size() == 1)
            return std::move(kept.front());
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Or;
        node->children = std::move(kept);
        return node;
    }

    Lexer mLexer;
    const Schema &mSchema;
    Token mToken;
};

// featureid reads the feature's id (the stored field's checked value where the data set has
// one), never the raw stored field: the name means the one column the feature sets show.
bool isNull(const DataSet &data, int index, int column)
{
    // An id of 0 or less counts as null, so "featureid = 0" never matches.
    return column == FeatureIdColumn ? data.featureId(index) <= 0 : data.isNull(index, column);
}

double numberOf(const DataSet &data, int index, int column)
{
    return column == FeatureIdColumn ? double(data.featureId(index)) : data.number(index, column);
}

QString textOf(const DataSet &data, int index, int column)
{
    return column == FeatureIdColumn ? QString::number(data.featureId(index)) : data.valueText(index, column);
}

int typeOf(const DataSet &data, int column)
{
    return column == FeatureIdColumn ? int(FieldTypeLong) : data.fields()[column].type;
}

// Stops at the first true child of an Or and the first false child of an And. A null operand makes
// every comparison false, Ne included: a null [A] fails [A] <> 1.
bool evaluate(const Node &node, const DataSet &data, int index)
{
    switch (node.kind) {
    case Node::Kind::Or:
        for (const NodePtr &child : node.children) {
            if (evaluate(*child, data, index))
                return true;
        }
        return false;
    case Node::Kind::And:
        for (const NodePtr &child : node.children) {
            if (!evaluate(*child, data, index))
                return false;
        }
        return true;
    case Node::Kind::Constant:
        return node.constant;
    case Node::Kind::NumberField:
        return !isNull(data, index, node.column) && compareWith(node.op, numberOf(data, index, node.column), node.number);
    case Node::Kind::TextField:
        return !isNull(data, index, node.column)
               && compareOrder(node.op, data.text(index, node.column).compare(node.text));
    case Node::Kind::TextAsNumber: {
        double value = 0;
        // A text that does not read as a number fails the comparison instead of raising an error.
        return !isNull(data, index, node.column) && readNumber(data.text(index, node.column), &value)
               && compareWith(node.op, value, node.number);
    }
    case Node::Kind::DateAsText:
        return !isNull(data, index, node.column)
               && compareOrder(node.op, data.valueText(index, node.column).compare(node.text));
    case Node::Kind::LikeField:
        if (isNull(data, index, node.column))
            return false;
        // Text fields are matched on their text; other fields on their text form, or on the id for
        // featureid.
        if (typeOf(data, node.column) == FieldTypeText)
            return node.pattern->matches(data.text(index, node.column));
        return node.pattern->matches(textOf(data, index, node.column));
    case Node::Kind::FieldField: {
        if (isNull(data, index, node.column) || isNull(data, index, node.otherColumn))
            return false;
        const int a = typeOf(data, node.column);
        const int b = typeOf(data, node.otherColumn);
        // Fields are compared as numbers only when neither is text and both or neither are dates.
        // Otherwise their text forms are compared: a Long 10 against a text "9" compares "10" with
        // "9".
        if (a != FieldTypeText && b != FieldTypeText && (a == FieldTypeDate) == (b == FieldTypeDate))
            return compareWith(node.op, numberOf(data, index, node.column), numberOf(data, index, node.otherColumn));
        return compareOrder(node.op, textOf(data, index, node.column).compare(textOf(data, index, node.otherColumn)));
    }
    case Node::Kind::NumberSet:
        // Adding 0.0 turns -0 into 0, as in the set, so both find the same entry.
        return !isNull(data, index, node.column) && node.numbers.count(numberOf(data, index, node.column) + 0.0) > 0;
    case Node::Kind::TextSet:
        return !isNull(data, index, node.column) && node.texts.contains(data.text(index, node.column));
    }
    return false;
}

} // namespace

Expression::Expression(const QString &text, const DataSet &dataSet)
    : Expression(text, dataSet.fields())
{}

// Blank text leaves no root, so the expression is empty and matches everything. Errors in the text
// throw ExpressionError from here. The nodes keep column indexes, not names, so the local schema
// is not needed afterwards.
Expression::Expression(const QString &text, const QList<FieldInfo> &fields)
{
    if (text.trimmed().isEmpty())
        return;
    const Schema schema(fields);
    Parser parser(text, schema);
    mRoot = parser.parse();
}

Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

bool Expression::isEmpty() const
{
    return !mRoot;
}

bool Expression::matches(const DataSet &dataSet, int index) const
{
    // An empty expression matches every record.
    return !mRoot || evaluate(*mRoot, dataSet, index);
}

std::vector<int> Expression::filter(const DataSet &dataSet, const std::vector<int> &indexes) const
{
    // An empty expression returns all the indexes; otherwise the matching ones are kept in their
    // order.
    if (!mRoot)
        return indexes;
    std::vector<int> result;
    for (int index : indexes) {
        if (evaluate(*mRoot, dataSet, index))
            result.push_back(index);
    }
    return result;
}

// Doubles every quote and wraps the text in quotes, so it's becomes 'it''s', which Lexer reads
// back as it's.
QString quoteExpressionText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace korvis::map
