#include "fixtures.h"
#include "tests/common/testdir.h"

#include "platform/map/mapcontrol.h"
#include "platform/map/mapdraw.h"
#include "platform/map/mapdrawcursors.h"
#include "platform/map/mapdrawlabels.h"

#include <QPainter>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::map;
using korvis::test::box;
using korvis::test::countColour;
using korvis::test::feature;

namespace {

const QColor White(Qt::white);

/// Colours equal but for antialiasing: an edge pixel half covered differs from the ink a little.
bool near(const QColor &a, const QColor &b, int tolerance = 130)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

/// Draws one shape with a symbol on a 100 x 100 picture of the extent 0..100 (one unit a pixel).
QImage drawn(const Shape &shape, const Symbol &symbol)
{
    QImage image = blank(100, 100);
    QPainter painter(&image);
    MapPainter(painter, MapTransform(0, 100, 0, 100, image.size())).drawShape(shape, symbol);
    return image;
}

Symbol symbolOf(const QColor &colour, int style, double size = 1, const QColor &outline = Qt::black)
{
    Symbol s;
    s.setColor(colour);
    s.setStyle(style);
    s.setSize(size);
    s.setOutlineColor(outline);
    return s;
}

TEST(MapDraw, PolygonStylesFillHatchOrLeaveHollow)
{
    const Shape square(Polygon(box(20, 20, 80, 80)));
    struct Case
    {
        int style;
        int minRed, maxRed; ///< red pixels expected inside 30..70 (1,681 pixels)
    };
    const Case cases[] = {
        {0, 1681, 1681},  // solid fill
        {1, 0, 0},        // hollow: only the outline
        {2, 100, 700},    // horizontal hatch: some lines, mostly clear
        {3, 100, 700},    // vertical
        {4, 50, 900},     // diagonal /
        {5, 50, 900},     // diagonal backslash
        {6, 200, 1200},   // cross
        {7, 100, 1200},   // diagonal cross
    };
    for (const Case &c : cases) {
        const QImage image = drawn(square, symbolOf(Qt::red, c.style, 1, Qt::blue));
        const int red = countColour(image, QRect(30, 30, 41, 41), Qt::red);
        EXPECT_GE(red, c.minRed) << "style " << c.style;
        EXPECT_LE(red, c.maxRed) << "style " << c.style;
        // The outline (map x = 20, between pixels 19 and 20, so antialiased over both) is blue
        // for every style.
        auto blueish = [](const QColor &c) { return c.blue() - std::max(c.red(), c.green()) >= 100; };
        int outline = 0;
        for (int y = 30; y < 70; ++y)
            outline += blueish(image.pixelColor(19, y)) || blueish(image.pixelColor(20, y));
        EXPECT_EQ(outline, 40) << "style " << c.style;
    }
    // Hatches differ in direction: a horizontal hatch keeps whole rows red, a vertical one columns.
    const QImage horizontal = drawn(square, symbolOf(Qt::red, 2));
    const QImage vertical = drawn(square, symbolOf(Qt::red, 3));
    bool fullRow = false, fullColumn = false;
    for (int i = 30; i <= 70; ++i) {
        fullRow |= countColour(horizontal, QRect(30, i, 41, 1), Qt::red) == 41;
        fullColumn |= countColour(vertical, QRect(i, 30, 1, 41), Qt::red) == 41;
    }
    EXPECT_TRUE(fullRow);
    EXPECT_TRUE(fullColumn);
}

TEST(MapDraw, HollowPolygonWithoutOutlineDrawsNothing)
{
    Symbol none = symbolOf(Qt::red, 1);
    none.setOutline(false);
    EXPECT_EQ(countColour(drawn(Shape(Polygon(box(20, 20, 80, 80))), none), QRect(0, 0, 100, 100), White), 10000);
}

TEST(MapDraw, PolygonHoleStaysClear)
{
    const Shape ring(Polygon(QList<QPolygonF>{box(10, 10, 90, 90), box(40, 40, 60, 60)}));
    const QImage image = drawn(ring, symbolOf(Qt::red, 0));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 50), White);
}

