#include "platform/common/casefold.h"

#include <QChar>

namespace korvis {

namespace {

inline unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

/// Invalid bytes map into the lone-surrogate area no valid UTF-8 text can reach, each to itself.
constexpr char32_t kInvalidByte = 0xDC00;

/// Decodes the code point at `i` and moves `i` past it.
char32_t decodeUtf8(const unsigned char *s, std::size_t n, std::size_t &i)
{
    const unsigned char lead = s[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    }
    if (length == 0 || i + length > n) {
        ++i;
        return kInvalidByte | lead;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = s[i + k];
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kInvalidByte | lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kInvalidByte | lead;
    }
    i += length;
    return c;
}

} // namespace

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return foldAscii(static_cast<unsigned char>(c));
    return QChar::toCaseFolded(c);
}

int compareFoldedUtf8(const unsigned char *a, std::size_t aSize, const unsigned char *b, std::size_t bSize)
{
    std::size_t i = 0;
    std::size_t j = 0;
    // Both sides stay on the same byte offset while they are ASCII, where one byte is one letter;
    // the first non-ASCII byte on either side hands over to decoding (a non-ASCII letter may fold
    // to an ASCII one, as the Kelvin sign does).
    while (i < aSize && i < bSize) {
        const unsigned char x = a[i];
        const unsigned char y = b[i];
        if ((x | y) >= 0x80)
            break;
        if (x != y) {
            const unsigned char fx = foldAscii(x);
            const unsigned char fy = foldAscii(y);
            if (fx != fy)
                return fx < fy ? -1 : 1;
        }
        ++i;
    }
    j = i;
    while (i < aSize && j < bSize) {
        const char32_t x = foldCase(decodeUtf8(a, aSize, i));
        const char32_t y = foldCase(decodeUtf8(b, bSize, j));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return int(i < aSize) - int(j < bSize);
}

} // namespace korvis
