#pragma once

#include "shared/maprules.h"

#include <QString>

namespace korvis::map {
class MapControl;
}

namespace korvis::shared {

/// The scale of a map control as it stands: its extent's width over its width in inches.
double mapScaleOf(const map::MapControl &map);

/// The status bar's scale text: Scale 1": followed directly by the whole number, in the C locale
/// ("Scale 1\":25000").
QString scaleText(double mapScale);

/**
 * A coordinate as the status bar shows it: the number's plain decimal text (C locale, no exponent,
 * the shortest digits that read back as the same number), cut two characters after the first
 * "." without rounding. A text with fewer decimals, or none, stays whole.
 */
QString coordinateComponentText(double value);

/// The status bar's pointer text: "East:" + easting + " North:" + northing, each as
/// coordinateComponentText gives it.
QString coordinateText(double easting, double northing);

/// The pointer text for a position on the map control (its own pixels).
QString coordinateTextAt(const map::MapControl &map, double x, double y);

} // namespace korvis::shared
