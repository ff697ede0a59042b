/*
 * Checks that wholeNumber gives a qint64 only for finite doubles with no fractional part inside
 * qint64's range, and nullopt for fractions, NaN, infinities and anything below -2^63 or at or
 * above 2^63.
 */
#include "platform/common/wholenumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using korvis::wholeNumber;

TEST(WholeNumber, TakesWholeNumbersOfTheRangeAndNothingElse)
{
    // 2^63 is one past qint64's maximum and so is refused, while -2^63 is exactly the minimum; the
    // literal 9007199254740993.0 has no exact double and becomes 9007199254740992 before the call.
    constexpr double kTwo63 = 9223372036854775808.0;
    const struct
    {
        double number;
        std::optional<qint64> whole;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {7.0, 7},
        {-40.0, -40},
        {2147483648.0, 2147483648LL},
        {9007199254740993.0, 9007199254740992LL},
        {-kTwo63, std::numeric_limits<qint64>::min()},
        {std::nextafter(kTwo63, 0.0), 9223372036854774784LL},
        {kTwo63, std::nullopt},
        {std::nextafter(-kTwo63, -1e300), std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {0.5, std::nullopt},
        {-2.25, std::nullopt},
        {4503599627370495.5, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wholeNumber(c.number), c.whole) << c.number;
}
