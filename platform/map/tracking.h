#pragma once

#include "shape.h"

#include <QPointF>

#include <deque>

namespace korvis::map {

class MapControl;

/**
 * The user's interactive drawing on the map: a rectangle, a line, a polygon, or a pan drag.
 *
 * The map control asks its tracker when a caller runs TrackRectangle, TrackLine, TrackPolygon or
 * Pan, normally from inside a mouse-down handler. Each call returns when the user has finished.
 * The production tracker (MouseTracker) runs a local event loop over the map's mouse events;
 * tests install a tracker of their own that hands back ready shapes.
 */
class Tracker
{
public:
    virtual ~Tracker() = default;
    /// A rectangle in map units, normalized (Left <= Right, Bottom <= Top).
    virtual Rectangle trackRectangle(MapControl &map) = 0;
    /// A line of one part; without parts when the user gave up or drew fewer than two points.
    virtual Line trackLine(MapControl &map) = 0;
    /// A polygon of one ring; without parts when the user gave up or drew fewer than three points.
    virtual Polygon trackPolygon(MapControl &map) = 0;
    /// How far the user dragged the map, in pixels (right and down positive).
    virtual QPointF pan(MapControl &map) = 0;
};

/**
 * The production tracker: follows the mouse from the press that started the tracking.
 *
 * - Rectangle: drag from the press to the release; a click without a drag gives a zero-size
 *   rectangle at the press.
 * - Line and polygon: each click adds a vertex (the press that started the tracking is the first),
 *   a double click or a right click adds the last one and finishes, Escape gives up.
 * - Pan: the picture follows the pointer until the button is released.
 *
 * While tracking, mouse moves still raise the map's MouseMove event (for coordinate read-outs),
 * but no MouseDown is raised, so a tool handler is never re-entered.
 */
class MouseTracker : public Tracker
{
public:
    Rectangle trackRectangle(MapControl &map) override;
    Line trackLine(MapControl &map) override;
    Polygon trackPolygon(MapControl &map) override;
    QPointF pan(MapControl &map) override;
};


} // namespace korvis::map
