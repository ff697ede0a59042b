#pragma once

#include <QtGlobal>

#include <cmath>
#include <optional>

namespace korvis {

/// `number` as a 64-bit whole number; none when it has a fraction, is not finite, or lies outside
/// qint64's range, where converting it would be undefined (a double can hold far larger whole
/// numbers: 2^63 itself, 1e300).
inline std::optional<qint64> wholeNumber(double number)
{
    // -2^63 is the smallest qint64 and a double exactly; 2^63 is one past the largest. A NaN fails
    // both comparisons.
    if (!(number >= -0x1p63 && number < 0x1p63) || number != std::trunc(number))
        return std::nullopt;
    return qint64(number);
}

} // namespace korvis
