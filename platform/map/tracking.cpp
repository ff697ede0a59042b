/*
 * Lets a caller of MapControl wait while the user drags a rectangle, clicks out a line or polygon,
 * or pans, then returns the result in map units. Each MouseTracker function reads the map's press
 * state (buttons down, and whether and where it was pressed), starts a TrackingSession there and
 * runs it. The session spins a local event loop with an application-wide event filter and draws
 * feedback on the map until a release, double-click, right-click or Escape ends it. The collected
 * pixel points are then converted with ToMapPoint; a map destroyed meanwhile quits the loop and
 * gives an empty result.
 */
#include "tracking.h"

#include "mapcontrol.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace korvis::map {

/// One interactive tracking: watches the application's events for the map's mouse and for
/// Escape until the user finishes, then quits its local event loop.
class TrackingSession : public QObject
{
public:
    enum class Mode { Rectangle, Line, Polygon, Pan };

    TrackingSession(MapControl &map, Mode mode, QPointF start, bool buttonHeld)
        : mMap(&map)
        , mMode(mode)
        , mStart(start)
        , mCurrent(start)
        , mButtonHeld(buttonHeld)
    {
        // The start is the first vertex, so a line needs only one more click and a polygon two.
        mPoints.append(start);
    }

    /// Runs until the user finishes. Returns false when the user gave up or the map went away.
    bool run()
    {
        // A drag that needs the button (rectangle, pan) is over before it began when the button
        // is no longer down: the press was a click.
        if ((mMode == Mode::Rectangle || mMode == Mode::Pan) && !mButtonHeld)
            return true;
        QEventLoop loop;
        mLoop = &loop;
        // Destroying the map also quits the loop; mMap, being a QPointer, then reads null, which
        // run and mapGone report.
        QObject::connect(mMap.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        // Filtering the whole application rather than just the map lets Escape cancel whichever
        // widget has focus.
        qApp->installEventFilter(this);
        showFeedback();
        loop.exec();
        // The filter is removed before returning, so no later event reaches a session that is
        // about to go out of scope.
        qApp->removeEventFilter(this);
        mLoop = nullptr;
        return mMap && !mCancelled;
    }

    /// True when the map was destroyed while tracking (its window closed).
    bool mapGone() const { return !mMap; }
    QPointF start() const { return mStart; }
    QPointF current() const { return mCurrent; }
    const QPolygonF &points() const { return mPoints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Escape ends the session as a cancel and is consumed.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            mCancelled = true;
            finish();
            return true;
        }
        // Mouse events of other widgets pass through untouched.
        if (watched != mMap.data())
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
            mCurrent = static_cast<QMouseEvent *>(event)->position();
            showFeedback();
            return false; // the map still raises MouseMove for coordinate read-outs
        case QEvent::MouseButtonPress:
            pressed(*static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonDblClick:
            // A double-click ends a line or polygon; the press just before it has already added
            // the vertex through pressed(), and the double-click adds none.
            if (mMode == Mode::Line || mMode == Mode::Polygon)
                finish();
            return true;
        case QEvent::MouseButtonRelease:
            mCurrent = static_cast<QMouseEvent *>(event)->position();
            // The release is consumed, so the map's button state is updated here; the next
            // tracking call reads mButtonsDown to decide whether a drag is under way.
            mMap->mButtonsDown = static_cast<QMouseEvent *>(event)->buttons();
            if (mMode == Mode::Rectangle || mMode == Mode::Pan)
                finish();
            return true;
        default:
            return false;
        }
    }

private:
    void pressed(const QMouseEvent &event)
    {
        mCurrent = event.position();
        // Rectangle and pan only follow the position; vertices are collected only for lines and
        // polygons.
        if (mMode != Mode::Line && mMode != Mode::Polygon)
            return;
        // A press on the last vertex, such as one at the starting point, adds no duplicate.
        if (mPoints.isEmpty() || mPoints.last() != mCurrent)
            mPoints.append(mCurrent);
        // A right click adds its point and ends the shape.
        if (event.button() == Qt::RightButton)
            finish();
        else
            showFeedback();
    }

