/*
 * Tests MapControl on the 200 x 100 pixel map from PixelMapTest, where one map unit is one pixel
 * and screen y runs opposite to map y. The tests cover the layer list and full extent, setting the
 * extent and converting points, drawing order and the BeforeLayerDraw and AfterTrackingLayerDraw
 * signals, and the cached layer picture against the tracking pass. They also cover redraws asked
 * for inside handlers, mouse signals, pointer codes and shape flashing. Each data set is written
 * as a shapefile into the fixture's own folder, and drawings are checked by probing single pixels.
 */
#include "fixtures.h"
#include "tests/common/testdir.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/common/trackingdrawlog.h"

#include "platform/map/mapcontrol.h"
#include "platform/map/maperror.h"

#include <QMouseEvent>
#include <QApplication>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::map;
using korvis::test::box;
using korvis::test::feature;

namespace {

using MapControlTest = test::PixelMapTest;

TEST_F(MapControlTest, LayerListAddsAtIndexZeroAndFindsByNameWithoutCase)
{
    // A layer's name follows its data set's file name, which the case-blind lookups by "ALPHA" and
    // "Beta" below depend on.
    auto a = test::layerOf(test::writeDataSet("alpha", 23, {feature(box(0, 0, 10, 10))}), Qt::red);
    auto b = test::layerOf(test::writeDataSet("beta", 23, {feature(box(50, 50, 60, 60))}), Qt::blue);
    // Add inserts at index 0, so the later layer b ends up first and a moves to index 1.
    map.Layers().Add(a);
    map.Layers().Add(b);
    ASSERT_EQ(map.Layers().Count(), 2);
    EXPECT_EQ(map.Layers().Item(0), b);
    EXPECT_EQ(map.Layers().Item(1), a);
    EXPECT_EQ(map.Layers().Item("ALPHA"), a);
    EXPECT_EQ(map.Layers().indexOf("Beta"), 0);
    EXPECT_EQ(map.Layers().indexOf("gamma"), -1);
    // Out-of-range indexes, unknown names and a null layer throw MapError instead of giving a null
    // layer.
    EXPECT_THROW(map.Layers().Item(2), MapError);
    EXPECT_THROW(map.Layers().Item(-1), MapError);
    EXPECT_THROW(map.Layers().Item("gamma"), MapError);
    EXPECT_THROW(map.Layers().Add(nullptr), MapError);

    // The full extent is the union of both boxes, given in Rectangle's (left, top, right, bottom)
    // order: left 0, top 60, right 60, bottom 0.
    const Rectangle full = map.FullExtent();
    EXPECT_EQ(full, Rectangle(0, 60, 60, 0));

    map.Layers().Remove(0);
    EXPECT_EQ(map.Layers().Item(0), a);
    EXPECT_EQ(map.FullExtent(), Rectangle(0, 10, 10, 0));
    map.Layers().Clear();
    EXPECT_EQ(map.Layers().Count(), 0);
    // With no layers left, the full extent is a default Rectangle.
    EXPECT_EQ(map.FullExtent(), Rectangle());
}

TEST_F(MapControlTest, ExtentReadsBackExactlyAsSetWhileTheDrawingIsLetterboxed)
{
    struct Case
    {
        Rectangle extent;
        double unitsPerPixel;
    };
    // A 200 x 100 window: a wide extent is fitted by its width, a tall one by its height.
    const Case cases[] = {
        {Rectangle(1000, 2100, 1400, 2000), 2.0},       // 400 x 100: width decides
        {Rectangle(-50.25, 10.5, 49.75, -89.5), 1.0},   // 100 x 100: height decides
        {Rectangle(0, 1e6, 1e6, 0), 1e4},               // square, large numbers
    };
    // In the first case 400 units over 200 pixels gives 2 units a pixel, so the 100 units of
    // height fill only 50 of the 100 rows. Extent must still return the rectangle as set, not the
    // wider letterboxed view.
    for (const Case &c : cases) {
        map.setExtent(c.extent);
        EXPECT_EQ(map.Extent(), c.extent);
        EXPECT_DOUBLE_EQ(map.transform().unitsPerPixel(), c.unitsPerPixel);
        // The window's centre shows the extent's centre, and every corner of the extent is inside
        // the window.
        const Point centre = map.ToMapPoint(100, 50);
        // The tolerance scales with the extent so the 1e6 case is not held to an absolute 1e-9,
        // and the added 1e-9 covers extents near zero.
        EXPECT_NEAR(centre.X(), c.extent.center().X(), 1e-9 * std::abs(c.extent.Width()) + 1e-9);
        EXPECT_NEAR(centre.Y(), c.extent.center().Y(), 1e-9 * std::abs(c.extent.Height()) + 1e-9);
        // The top-left and bottom-right corners together bound the whole extent.
        for (const Point corner : {Point(c.extent.Left(), c.extent.Top()), Point(c.extent.Right(), c.extent.Bottom())}) {
            const QPointF pixel = map.FromMapPoint(corner);
            // The small slack allows for rounding where the deciding side lands exactly on the
            // window edge (0, 200 or 100).
            EXPECT_GE(pixel.x(), -1e-6);
            EXPECT_LE(pixel.x(), 200 + 1e-6);
            EXPECT_GE(pixel.y(), -1e-6);
            EXPECT_LE(pixel.y(), 100 + 1e-6);
        }
    }
}

TEST_F(MapControlTest, ToMapPointGivesEastingAndNorthingAndFromMapPointReturns)
{
    // Under the fixture's transform, pixel (30, 20) maps to (30, 100 - 20) = (30, 80).
    const Point p = map.ToMapPoint(30, 20);
    EXPECT_DOUBLE_EQ(p.X(), 30);
    EXPECT_DOUBLE_EQ(p.Y(), 80); // y grows downwards on screen, northwards on the map
    // In reverse, map y 45.25 becomes pixel y 100 - 45.25 = 54.75, and x passes through unchanged.
    const QPointF back = map.FromMapPoint(Point(123.5, 45.25));
    EXPECT_DOUBLE_EQ(back.x(), 123.5);
    EXPECT_DOUBLE_EQ(back.y(), 54.75);
}

TEST_F(MapControlTest, ExtentDefaultsToTheFullExtentUntilSet)
{
    // A separate control is used because the fixture's SetUp has already set an extent on map.
    MapControl fresh;
    fresh.resize(50, 50);
    fresh.Layers().Add(test::layerOf(test::writeDataSet("one", 23, {feature(box(5, 6, 7, 9))}), Qt::red));
    // With no extent set, Extent gives the full extent of the one box: left 5, top 9, right 7,
    // bottom 6.
    EXPECT_EQ(fresh.Extent(), Rectangle(5, 9, 7, 6));
    EXPECT_EQ(fresh.MinimumViewWidth(), MapControl::DefaultMinimumViewWidth);
}

TEST_F(MapControlTest, LayersDrawFromTheHighestIndexWithTheEventBeforeEachVisibleLayer)
{
    // Three overlapping squares; index 0 must end up on top.
    map.Layers().Add(test::layerOf(test::writeDataSet("bottom", 23, {feature(box(10, 10, 90, 90))}), Qt::blue));
    map.Layers().Add(test::layerOf(test::writeDataSet("hidden", 23, {feature(box(10, 10, 90, 90))}), Qt::green));
    map.Layers().Add(test::layerOf(test::writeDataSet("top", 23, {feature(box(40, 40, 90, 90))}), Qt::red));
    // Item(1) is "hidden": each Add put its layer at 0, leaving "top" at 0 and "bottom" at 2.
    map.Layers().Item(1)->setVisible(false);

    std::vector<int> events;
    std::vector<QColor> centreWhenRaised;
    QObject::connect(&map, &MapControl::BeforeLayerDraw, [&](int index) { events.push_back(index); });
    map.Refresh();

    // Drawing runs from index 2 down to 0, and the invisible layer at 1 raises no event.
    EXPECT_EQ(events, (std::vector<int>{2, 0}));
    const QImage &image = map.mapImage();
    // Pixel (60, 40) is map (60, 60), inside both squares; index 0 is drawn last, so its red
    // shows.
    EXPECT_EQ(image.pixelColor(60, 40), QColor(Qt::red));  // map (60, 60): both; top wins
    EXPECT_EQ(image.pixelColor(20, 80), QColor(Qt::blue)); // map (20, 20): bottom only
    EXPECT_EQ(image.pixelColor(150, 50), QColor(Qt::white));
}

TEST_F(MapControlTest, BeforeLayerDrawHandlerCanSwapDataSetRendererAndVisibility)
{
    auto small = test::writeDataSet("small", 23, {feature(box(10, 10, 20, 20))});
    auto large = test::writeDataSet("large", 23, {feature(box(100, 10, 190, 90))});
    auto layer = test::layerOf(small, Qt::red);
    auto other = test::layerOf(test::writeDataSet("other", 23, {feature(box(30, 30, 40, 40))}), Qt::green);
    map.Layers().Add(other);
    map.Layers().Add(layer);

    // The handler runs just before each layer draws, so the data set, colour and visibility it
    // changes take effect in that same drawing.
    QObject::connect(&map, &MapControl::BeforeLayerDraw, [&](int index) {
        if (map.Layers().Item(index)->Name() == "small") {
            map.Layers().Item(index)->setDataSet(large);
            map.Layers().Item(index)->symbol().setColor(Qt::blue);
        }
        if (map.Layers().Item(index)->Name() == "other")
            map.Layers().Item(index)->setVisible(false);
    });
    map.Refresh();
    const QImage &image = map.mapImage();
    EXPECT_EQ(image.pixelColor(150, 50), QColor(Qt::blue));  // the swapped-in data set, new colour
    // Pixel (15, 85) is map (15, 15), inside the old "small" box, which must no longer be drawn.
    EXPECT_EQ(image.pixelColor(15, 85), QColor(Qt::white));  // the old data set is not drawn
    EXPECT_EQ(image.pixelColor(35, 65), QColor(Qt::white));  // hidden by the handler
    // The layer's name follows its data set, so after the swap it reads "large".
    EXPECT_EQ(layer->Name(), "large");
}

TEST_F(MapControlTest, TrackingRefreshRedrawsOnlyTheTrackingPass)
{
    // The counters of MapDrawCounts are compared before and after each step below.
    korvis::test::MapDrawCounts counts(map);
    map.Layers().Add(test::layerOf(test::writeDataSet("base", 23, {feature(box(10, 10, 90, 90))}), Qt::blue));
    int beforeEvents = 0, afterEvents = 0;
    QObject::connect(&map, &MapControl::BeforeLayerDraw, [&](int) { ++beforeEvents; });
    QObject::connect(&map, &MapControl::AfterTrackingLayerDraw, [&] { ++afterEvents; });
    map.Refresh();
    // Taken after the first Refresh, so later steps are measured against whatever that drawing
    // counted.
    const int redraws = counts.redraws;
    EXPECT_EQ(beforeEvents, 1);
    EXPECT_EQ(afterEvents, 1);

    // Refresh(true) repaints only the tracking pass over the cached layers: no layer events and no
    // full redraw, but AfterTrackingLayerDraw each time, taking afterEvents from 1 to 3.
    map.TrackingLayer().Refresh(true);
    map.TrackingLayer().Refresh(true);
    EXPECT_EQ(counts.redraws, redraws);
    EXPECT_EQ(counts.trackingRefreshes, 2);
    EXPECT_EQ(beforeEvents, 1);
    EXPECT_EQ(afterEvents, 3);

    map.TrackingLayer().Refresh(false); // shows again, draws nothing
    EXPECT_EQ(counts.trackingRefreshes, 2);
    EXPECT_EQ(afterEvents, 3);

    map.setExtent(Rectangle(0, 50, 100, 0)); // setting the extent redraws
    // One full redraw raises both events once more: before 2, after 4.
    EXPECT_EQ(counts.redraws, redraws + 1);
    EXPECT_EQ(beforeEvents, 2);
    EXPECT_EQ(afterEvents, 4);

    // After a resize a tracking refresh cannot reuse the old picture: it redraws everything.
    map.resize(120, 80);
    map.TrackingLayer().Refresh(true);
    EXPECT_EQ(counts.redraws, redraws + 2);
    EXPECT_EQ(map.mapImage().size(), QSize(120, 80));
}

TEST_F(MapControlTest, TrackingPassDrawsOverTheCachedLayersAndIsRecorded)
{
    // Three squares named "a", "b" and "c", side by side along the bottom of the map.
    auto data = test::writeDataSet("sel", 23, {feature(box(10, 10, 30, 30), "a"), feature(box(50, 10, 70, 30), "b"),
                                               feature(box(110, 10, 130, 30), "c")});
    map.Layers().Add(test::layerOf(data, Qt::blue));
    auto layer = map.Layers().Item(0);
    // The expression keeps "a" and "c", so the selection holds two features, which matches
    // shapeCount 2 below.
    FeatureSetPtr selection = layer->SearchExpression("Name <> 'b'");
    selection->MoveNext(); // stands on "c": drawing must not move it
    // Kept so the last check can show that drawing a feature set leaves its cursor where it was.
    const int cursorBefore = selection->currentFeatureIndex();

    Symbol magenta;
    magenta.setColor(QColor(255, 0, 255));
    magenta.setStyle(0);
    Symbol redOutline;
    redOutline.setColor(Qt::red);
    redOutline.setOutlineColor(Qt::red);
    redOutline.setStyle(1);
    bool drawSelection = true;
    // Shapes for the tracking pass are drawn from this handler, which runs after a full drawing
    // and after each tracking refresh.
    QObject::connect(&map, &MapControl::AfterTrackingLayerDraw, [&] {
        if (!drawSelection)
            return;
        map.DrawShape(selection, magenta);
        map.DrawShape(Shape(Polygon(box(150, 60, 190, 90))), redOutline);
        map.DrawShape(Shape(), redOutline); // nothing to draw, nothing recorded
    });
    // After the last refresh in this test, calls() is empty, so it holds only the calls of the
    // latest drawing.
    korvis::test::TrackingDrawLog drawLog(map);
    map.Refresh();

    const auto &calls = drawLog.calls();
    // Two calls, not three, because the empty Shape records nothing.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].featureSet);
    EXPECT_EQ(calls[0].shapeType, 23);
    EXPECT_EQ(calls[0].shapeCount, 2);
    EXPECT_EQ(calls[0].color, QColor(255, 0, 255));
    EXPECT_EQ(calls[0].style, 0);
    // featureSet is false for a single Shape and true for a FeatureSet.
    EXPECT_FALSE(calls[1].featureSet);
    EXPECT_EQ(calls[1].shapeType, 23);
    EXPECT_EQ(calls[1].color, QColor(Qt::red));
    EXPECT_EQ(calls[1].outlineColor, QColor(Qt::red));
    EXPECT_EQ(calls[1].style, 1);
    EXPECT_EQ(selection->currentFeatureIndex(), cursorBefore);

    QImage image = map.mapImage();
    EXPECT_EQ(image.pixelColor(20, 80), QColor(255, 0, 255)); // "a" selected
    EXPECT_EQ(image.pixelColor(60, 80), QColor(Qt::blue));     // "b" not selected
    // Pixel (170, 25) is map (170, 75), inside the outlined box 150..190 x 60..90, and style 1
    // leaves it unfilled.
    EXPECT_EQ(image.pixelColor(170, 25), QColor(Qt::white));   // hollow: inside stays clear
    // layersImage is the cached picture of the layers alone, so the magenta selection appears only
    // in mapImage.
    EXPECT_EQ(map.layersImage().pixelColor(20, 80), QColor(Qt::blue)); // the cached layers are untouched

    // Dropping the selection and refreshing the tracking layer alone clears it from the picture.
    drawSelection = false;
    map.TrackingLayer().Refresh(true);
    EXPECT_TRUE(drawLog.calls().empty());
    EXPECT_EQ(map.mapImage().pixelColor(20, 80), QColor(Qt::blue));
}

TEST_F(MapControlTest, SelectionsOfPointsAndStraightLinesShowInTheTrackingPass)
{
    // Their bounds have no width or no height; a selection of them must still be drawn.
    struct Case
    {
        int shapeType;
        QPolygonF part;
        QPoint probe; ///< pixel the selection covers (the map is 200 x 100, one unit a pixel)
    };
    const Case cases[] = {
        {21, QPolygonF{{50, 50}}, {50, 50}},
        {22, QPolygonF{{20, 30}, {180, 30}}, {100, 69}},  // horizontal
        {22, QPolygonF{{140, 10}, {140, 90}}, {139, 50}}, // vertical
    };
    Symbol red;
    red.setColor(Qt::red);
    red.setOutlineColor(Qt::red);
    red.setSize(3);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shapeType);
        map.Layers().Clear();
        // Each case gets a fresh file name because all cases write into the same folder.
        auto data = test::writeDataSet("straight" + std::to_string(n++), c.shapeType, {feature(c.part, "a")});
        map.Layers().Add(test::layerOf(data, Qt::blue));
        const FeatureSetPtr selection = map.Layers().Item(0)->Records();
        // The connection is dropped after each case so that a later drawing does not draw an
        // earlier case's selection.
        const auto connection = QObject::connect(&map, &MapControl::AfterTrackingLayerDraw,
                                                 [&] { map.DrawShape(selection, red); });
        map.Refresh();
        QObject::disconnect(connection);
        EXPECT_EQ(map.mapImage().pixelColor(c.probe), QColor(Qt::red));
    }
}

