/*
 * Tests the selection helpers against a 200 by 100 map control set to one map unit per pixel.
 * selectionSymbol picks colour, outline and style; drawSelection draws a feature set or a shape,
 * which the TrackingDrawLog records call by call. recordsetBounds gives the extent of a set's
 * shapes and reports null shapes through the recorded message services. Sets come from
 * shapefixture and are moved off their first feature beforehand, so each test can check where the
 * helper leaves the cursor.
 */
#include "shapefixture.h"

#include "shared/selectiondrawing.h"
#include "tests/common/testdir.h"

#include "platform/map/mapcontrol.h"
#include "tests/common/recordingservices.h"
#include "tests/common/trackingdrawlog.h"

#include <gtest/gtest.h>

using namespace korvis;
using test::boxFeature;
using test::lineFeature;
using test::nullFeature;
using test::pointFeature;

namespace {

class SelectionDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.resize(200, 100);
        // An extent of 200 by 100 on 200 by 100 pixels, with top 100 and bottom 0.
        map.setExtent(map::Rectangle(0, 100, 200, 0));
    }

    test::ScopedTestDir dir;
    ui::RecordingServices services;
    map::MapControl map;
    // Declared after map, because it is built from it and members are constructed in declaration
    // order.
    test::TrackingDrawLog drawLog{map};
};

TEST_F(SelectionDrawingTest, HollowStyleColoursTheOutlineSolidKeepsTheDefaultOutline)
{
    // Style 1, hollow, puts the colour on the outline as well; style 0, solid, leaves the outline
    // at the plain Symbol default.
    const map::Symbol hollow = shared::selectionSymbol(QColor(255, 0, 0), 1);
    EXPECT_EQ(hollow.Color(), QColor(255, 0, 0));
    EXPECT_EQ(hollow.OutlineColor(), QColor(255, 0, 0));
    EXPECT_EQ(hollow.Style(), 1);

    const map::Symbol solid = shared::selectionSymbol(QColor(255, 0, 255), 0);
    EXPECT_EQ(solid.Color(), QColor(255, 0, 255));
    EXPECT_EQ(solid.OutlineColor(), map::Symbol().OutlineColor());
    EXPECT_EQ(solid.Style(), 0);
}

TEST_F(SelectionDrawingTest, DrawsASetInOneCallWithoutMovingItsCursor)
{
    auto points = test::allFeatures(test::writeShapes("pts", 21, {pointFeature(10, 10), pointFeature(20, 20),
                                                                  pointFeature(30, 30)}));
    // Moves the cursor off feature 0 so the test can notice if drawSelection moves it.
    points->MoveNext();
    const int standing = points->currentFeatureIndex();

    shared::drawSelection(map, points, QColor(0, 128, 0), 0);
    // A Rectangle shape is recorded with shape type 23, the polygon type.
    shared::drawSelection(map, map::Shape(map::Rectangle(5, 50, 60, 5)), QColor(255, 0, 0), 1);

    EXPECT_EQ(points->currentFeatureIndex(), standing);
    const auto &calls = drawLog.calls();
    // One call per drawSelection: the three points go in a single feature-set call with shapeCount
    // 3, not one call each.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].featureSet);
    EXPECT_EQ(calls[0].shapeType, 21);
    EXPECT_EQ(calls[0].shapeCount, 3);
    EXPECT_EQ(calls[0].color, QColor(0, 128, 0));
    EXPECT_EQ(calls[0].style, 0);
    EXPECT_FALSE(calls[1].featureSet);
    EXPECT_EQ(calls[1].shapeType, 23);
    EXPECT_EQ(calls[1].color, QColor(255, 0, 0));
    EXPECT_EQ(calls[1].outlineColor, QColor(255, 0, 0));
    EXPECT_EQ(calls[1].style, 1);
}