    void showFeedback()
    {
        if (!mMap)
            return;
        QPainterPath path;
        switch (mMode) {
        case Mode::Rectangle:
            path.addRect(QRectF(mStart, mCurrent).normalized());
            break;
        case Mode::Line:
        case Mode::Polygon: {
            QPolygonF run = mPoints;
            run.append(mCurrent);
            // The preview ring is closed once it has three points counting the pointer: the start,
            // one click, and the pointer.
            if (mMode == Mode::Polygon && run.size() > 2)
                run.append(run.first());
            path.addPolygon(run);
            break;
        }
        case Mode::Pan:
            // Panning is shown through the map's offset rather than as a path, so it returns
            // before any feedback is set.
            mMap->setPanOffset(mCurrent - mStart, true);
            return;
        }
        mMap->setTrackingFeedback(path);
    }

    void finish()
    {
        // Feedback is cleared on every ending, a cancel included.
        if (mMap)
            mMap->setTrackingFeedback(QPainterPath());
        if (mLoop)
            mLoop->quit();
    }

    QPointer<MapControl> mMap;
    Mode mMode;
    QPointF mStart;
    QPointF mCurrent;
    QPolygonF mPoints;
    bool mButtonHeld;
    bool mCancelled = false;
    QEventLoop *mLoop = nullptr;
};

namespace {

/// Where the tracking starts: the press that started it (also when that press was only a click),
/// or the pointer's position when tracking was started without any press on the map.
QPointF startOf(const MapControl &map, bool havePress, QPointF pressPosition)
{
    // Without a press, the cursor's screen position is converted into the map widget's pixels.
    return havePress ? pressPosition : QPointF(map.mapFromGlobal(QCursor::pos()));
}

QPolygonF toMap(const MapControl &map, const QPolygonF &pixels)
{
    QPolygonF out;
    out.reserve(pixels.size());
    for (const QPointF &p : pixels)
        out.append(map.ToMapPoint(p.x(), p.y()).toPointF());
    return out;
}

} // namespace

Rectangle MouseTracker::trackRectangle(MapControl &map)
{
    // Buttons still down on entry mean a drag is under way; otherwise run() returns at once and
    // the rectangle has no size.
    const bool held = map.mButtonsDown != Qt::NoButton;
    TrackingSession session(map, TrackingSession::Mode::Rectangle, startOf(map, map.mHavePress, map.mPressPosition), held);
    const bool finished = session.run();
    // A destroyed map gives a default Rectangle without converting any point.
    if (session.mapGone())
        return Rectangle();
    const Point a = map.ToMapPoint(session.start().x(), session.start().y());
    // On Escape the result is a rectangle at the start point, not an empty one.
    if (!finished)
        return Rectangle::atPoint(a);
    const Point b = map.ToMapPoint(session.current().x(), session.current().y());
    // The corners are passed as left, top, right, bottom, with the larger Y as top: a = (10, 20)
    // and b = (4, 30) give (4, 30, 10, 20).
    return Rectangle(std::min(a.X(), b.X()), std::max(a.Y(), b.Y()), std::max(a.X(), b.X()),
                     std::min(a.Y(), b.Y()));
}

Line MouseTracker::trackLine(MapControl &map)
{
    const bool held = map.mButtonsDown != Qt::NoButton;
    TrackingSession session(map, TrackingSession::Mode::Line, startOf(map, map.mHavePress, map.mPressPosition), held);
    // A cancel, a closed map, or fewer than two points all give a default Line.
    if (!session.run() || session.mapGone() || session.points().size() < 2)
        return Line();
    return Line(toMap(map, session.points()));
}

Polygon MouseTracker::trackPolygon(MapControl &map)
{
    const bool held = map.mButtonsDown != Qt::NoButton;
    TrackingSession session(map, TrackingSession::Mode::Polygon, startOf(map, map.mHavePress, map.mPressPosition), held);
    if (!session.run() || session.mapGone() || session.points().size() < 3)
        return Polygon();
    QPolygonF ring = toMap(map, session.points());
    // The ring is closed by repeating its first map point, so three clicked points become four
    // vertices.
    ring.append(ring.first());
    return Polygon(ring);
}

QPointF MouseTracker::pan(MapControl &map)
{
    const bool held = map.mButtonsDown != Qt::NoButton;
    TrackingSession session(map, TrackingSession::Mode::Pan, startOf(map, map.mHavePress, map.mPressPosition), held);
    // A cancel or a destroyed map gives a zero offset. So does a press without a held button,
    // since the current position still equals the start.
    if (!session.run())
        return {};
    // The offset is in widget pixels: the current position minus the start.
    return session.current() - session.start();
}

} // namespace korvis::map
