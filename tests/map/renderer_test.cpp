/*
 * Tests how a value-map renderer matches field values to its symbol classes and falls back to its
 * default symbol, how a label renderer holds its single symbol, and how numeric colour and style
 * codes become Qt colours, brushes, pens and marker shapes.
 */
#include "platform/map/maperror.h"
#include "platform/map/renderer.h"

#include <gtest/gtest.h>

using namespace korvis::map;

TEST(Renderer, ValueMapClassesAndDefault)
{
    ValueMapRenderer lakes;
    lakes.setField(QStringLiteral("drawcode"));
    lakes.setSymbolType(SymbolTypeFill);
    // Three classes, indexes 0 to 2; index 3 and -1 are the out-of-range cases checked below.
    lakes.setValueCount(3);
    lakes.DefaultSymbol().setStyle(1);
    lakes.DefaultSymbol().setOutline(false);
    lakes.setUseDefault(true);
    lakes.setValue(0, QStringLiteral("80"));
    lakes.Symbol(0).setColor(QColor(0, 0, 255));
    // Class 1 and 2 left without a value: they match nothing.

    EXPECT_EQ(lakes.classOf(QStringLiteral("80")), 0);
    // The text "80.0" still finds class 0, whose value is "80", because numeric values compare as
    // numbers.
    EXPECT_EQ(lakes.classOf(QStringLiteral("80.0")), 0) << "numbers compare as numbers";
    EXPECT_EQ(lakes.classOf(QStringLiteral("40")), -1);
    EXPECT_EQ(lakes.classOf(QString()), -1) << "an unset class does not catch empty values";
    EXPECT_EQ(lakes.symbolFor(QStringLiteral("80"))->Color(), QColor(0, 0, 255));
    // An unmatched value gets the default symbol itself, not a copy, while the default is in use.
    EXPECT_EQ(lakes.symbolFor(QStringLiteral("40")), &lakes.DefaultSymbol());
    // Class 2 was never touched, yet it takes the symbol type the renderer was given.
    EXPECT_EQ(lakes.Symbol(2).SymbolType(), SymbolTypeFill);
    lakes.setUseDefault(false);
    EXPECT_EQ(lakes.symbolFor(QStringLiteral("40")), nullptr);
    EXPECT_TRUE(lakes.Value(1).isNull());
    EXPECT_THROW(lakes.Value(3), MapError);
    EXPECT_THROW(lakes.Symbol(-1), MapError);

    lakes.setValue(1, QStringLiteral("Marsh"));
    EXPECT_EQ(lakes.classOf(QStringLiteral("Marsh")), 1);
    // Text values compare case-sensitively.
    EXPECT_EQ(lakes.classOf(QStringLiteral("marsh")), -1);
}

TEST(Renderer, LabelSymbolAndStyleCodes)
{
    LabelRenderer towns;
    towns.Symbol(0).setHeight(250);
    towns.Symbol(0).setColor(QColor(0, 0, 0));
    EXPECT_DOUBLE_EQ(towns.Symbol(0).Height(), 250);
    // A label renderer has only symbol 0.
    EXPECT_THROW(towns.Symbol(1), MapError);
    EXPECT_TRUE(towns.AllowDuplicates());
    EXPECT_TRUE(towns.YOffsetField().isEmpty());

    // The low byte is red, the next green and the third blue: 0xFF gives red 255, and 0x8000 gives
    // green 128.
    EXPECT_EQ(colorFromBgr(0xFF00FF), QColor(255, 0, 255));
    EXPECT_EQ(colorFromBgr(0x8000), QColor(0, 128, 0));
    EXPECT_EQ(colorFromBgr(0xFF), QColor(255, 0, 0));
    EXPECT_EQ(fillBrushStyle(0), Qt::SolidPattern);
    EXPECT_EQ(fillBrushStyle(1), Qt::NoBrush);
    EXPECT_EQ(linePenStyle(1), Qt::DashLine);
    EXPECT_EQ(markerShape(3), MarkerShape::Cross);

    Symbol fresh;
    EXPECT_EQ(fresh.OutlineColor(), QColor(0, 0, 0));
    EXPECT_EQ(fresh.Style(), 0);
}