TEST_F(MapControlTest, EditsAndSwappedDataSetsShowAtTheNextDrawingOfAWholeView)
{
    // A view holding a whole data set reuses what the last drawing found of it; every edit (inside
    // the old extent, so the extent alone does not tell) and another data set must still show.
    auto data = test::writeDataSet("edited", 23, {feature(box(10, 10, 30, 30), "a"), feature(box(150, 60, 190, 90), "b")});
    map.Layers().Add(test::layerOf(data, Qt::blue));
    map.Refresh();
    EXPECT_EQ(map.mapImage().pixelColor(20, 80), QColor(Qt::blue));
    EXPECT_EQ(map.mapImage().pixelColor(100, 50), QColor(Qt::white));

    // The returned index is used to update this feature below; its box 90..110 x 40..60 covers
    // pixel (100, 50).
    const int added = data->addFeature(Shape(Polygon(box(90, 40, 110, 60))), {});
    map.Refresh();
    EXPECT_EQ(map.mapImage().pixelColor(100, 50), QColor(Qt::blue));

    // Moving the feature to 50..70 x 40..60 must both clear pixel (100, 50) and fill pixel (60,
    // 50).
    data->updateFeature(added, Shape(Polygon(box(50, 40, 70, 60))), {});
    map.Refresh();
    EXPECT_EQ(map.mapImage().pixelColor(100, 50), QColor(Qt::white));
    EXPECT_EQ(map.mapImage().pixelColor(60, 50), QColor(Qt::blue));

    // Feature 0 is "a", so its pixel (20, 80) must turn white.
    data->deleteFeature(0);
    map.Refresh();
    EXPECT_EQ(map.mapImage().pixelColor(20, 80), QColor(Qt::white));

    // The new data set holds only "c" at 10..30, so "b" (pixel 170, 25) and the edited feature
    // must disappear.
    map.Layers().Item(0)->setDataSet(test::writeDataSet("other", 23, {feature(box(10, 10, 30, 30), "c")}));
    map.Refresh();
    EXPECT_EQ(map.mapImage().pixelColor(20, 80), QColor(Qt::blue));
    EXPECT_EQ(map.mapImage().pixelColor(60, 50), QColor(Qt::white));
    EXPECT_EQ(map.mapImage().pixelColor(170, 25), QColor(Qt::white));
}