TEST(MapDraw, PointMarkersTakeTheirShapeAndSize)
{
    const Shape point(Point(50, 50)); // pixel (50, 50)
    struct Case
    {
        int style;
        QPoint inside;   ///< offset from the centre that the marker covers
        QPoint outside;  ///< offset it leaves clear
    };
    // Size 11: radius 5.5 pixels.
    const Case cases[] = {
        {0, {0, 0}, {5, 5}},    // circle: the corner of its box is clear
        {1, {4, 4}, {7, 0}},    // square: covers its corners
        {2, {0, 2}, {-4, -4}},  // triangle pointing up: the top left is clear
        {3, {0, 4}, {4, 4}},    // cross: arms, not the corners
    };
    for (const Case &c : cases) {
        const QImage image = drawn(point, symbolOf(Qt::red, c.style, 11, Qt::red));
        const QPoint centre(50, 50);
        EXPECT_TRUE(near(image.pixelColor(centre + c.inside), Qt::red)) << "style " << c.style;
        EXPECT_EQ(image.pixelColor(centre + c.outside), White) << "style " << c.style;
    }
    // A new symbol has Size 1; markers still show at the minimum size.
    const QImage small = drawn(point, symbolOf(Qt::red, 1, 1, Qt::red));
    EXPECT_GE(countColour(small, QRect(40, 40, 20, 20), Qt::red), int(MinimumMarkerPixels * MinimumMarkerPixels) - 4);
}

TEST(MapDraw, LineStylesBreakTheStrokeDifferently)
{
    const Shape line(Line(QPolygonF{{5, 50}, {95, 50}}));
    const QImage solid = drawn(line, symbolOf(Qt::black, 0, 3));
    // A three-pixel solid line covers the rows 49 and 50 (and 48/51 partly) all along.
    EXPECT_EQ(countColour(solid, QRect(10, 49, 80, 2), Qt::black), 160);
    auto ink = [&](int style) {
        return countColour(drawn(line, symbolOf(Qt::black, style, 3)), QRect(10, 49, 80, 2), Qt::black);
    };
    const int dash = ink(1), dashDot = ink(3), dot = ink(2);
    EXPECT_LT(dash, 160);
    EXPECT_LT(dashDot, dash);
    EXPECT_LT(dot, dashDot);
    EXPECT_GT(dot, 10);
    // Size below one pixel (the roads' 0.2) is a one-pixel hairline, not invisible.
    const QImage hair = drawn(line, symbolOf(Qt::black, 0, 0.2));
    int dark = 0;
    for (int x = 10; x < 90; ++x)
        for (int y = 48; y <= 51; ++y)
            dark += hair.pixelColor(x, y).lightness() < 128;
    EXPECT_GE(dark, 75);
}

/// Total darkness (255 per fully black pixel) of an image.
long darkness(const QImage &image)
{
    long sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += 255 - image.pixelColor(x, y).lightness();
    return sum;
}

TEST(MapDraw, HairlinesDrawnDirectlyMatchQPainter)
{
    // Hairlines on the map's own pictures skip QPainter; with a clip set, QPainter draws them.
    // Both must put the same amount of ink in the same places, for every dash style.
    const Shape zigzag(Line(QPolygonF{{5, 10}, {50, 90}, {60, 20}, {95, 55}, {20, 50}}));
    long previous = 0;
    for (int style : {0, 1, 3, 2}) {
        const Symbol symbol = symbolOf(Qt::black, style, 1);
        const QImage direct = drawn(zigzag, symbol);
        QImage viaQPainter = blank(100, 100);
        {
            QPainter painter(&viaQPainter);
            painter.setClipRect(QRect(0, 0, 100, 100));
            MapPainter(painter, MapTransform(0, 100, 0, 100, viaQPainter.size())).drawShape(zigzag, symbol);
        }
        const long a = darkness(direct), b = darkness(viaQPainter);
        EXPECT_NEAR(double(a) / double(b), 1.0, 0.2) << "style " << style;
        // Ink lies where QPainter puts it: nowhere far from the line.
        int stray = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                if (direct.pixelColor(x, y).lightness() > 200)
                    continue;
                bool nearInk = false;
                for (int dy = -1; dy <= 1 && !nearInk; ++dy)
                    for (int dx = -1; dx <= 1 && !nearInk; ++dx)
                        nearInk = viaQPainter.rect().contains(x + dx, y + dy)
                            && viaQPainter.pixelColor(x + dx, y + dy).lightness() < 250;
                stray += !nearInk;
            }
        EXPECT_EQ(stray, 0) << "style " << style;
        if (style != 0) {
            EXPECT_LT(a, previous) << "style " << style; // dash, dash-dot, dot: ever less ink
        }
        previous = a;
    }
}

