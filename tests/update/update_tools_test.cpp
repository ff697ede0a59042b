// The update program's map tools: what a press on the map does with each tool, Zoom To Graphic,
// and the status bar and pointer while the pointer moves.

#include "tests/common/testdir.h"
#include "tests/update/updatebasin.h"

#include "platform/map/mapcontrol.h"
#include "tests/common/scriptedtracker.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "tests/common/trackingdrawlog.h"
#include "shared/mapscale.h"
#include "update/start/general.h"
#include "update/workspace/frmspatial.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace korvis;
using update::frmSpatial;

namespace {

// SetUp runs a full start, then hands a scripted tracker to the map. Presses then take queued
// rectangles, polygons and pans instead of live input. The raw tracker pointer stays usable
// because the map now owns the object.
struct MapTools : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *w = nullptr;
    map::ScriptedTracker *tracker = nullptr;

    void SetUp() override
    {
        test::copySampleBasinHere();
        // A failed start aborts the test here, before w is used.
        ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
        w = ui::Forms::get<frmSpatial>();
        auto scripted = std::make_unique<map::ScriptedTracker>();
        tracker = scripted.get();
        w->Map1->setTracker(std::move(scripted));
    }
    ~MapTools() override { test::resetUpdateState(); }

    // Triggers the tool's toolbar button, then presses the map at a fixed point; the scripted
    // tracker, not that point, decides what is drawn.
    void press(const char *tool)
    {
        w->toolbarButton(QLatin1String(tool))->trigger();
        w->Map1_MouseDown(1, 0, 5, 5);
    }

    /// A view a quarter of the full extent's size about its centre.
    map::Rectangle quarterView() const
    {
        map::Rectangle view = w->Map1->FullExtent();
        view.scale(0.25);
        return view;
    }
};

// Compares all four edges with a tolerance of a few units in the last place, since computed edges
// can differ from the expected ones by rounding.
void expectRectangle(const map::Rectangle &actual, const map::Rectangle &expected)
{
    EXPECT_DOUBLE_EQ(actual.Left(), expected.Left());
    EXPECT_DOUBLE_EQ(actual.Right(), expected.Right());
    EXPECT_DOUBLE_EQ(actual.Top(), expected.Top());
    EXPECT_DOUBLE_EQ(actual.Bottom(), expected.Bottom());
}

} // namespace

// Without a pressed tool, a press neither calls the tracker nor moves the view, and a move shows
// the coordinates under the pointer in panel 2.
TEST_F(MapTools, WithoutAToolAPressDoesNothingAndThePointerIsTheArrow)
{
    const map::Rectangle extent = w->Map1->Extent();
    w->Map1_MouseDown(1, 0, 50, 50);
    EXPECT_EQ(tracker->totalCalls(), 0);
    EXPECT_EQ(w->Map1->Extent(), extent);
    w->map1_MouseMove(0, 0, 50, 60);
    EXPECT_EQ(w->Map1->MousePointer(), 1);
    EXPECT_EQ(w->Panels(2)->text(), shared::coordinateTextAt(*w->Map1, 50, 60));
    EXPECT_TRUE(w->Panels(2)->text().startsWith(QStringLiteral("East:")));
    EXPECT_TRUE(w->Panels(2)->text().contains(QStringLiteral(" North:")));
    // This window has nothing to clear.
    EXPECT_FALSE(w->toolbarButton(QStringLiteral("ClearSelection"))->isEnabled());
}

TEST_F(MapTools, ThePointerOverTheMapShowsThePressedTool)
{
    // Each tool is triggered in turn; a move over the map must then show that tool's pointer
    // value, and pressedTool must report its key.
    const std::pair<const char *, int> tools[] = {{"Polygons", 2}, {"ZoomIn", 51}, {"ZoomOut", 52}, {"Pan", 53}};
    for (const auto &[key, pointer] : tools) {
        SCOPED_TRACE(key);
        w->toolbarButton(QLatin1String(key))->trigger();
        w->map1_MouseMove(0, 0, 10, 10);
        EXPECT_EQ(w->Map1->MousePointer(), pointer);
        EXPECT_EQ(w->pressedTool(), QLatin1String(key));
    }
}

