#include "dialectfunctions.h"

#include "platform/common/wildcard.h"

#include <QChar>
#include <QString>
#include <cstring>
#include <string>
#include <sqlite3.h>
#include <vector>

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

bool containsAsciiFolded(const unsigned char *s, int n, const std::string &needle)
{
    const size_t m = needle.size();
    if (size_t(n) < m)
        return false;
    const unsigned char first = needle[0];
    const unsigned char firstUpper = (first >= 'a' && first <= 'z') ? first - 32 : first;
    for (int i = 0; i + int(m) <= n; ++i) {
        const unsigned char c = s[i];
        if (c != first && c != firstUpper)
            continue;
        size_t k = 1;
        for (; k < m; ++k) {
            unsigned char d = s[i + k];
            if (d >= 'A' && d <= 'Z')
                d += 32;
            if (d != static_cast<unsigned char>(needle[k]))
                break;
        }
        if (k == m)
            return true;
    }
    return false;
}

void destroyPattern(void *p)
{
    delete static_cast<CompiledPattern *>(p);
}

bool matchText(const CompiledPattern &compiled, sqlite3_value *value)
{
    const auto *txt = sqlite3_value_text(value);
    const int txtLen = sqlite3_value_bytes(value);
    if (compiled.containsAscii) {
        // UTF-8 multi-byte sequences hold no ASCII bytes, so a byte search finds exactly the ASCII
        // needle. Only a text with non-ASCII letters (which may fold to ASCII ones, as the Kelvin
        // sign does) needs the full matcher after a miss.
        if (containsAsciiFolded(txt, txtLen, compiled.needle))
            return true;
        bool ascii = true;
        for (int i = 0; i < txtLen; ++i) {
            if (txt[i] >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii)
            return false;
    }
    return compiled.wildcard.matches(QString::fromUtf8(reinterpret_cast<const char *>(txt), txtLen));
}

void likeFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return; // Null result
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

} // namespace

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
