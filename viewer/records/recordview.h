#pragma once

#include "platform/map/featureset.h"
#include "platform/map/shape.h"

#include <QString>

#include <optional>

namespace korvis::map {
class MapControl;
}

namespace korvis::viewer {

class frmSpatial;

/// The main window the record viewers read and drive (its default instance).
frmSpatial &recordsMainWindow();

/// Unit words the record viewers append to the measure fields.
struct AttributeUnits
{
    /// Appended to a field named exactly "AREA".
    QString area;
    /// Appended to a field named exactly "PERIMETER" or "LENGTH".
    QString length = QStringLiteral(" kilometers");
};

/// The attribute text of the feature a set stands on: one line per attribute field of its layer, in
/// table order, each "name: value" ended by CR LF; measure fields get their unit word. Names are
/// compared exactly. Empty when the set stands on no feature.
QString featureAttributeText(const map::FeatureSetPtr &features, const AttributeUnits &units);

/// The text form of an attribute field of the current feature; empty when there is no such field
/// (exact name) or no current feature.
QString attributeValueText(const map::FeatureSetPtr &features, const QString &exactName);

/// Shows the full extent when the view shares no edge with it; true when the view was reset.
bool applyFullViewRule(map::MapControl &map);

/// The box a feature viewer zooms to for every row of a set: each row's extent (or, with
/// `pointBoxes`, 1 unit left and right and 10 units up and down of a point), united. None for an
/// empty set. Leaves the set standing past its end.
std::optional<map::Rectangle> featuresBox(const map::FeatureSetPtr &features, bool pointBoxes);

/// The view "Zoom To Graphic" moves to: a box smaller than the view both ways is met half-way
/// (each edge moves to the middle of box edge and view edge); any other box is used as it is.
map::Rectangle zoomTowards(const map::Rectangle &box, const map::Rectangle &view);

/// An attribute's text form when it is a plain number (digits, sign, decimal point, exponent), so
/// it can stand in a map expression without quoting; none otherwise.
std::optional<QString> expressionNumber(const QString &text);

} // namespace korvis::viewer
