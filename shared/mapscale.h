#pragma once

#include <QString>

namespace korvis::map {
class MapControl;
}

namespace korvis::shared {

/// Twips in one inch of screen.
inline constexpr double TwipsPerInch = 1440.0;

/**
 * The map scale: how many map units one inch of screen shows, rounded down to a whole number.
 *
 * \a extentWidth is the width of the map's current extent in map units, \a controlWidthTwips the
 * width of the map control in twips. A control without width (hidden, not laid out yet) shows no
 * inch at all; the scale is then 0, as before the first drawing, rather than an infinite number.
 */
double computeMapScale(double extentWidth, double controlWidthTwips);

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
