#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace korvis {

/// A compiled pattern of the `Like` operator as the database dialect and the map expressions know it.
///
/// Syntax:
///   - `*` any run of characters (also none), `?` exactly one character, `#` one digit 0-9;
///   - `[abc]` one character of the set, `[a-z]` a range, `[!a-z]` one character outside the set;
///     inside brackets `*`, `?`, `#` and `[` stand for themselves, so `[[]` is a literal `[`;
///     `-` first or last in a set is itself, and `!` alone (`[!]`) is the set holding `!`;
///   - `[]` matches nothing (the empty text in that place);
///   - every other character, `%`, `_` and a `]` outside brackets included, stands for itself.
/// Letters compare without regard to case (Unicode simple case folding, so `É` matches `é` and
/// `Σ` matches `ς`); a range matches a character when the character or one of its case variants
/// lies inside it. `?` and sets take one Unicode code point, surrogate pairs included.
///
/// A bracket left open or a descending range (`[z-a]`) makes the pattern invalid; an invalid
/// pattern matches nothing and says why in errorString().
///
/// Matching is O(text × pattern) at worst and needs no allocation: a failure after a `*` goes back
/// only to the last `*`, never through every earlier one.
class WildcardPattern
{
public:
    /// The empty pattern: matches only the empty text.
    WildcardPattern() = default;
    explicit WildcardPattern(QStringView pattern);

    bool isValid() const { return mError.isEmpty(); }
    /// Why the pattern is invalid; empty for a valid pattern.
    const QString &errorString() const { return mError; }

    /// True when the whole of `text` matches the pattern.
    bool matches(QStringView text) const;

private:
    enum class Kind : unsigned char { Star, AnyChar, Digit, Literal, Set, NegatedSet };
    struct Element
    {
        Kind kind;
        char32_t literal = 0;   // folded character of a Literal
        unsigned first = 0;     // Set / NegatedSet: range of mRanges
        unsigned count = 0;
    };
    struct Range
    {
        char32_t low;
        char32_t high;
    };

    bool matchesOne(const Element &element, char32_t character) const;
    bool inSet(const Element &element, char32_t character) const;

    std::vector<Element> mElements;
    std::vector<Range> mRanges;
    QString mError;
};

/// True when `text` matches the `Like` pattern `pattern` (see WildcardPattern); false for an invalid
/// pattern. Callers that match many texts against one pattern should compile a WildcardPattern once.
bool wildcardMatch(QStringView text, QStringView pattern);

} // namespace korvis
