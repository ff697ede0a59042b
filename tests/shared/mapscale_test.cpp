/*
 * Tests the scale and coordinate text helpers. computeMapScale divides the extent width by the
 * control width in inches, at 1440 twips an inch, and drops the fraction. scaleText and the
 * coordinate texts are checked for exact format, including under a German default locale.
 * Coordinates are cut, not rounded, to at most two decimals.
 */
#include "shared/mapscale.h"

#include "platform/map/mapcontrol.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace korvis;

namespace {

TEST(MapScale, IsExtentWidthOverControlInchesRoundedDown)
{
    struct Case
    {
        double extentWidth;
        double controlTwips;
        double scale;
    };
    // Worked values: 1000 twips is 0.694 inch, and 10000 divided by that is 14400. 100 over three
    // inches is 33.33, which gives 33. A zero width gives 0 instead of dividing by zero.
    const Case cases[] = {
        {25000, 7200, 5000},          // five inches
        {10000, 1000, 14400},         // a fraction of an inch
        {12345.9, 1440, 12345},       // cut, not rounded
        {100, 1440 * 3, 33},
        {25000, 0, 0},                // a control without width shows nothing yet
    };
    for (const Case &c : cases)
        EXPECT_EQ(shared::computeMapScale(c.extentWidth, c.controlTwips), c.scale)
            << c.extentWidth << " over " << c.controlTwips << " twips";
}

TEST(MapScale, OfMapControlUsesItsExtentAndWidthInTwips)
{
    map::MapControl map;
    // The extent is 26000 - 1000 = 25000 wide, over 5 inches, which gives 5000.
    map.resize(480, 300);  // 480 px = 7200 twips = 5 inches
    map.setExtent(map::Rectangle(1000, 9000, 26000, 1000));
    EXPECT_EQ(shared::mapScaleOf(map), 5000);
}

TEST(MapScale, TextHasNoBlankAfterTheOneAndNoDecimals)
{
    EXPECT_EQ(shared::scaleText(5000), QStringLiteral("Scale 1\":5000"));
    EXPECT_EQ(shared::scaleText(0), QStringLiteral("Scale 1\":0"));
    EXPECT_EQ(shared::scaleText(123456789012), QStringLiteral("Scale 1\":123456789012"));
}

TEST(CoordinateText, CutsTwoCharactersAfterThePointWithoutRounding)
{
    struct Case
    {
        double value;
        const char *text;
    };
    // Whole values get no point (512), while a tiny value still shows "0.00". 1e21 is written out
    // in full digits, not in exponent form.
    const Case cases[] = {
        {12.345, "12.34"},   {12.349, "12.34"},      {512, "512"},   {12.5, "12.5"},
        {-3.999, "-3.99"},   {512345.678, "512345.67"}, {0.001, "0.00"}, {1e-7, "0.00"},
        {5123456.25, "5123456.25"}, {1e21, "1000000000000000000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shared::coordinateComponentText(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(shared::coordinateText(12.345, 512), QStringLiteral("East:12.34 North:512"));
}

TEST(CoordinateText, IgnoresTheUserLocale)
{
    // The locale is restored before the checks, so the German default cannot reach later tests.
    // German uses a decimal comma and dot grouping, so matching text proves that neither is
    // applied.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString coordinates = shared::coordinateText(1234.5678, 7654.321);
    const QString scale = shared::scaleText(1234567);
    QLocale::setDefault(previous);
    EXPECT_EQ(coordinates, QStringLiteral("East:1234.56 North:7654.32"));
    EXPECT_EQ(scale, QStringLiteral("Scale 1\":1234567"));
}

TEST(CoordinateText, AtAPointerPositionOnTheMap)
{
    map::MapControl map;
    map.resize(200, 100);
    // Map y runs upwards from 0 at the bottom, so pointer row 25.25 gives North 100 - 25.25 =
    // 74.75, while column 50.5 gives East 50.5.
    map.setExtent(map::Rectangle(0, 100, 200, 0));  // one map unit a pixel
    EXPECT_EQ(shared::coordinateTextAt(map, 50.5, 25.25), QStringLiteral("East:50.5 North:74.75"));
}

} // namespace
