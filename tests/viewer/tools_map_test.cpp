/*
 * Drives the spatial window's map tools with mouse presses raised on a real map control, then
 * checks what each press leaves in the shared pick state: PickedShape, PickedFeatures and the
 * window's SearchExtent. With source entry Tool, the point and drawing tools keep the shape
 * itself; with a layer chosen, they search that layer with it. Zoom and pan only move the view. A
 * scripted tracker answers each drawing with the shape queued for it, or with nothing once the
 * queue is empty.
 */
#include "tests/common/testdir.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/shared/shapefixture.h"

#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/map/mapcontrol.h"
#include "tests/common/scriptedtracker.h"
#include "tests/common/recordingservices.h"

#include <QAction>
#include <QComboBox>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

/// Index of each shape source entry in the fixture's `Combo1`.
constexpr int kSourceTool = 0;
constexpr int kSourceLakes = 1;  // polygons, layer 0
constexpr int kSourceTowns = 2;  // points, layer 1
constexpr int kSourceRoads = 3;  // lines, layer 2

/**
 * The main window built but not loaded, with three small layers: two lakes (0..100 and 200..300
 * square boxes), two towns at their centres and a road along y = 150. The map shows 0..480 by
 * 0..300, one map unit a pixel, and a scripted tracker answers the drawing tools.
 */
class MapToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pick results are globals shared between tests, so they are cleared before each test
        // and again after the window is destroyed.
        resetGlobals();
        window = std::make_unique<frmSpatial>();
        window->Map1->resize(480, 300);
        auto lakes = test::writeShapes(QStringLiteral("lakes"), 23,
                                       {test::boxFeature(0, 0, 100, 100), test::boxFeature(200, 0, 300, 100)});
        auto towns = test::writeShapes(QStringLiteral("towns"), 21,
                                       {test::pointFeature(50, 50), test::pointFeature(250, 50)});
        auto roads = test::writeShapes(QStringLiteral("roads"), 22,
                                       {test::lineFeature(QPolygonF{{0, 150}, {480, 150}})});
        // Add puts each layer at index 0.
        window->Map1->Layers().Add(test::visibleLayer(roads));
        window->Map1->Layers().Add(test::visibleLayer(towns));
        window->Map1->Layers().Add(test::visibleLayer(lakes));
        // Entries 1 to 3 must follow layer order. Adding roads first and lakes last gives lakes
        // index 0, towns 1 and roads 2.
        window->Combo1->addItems({QStringLiteral("Tool"), QStringLiteral("lakes"), QStringLiteral("towns"),
                                  QStringLiteral("roads")});
        // Rectangle takes left, top, right, bottom, as the extents checked below show.
        window->Map1->setExtent(map::Rectangle(0, 300, 480, 0));
        auto scripted = std::make_unique<map::ScriptedTracker>();
        // The map owns the tracker once it is moved in. This raw pointer stays valid until
        // TearDown destroys the window.
        tracker = scripted.get();
        window->Map1->setTracker(std::move(scripted));
    }

    void TearDown() override
    {
        window.reset();
        resetGlobals();
    }

    void pressTool(const char *key) { window->toolbarButton(QLatin1String(key))->trigger(); }

    /// A mouse press on the map at a map point, as the map control raises it.
    void pressAt(double x, double y, int button = 1)
    {
        // The press carries the pixel that the control maps the point to, so the window converts
        // it back to the same map point.
        const QPointF pixel = window->Map1->FromMapPoint(map::Point(x, y));
        emit window->Map1->MouseDown(button, 0, pixel.x(), pixel.y());
    }

    /// Leaves a picked feature set behind, so a test can see that a tool replaces it.
    void leaveEarlierPick()
    {
        // Searches the lakes layer at the first lake's centre, so PickedFeatures holds a set that
        // the tool under test must drop or replace.
        PickedFeatures = window->Map1->Layers().Item(0)->SearchShape(map::Shape(map::Point(50, 50)), 12, QString());
        window->SearchExtent = map::Rectangle(1, 2, 3, 4);
    }

    test::ScopedTestDir dir;
    ui::RecordingServices services;
    std::unique_ptr<frmSpatial> window;
    map::ScriptedTracker *tracker = nullptr;
};

TEST_F(MapToolsTest, PointToolWithDrawnShapeTakesThePointWhateverTheButton)
{
    // No tool button is pressed, so the window's starting tool answers. With source Tool, each
    // button stores the point itself, gives a zero-size extent at it, drops the earlier pick,
    // refreshes the tracking layer once and asks the tracker nothing.
    for (int button : {1, 2, 4}) {
        SCOPED_TRACE(button);
        leaveEarlierPick();
        window->setCombo1ListIndex(kSourceTool);
        korvis::test::MapDrawCounts counts(*window->Map1);
        pressAt(120, 40, button);
        const map::Point *point = PickedShape.asPoint();
        ASSERT_NE(point, nullptr);
        EXPECT_DOUBLE_EQ(point->X(), 120);
        EXPECT_DOUBLE_EQ(point->Y(), 40);
        EXPECT_EQ(window->SearchExtent, map::Rectangle(120, 40, 120, 40));
        EXPECT_EQ(PickedFeatures, nullptr);
        EXPECT_EQ(counts.trackingRefreshes, 1);
        EXPECT_EQ(tracker->totalCalls(), 0);
    }
}

