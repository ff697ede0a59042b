#pragma once

#include "maperror.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace korvis::map {

class DataSet;
struct FieldInfo;

/// A syntax error, an unknown field or a comparison of incompatible types in an expression.
class ExpressionError : public MapError
{
public:
    using MapError::MapError;
};

/// A compiled attribute condition of a layer search.
///
/// Grammar (keywords without regard to case):
///     expression := term { Or term }          term := factor { And factor }
///     factor     := "(" expression ")" | operand op operand
///     op         := = | <> | > | >= | < | <= | Like
///     operand    := field | number | 'text' | True | False
/// A field is a name (letters, digits, "_"; no case) or a name in square brackets; "featureid" is
/// every feature's id (DataSet::featureId, also where the .dbf stores a featureid field; a feature
/// without an id is Null). Texts are in single quotes with '' for a quote inside. Like takes the
/// wildcards * ? # [..] [!..] and compares without regard to case; = <> < > compare texts exactly.
///
/// Comparisons: numbers with numbers; a text literal against a numeric field must read as a
/// number; a text field against a number compares the field's text read as a number (a text that
/// is not a number matches nothing); a date field against a text compares dates when the text
/// reads as a date (yyyy-MM-dd, yyyyMMdd, M/d/yyyy), else the date's text yyyy-MM-dd with the text.
/// A Null value satisfies no comparison. The empty (or blank) expression is no condition.
///
/// Long Or/And chains are parsed in a loop into one flat node (recursion only follows parentheses,
/// which nest at most 200 deep); an Or of equalities of one
/// field with constants (featureid = 1 or featureid = 7 ...) becomes a hash lookup.
class Expression
{
public:
    /// Parses `text` against the data set's fields; throws ExpressionError.
    Expression(const QString &text, const DataSet &dataSet);
    /// Parses against a field list (featureid is always known). Throws ExpressionError.
    Expression(const QString &text, const QList<FieldInfo> &fields);
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    /// True for the empty text: every feature matches.
    bool isEmpty() const;
    /// Whether feature `index` of `dataSet` (which must have the fields it was parsed against)
    /// satisfies the condition.
    bool matches(const DataSet &dataSet, int index) const;
    /// The members of `indexes` that match, in order.
    std::vector<int> filter(const DataSet &dataSet, const std::vector<int> &indexes) const;

    struct Node;

private:
    std::unique_ptr<Node> mRoot;
};

/// `text` in single quotes with every ' doubled: the one way to put a value into an expression.
QString quoteExpressionText(const QString &text);

} // namespace korvis::map
