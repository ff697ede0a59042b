/*
 * Tests the main window built but not loaded, over shapefiles written into the test folder. The
 * status bar shows the scale and pointer position. Rivers, lake classes and town label height
 * change at fixed scales. The tracking layer draws each selection in a set order and colour.
 * Computing bounds leaves a feature set's cursor where it was expected, and the toolbar buttons
 * step through a query history built over a small catalogue.
 */
#include "tests/common/testdir.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/common/trackingdrawlog.h"
#include "tests/shared/shapefixture.h"

#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/engine/dbengine.h"
#include "platform/map/dataconnection.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/renderer.h"
#include "tests/common/recordingservices.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

/// The main window built but not loaded, with a map 480 pixels (five inches) wide, so that an
/// extent width of 5 × s map units gives the scale s.
class SpatialDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Globals are reset before the window is built and again after it is destroyed, so no
        // selection or catalogue leaks between tests.
        resetGlobals();
        window = std::make_unique<frmSpatial>();
        window->Map1->resize(480, 300);
    }

    void TearDown() override
    {
        window.reset();
        resetGlobals();
    }

    /// Shows the extent whose width gives the scale, centred on 50000, 50000.
    void zoomToScale(double scale)
    {
        // The width is 5 × scale: scale 20000 gives 100000 units, 50000 either side of the centre.
        const double half = scale * 5 / 2;
        window->Map1->setExtent(map::Rectangle(50000 - half, 50000 + half, 50000 + half, 50000 - half));
    }

    test::ScopedTestDir dir;
    ui::RecordingServices services;
    std::unique_ptr<frmSpatial> window;
};

TEST_F(SpatialDrawTest, StatusBarShowsScaleAndPointerCoordinates)
{
    // 25000 units over the 5-inch map gives scale 5000.
    window->Map1->setExtent(map::Rectangle(0, 20000, 25000, 0));
    window->UpdateScaleText();
    EXPECT_EQ(window->MapScale, 5000);
    EXPECT_EQ(window->Panels(1)->text(), QStringLiteral("Scale 1\":5000"));

    // The extent is letterboxed: 20000 map units over 300 pixels, centred on 12500, 10000.
    emit window->Map1->MouseMove(0, 0, 240, 150);
    EXPECT_EQ(window->Panels(2)->text(), QStringLiteral("East:12500 North:10000"));
    emit window->Map1->MouseMove(0, 0, 240.5, 150);
    // At 20000 / 300 ≈ 66.67 units per pixel, half a pixel adds 33.33 east of 12500.
    EXPECT_EQ(window->Panels(2)->text(), QStringLiteral("East:12533.33 North:10000"));
}

TEST_F(SpatialDrawTest, ZoomingChangesLabelsLakesAndRivers)
{
    test::writeShapes(QStringLiteral("lakes"), 23,
                      {test::boxFeature(0, 0, 10, 10, 80), test::boxFeature(20, 0, 30, 10, 40),
                       test::boxFeature(40, 0, 50, 10, 0)});
    test::writeShapes(QStringLiteral("m_river"), 22, {test::lineFeature(QPolygonF{{0, 0}, {90000, 90000}})});
    test::writeShapes(QStringLiteral("rivers"), 22, {test::lineFeature(QPolygonF{{0, 0}, {90000, 80000}})});
    test::writeShapes(QStringLiteral("towns"), 21, {test::pointFeature(50000, 50000)});
    window->GeoConnection = std::make_unique<map::DataConnection>();
    window->GeoConnection->setDatabase(QStringLiteral("."));
    ASSERT_TRUE(window->GeoConnection->Connect());
    auto layerOf = [&](const char *name) {
        return test::visibleLayer(window->GeoConnection->FindGeoDataset(QString::fromLatin1(name)));
    };
    const auto lakes = layerOf("lakes");
    const auto rivers = layerOf("m_river");
    const auto towns = layerOf("towns");
    window->Map1->Layers().Add(lakes);
    window->Map1->Layers().Add(rivers);
    window->Map1->Layers().Add(towns);

    struct Case
    {
        double scale;
        const char *riverData;
        int lakeClasses;
    };
    // The thresholds: at 80000 one lake class is shown and the rivers layer uses m_river. Below
    // 80000 two classes are shown. At 20000 the layer switches to rivers, and below it three
    // classes are shown. The last case, back at 20001, shows the switch reverses.
    const Case cases[] = {
        {80000, "m_river", 1}, {79999, "m_river", 2}, {20001, "m_river", 2},
        {20000, "rivers", 2},  {19999, "rivers", 3},  {20001, "m_river", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        zoomToScale(c.scale);
        EXPECT_EQ(window->MapScale, c.scale);
        EXPECT_EQ(window->Panels(1)->text(), QStringLiteral("Scale 1\":%1").arg(c.scale));
        EXPECT_EQ(rivers->Name(), QString::fromLatin1(c.riverData));
        const auto classes = std::dynamic_pointer_cast<map::ValueMapRenderer>(lakes->renderer());
        ASSERT_TRUE(classes);
        int set = 0;
        for (int i = 0; i < classes->ValueCount(); ++i)
            set += classes->Value(i).isNull() ? 0 : 1;
        EXPECT_EQ(set, c.lakeClasses);
        const auto labels = std::dynamic_pointer_cast<map::LabelRenderer>(towns->renderer());
        ASSERT_TRUE(labels);
        EXPECT_DOUBLE_EQ(labels->Symbol(0).Height(), c.scale / 10);
    }
}

TEST_F(SpatialDrawTest, SelectionsAreDrawnInOrderAndColourWithoutMovingCursors)
{
    auto points = test::writeShapes(QStringLiteral("pts"), 21,
                                    {test::pointFeature(1, 1), test::pointFeature(2, 2), test::pointFeature(3, 3)});
    window->Map1->setExtent(map::Rectangle(0, 10, 10, 0));

    // Records each draw on the tracking layer; with no selection set, a refresh draws nothing.
    test::TrackingDrawLog drawLog(*window->Map1);
    window->Map1->TrackingLayer().Refresh(true);
    EXPECT_TRUE(drawLog.calls().empty());

    // Result, browser, viewed and picked sets plus a picked shape. The viewed set is moved to its
    // second feature to check that drawing keeps it there.
    ResultFeatures = map::FeatureSet::create(points, {0, 1, 2});
    auto browserShapes = map::FeatureSet::create(points, {0});
    window->BrowserShapeRecs = [&] { return browserShapes; };
    ViewedFeatures = map::FeatureSet::create(points, {1, 2});
    ViewedFeatures->MoveNext();
    PickedFeatures = map::FeatureSet::create(points, {2});
    PickedShape = map::Shape(map::Rectangle(1, 9, 9, 1));
    window->Map1->TrackingLayer().Refresh(true);

    struct Expected
    {
        bool featureSet;
        int shapeCount;
        QColor color;
        QColor outline;
        int style;
    };
    const QColor black(0, 0, 0);
    // Matched by shape count, the rows are the result set (3), the browser set (1), the viewed set
    // (2), the picked set (1) and the picked shape, which is not a feature set.
    const Expected expected[] = {
        {true, 3, QColor(255, 0, 255), black, 0},
        {true, 1, QColor(0, 128, 0), black, 0},
        {true, 2, QColor(0, 128, 0), black, 0},
        {true, 1, QColor(255, 0, 0), QColor(255, 0, 0), 1},
        {false, 1, QColor(255, 0, 0), QColor(255, 0, 0), 1},
    };
    const auto &calls = drawLog.calls();
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].featureSet, expected[i].featureSet);
        EXPECT_EQ(calls[i].shapeCount, expected[i].shapeCount);
        EXPECT_EQ(calls[i].color, expected[i].color);
        EXPECT_EQ(calls[i].outlineColor, expected[i].outline);
        EXPECT_EQ(calls[i].style, expected[i].style);
    }
    EXPECT_EQ(ViewedFeatures->currentFeatureIndex(), 2);

    // An empty result and an absent browser draw nothing; the others still do.
    ResultFeatures = map::FeatureSet::create(points, {});
    window->BrowserShapeRecs = nullptr;
    window->Map1->TrackingLayer().Refresh(true);
    EXPECT_EQ(drawLog.calls().size(), 3u);
}

