// The `Like` matcher on a pattern and a text (parted by a byte 0xFF). Checks: the map's
// korvis::WildcardPattern, the engine's matcher and SQL's LIKE agree, and all three agree with an
// independent reading of the documented syntax: the pattern translated to a regular expression
// (std::wregex) over the text with its case variants written out.
//
// The regular expression sees each character of the text as four code points: its simple case
// folding, itself, its lower case and its upper case. A letter of the pattern matches the folded
// one; `#` looks at the character itself; a range matches when any of the four lies in it.

#include "fuzz/fuzzcommon.h"

#include "platform/common/wildcard.h"
#include "platform/engine/dialectfunctions.h"

#include <QChar>
#include <QStringList>

#include <regex>
#include <string>
#include <vector>

#include <sqlite3.h>

using namespace korvis;

namespace {

std::vector<char32_t> codePoints(const QString &text)
{
    std::vector<char32_t> points;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            points.push_back(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else {
            points.push_back(unit); // a lone surrogate is a character of its own
        }
    }
    return points;
}

// One code point written so that the regular expression reads it literally, in or out of brackets.
// Letters, digits and code points past ASCII stand as they are; the rest as \uXXXX (all ASCII).
std::wstring literal(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80)
        return std::wstring(1, wchar_t(c));
    wchar_t escaped[8];
    std::swprintf(escaped, 8, L"\\u%04X", unsigned(c));
    return escaped;
}

const std::wstring kAny = L"[\\s\\S]";

/// The regular expression of a valid pattern, or nothing when the pattern is invalid (a bracket
/// left open or a descending range).
std::optional<std::wstring> translate(const QString &pattern)
{
    const std::vector<char32_t> p = codePoints(pattern);
    std::wstring re;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == '*') {
            re += L"(?:" + kAny + L"{4})*";
        } else if (c == '?') {
            re += kAny + L"{4}";
        } else if (c == '#') {
            re += kAny + L"[0-9]" + kAny + L"{2}";
        } else if (c == '[') {
            std::size_t end = i + 1;
            while (end < p.size() && p[end] != ']')
                ++end;
            if (end == p.size())
                return std::nullopt;
            std::vector<char32_t> members(p.begin() + std::ptrdiff_t(i) + 1, p.begin() + std::ptrdiff_t(end));
            i = end;
            if (members.empty())
                continue; // the empty text
            const bool negated = members.size() > 1 && members.front() == '!';
            if (negated)
                members.erase(members.begin());
            // Single members compare as letters do (folded); ranges take any case variant.
            std::wstring singles;
            std::wstring ranges;
            for (std::size_t k = 0; k < members.size(); ++k) {
                if (k + 2 < members.size() && members[k + 1] == '-') {
                    if (members[k] > members[k + 2])
                        return std::nullopt;
                    ranges += literal(members[k]) + L'-' + literal(members[k + 2]);
                    k += 2;
                } else {
                    singles += literal(QChar::toCaseFolded(members[k]));
                }
            }
            std::wstring any;
            if (!singles.empty())
                any += L"[" + singles + L"]" + kAny + L"{3}";
            if (!ranges.empty()) {
                const std::wstring set = L"[" + ranges + L"]";
                for (int at = 0; at < 4; ++at) {
                    if (!any.empty())
                        any += L'|';
                    any += kAny + L"{" + std::to_wstring(at) + L"}" + set + kAny + L"{" + std::to_wstring(3 - at) + L"}";
                }
            }
            re += negated ? L"(?!" + any + L")" + kAny + L"{4}" : L"(?:" + any + L")";
        } else {
            re += literal(QChar::toCaseFolded(c)) + kAny + L"{3}";
        }
    }
    return re;
}

std::wstring variants(const QString &text)
{
    std::wstring out;
    for (const char32_t c : codePoints(text)) {
        out += wchar_t(QChar::toCaseFolded(c));
        out += wchar_t(c);
        out += wchar_t(QChar::toLower(c));
        out += wchar_t(QChar::toUpper(c));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    static sqlite3 *raw = fuzz::openRaw(QStringLiteral(":memory:"));
    const std::vector<QByteArray> parts = fuzz::splitInput(data, size, 2);
    const QString pattern = QString::fromUtf8(parts[0]);
    const QString text = QString::fromUtf8(parts[1]);

    const WildcardPattern compiled(pattern);
    const bool map = compiled.isValid() && compiled.matches(text);
    const bool engineMatch = engine::dialectLikeMatch(text, pattern);
    if (map != engineMatch)
        fuzz::fail("the map and the engine match differently", pattern + QStringLiteral(" / ") + text);

    bool ok = false;
    const QStringList rows = fuzz::rowsOf(raw, QStringLiteral("SELECT ?1 LIKE ?2"), {text, pattern}, &ok);
    if (ok && rows.size() == 1 && rows[0] != QStringLiteral("1:%1").arg(map ? 1 : 0))
        fuzz::fail("LIKE in SQL differs from the matcher", pattern + QStringLiteral(" / ") + text + u' ' + rows[0]);

    // The regular expression backtracks (and recurses) in the text's length and the stars' count:
    // only short inputs reach it, which is where the syntax's corners are anyway.
    if (pattern.size() > 64 || text.size() > 64 || pattern.count(u'*') > 4)
        return 0;
    const std::optional<std::wstring> expression = translate(pattern);
    if (expression.has_value() != compiled.isValid())
        fuzz::fail("the matcher and the regular expression differ on the pattern's validity", pattern);
    if (!expression)
        return 0;
    bool expected = false;
    try {
        expected = std::regex_match(variants(text), std::wregex(*expression, std::regex::ECMAScript));
    } catch (const std::regex_error &error) {
        fuzz::fail("the pattern's regular expression was refused", pattern + u' ' + QString::fromLocal8Bit(error.what()));
    }
    if (expected != map)
        fuzz::fail("the matcher and the regular expression disagree", pattern + QStringLiteral(" / ") + text);
    return 0;
}
