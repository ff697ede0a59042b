#include "dialectfunctions.h"

#include "platform/common/casefold.h"
#include "platform/common/wildcard.h"

#include <QChar>
#include <QString>
#include <cstring>
#include <string>
#include <sqlite3.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvis::engine {

namespace {

// A pattern compiled once per statement, with a fast path for "*literal*" over ASCII literals, the
// commonest pattern of all (a title or abstract search).
struct CompiledPattern
{
    explicit CompiledPattern(const QString &pattern)
        : wildcard(pattern)
    {
        if (pattern.size() >= 2 && pattern.front() == QLatin1Char('*') && pattern.back() == QLatin1Char('*')) {
            const QStringView inner = QStringView(pattern).mid(1, pattern.size() - 2);
            bool plain = !inner.isEmpty();
            for (QChar c : inner) {
                const char16_t u = c.unicode();
                if (u >= 0x80 || u == u'*' || u == u'?' || u == u'#' || u == u'[' || u == u']') {
                    plain = false;
                    break;
                }
                needle += char(u >= 'A' && u <= 'Z' ? u + 32 : u);
            }
            containsAscii = plain;
        }
    }
    korvis::WildcardPattern wildcard;
    bool containsAscii = false;
    std::string needle; // lower case
};

inline unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Whether the needle (lower case) stands at p, ASCII letters compared without regard to case.
inline bool matchesAt(const unsigned char *p, const std::string &needle)
{
    for (size_t k = 0; k < needle.size(); ++k) {
        if (foldAscii(p[k]) != static_cast<unsigned char>(needle[k]))
            return false;
    }
    return true;
}

// Finds the ASCII needle in the text without regard to ASCII case. The candidates (bytes equal
// to the needle's first character in either case) are found sixteen at a time.
bool containsAsciiFolded(const unsigned char *s, size_t n, const std::string &needle)
{
    const size_t m = needle.size();
    if (n < m)
        return false;
    const size_t starts = n - m + 1; // positions where the needle could begin
    const unsigned char first = static_cast<unsigned char>(needle[0]);
    size_t i = 0;
#if defined(__SSE2__)
    // For a letter, OR-ing 0x20 into each byte maps exactly its two cases (and nothing else) onto
    // the lower-case letter; any other character is compared as it is.
    const bool letter = first >= 'a' && first <= 'z';
    const __m128i target = _mm_set1_epi8(char(first));
    const __m128i caseBit = _mm_set1_epi8(letter ? 0x20 : 0);
    for (; i + 16 <= starts; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, caseBit), target)));
        while (mask) {
            if (matchesAt(s + i + unsigned(__builtin_ctz(mask)), needle))
                return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < starts; ++i) {
        if (foldAscii(s[i]) == first && matchesAt(s + i, needle))
            return true;
    }
    return false;
}

bool isAscii(const unsigned char *s, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    if (_mm_movemask_epi8(any) != 0)
        return false;
#endif
    for (; i < n; ++i) {
        if (s[i] >= 0x80)
            return false;
    }
    return true;
}

void destroyPattern(void *p)
{
    delete static_cast<CompiledPattern *>(p);
}

bool matchText(const CompiledPattern &compiled, sqlite3_value *value)
{
    const auto *txt = sqlite3_value_text(value);
    const size_t txtLen = size_t(sqlite3_value_bytes(value));
    if (!txt)
        return compiled.wildcard.matches(QStringView());
    if (compiled.containsAscii) {
        // UTF-8 multi-byte sequences hold no ASCII bytes, so a byte search finds exactly the ASCII
        // needle. Only a text with non-ASCII letters (which may fold to ASCII ones, as the Kelvin
        // sign does) needs the full matcher after a miss.
        if (containsAsciiFolded(txt, txtLen, compiled.needle))
            return true;
        if (isAscii(txt, txtLen))
            return false;
    } else if (char16_t units[512]; txtLen <= std::size(units) && isAscii(txt, txtLen)) {
        // ASCII is its own UTF-16, code unit by code unit: widen it on the stack instead of
        // decoding it into a new string.
        for (size_t i = 0; i < txtLen; ++i)
            units[i] = txt[i];
        return compiled.wildcard.matches(QStringView(units, qsizetype(txtLen)));
    }
    return compiled.wildcard.matches(QString::fromUtf8(reinterpret_cast<const char *>(txt), qsizetype(txtLen)));
}

void likeFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return; // Null result
    // The pattern is compiled once per statement (SQLite keeps it while the pattern argument
    // stays the same, a literal or a bound parameter).
    auto *compiled = static_cast<CompiledPattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!compiled) {
        const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                                  sqlite3_value_bytes(argv[0]));
        sqlite3_set_auxdata(ctx, 0, new CompiledPattern(pattern), destroyPattern);
        compiled = static_cast<CompiledPattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!compiled) {
            // SQLite could not keep it (out of memory): match once without the cache.
            const CompiledPattern local(pattern);
            sqlite3_result_int(ctx, matchText(local, argv[1]) ? 1 : 0);
            return;
        }
    }
    sqlite3_result_int(ctx, matchText(*compiled, argv[1]) ? 1 : 0);
}

int caseCollation(void *, int aSize, const void *a, int bSize, const void *b)
{
    return korvis::compareFoldedUtf8(static_cast<const unsigned char *>(a), size_t(aSize),
                                     static_cast<const unsigned char *>(b), size_t(bSize));
}

} // namespace

void registerCaseCollation(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, caseCollation, nullptr);
}

void registerDialectFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
    // The dialect has no ESCAPE clause; the three-argument form matches as the two-argument one.
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr, nullptr);
}

bool dialectLikeMatch(QStringView text, QStringView pattern)
{
    return korvis::wildcardMatch(text, pattern);
}

} // namespace korvis::engine