TEST_F(MapControlTest, ARefreshAskedForInsideAHandlerRunsAfterTheDrawingWithoutRecursion)
{
    korvis::test::MapDrawCounts counts(map);
    map.Layers().Add(test::layerOf(test::writeDataSet("base", 23, {feature(box(10, 10, 90, 90))}), Qt::blue));
    int depth = 0, maxDepth = 0, events = 0;
    // depth rises above 1 only if a redraw started inside the handler ran the handler again
    // straight away.
    QObject::connect(&map, &MapControl::BeforeLayerDraw, [&](int) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        ++events;
        // Only the first event changes the extent, so the redraw run afterwards does not ask for
        // yet another.
        if (events == 1)
            map.setExtent(Rectangle(0, 50, 100, 0)); // asks for a redraw in the middle of one
        // A tracking refresh asked for in the middle of a drawing must not re-enter the handler
        // either, which maxDepth also checks.
        map.TrackingLayer().Refresh(true);
        --depth;
    });
    const int before = counts.redraws;
    map.Refresh();
    EXPECT_EQ(maxDepth, 1);
    // Two full redraws: the Refresh itself and the one asked for by the extent change.
    EXPECT_EQ(counts.redraws, before + 2); // the asked-for redraw ran once, afterwards
    EXPECT_EQ(map.Extent(), Rectangle(0, 50, 100, 0));
}

