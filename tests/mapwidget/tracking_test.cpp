/*
 * Checks how MapControl's tracking calls (TrackRectangle, TrackLine, TrackPolygon and Pan) turn
 * input into shapes and view moves: first with a ScriptedTracker, installed through setTracker,
 * that answers from queues, then with the map's own mouse tracking. The mouse tests post a whole
 * gesture with post() and only then deliver the opening press with press(). The MouseDown handler
 * calls the tracking method, and the posted events are handled only while that call runs. That is
 * why they must be queued before the press. Every expected shape uses the fixture's
 * one-unit-per-pixel mapping with y flipped.
 */
#include "fixtures.h"
#include "tests/common/mapdrawcounts.h"
#include "tests/common/testdir.h"

#include "platform/map/mapcontrol.h"
#include "tests/common/scriptedtracker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::map;

namespace {

/// A 200 x 100 map over 0..200 x 0..100: pixel (x, y) shows the map point (x, 100 - y).
class TrackingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.resize(200, 100);
        // A 200 by 100 unit extent on a 200 by 100 pixel widget gives one unit per pixel, with y
        // 100 at the top edge, so pixel (20, 10) is the point (20, 90).
        map.setExtent(Rectangle(0, 100, 200, 0));
    }

    // Only queues the event; it is handled when the event loop next runs, not before this returns.
    void post(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QApplication::postEvent(&map, new QMouseEvent(type, at, at, button, held, Qt::NoModifier));
    }
    /// Presses a button on the map (synchronously: the MouseDown handlers run inside).
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
        QApplication::sendEvent(&map, &event);
    }

    MapControl map;
};

TEST_F(TrackingTest, ScriptedTrackerHandsBackReadyShapes)
{
    auto scripted = std::make_unique<ScriptedTracker>();
    ScriptedTracker &tracker = *scripted;
    tracker.queueRectangle(Rectangle(50, 10, 20, 40)); // given upside down: comes back normalized
    tracker.queueLine(Line(QPolygonF{{0, 0}, {5, 5}}));
    tracker.queuePolygon(Polygon(test::box(1, 1, 2, 2)));
    map.setTracker(std::move(scripted));

    // The queued rectangle had its edges swapped; it comes back as left 20, top 40, right 50,
    // bottom 10.
    EXPECT_EQ(map.TrackRectangle(), Rectangle(20, 40, 50, 10));
    EXPECT_EQ(map.TrackLine().Parts().size(), 1);
    EXPECT_EQ(map.TrackPolygon().Extent(), Rectangle(1, 2, 2, 1));
    // Nothing more queued: empty answers.
    EXPECT_TRUE(map.TrackLine().Parts().isEmpty());
    EXPECT_TRUE(map.TrackPolygon().Parts().isEmpty());
    // Five Track calls were made, three answered from the queue and two empty, and every one of
    // them is counted.
    EXPECT_EQ(tracker.totalCalls(), 5);
}

TEST_F(TrackingTest, PanMovesTheExtentWithTheDrag)
{
    auto scripted = std::make_unique<ScriptedTracker>();
    scripted->queuePan(QPointF(10, -5)); // dragged 10 right and 5 up
    map.setTracker(std::move(scripted));
    map.setExtent(Rectangle(0, 200, 400, 0)); // two units a pixel
    korvis::test::MapDrawCounts counts(map);
    // A drag of 10 pixels right and 5 up at two units a pixel shifts the extent by -20 in x and
    // -10 in y.
    map.Pan();
    // The map followed the pointer: the view now shows what lay 20 units west and 10 units south.
    EXPECT_EQ(map.Extent(), Rectangle(-20, 190, 380, -10));
    // counts exists before the first Pan, so it sees exactly the one redraw of the move.
    EXPECT_EQ(counts.redraws, 1);
    map.Pan(); // no drag: nothing moves, nothing is drawn
    EXPECT_EQ(map.Extent(), Rectangle(-20, 190, 380, -10));
    EXPECT_EQ(counts.redraws, 1);
}

