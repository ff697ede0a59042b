/*
 * Checks the folded UTF-8 comparison in two ways: against fixed pairs in both directions, and
 * against lower-cased byte order for random ASCII words.
 */
#include "platform/common/casefold.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace {

int compare(const QByteArray &a, const QByteArray &b)
{
    const int r = korvis::compareFoldedUtf8(reinterpret_cast<const unsigned char *>(a.constData()), size_t(a.size()),
                                            reinterpret_cast<const unsigned char *>(b.constData()), size_t(b.size()));
    // Reduces any result to its sign, e.g. -7 gives 0 - 1 = -1, so the tests can compare against
    // -1, 0 or 1.
    return (r > 0) - (r < 0);
}

TEST(CaseFold, LettersOfEveryScriptCompareWithoutCase)
{
    const struct
    {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"abc", "ABC", 0},   {"abc", "ABD", -1},         {"", "a", -1},         {"Åsa", "åSA", 0},
        {"ΣΟΦΟΣ", "σοφος", 0}, {"Σ", "ς", 0},            {"K", "\u212A", 0},    {"straẞe", "STRAßE", 0},
        {"Éz", "éa", 1},     {"a_", "A", 1},             {"_", "a", -1},        {"東京", "東京", 0},
        {"🐟X", "🐟x", 0},    {"x\xff", "x\xfe", 1},       {"\xc3", "\xc3\xa9", 1}, {"ab\xe9", "AB\xc9", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.a << " / " << c.b;
        // Swapping the arguments must negate the result, which also holds for equal pairs.
        EXPECT_EQ(compare(c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(CaseFold, AsciiOrdersAsLowerCaseBytes)
{
    // The order SQLite's own NOCASE gives ASCII text, which indexes written before relied on.
    QRandomGenerator random(15);
    // The fixed seed makes the words the same on each run; each word is zero to five printable
    // ASCII characters.
    const auto word = [&] {
        std::string s(size_t(random.bounded(0, 6)), ' ');
        for (char &c : s)
            c = char(random.bounded(0x20, 0x7f));
        return s;
    };
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    for (int i = 0; i < 5000; ++i) {
        const std::string a = word(), b = word();
        // The expected order is a plain byte comparison of the lower-cased strings.
        const int expected = (lower(a) > lower(b)) - (lower(a) < lower(b));
        EXPECT_EQ(compare(QByteArray::fromStdString(a), QByteArray::fromStdString(b)), expected) << a << " / " << b;
    }
}

} // namespace
