/*
 * Tests the wildcard matcher, which matches a whole text against a pattern regardless of case: '*'
 * takes any run, '?' one character (a surrogate pair counts as one), '#' one digit, and brackets
 * hold a set with ranges and '!' negation, while '%' and '_' are plain characters. A fixed table
 * pins these rules, invalid patterns must report an error and match nothing, a long run of stars
 * bounds the running time, and random patterns are compared with an equivalent regular expression.
 */
#include "platform/common/wildcard.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

using korvis::WildcardPattern;
using korvis::wildcardMatch;

namespace {

struct LikeCase
{
    const char16_t *text;
    const char16_t *pattern;
    bool expected;
};

// The rows also show that an empty pattern matches only empty text, that '[]' stands for nothing
// ("a[]b" matches "ab") and that '[[]' is a literal '['.
const LikeCase kCases[] = {
    // Plain text and case.
    {u"", u"", true},
    {u"a", u"", false},
    {u"", u"*", true},
    {u"", u"?", false},
    {u"river", u"RIVER", true},
    {u"Bcat01", u"b*", true},
    {u"Gcat01", u"b*", false},
    {u"xb", u"b*", false},
    // '*' anywhere, runs of '*'.
    {u"The Tarrow river basin", u"*river*", true},
    {u"The Tarrow RIVER", u"*river*", true},
    {u"riv", u"*river*", false},
    {u"abc", u"a**c", true},
    {u"abc", u"***", true},
    {u"abcabd", u"*ab?", true},
    {u"abcabc", u"*abd", false},
    {u"mississippi", u"*sip*", true},
    {u"mississippi", u"m*iss*ppi", true},
    {u"mississippi", u"m*iss*ppx", false},
    // Links of a category: '_' is itself, '*' does not skip the suffix check.
    {u"NORTH ARM_7", u"*_7", true},
    {u"NORTH ARM_17", u"*_7", false},
    {u"NORTH ARM_7", u"*_17", false},
    {u"LAKE_2_1", u"*_1", true},
    {u"LAKE_2_1", u"*_2", false},
    {u"LAKE21", u"*_1", false},
    // '%' and '_' are ordinary characters.
    {u"50%", u"50%", true},
    {u"500", u"50%", false},
    {u"a_b", u"a_b", true},
    {u"axb", u"a_b", false},
    // '?' and '#'.
    {u"abc", u"a?c", true},
    {u"ac", u"a?c", false},
    {u"a7c", u"a#c", true},
    {u"abc", u"a#c", false},
    {u"B12", u"?##", true},
    {u"B1x", u"?##", false},
    // Sets, ranges, negation.
    {u"b", u"[abc]", true},
    {u"B", u"[abc]", true},
    {u"d", u"[abc]", false},
    {u"m", u"[a-z]", true},
    {u"M", u"[a-z]", true},
    {u"m", u"[A-Z]", true},
    {u"5", u"[a-z]", false},
    {u"x", u"[a-cx-z]", true},
    {u"q", u"[a-cx-z]", false},
    {u"5", u"[!a-z]", true},
    {u"Q", u"[!a-z]", false},
    {u"!", u"[!]", true},
    {u"a", u"[!]", false},
    {u"-", u"[a-]", true},
    {u"-", u"[-a]", true},
    {u"b", u"[-a]", false},
    {u"*", u"[*]", true},
    {u"x", u"[*]", false},
    {u"?", u"[?]", true},
    {u"#", u"[#]", true},
    {u"1", u"[#]", false},
    // Literal brackets.
    {u"[x]", u"[[]x]", true},
    {u"x]", u"x]", true},
    {u"ab", u"a[]b", true},
    {u"a]", u"a[]]", true},
    // Non-ASCII: case folding by code point, astral characters are one character.
    {u"ÉCOLE", u"école", true},
    {u"Straße", u"STRAßE", true},
    {u"ΟΔΟΣ", u"οδος", true},
    {u"ΟΔΟΣ", u"οδοσ", true},
    {u"é", u"[à-ÿ]", true},
    {u"É", u"[à-ÿ]", true},
    {u"\U00010400", u"\U00010428", true},
    {u"\U00010400x", u"?x", true},
    {u"\U00010400", u"??", false},
    {u"\u212Aelvin", u"*kelvin", true}, // the Kelvin sign folds to an ASCII k
    {u"a\u212A", u"*k", true},
};

TEST(Wildcard, TableOfCases)
{
    for (const LikeCase &c : kCases) {
        const QString text = QString::fromUtf16(c.text);
        const QString pattern = QString::fromUtf16(c.pattern);
        EXPECT_EQ(wildcardMatch(text, pattern), c.expected)
            << "text \"" << text.toStdString() << "\" pattern \"" << pattern.toStdString() << '"';
    }
}

TEST(Wildcard, InvalidPatternsSayWhyAndMatchNothing)
{
    // Each is either an unclosed set or a range running backwards, as "[z-a]".
    for (const char16_t *bad : {u"[abc", u"a[", u"[z-a]", u"x*[!"}) {
        const WildcardPattern pattern{QString::fromUtf16(bad)};
        EXPECT_FALSE(pattern.isValid()) << QString::fromUtf16(bad).toStdString();
        EXPECT_TRUE(pattern.errorString().startsWith(u"Invalid pattern string"));
        // An invalid pattern refuses even the empty text, while a default-constructed pattern
        // accepts it.
        EXPECT_FALSE(pattern.matches(u"abc"));
        EXPECT_FALSE(pattern.matches(u""));
    }
    EXPECT_TRUE(WildcardPattern(u"[a-z]").isValid());
    EXPECT_TRUE(WildcardPattern().matches(u""));
}

TEST(Wildcard, ManyStarsDoNotBacktrackExponentially)
{
    // Backtracking through every earlier '*' would take ages here; the matcher finishes at once.
    const QString text(20000, QLatin1Char('a'));
    QString pattern;
    for (int i = 0; i < 30; ++i)
        pattern += QStringLiteral("*a");
    // Without a 'b' the match must fail; with one appended at the end it must succeed, so a fast
    // answer is also checked to be a right one.
    EXPECT_FALSE(wildcardMatch(text, pattern + QStringLiteral("*b")));
    EXPECT_TRUE(wildcardMatch(text + QLatin1Char('b'), pattern + QStringLiteral("*b")));
}

// Reference: the same pattern spelled as a regular expression, matched by PCRE caselessly.
QString toRegex(const QStringList &tokens)
{
    // Maps each token to a regex: '*' to '.*', '?' to '.', '#' to '[0-9]', '[]' to nothing, a
    // bracketed set to a character class and any other token to its escaped text. Tokens are
    // translated whole, so the '[' inside '[[]' never opens a class.
    QString regex;
    for (const QString &token : tokens) {
        if (token == u"*")
            regex += QStringLiteral(".*");
        else if (token == u"?")
            regex += QStringLiteral(".");
        else if (token == u"#")
            regex += QStringLiteral("[0-9]");
        else if (token == u"[]")
            continue;
        else if (token.startsWith(u'[')) {
            QString body = token.mid(1, token.size() - 2);
            QString set;
            // A leading '!' negates only when something follows it: "[!]" keeps body "!" and
            // becomes a class holding a literal '!', while "[!0-9]" becomes [^0-9].
            if (body.size() > 1 && body.startsWith(u'!')) {
                set = QStringLiteral("[^");
                body.remove(0, 1);
            } else {
                set = QStringLiteral("[");
            }
            for (qsizetype i = 0; i < body.size(); ++i) {
                // A '-' with a character on each side makes a range; anywhere else it is literal,
                // so the body "-b" of "[-b]" has i=0 with i+2<2 false and emits an escaped '-' and
                // then 'b'.
                if (i + 2 < body.size() && body[i + 1] == u'-') {
                    set += QRegularExpression::escape(body.mid(i, 1)) + u'-'
                        + QRegularExpression::escape(body.mid(i + 2, 1));
                    i += 2;
                } else {
                    set += QRegularExpression::escape(body.mid(i, 1));
                }
            }
            regex += set + u']';
        } else {
            regex += QRegularExpression::escape(token);
        }
    }
    return regex;
}

TEST(Wildcard, AgreesWithRegexReferenceOnRandomPatterns)
{
    const QStringList tokenPool = {u"a"_qs, u"A"_qs, u"b"_qs, u"é"_qs, u"É"_qs, u"1"_qs, u"%"_qs, u"_"_qs,
                                   u"]"_qs, u"*"_qs, u"*"_qs, u"?"_qs, u"#"_qs, u"[ab]"_qs, u"[!a]"_qs,
                                   u"[a-c]"_qs, u"[!0-9]"_qs, u"[[]"_qs, u"[é]"_qs, u"[]"_qs, u"[-b]"_qs};
    const QString textAlphabet = QStringLiteral("aAbBcÉé1[]%_");
    // A fixed seed makes every run draw the same patterns and texts, so a failure can be
    // reproduced.
    std::mt19937 random(20240611u);
    for (int round = 0; round < 4000; ++round) {
        QStringList tokens;
        // random() % 7 gives 0 to 6 tokens, so the empty pattern is compared as well.
        const int tokenCount = int(random() % 7);
        for (int i = 0; i < tokenCount; ++i)
            tokens << tokenPool[random() % tokenPool.size()];
        const QString pattern = tokens.join(QString());
        // Anchored so the whole text must match, caseless as the matcher is, and with '.' matching
        // any character including a line break.
        const QRegularExpression reference(
            QRegularExpression::anchoredPattern(toRegex(tokens)),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        ASSERT_TRUE(reference.isValid()) << toRegex(tokens).toStdString();
        const WildcardPattern compiled(pattern);
        ASSERT_TRUE(compiled.isValid()) << pattern.toStdString();
        for (int k = 0; k < 8; ++k) {
            QString text;
            // Texts are 0 to 7 characters drawn from letters in both cases, accented letters, a
            // digit, brackets, '%' and '_', the characters the pool's tokens can test.
            const int length = int(random() % 8);
            for (int i = 0; i < length; ++i)
                text += textAlphabet[random() % textAlphabet.size()];
            ASSERT_EQ(compiled.matches(text), reference.match(text).hasMatch())
                << "text \"" << text.toStdString() << "\" pattern \"" << pattern.toStdString() << '"';
        }
    }
}

} // namespace