TEST(MapDraw, SymbolSampleAgreesWithTheMap)
{
    struct Case
    {
        int shapeType;
        Symbol symbol;
        QPoint probe;   ///< in a 40 x 20 box at (0, 0)
        QColor expected;
    };
    const Case cases[] = {
        {23, symbolOf(Qt::red, 0), {20, 10}, Qt::red},      // solid fill
        {23, symbolOf(Qt::red, 1), {20, 10}, White},        // hollow
        {23, symbolOf(Qt::red, 1, 1, Qt::blue), {2, 10}, Qt::blue}, // its outline, crisp
        {21, symbolOf(Qt::green, 1, 9, Qt::green), {20, 10}, Qt::green}, // square marker centred
        {22, symbolOf(Qt::blue, 0, 3), {20, 10}, Qt::blue}, // stroke through the middle
    };
    for (const Case &c : cases) {
        QImage image = blank(40, 20);
        QPainter painter(&image);
        drawSymbolSample(painter, QRect(0, 0, 40, 20), c.symbol, c.shapeType);
        painter.end();
        EXPECT_EQ(image.pixelColor(c.probe), c.expected) << "type " << c.shapeType << " style " << c.symbol.Style();
    }
    // A marker larger than the box is shrunk to fit and the box edge is never passed.
    QImage image = blank(60, 60);
    QPainter painter(&image);
    drawSymbolSample(painter, QRect(20, 20, 16, 16), symbolOf(Qt::red, 1, 200, Qt::red), 21);
    painter.end();
    EXPECT_EQ(countColour(image, QRect(0, 0, 60, 20), Qt::red), 0);
    EXPECT_GT(countColour(image, QRect(20, 20, 16, 16), Qt::red), 100);
}

TEST(MapDraw, FeaturesSmallerThanAPixelStillShow)
{
    // A polygon of 0.1 x 0.1 units on a map of 10 units a pixel.
    QImage image = blank(100, 100);
    QPainter painter(&image);
    MapPainter(painter, MapTransform(0, 1000, 0, 1000, image.size()))
        .drawShape(Shape(Polygon(box(500, 500, 500.1, 500.1))), symbolOf(Qt::red, 0));
    painter.end();
    EXPECT_EQ(countColour(image, image.rect(), Qt::red), 1);
}

TEST(MapDraw, ManyVerticesAreThinnedWithoutChangingThePicture)
{
    // A square whose edges carry 10,000 vertices each draws like the plain square.
    QPolygonF dense;
    const int n = 10000;
    for (int i = 0; i < n; ++i) dense.append({20, 20 + 60.0 * i / n});
    for (int i = 0; i < n; ++i) dense.append({20 + 60.0 * i / n, 80});
    for (int i = 0; i < n; ++i) dense.append({80, 80 - 60.0 * i / n});
    for (int i = 0; i < n; ++i) dense.append({80 - 60.0 * i / n, 20});
    dense.append({20, 20});
    const QImage thin = drawn(Shape(Polygon(dense)), symbolOf(Qt::red, 0, 1, Qt::red));
    const QImage plain = drawn(Shape(Polygon(box(20, 20, 80, 80))), symbolOf(Qt::red, 0, 1, Qt::red));
    EXPECT_NEAR(countColour(thin, thin.rect(), Qt::red), countColour(plain, plain.rect(), Qt::red), 10);
}

using RendererDrawTest = test::PixelMapTest;

