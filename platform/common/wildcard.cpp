#include "platform/common/wildcard.h"

#include "platform/common/casefold.h"

#include <QChar>

namespace korvis {

namespace {

// The engine's one case rule, so `Like` and `=` agree on every letter.
inline char32_t fold(char32_t c)
{
    return foldCase(c);
}

/// Reads the code point at `index` and moves `index` past it; a lone surrogate counts as itself.
char32_t nextCodePoint(QStringView text, qsizetype &index)
{
    const char16_t unit = text[index].unicode();
    ++index;
    if (QChar::isHighSurrogate(unit) && index < text.size() && QChar::isLowSurrogate(text[index].unicode())) {
        const char16_t low = text[index].unicode();
        ++index;
        return QChar::surrogateToUcs4(unit, low);
    }
    return unit;
}

} // namespace

WildcardPattern::WildcardPattern(QStringView pattern)
{
    qsizetype i = 0;
    const qsizetype size = pattern.size();
    while (i < size) {
        const char32_t c = nextCodePoint(pattern, i);
        switch (c) {
        case '*':
            // A run of stars means the same as one; collapsing keeps matching linear in them.
            if (mElements.empty() || mElements.back().kind != Kind::Star)
                mElements.push_back({Kind::Star});
            break;
        case '?':
            mElements.push_back({Kind::AnyChar});
            break;
        case '#':
            mElements.push_back({Kind::Digit});
            break;
        case '[': {
            std::vector<char32_t> members;
            bool closed = false;
            while (i < size) {
                const char32_t m = nextCodePoint(pattern, i);
                if (m == ']') {
                    closed = true;
                    break;
                }
                members.push_back(m);
            }
            if (!closed) {
                mError = QStringLiteral("Invalid pattern string: '[' without ']'");
                mElements.clear();
                mRanges.clear();
                return;
            }
            if (members.empty())
                break; // "[]" stands for the empty text
            Element element{Kind::Set};
            std::size_t from = 0;
            if (members.size() > 1 && members.front() == '!') {
                element.kind = Kind::NegatedSet;
                from = 1;
            }
            element.first = static_cast<unsigned>(mRanges.size());
            for (std::size_t k = from; k < members.size(); ++k) {
                // A '-' between two members makes a range; first or last it is itself.
                if (k + 2 < members.size() && members[k + 1] == '-') {
                    const char32_t low = members[k];
                    const char32_t high = members[k + 2];
                    if (low > high) {
                        mError = QStringLiteral("Invalid pattern string: descending range in '[...]'");
                        mElements.clear();
                        mRanges.clear();
                        return;
                    }
                    mRanges.push_back({low, high});
                    k += 2;
                } else {
                    const char32_t single = fold(members[k]);
                    mRanges.push_back({single, single});
                }
            }
            element.count = static_cast<unsigned>(mRanges.size()) - element.first;
            mElements.push_back(element);
            break;
        }
        default:
            mElements.push_back({Kind::Literal, fold(c)});
            break;
        }
    }
}

bool WildcardPattern::inSet(const Element &element, char32_t character) const
{
    const char32_t folded = fold(character);
    const char32_t lower = QChar::toLower(character);
    const char32_t upper = QChar::toUpper(character);
    for (unsigned k = element.first; k < element.first + element.count; ++k) {
        const Range &r = mRanges[k];
        for (const char32_t variant : {character, folded, lower, upper}) {
            if (variant >= r.low && variant <= r.high)
                return true;
        }
    }
    return false;
}

bool WildcardPattern::matchesOne(const Element &element, char32_t character) const
{
    switch (element.kind) {
    case Kind::AnyChar:
        return true;
    case Kind::Digit:
        return character >= '0' && character <= '9';
    case Kind::Literal:
        return fold(character) == element.literal;
    case Kind::Set:
        return inSet(element, character);
    case Kind::NegatedSet:
        return !inSet(element, character);
    case Kind::Star:
        break;
    }
    return false;
}

bool WildcardPattern::matches(QStringView text) const
{
    if (!isValid())
        return false;

    // Every element but '*' takes exactly one code point, so on a mismatch it is enough to let the
    // last '*' take one more character and retry from just after it: earlier stars never need to
    // give back what they took.
    constexpr std::size_t noStar = std::size_t(-1);
    const std::size_t count = mElements.size();
    std::size_t p = 0;
    qsizetype t = 0;
    std::size_t afterStar = noStar;
    qsizetype starText = 0;

    // When a literal follows the '*', the star can only end just before that literal's character;
    // skipping straight there keeps "*river*" over long texts a tight loop.
    const auto nextCandidate = [&](qsizetype from) {
        if (afterStar >= count || mElements[afterStar].kind != Kind::Literal)
            return from;
        const char32_t literal = mElements[afterStar].literal;
        // ASCII text is compared unit by unit against the literal's two cases; anything else is
        // decoded and folded (a non-ASCII character may fold to an ASCII letter, as U+212A to k).
        const char16_t lower = literal < 0x80 ? char16_t(literal) : 0;
        const char16_t upper = (literal >= 'a' && literal <= 'z') ? char16_t(literal - ('a' - 'A')) : lower;
        const char16_t *units = text.utf16();
        qsizetype i = from;
        while (i < text.size()) {
            const char16_t unit = units[i];
            if (unit < 0x80) {
                if (unit == lower || unit == upper)
                    return i;
                ++i;
                continue;
            }
            qsizetype next = i;
            if (fold(nextCodePoint(text, next)) == literal)
                return i;
            i = next;
        }
        return i;
    };

    while (t < text.size()) {
        if (p < count && mElements[p].kind == Kind::Star) {
            afterStar = ++p;
            starText = nextCandidate(t);
            t = starText;
            continue;
        }
        if (p < count) {
            qsizetype next = t;
            const char32_t c = nextCodePoint(text, next);
            if (matchesOne(mElements[p], c)) {
                t = next;
                ++p;
                continue;
            }
        }
        if (afterStar == noStar)
            return false;
        nextCodePoint(text, starText);
        starText = nextCandidate(starText);
        t = starText;
        p = afterStar;
    }
    while (p < count && mElements[p].kind == Kind::Star)
        ++p;
    return p == count;
}

bool wildcardMatch(QStringView text, QStringView pattern)
{
    return WildcardPattern(pattern).matches(text);
}

} // namespace korvis
