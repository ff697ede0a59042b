#pragma once

#include "platform/map/tracking.h"

#include <QPointF>

#include <deque>

namespace korvis::map {

/**
 * A tracker for tests: each call hands back the next queued answer of its kind.
 * An empty queue gives an empty answer (a zero-size rectangle at 0,0, a line or polygon without
 * parts, no pan). Counts the calls, so a test can check that no tracking happened.
 */
class ScriptedTracker : public Tracker
{
public:
    void queueRectangle(const Rectangle &r) { mRectangles.push_back(r); }
    void queueLine(const Line &l) { mLines.push_back(l); }
    void queuePolygon(const Polygon &g) { mPolygons.push_back(g); }
    void queuePan(const QPointF &pixels) { mPans.push_back(pixels); }

    Rectangle trackRectangle(MapControl &) override
    {
        ++mRectangleCalls;
        return takeFront(mRectangles);
    }
    Line trackLine(MapControl &) override
    {
        ++mLineCalls;
        return takeFront(mLines);
    }
    Polygon trackPolygon(MapControl &) override
    {
        ++mPolygonCalls;
        return takeFront(mPolygons);
    }
    QPointF pan(MapControl &) override
    {
        ++mPanCalls;
        return takeFront(mPans);
    }

    int rectangleCalls() const { return mRectangleCalls; }
    int lineCalls() const { return mLineCalls; }
    int polygonCalls() const { return mPolygonCalls; }
    int panCalls() const { return mPanCalls; }
    int totalCalls() const { return mRectangleCalls + mLineCalls + mPolygonCalls + mPanCalls; }

private:
    template <typename T>
    static T takeFront(std::deque<T> &queue)
    {
        if (queue.empty())
            return T();
        T value = queue.front();
        queue.pop_front();
        return value;
    }

    std::deque<Rectangle> mRectangles;
    std::deque<Line> mLines;
    std::deque<Polygon> mPolygons;
    std::deque<QPointF> mPans;
    int mRectangleCalls = 0;
    int mLineCalls = 0;
    int mPolygonCalls = 0;
    int mPanCalls = 0;
};

} // namespace korvis::map