TEST_F(RendererDrawTest, ValueMapDrawsEachClassAndTheDefaultOnlyWhenUsed)
{
    auto lakes = test::writeDataSet("lakes", 23, {feature(box(10, 10, 40, 40), "a", 80), feature(box(60, 10, 90, 40), "b", 40),
                                                  feature(box(110, 10, 140, 40), "c", 0)});
    auto layer = test::layerOf(lakes, Qt::gray);
    map.Layers().Add(layer);
    auto renderer = std::make_shared<ValueMapRenderer>();
    renderer->setField("drawcode");
    renderer->setSymbolType(2);
    renderer->setValueCount(3);
    renderer->DefaultSymbol().setStyle(1);
    renderer->DefaultSymbol().setOutline(false);
    renderer->setUseDefault(true);
    renderer->setValue(0, "80");
    renderer->Symbol(0).setColor(QColor(0, 255, 255));
    renderer->Symbol(0).setOutlineColor(QColor(0, 64, 128));
    renderer->Symbol(0).setStyle(0);
    renderer->setValue(1, "40");
    renderer->Symbol(1).setColor(Qt::red);
    // Class 2 is left without a value: lake "c" falls to the default, which draws nothing.
    layer->setRenderer(renderer);
    map.Refresh();
    const QImage &image = map.mapImage();
    EXPECT_EQ(image.pixelColor(25, 75), QColor(0, 255, 255));
    EXPECT_EQ(image.pixelColor(75, 75), QColor(Qt::red));
    EXPECT_EQ(countColour(image, QRect(105, 55, 40, 40), White), 1600);

    // With UseDefault off and a visible default, unmatched lakes are still not drawn.
    renderer->DefaultSymbol().setStyle(0);
    renderer->DefaultSymbol().setColor(Qt::green);
    renderer->setUseDefault(false);
    map.Refresh();
    EXPECT_EQ(map.mapImage().pixelColor(125, 75), White);
    renderer->setUseDefault(true);
    map.Refresh();
    EXPECT_EQ(map.mapImage().pixelColor(125, 75), QColor(Qt::green));
}

int inkIn(const QImage &image, const QRect &area)
{
    int ink = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ink += image.pixelColor(x, y).lightness() < 160;
    return ink;
}

TEST_F(RendererDrawTest, LabelsFollowHeightAndRefuseDuplicatesWhenAsked)
{
    // Two towns with the same name far apart, one with another name.
    std::vector<test::FixtureFeature> towns = {feature(QPolygonF{{30, 40}}, "Ash"), feature(QPolygonF{{170, 40}}, "Ash"),
                                               feature(QPolygonF{{100, 40}}, "Elm")};
    towns[2].yoffset = 40; // moved up by 40 map units
    auto data = test::writeDataSet("towns", 21, towns);
    auto layer = test::layerOf(data, Qt::white, 0); // white markers: only the text is dark
    layer->symbol().setOutline(false);
    map.Layers().Add(layer);
    auto labels = std::make_shared<LabelRenderer>();
    labels->setField("Name");
    labels->Symbol(0).setColor(Qt::black);
    labels->Symbol(0).setHeight(14); // map units = pixels here
    QFont font("DejaVu Sans");
    font.setBold(true);
    labels->Symbol(0).setFont(font);
    labels->setYOffsetField("yoffset");
    layer->setRenderer(labels);

    labels->setAllowDuplicates(true);
    map.Refresh();
    QImage image = map.mapImage();
    // Point labels sit above their point (pixel y 60).
    EXPECT_GT(inkIn(image, QRect(10, 40, 40, 20)), 10);
    EXPECT_GT(inkIn(image, QRect(150, 40, 40, 20)), 10);
    EXPECT_EQ(inkIn(image, QRect(0, 62, 200, 38)), 0);
    // The offset label is 40 pixels higher than it would be.
    EXPECT_EQ(inkIn(image, QRect(80, 40, 40, 20)), 0);
    EXPECT_GT(inkIn(image, QRect(80, 0, 40, 20)), 10);

    labels->setAllowDuplicates(false);
    map.Refresh();
    image = map.mapImage();
    EXPECT_GT(inkIn(image, QRect(10, 40, 40, 20)), 10);  // the first "Ash"
    EXPECT_EQ(inkIn(image, QRect(150, 40, 40, 20)), 0);  // the second is not written again

    // Letters below a pixel high write nothing.
    labels->Symbol(0).setHeight(0.5);
    map.Refresh();
    EXPECT_EQ(inkIn(map.mapImage(), map.mapImage().rect()), 0);
}