TEST_F(TrackingTest, MouseTrackerDragsARectangleFromTheMouseDownHandler)
{
    Rectangle tracked;
    int downs = 0, moves = 0;
    QObject::connect(&map, &MapControl::MouseDown, [&](int, int, double, double) {
        ++downs;
        // Tracking runs inside the handler of the synchronous press, so it reads the moves and the
        // release posted before it.
        tracked = map.TrackRectangle();
    });
    QObject::connect(&map, &MapControl::MouseMove, [&](int, int, double, double) { ++moves; });
    post(QEvent::MouseMove, {40, 20}, Qt::NoButton, Qt::LeftButton);
    post(QEvent::MouseMove, {60, 30}, Qt::NoButton, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, {60, 30}, Qt::LeftButton, Qt::NoButton);
    press({20, 10});
    // The press at pixel (20, 10) is map (20, 90) and the release at (60, 30) is map (60, 70),
    // giving left 20, top 90, right 60, bottom 70.
    EXPECT_EQ(tracked, Rectangle(20, 90, 60, 70));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(moves, 2); // moves while tracking still reach the handlers
}

TEST_F(TrackingTest, MouseTrackerRectangleOfAClickIsAPoint)
{
    // The button was already released when tracking starts: a zero-size rectangle at the press.
    press({30, 40});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 40), QPointF(30, 40), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&map, &release);
    // No handler is connected, so the press only records where it happened: pixel (30, 40), which
    // is map point (30, 60).
    EXPECT_EQ(map.TrackRectangle(), Rectangle(30, 60, 30, 60));
}

TEST_F(TrackingTest, MouseTrackerPolygonTakesClicksUntilADoubleClick)
{
    Polygon tracked;
    QObject::connect(&map, &MapControl::MouseDown, [&](int, int, double, double) { tracked = map.TrackPolygon(); });
    // Releases the press that starts tracking at pixel (10, 10), which gives the first vertex.
    post(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    post(QEvent::MouseButtonPress, {50, 10}, Qt::LeftButton, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, {50, 10}, Qt::LeftButton, Qt::NoButton);
    post(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
    // The double-click ends the polygon without adding a second (50, 50) vertex.
    post(QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
    press({10, 10});
    ASSERT_EQ(tracked.Parts().size(), 1);
    // Pixels (10, 10), (50, 10) and (50, 50) become map (10, 90), (50, 90) and (50, 50), and the
    // ring is closed by repeating the first point.
    EXPECT_EQ(tracked.Parts()[0], (QPolygonF{{10, 90}, {50, 90}, {50, 50}, {10, 90}}));
}

TEST_F(TrackingTest, MouseTrackerLineEndsWithARightClickAndEscapeGivesUp)
{
    Line line;
    QObject::connect(&map, &MapControl::MouseDown, [&](int, int, double, double) { line = map.TrackLine(); });
    post(QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
    // A right press ends the line and adds its own point as the last vertex, with no release
    // posted.
    post(QEvent::MouseButtonPress, {100, 50}, Qt::RightButton, Qt::RightButton);
    press({0, 0});
    ASSERT_EQ(line.Parts().size(), 1);
    EXPECT_EQ(line.Parts()[0], (QPolygonF{{0, 100}, {100, 50}}));

    post(QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
    post(QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton, Qt::LeftButton);
    // Escape comes after a vertex was added and still abandons the whole line, so TrackLine
    // returns an empty Line.
    QApplication::postEvent(&map, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    press({0, 0});
    EXPECT_TRUE(line.Parts().isEmpty());
}

TEST_F(TrackingTest, MouseTrackerPanFollowsTheDrag)
{
    QObject::connect(&map, &MapControl::MouseDown, [&](int, int, double, double) { map.Pan(); });
    post(QEvent::MouseMove, {110, 50}, Qt::NoButton, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, {130, 60}, Qt::LeftButton, Qt::NoButton);
    press({100, 50});
    // Press at (100, 50) and release at (130, 60) make a net drag of 30 right and 10 down at one
    // unit a pixel, so the extent moves by -30 in x and +10 in y.
    EXPECT_EQ(map.Extent(), Rectangle(-30, 110, 170, 10));
}

} // namespace