TEST_F(SelectionDrawingTest, AbsentOrEmptySelectionsDrawNothing)
{
    auto data = test::writeShapes("pts", 21, {pointFeature(10, 10)});
    // A null pointer, a set with no indexes and a default Shape each draw nothing.
    shared::drawSelection(map, map::FeatureSetPtr(), QColor(255, 0, 0), 1);
    shared::drawSelection(map, map::FeatureSet::create(data, {}), QColor(255, 0, 0), 1);
    shared::drawSelection(map, map::Shape(), QColor(255, 0, 0), 1);
    EXPECT_TRUE(drawLog.calls().empty());
}

TEST_F(SelectionDrawingTest, BoundsOfPointsLinesAndPolygons)
{
    struct Case
    {
        const char *what;
        int shapeType;
        std::vector<test::ShapeFeature> features;
        map::Rectangle bounds;  // left, top, right, bottom
    };
    // Bounds are left, top, right, bottom with y growing upwards, so top is the largest y. For
    // (40,5) and (10,25) that gives 10, 25, 40, 5, and the second box reaches down to -5.
    const Case cases[] = {
        {"one point", 21, {pointFeature(12, 34)}, {12, 34, 12, 34}},
        {"two points", 21, {pointFeature(40, 5), pointFeature(10, 25)}, {10, 25, 40, 5}},
        {"one line", 22, {lineFeature(QPolygonF{{3, 9}, {7, 2}, {5, 4}})}, {3, 9, 7, 2}},
        {"two polygons", 23, {boxFeature(0, 0, 10, 10), boxFeature(50, -5, 60, 5)}, {0, 10, 60, -5}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto set = test::allFeatures(test::writeShapes(QStringLiteral("set%1").arg(index++), c.shapeType, c.features));
        // The cursor starts on the last feature but must end on the first, unlike drawSelection,
        // which leaves the cursor where it was.
        set->MoveLast();
        const auto bounds = shared::recordsetBounds(set);
        ASSERT_TRUE(bounds);
        EXPECT_EQ(*bounds, c.bounds);
        EXPECT_EQ(set->currentFeatureIndex(), 0);  // left on its first feature
    }
    EXPECT_TRUE(services.messages.texts().isEmpty());
}

TEST_F(SelectionDrawingTest, FeatureWithoutShapeIsReportedAndTheOthersStillCount)
{
    auto set = test::allFeatures(test::writeShapes("mixed", 21, {nullFeature(), pointFeature(5, 6), nullFeature(),
                                                                 pointFeature(9, 1)}));
    // Each of the two null records gives one OK-only message, and the bounds come from (5,6) and
    // (9,1) alone.
    const auto bounds = shared::recordsetBounds(set);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, map::Rectangle(5, 6, 9, 1));
    EXPECT_EQ(services.messages.texts(),
              QStringList({"Invalid shape in GetRecordsetBounds!", "Invalid shape in GetRecordsetBounds!"}));
    EXPECT_EQ(services.messages.messages()[0].buttons, ui::MsgBoxButtons::OKOnly);
    EXPECT_EQ(set->currentFeatureIndex(), 0);

    services.messages.clear();
    auto onlyNull = test::allFeatures(test::writeShapes("nothing", 21, {nullFeature()}));
    // A set with only null shapes gives no bounds, but still one message.
    EXPECT_FALSE(shared::recordsetBounds(onlyNull));
    EXPECT_EQ(services.messages.texts().size(), 1);
}

TEST_F(SelectionDrawingTest, NoBoundsForAnAbsentOrEmptySetAndNoMessage)
{
    auto data = test::writeShapes("pts", 21, {pointFeature(10, 10)});
    // An absent or empty set gives no bounds, and unlike null shapes it raises no message.
    EXPECT_FALSE(shared::recordsetBounds(nullptr));
    EXPECT_FALSE(shared::recordsetBounds(map::FeatureSet::create(data, {})));
    EXPECT_TRUE(services.messages.texts().isEmpty());
}

} // namespace