TEST_F(SpatialDrawTest, BoundsOfPickedFeaturesLeaveTheSetOnItsFirstFeature)
{
    auto points = test::writeShapes(QStringLiteral("pts"), 21, {test::pointFeature(40, 5), test::pointFeature(10, 25)});
    PickedFeatures = map::FeatureSet::create(points, {0, 1});
    PickedFeatures->MoveLast();
    // The bounds cover both points, and the cursor ends on the first feature even though it was
    // left on the last.
    const auto bounds = window->GetRecordsetBounds(PickedFeatures);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, map::Rectangle(10, 25, 40, 5));
    EXPECT_EQ(PickedFeatures->currentFeatureIndex(), 0);
    // No feature set gives no bounds.
    EXPECT_FALSE(window->GetRecordsetBounds(nullptr));
}

TEST_F(SpatialDrawTest, ToolbarButtonsStepThroughTheHistory)
{
    // A minimal catalogue with the master, selection and history-level tables that pushing and
    // restoring history use.
    CatalogueDb = engine::DBEngine::CreateDatabase(QStringLiteral("catalogue.mdb"));
    CatalogueDb->Execute(QStringLiteral("CREATE TABLE master (ciid TEXT(20))"));
    CatalogueDb->Execute(QStringLiteral("CREATE TABLE catseltable (ciid TEXT(20))"));
    CatalogueDb->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid LONG)"));
    for (int k = 0; k < kHistoryLevels; ++k)
        makeHistoryLevelTable(*CatalogueDb, k);
    QAction *prev = window->toolbarButton(QStringLiteral("PrevQuery"));
    QAction *next = window->toolbarButton(QStringLiteral("NextQuery"));
    ASSERT_TRUE(prev && next);

    // Query 1 has one row, query 2 two.
    for (int n = 1; n <= 2; ++n) {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        for (int row = 1; row <= n; ++row) {
            CatalogueDb->Execute(QStringLiteral("INSERT INTO master (ciid) VALUES ('q%1-%2')").arg(n).arg(row));
            CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (ciid) VALUES ('q%1-%2')").arg(n).arg(row));
        }
        CatalogueSelection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
        PushQueryHistory();
    }
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());

    // Counts map draws from here on; each history step makes exactly one tracking pass.
    korvis::test::MapDrawCounts counts(*window->Map1);
    prev->trigger();
    EXPECT_EQ(HistPos, 1);
    // At the oldest entry Previous is disabled and Next is enabled.
    EXPECT_FALSE(prev->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(counts.trackingPasses, 1);

    next->trigger();
    EXPECT_EQ(HistPos, 0);
    EXPECT_TRUE(prev->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(services.messages.texts(), QStringList({"1 Record(s)", "2 Record(s)"}));
}

} // namespace