TEST_F(RendererDrawTest, ALayerListDrawnWithoutAWindowLooksAsTheMapControlDrawsIt)
{
    // Overlapping squares, a hidden layer, and two labelled layers whose labels compete for the
    // same place, so the order, the visibility and the labels kept across layers all show.
    auto labelled = [](const map::MapLayerPtr &layer) {
        auto labels = std::make_shared<LabelRenderer>();
        labels->setField("Name");
        labels->Symbol(0).setColor(Qt::black);
        labels->Symbol(0).setHeight(14);
        labels->setAllowDuplicates(false);
        layer->setRenderer(labels);
        return layer;
    };
    map.Layers().Add(test::layerOf(test::writeDataSet("bottom", 23, {feature(box(10, 10, 90, 90))}), Qt::blue));
    map.Layers().Add(test::layerOf(test::writeDataSet("hidden", 23, {feature(box(0, 0, 200, 100))}), Qt::green));
    map.Layers().Add(labelled(test::layerOf(test::writeDataSet("west", 23, {feature(box(40, 40, 120, 90), "West")}), Qt::red)));
    map.Layers().Add(labelled(test::layerOf(test::writeDataSet("east", 23, {feature(box(60, 40, 140, 90), "East")}), Qt::yellow)));
    map.Layers().Item(2)->setVisible(false);
    std::vector<int> raised;
    QObject::connect(&map, &MapControl::BeforeLayerDraw, [&](int index) { raised.push_back(index); });
    const QImage onScreen = map.layersImage().copy();
    ASSERT_EQ(raised, (std::vector<int>{3, 1, 0}));

    std::vector<MapLayerPtr> layers;
    for (int i = 0; i < map.Layers().Count(); ++i)
        layers.push_back(map.Layers().Item(i));
    QImage picture(onScreen.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<int> called;
    drawMapLayers(picture, map.transform(), 1.0, Qt::white, layers, nullptr, [&](int index) { called.push_back(index); });
    EXPECT_EQ(called, raised);
    EXPECT_EQ(picture, onScreen);
    EXPECT_EQ(fullExtent(layers), map.FullExtent());
}

TEST(LabelPlacerTest, RefusesOverlapsAndRepeatsOnlyWhenDuplicatesAreRefused)
{
    LabelPlacer placer;
    placer.beginLayer(true);
    EXPECT_TRUE(placer.place("A", QRectF(0, 0, 50, 10)));
    EXPECT_TRUE(placer.place("A", QRectF(10, 0, 50, 10))); // duplicates allowed: overlaps too
    placer.beginLayer(false);
    EXPECT_FALSE(placer.place("B", QRectF(40, 5, 50, 10)));  // covers an earlier layer's label
    EXPECT_TRUE(placer.place("B", QRectF(200, 200, 50, 10)));
    EXPECT_FALSE(placer.place("B", QRectF(400, 400, 50, 10))); // same text again
    EXPECT_TRUE(placer.place("C", QRectF(260, 200, 50, 10)));  // touching distance, no overlap
    placer.beginLayer(false);
    EXPECT_TRUE(placer.place("B", QRectF(600, 600, 50, 10))); // a new layer may write "B" once
    EXPECT_EQ(placer.placedCount(), 5);
}

TEST(LabelAnchorTest, AnchorsLieOnTheFeature)
{
    QPointF anchor;
    FeatureGeometry u; // a U shape: its bounding-box centre lies outside it
    u.parts = {QPolygonF{{0, 0}, {0, 10}, {3, 10}, {3, 3}, {7, 3}, {7, 10}, {10, 10}, {10, 0}, {0, 0}}};
    ASSERT_TRUE(labelAnchor(23, u, anchor));
    EXPECT_TRUE(u.parts[0].containsPoint(anchor, Qt::OddEvenFill));

    // A lake with an island filling its middle: the anchor lies on the water, not on the island.
    FeatureGeometry lake;
    lake.parts = {QPolygonF{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                  QPolygonF{{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}};
    ASSERT_TRUE(labelAnchor(23, lake, anchor));
    EXPECT_TRUE(lake.parts[0].containsPoint(anchor, Qt::OddEvenFill));
    EXPECT_FALSE(lake.parts[1].containsPoint(anchor, Qt::OddEvenFill)) << anchor.x() << "," << anchor.y();

    FeatureGeometry line;
    line.parts = {QPolygonF{{0, 0}, {10, 0}, {10, 30}}};
    ASSERT_TRUE(labelAnchor(22, line, anchor));
    EXPECT_EQ(anchor, QPointF(10, 10)); // half of the length 40

    EXPECT_FALSE(labelAnchor(23, FeatureGeometry(), anchor));
}

TEST(MapPointerTest, DrawnPointersHavePictures)
{
    for (int code : {51, 52, 53}) {
        const QPixmap pixmap = mapPointerPixmap(code);
        ASSERT_FALSE(pixmap.isNull()) << code;
        const QImage image = pixmap.toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += image.pixelColor(x, y).alpha() > 0;
        EXPECT_GT(opaque, 60) << code;
    }
    EXPECT_NE(mapPointerPixmap(51).toImage(), mapPointerPixmap(52).toImage());
    EXPECT_TRUE(mapPointerPixmap(2).isNull());
}

} // namespace
