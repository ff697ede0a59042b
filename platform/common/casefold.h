#pragma once

#include <cstddef>

namespace korvis {

/// The one letter-case rule of the engine and the map's `Like`: Unicode simple case folding, so
/// "Å" equals "å", "Σ", "σ" and "ς" are one letter, and the Kelvin sign is "k". ASCII is folded
/// without a table look-up.
char32_t foldCase(char32_t c);

/// Compares two UTF-8 texts letter by letter after folding each code point with foldCase(); a
/// text that is a prefix of the other sorts first. Returns <0, 0 or >0. A byte that starts no
/// valid UTF-8 sequence counts as one character of its own, so any bytes compare and the order
/// stays total. Runs of ASCII are compared byte by byte without decoding.
int compareFoldedUtf8(const unsigned char *a, std::size_t aSize, const unsigned char *b, std::size_t bSize);

} // namespace korvis