TEST_F(MapToolsTest, PointToolPicksPolygonsItLiesInAndPointsOrLinesWithinReach)
{
    struct Case
    {
        const char *name;
        int source;
        double x, y;
        int found;
        std::optional<map::Rectangle> extent;
    };
    // A lake hit takes the lake's whole box, 200..300 by 0..100, as its extent, and the road's
    // extent is its full length at y 150. A miss leaves an empty set, not null, and no extent. A
    // layer search clears PickedShape, which is set first so that this shows.
    const Case cases[] = {
        {"inside the second lake", kSourceLakes, 250, 60, 1, map::Rectangle(200, 100, 300, 0)},
        {"between the lakes", kSourceLakes, 150, 60, 0, std::nullopt},
        {"on a town", kSourceTowns, 250, 50, 1, map::Rectangle(250, 50, 250, 50)},
        // A point pick of a point layer reaches only 0.05 map units.
        {"a pixel from a town", kSourceTowns, 251, 50, 0, std::nullopt},
        {"on the road", kSourceRoads, 300, 150, 1, map::Rectangle(0, 150, 480, 150)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PickedShape = map::Shape(map::Point(1, 1));
        window->setCombo1ListIndex(c.source);
        pressAt(c.x, c.y);
        ASSERT_NE(PickedFeatures, nullptr);
        EXPECT_EQ(PickedFeatures->Count(), c.found);
        EXPECT_EQ(window->SearchExtent, c.extent);
        EXPECT_TRUE(PickedShape.isNull());
    }
}

TEST_F(MapToolsTest, DrawingToolsTakeTheDrawnShapeAndItsExtent)
{
    // Where a drawing tool is pressed does not matter, because the shape is the one queued for
    // that tool.
    const map::Rectangle rectangle(10, 90, 60, 20);
    const map::Line line(QPolygonF{{10, 10}, {70, 40}, {30, 80}});
    const map::Polygon polygon(QPolygonF{{5, 5}, {95, 15}, {50, 70}, {5, 5}});
    tracker->queueRectangle(rectangle);
    tracker->queueLine(line);
    tracker->queuePolygon(polygon);
    window->setCombo1ListIndex(kSourceTool);

    leaveEarlierPick();
    pressTool("Rectangles");
    pressAt(0, 0);
    ASSERT_NE(PickedShape.asRectangle(), nullptr);
    EXPECT_EQ(*PickedShape.asRectangle(), rectangle);
    EXPECT_EQ(window->SearchExtent, rectangle);
    EXPECT_EQ(PickedFeatures, nullptr);

    leaveEarlierPick();
    pressTool("Lines");
    pressAt(0, 0);
    EXPECT_EQ(PickedShape.kind(), map::ShapeKind::Line);
    // The extent is the line's bounding box: x 10..70, y 10..80.
    EXPECT_EQ(window->SearchExtent, map::Rectangle(10, 80, 70, 10));
    EXPECT_EQ(PickedFeatures, nullptr);

    leaveEarlierPick();
    pressTool("Polygons");
    pressAt(0, 0);
    EXPECT_EQ(PickedShape.kind(), map::ShapeKind::Polygon);
    // The polygon's bounding box: x 5..95, y 5..70.
    EXPECT_EQ(window->SearchExtent, map::Rectangle(5, 70, 95, 5));
    EXPECT_EQ(PickedFeatures, nullptr);
    EXPECT_EQ(tracker->totalCalls(), 3);
}

TEST_F(MapToolsTest, DrawingToolsPickFeaturesOfTheSourceLayer)
{
    // The rectangle touches the second lake only; the line crosses the first; the polygon holds
    // the second town.
    tracker->queueRectangle(map::Rectangle(290, 120, 400, 90));
    tracker->queueLine(map::Line(QPolygonF{{-10, 50}, {110, 60}}));
    tracker->queuePolygon(map::Polygon(QPolygonF{{240, 40}, {260, 40}, {260, 60}, {240, 60}, {240, 40}}));

    pressTool("Rectangles");
    // The source is changed after the tool is pressed; the tool stays, and the press searches the
    // newly chosen layer.
    window->setCombo1ListIndex(kSourceLakes);
    pressAt(0, 0);
    ASSERT_NE(PickedFeatures, nullptr);
    EXPECT_EQ(PickedFeatures->Count(), 1);
    // The extent is the found lake's whole box, not the drawn rectangle.
    EXPECT_EQ(window->SearchExtent, map::Rectangle(200, 100, 300, 0));
    EXPECT_TRUE(PickedShape.isNull());

    pressTool("Lines");
    pressAt(0, 0);
    ASSERT_NE(PickedFeatures, nullptr);
    // The source is still lakes, and the line from x -10 to 110 crosses only the first lake, so
    // the extent is that lake's box.
    EXPECT_EQ(window->SearchExtent, map::Rectangle(0, 100, 100, 0));

    pressTool("Polygons");
    window->setCombo1ListIndex(kSourceTowns);
    pressAt(0, 0);
    ASSERT_NE(PickedFeatures, nullptr);
    EXPECT_EQ(PickedFeatures->Count(), 1);
    // A single town found gives a zero-size extent at its point, 250, 50.
    EXPECT_EQ(window->SearchExtent, map::Rectangle(250, 50, 250, 50));
}

TEST_F(MapToolsTest, GivingUpADrawingKeepsTheLastSearchShape)
{
    window->setCombo1ListIndex(kSourceTool);
    pressAt(120, 40);
    const map::Shape kept = PickedShape;
    korvis::test::MapDrawCounts counts(*window->Map1);
    for (const char *tool : {"Lines", "Polygons"}) {
        SCOPED_TRACE(tool);
        pressTool(tool);
        pressAt(0, 0);  // the scripted tracker's queue is empty: the user gave up
        ASSERT_NE(PickedShape.asPoint(), nullptr);
        EXPECT_EQ(window->SearchExtent, map::Rectangle(120, 40, 120, 40));
        // Giving up keeps the shape and extent of the point pick at 120, 40 and draws nothing on
        // the tracking layer.
        EXPECT_EQ(counts.trackingRefreshes, 0);
    }
    EXPECT_EQ(tracker->lineCalls(), 1);
    EXPECT_EQ(tracker->polygonCalls(), 1);
}

TEST_F(MapToolsTest, NavigationToolsMoveTheViewAndLeaveTheSelection)
{
    window->setCombo1ListIndex(kSourceTool);
    pressAt(120, 40);
    korvis::test::MapDrawCounts counts(*window->Map1);

    pressTool("ZoomOut");
    pressAt(10, 10);
    // Zoom out scales the view by 1.5 about its centre, not about the press. For example, 480 by
    // 300 centred at 240, 150 becomes 720 by 450, which is -120..600 by -75..375.
    EXPECT_EQ(window->Map1->Extent(), map::Rectangle(-120, 375, 600, -75));
    pressAt(400, 200);
    // Pressed at 400, 200, the view still scales about 240, 150, now to 1080 by 675.
    EXPECT_EQ(window->Map1->Extent(), map::Rectangle(-300, 487.5, 780, -187.5));

    pressTool("ZoomIn");
    tracker->queueRectangle(map::Rectangle(100, 200, 300, 50));
    pressAt(100, 200);
    // Zoom in shows exactly the tracked rectangle.
    EXPECT_EQ(window->Map1->Extent(), map::Rectangle(100, 200, 300, 50));

    // A click without a drag leaves the view as it is.
    tracker->queueRectangle(map::Rectangle(150, 150, 150, 150));
    pressAt(150, 150);
    EXPECT_EQ(window->Map1->Extent(), map::Rectangle(100, 200, 300, 50));

    // Narrower than the minimum view width already: no rectangle is even tracked.
    window->Map1->setMinimumViewWidth(250);
    // The view is 200 wide, below 250, so zoom in returns before tracking; the call count taken
    // here shows that.
    const int rectangles = tracker->rectangleCalls();
    pressAt(150, 150);
    EXPECT_EQ(tracker->rectangleCalls(), rectangles);
    EXPECT_EQ(window->Map1->Extent(), map::Rectangle(100, 200, 300, 50));

    pressTool("Pan");
    pressAt(150, 150);
    EXPECT_EQ(tracker->panCalls(), 1);

    // No navigation press touched the point pick made before them.
    ASSERT_NE(PickedShape.asPoint(), nullptr);
    EXPECT_EQ(window->SearchExtent, map::Rectangle(120, 40, 120, 40));
    EXPECT_EQ(counts.trackingRefreshes, 0);
}

TEST_F(MapToolsTest, ToolButtonsSetTheMapPointerAndStayExclusive)
{
    // Each pointer value is the one the map control reports after the trigger; the four pick tools
    // share one value.
    const std::pair<const char *, int> cases[] = {{"ZoomIn", 51},   {"ZoomOut", 52},   {"Pan", 53},
                                                  {"Points", 2},    {"Rectangles", 2}, {"Lines", 2},
                                                  {"Polygons", 2}};
    for (const auto &[key, pointer] : cases) {
        SCOPED_TRACE(key);
        window->toolbarButton(QLatin1String(key))->trigger();
        EXPECT_EQ(window->Map1->MousePointer(), pointer);
        // Exactly one of the seven buttons must be checked, and it must be the one just triggered.
        int pressed = 0;
        for (const char *tool : {"Points", "Rectangles", "Lines", "Polygons", "ZoomIn", "ZoomOut", "Pan"})
            pressed += window->toolbarButton(QLatin1String(tool))->isChecked() ? 1 : 0;
        EXPECT_EQ(pressed, 1);
        EXPECT_TRUE(window->toolbarButton(QLatin1String(key))->isChecked());
    }
}

} // namespace