TEST_F(MapTools, ZoomInZoomOutPanAndFullExtent)
{
    const map::Rectangle full = w->Map1->FullExtent();
    const map::Rectangle dragged = quarterView();
    tracker->queueRectangle(dragged);
    press("ZoomIn");
    expectRectangle(w->Map1->Extent(), dragged);

    // A click without a drag keeps the view.
    tracker->queueRectangle(map::Rectangle::atPoint(dragged.center()));
    press("ZoomIn");
    expectRectangle(w->Map1->Extent(), dragged);

    // Zoom out: half as large again about the centre, wherever the press was; three presses, 1.5³.
    for (int i = 0; i < 3; ++i)
        press("ZoomOut");
    // Three presses give 1.5 × 1.5 × 1.5 = 3.375 times the width. Tolerances are relative to the
    // width, because map units are large.
    EXPECT_NEAR(w->Map1->Extent().Width(), dragged.Width() * 1.5 * 1.5 * 1.5, 1e-6 * dragged.Width());
    EXPECT_NEAR(w->Map1->Extent().center().X(), dragged.center().X(), 1e-6 * dragged.Width());

    const map::Rectangle beforePan = w->Map1->Extent();
    // A scripted pan of +10 in x must call the tracker once and move the view's left edge lower.
    tracker->queuePan(QPointF(10, 0));
    press("Pan");
    EXPECT_EQ(tracker->panCalls(), 1);
    EXPECT_LT(w->Map1->Extent().Left(), beforePan.Left());

    w->Toolbar1_ButtonClick(QStringLiteral("FullExtent"));
    expectRectangle(w->Map1->Extent(), full);
}

TEST_F(MapTools, ThePolygonToolKeepsOnlyAPolygonWithAnArea)
{
    const map::Point c = w->Map1->FullExtent().center();
    // Three corners give a triangle with legs of 1000, an area of 1000 × 1000 / 2 = 500000, well
    // above zero.
    const map::Polygon square(QPolygonF{{c.X(), c.Y()}, {c.X() + 1000, c.Y()}, {c.X() + 1000, c.Y() + 1000}});
    tracker->queuePolygon(square);
    // The log is attached before the press so it records the drawing done after tracking.
    test::TrackingDrawLog drawLog(*w->Map1);
    press("Polygons");
    ASSERT_FALSE(update::NewReferenceShape.isNull());
    // The pending polygon is drawn as a red outline over the map.
    const auto &calls = drawLog.calls();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const map::TrackingDrawCall &call) {
        return !call.featureSet && call.shapeType == 23 && call.style == 1;
    }));

    struct Case
    {
        const char *name;
        map::Polygon drawn;
    };
    // Each polygon has zero area: no points, only two distinct points, or three points on one
    // line.
    const Case cases[] = {
        {"given up", map::Polygon()},
        {"two distinct points", map::Polygon(QPolygonF{{0, 0}, {10, 10}, {0, 0}, {10, 10}})},
        {"points on one line", map::Polygon(QPolygonF{{0, 0}, {10, 10}, {20, 20}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A valid polygon is set first, so the check below shows the degenerate one cleared it
        // rather than never setting it.
        tracker->queuePolygon(square);
        press("Polygons");
        ASSERT_FALSE(update::NewReferenceShape.isNull());
        tracker->queuePolygon(c.drawn);
        press("Polygons");
        // A new drawing drops the earlier polygon, and a useless one is not kept.
        EXPECT_TRUE(update::NewReferenceShape.isNull());
    }
}

TEST_F(MapTools, ZoomToGraphicGoesHalfWayToASmallReferenceAndFitsALargeOne)
{
    // A small reference of the sample: the first of category 1 (mine sites, a few kilometres).
    w->setCatListIndex(0);
    ASSERT_GT(w->ENT_lst->count(), 0);
    // Clicking the first entry makes CurrentReferenceRs that reference, whose shape extent r the
    // zoom aims at.
    w->ENT_lst_Click();
    const map::Rectangle r = w->CurrentReferenceRs->shape().Extent();
    const map::Rectangle view = w->Map1->Extent();
    // The view must be larger than the reference in both directions, otherwise the tool fits the
    // reference exactly instead of going half way.
    ASSERT_GT(view.Width(), r.Width());
    ASSERT_GT(view.Height(), r.Height());

    w->Toolbar1_ButtonClick(QStringLiteral("ZoomGraphic"));
    // Each edge is the midpoint of the reference's edge and the view's edge; a reference left of
    // 100 and a view left of 0 give 50. The second press halves the remaining distance again from
    // there.
    const map::Rectangle half((r.Left() + view.Left()) / 2, (r.Top() + view.Top()) / 2,
                              (r.Right() + view.Right()) / 2, (r.Bottom() + view.Bottom()) / 2);
    expectRectangle(w->Map1->Extent(), half);
    w->Toolbar1_ButtonClick(QStringLiteral("ZoomGraphic"));
    expectRectangle(w->Map1->Extent(), map::Rectangle((r.Left() + half.Left()) / 2, (r.Top() + half.Top()) / 2,
                                                      (r.Right() + half.Right()) / 2, (r.Bottom() + half.Bottom()) / 2));
    EXPECT_EQ(services.screen.changes().back(), ui::Pointer::Default);

    // A view no wider than the reference: exactly its bounding rectangle.
    map::Rectangle narrow = r;
    narrow.scale(0.5);
    w->Map1->setExtent(narrow);
    w->Toolbar1_ButtonClick(QStringLiteral("ZoomGraphic"));
    expectRectangle(w->Map1->Extent(), r);
}
