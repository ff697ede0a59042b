#pragma once

// What the viewer's and the update program's map windows do alike: building the layers from a
// layer table, the resize rule, the layer list's check rule, the scale text, the rules applied
// before each layer draws and the selections drawn over the map.

#include "platform/map/dataconnection.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "platform/map/shape.h"
#include "shared/layertable.h"

#include <QtGlobal>

#include <functional>
#include <span>
#include <vector>

class QLabel;
class QListWidget;
class QToolBar;

namespace korvis::map {
class MapControl;
}

namespace korvis::ui {
class Form;
}

namespace korvis::shared {


/// The design both map windows share, in twips.
namespace mapwindow {
inline constexpr double kClientWidth = 10005;
inline constexpr double kClientHeight = 7320;
/// The left panel's width: the map's left edge.
inline constexpr double kPanelWidth = 4320;
/// Below the toolbar: the map's top edge.
inline constexpr double kMapTop = 480;
/// Small enough for any screen, large enough for the whole left panel and a usable map.
inline constexpr double kMinimumWidth = kPanelWidth + 1500 + 60;
inline constexpr double kMinimumHeight = kClientHeight;
} // namespace mapwindow

/// Size of the map control in twips, as the resize rule computes it.
struct MapSize
{
    double width = 0;
    double height = 0;
    bool operator==(const MapSize &) const = default;
};

/// The map's size for a client area (twips): each dimension changes only above its threshold.
MapSize resizedMap(double scaleWidth, double scaleHeight, MapSize current);

/// Applies the resize rule to `map` (placed at `left`, `top`) for the form's client area and
/// stretches the toolbar, when there is one, across the form. No map: nothing.
void fitMapToForm(const ui::Form &form, map::MapControl *map, QToolBar *toolbar, double left, double top);

/// Makes layer `item` visible exactly when entry `item` of `list` is checked, then redraws the map.
void showLayerByCheck(map::MapControl &map, const QListWidget &list, int item);

/// Writes the map's current scale into `panel` and returns it.
double showMapScale(const map::MapControl &map, QLabel &panel);

/// Applies the scale's drawing rules to the layer at `index`, just before it draws.
void applyDrawRulesAt(map::MapControl &map, int index, double mapScale, map::DataConnection *connection);

/// Draws every feature of `recs` (none: nothing) with one symbol; colour as &HBBGGRR.
void drawRecordset(map::MapControl &map, const map::FeatureSetPtr &recs, quint32 color, int style);
/// Draws one shape (a null shape: nothing); colour as &HBBGGRR.
void drawShape(map::MapControl &map, const map::Shape &shape, quint32 color, int style);

/**
 * Adds one layer per row to `map`, from the last row to the first, so that map index i is row i.
 * `layerFor` gives the layer of a row with its data set. Every row but the last (the lakes, drawn
 * by class) gets the row's symbol and visibility; the lakes start hidden. The splash progress
 * moves at the given marks. Returns the layers in row order.
 */
std::vector<map::MapLayerPtr> addTableLayers(map::MapControl &map, std::span<const LayerRow> rows,
                                             std::span<const ProgressMark> marks,
                                             const std::function<map::MapLayerPtr(int, const LayerRow &)> &layerFor);

/// The Zoom In tool: tracks a rectangle and shows it; a click without a drag keeps the view.
void zoomInByTracking(map::MapControl &map);
/// The Zoom Out tool: widens the extent by half around its centre.
void zoomOut(map::MapControl &map);

} // namespace korvis::shared