TEST_F(MapControlTest, AHandlerMayRemoveLayersWhileTheMapDraws)
{
    for (const char *name : {"a", "b", "c"})
        map.Layers().Add(test::layerOf(test::writeDataSet(name, 23, {feature(box(10, 10, 90, 90))}), Qt::blue));
    std::vector<int> events;
    QObject::connect(&map, &MapControl::BeforeLayerDraw, [&](int index) {
        events.push_back(index);
        // Clearing at the first event (index 2) removes layers 1 and 0 before they draw, so no
        // further events come and no ink is left.
        if (index == 2)
            map.Layers().Clear();
    });
    EXPECT_NO_THROW(map.Refresh());
    EXPECT_EQ(events, (std::vector<int>{2}));
    EXPECT_EQ(map.mapImage().pixelColor(50, 50), QColor(Qt::white));
}

TEST_F(MapControlTest, MouseEventsCarryButtonShiftAndPosition)
{
    struct Seen
    {
        int button, shift;
        double x, y;
    };
    std::vector<Seen> downs, moves;
    QObject::connect(&map, &MapControl::MouseDown,
                     [&](int b, int s, double x, double y) { downs.push_back({b, s, x, y}); });
    QObject::connect(&map, &MapControl::MouseMove,
                     [&](int b, int s, double x, double y) { moves.push_back({b, s, x, y}); });

    // Right button with Shift must come out as button 2 and shift 1.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(12.5, 30), QPointF(12.5, 30), Qt::RightButton,
                      Qt::RightButton, Qt::ShiftModifier);
    QApplication::sendEvent(&map, &press);
    // For a move, the held buttons (Left) are reported rather than the event's NoButton, and
    // Control with Alt gives shift 6.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 41), QPointF(40, 41), Qt::NoButton, Qt::LeftButton,
                     Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(&map, &move);

    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].button, 2);
    EXPECT_EQ(downs[0].shift, 1);
    // x and y are the pixel coordinates as sent, not map coordinates (map y here would be 70).
    EXPECT_DOUBLE_EQ(downs[0].x, 12.5);
    EXPECT_DOUBLE_EQ(downs[0].y, 30);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].button, 1);
    EXPECT_EQ(moves[0].shift, 6);
    EXPECT_DOUBLE_EQ(moves[0].x, 40);
}

