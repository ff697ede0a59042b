#pragma once

#include "platform/map/featureset.h"
#include "platform/map/shape.h"
#include "platform/map/symbol.h"

#include <QColor>

#include <optional>

namespace korvis::map {
class MapControl;
}

namespace korvis::shared {

/// The colours the map windows draw their selections in.
namespace SelectionColor {
inline const QColor Result(255, 0, 255);  ///< magenta: the search result
inline const QColor Viewed(0, 128, 0);    ///< green: the shapes of the record shown
inline const QColor Picked(255, 0, 0);    ///< red: picked features and the drawn shape
} // namespace SelectionColor

/// Symbol style codes used for selections.
inline constexpr int SelectionStyleSolid = 0;
inline constexpr int SelectionStyleHollow = 1;

/// The symbol a selection is drawn with: the colour, and for the hollow style (where only the
/// outline shows) the outline in that colour too; other styles keep the default outline colour.
map::Symbol selectionSymbol(const QColor &color, int style);

/**
 * Draws every shape of a feature set in one symbol (see selectionSymbol). Nothing is drawn for an
 * absent or empty set. The set's cursor is not moved: a window paging through the same shared set
 * keeps its place.
 */
void drawSelection(map::MapControl &map, const map::FeatureSetPtr &features, const QColor &color, int style);

/// Draws one shape in the selection symbol; nothing for no shape.
void drawSelection(map::MapControl &map, const map::Shape &shape, const QColor &color, int style);

/// The message (OK button only) shown for a feature whose shape no rectangle can be taken of.
inline const QString InvalidShapeMessage = QStringLiteral("Invalid shape in GetRecordsetBounds!");

/**
 * The smallest rectangle holding the shapes of all features of a set: a point counts as a
 * zero-size rectangle, a line or polygon as its extent. A feature with any other shape (or none)
 * adds nothing and is reported with InvalidShapeMessage, once per feature.
 *
 * No rectangle for an absent set, an empty one or one without a usable shape. The set is walked
 * with its own cursor and left on its first feature.
 */
std::optional<map::Rectangle> recordsetBounds(const map::FeatureSetPtr &features);

} // namespace korvis::shared
