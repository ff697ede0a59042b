/*
 * Tests conversion between twips and pixels at 15 twips per pixel, rounded to the nearest pixel.
 * It also tests setting a widget's geometry in twips, which clamps negative sizes to zero.
 */
#include "platform/ui/twips.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace korvis::ui;

TEST(Twips, ConvertsAtFifteenTwipsPerPixel)
{
    struct Case
    {
        double twips;
        int pixels;
    };
    // Rounding to nearest: 7 twips is 0.47 pixel, giving 0, and 8 twips is 0.53, giving 1; 11985 /
    // 15 is exactly 799.
    for (const Case c : {Case{0, 0}, Case{15, 1}, Case{1440, 96}, Case{11985, 799}, Case{7, 0}, Case{8, 1},
                         Case{-15, -1}}) {
        EXPECT_EQ(twipsToPixels(c.twips), c.pixels) << c.twips;
    }
    EXPECT_EQ(pixelsToTwips(800), 12000);
}

TEST(Twips, WidgetGeometryRoundTripsAndNeverGoesNegative)
{
    QWidget parent;
    QWidget child(&parent);
    setTwipsGeometry(child, 4305, 1020, 345, 225);
    // 4305, 1020, 345 and 225 twips divided by 15 give 287, 68, 23 and 15 pixels.
    EXPECT_EQ(child.geometry(), QRect(287, 68, 23, 15));
    EXPECT_EQ(twipsGeometry(child), (TwipsRect{4305, 1020, 345, 225}));

    // A size computed from a window too small for it (height - 765 and the like) stays at zero.
    setTwipsGeometry(child, 0, 0, 300 - 765, -15);
    EXPECT_EQ(child.size(), QSize(0, 0));
    resizeTwips(child, -1, 150);
    EXPECT_EQ(child.size(), QSize(0, 10));

    moveTwips(child, 150, 3600);
    // Moving keeps the size: width 0, and height 10 pixels read back as 150 twips.
    EXPECT_EQ(twipsGeometry(child), (TwipsRect{150, 3600, 0, 150}));
}