TEST_F(MapControlTest, MousePointerCodesSetTheCursor)
{
    struct Case
    {
        int code;
        Qt::CursorShape shape;
    };
    // Codes 51 to 53 set pictures, so their cursors read BitmapCursor.
    const Case cases[] = {{2, Qt::CrossCursor}, {11, Qt::WaitCursor}, {51, Qt::BitmapCursor},
                          {52, Qt::BitmapCursor}, {53, Qt::BitmapCursor}, {1, Qt::ArrowCursor}};
    for (const Case &c : cases) {
        map.setMousePointer(c.code);
        EXPECT_EQ(map.MousePointer(), c.code);
        EXPECT_EQ(map.cursor().shape(), c.shape) << "code " << c.code;
    }
    // Code 0 is accepted and reads back, but its cursor shape is not checked.
    map.setMousePointer(0);
    EXPECT_EQ(map.MousePointer(), 0);
}

TEST_F(MapControlTest, FlashShapeShowsAndLeavesThePictureAsItWas)
{
    korvis::test::MapDrawCounts counts(map);
    map.Layers().Add(test::layerOf(test::writeDataSet("base", 23, {feature(box(10, 10, 90, 90))}), Qt::blue));
    map.setFlashInterval(0);
    // copy() keeps the picture from before the flashing, and FlashShape must leave mapImage
    // exactly equal to it.
    const QImage before = map.mapImage().copy();
    map.FlashShape(Shape(Point(50, 50)), 3);
    EXPECT_EQ(counts.flashes, 3);
    // An empty shape and a count of 0 add no flashes, so the counter stays at 3.
    map.FlashShape(Shape(), 3); // nothing to flash
    map.FlashShape(Shape(Point(50, 50)), 0);
    EXPECT_EQ(counts.flashes, 3);
    EXPECT_EQ(map.mapImage(), before);
}

TEST_F(MapControlTest, LayerWithoutDataSetDrawsNothingAndAddsNothingToTheFullExtent)
{
    // This layer has no data set; the next Add pushes it to index 1, so it is drawn first.
    auto empty = std::make_shared<MapLayer>();
    map.Layers().Add(empty);
    map.Layers().Add(test::layerOf(test::writeDataSet("one", 23, {feature(box(10, 10, 20, 20))}), Qt::red));
    EXPECT_NO_THROW(map.Refresh());
    // Only the data set's box 10..20 counts toward the full extent.
    EXPECT_EQ(map.FullExtent(), Rectangle(10, 20, 20, 10));
}

} // namespace
