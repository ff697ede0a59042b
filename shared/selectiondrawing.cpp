/*
 * Draws feature sets and single shapes in a selection symbol, and computes the rectangle bounding
 * a feature set. Both drawSelection overloads build their symbol through selectionSymbol and skip
 * the map call for empty input. recordsetBounds walks the set's own cursor from the first feature
 * to the end, taking each feature's rectangle from currentFeatureRectangle. It then rewinds the
 * cursor.
 */
#include "selectiondrawing.h"

#include "platform/map/mapcontrol.h"
#include "platform/ui/services.h"

namespace korvis::shared {

map::Symbol selectionSymbol(const QColor &color, int style)
{
    map::Symbol symbol;
    symbol.setColor(color);
    if (style == SelectionStyleHollow)
        symbol.setOutlineColor(color);
    // Any int is passed on as the style, not only the two named codes.
    symbol.setStyle(style);
    return symbol;
}

void drawSelection(map::MapControl &map, const map::FeatureSetPtr &features, const QColor &color, int style)
{
    // Count() skips deleted features and leaves the cursor where it is.
    if (!features || features->Count() == 0)
        return;
    // The whole set goes to the map in a single call, together with one symbol.
    map.DrawShape(features, selectionSymbol(color, style));
}

void drawSelection(map::MapControl &map, const map::Shape &shape, const QColor &color, int style)
{
    if (shape.isNull())
        return;
    map.DrawShape(shape, selectionSymbol(color, style));
}

namespace {

/// The rectangle of the current feature, or none when its shape is not of the kind its "Shape"
/// field reports (or missing).
std::optional<map::Rectangle> currentFeatureRectangle(map::FeatureSet &features)
{
    // The kind reported by the "Shape" field decides which conversion is tried. A shape of a
    // different kind falls through to nullopt.
    const map::Field shapeField = features.Fields(QStringLiteral("Shape"));
    const map::Shape shape = features.shape();
    switch (shapeField.Type()) {
    case map::ShapeTypePoint:
        if (const map::Point *point = shape.asPoint())
            return map::Rectangle::atPoint(*point);
        break;
    case map::ShapeTypeLine:
        if (const map::Line *line = shape.asLine())
            return line->Extent();
        break;
    case map::ShapeTypePolygon:
        if (const map::Polygon *polygon = shape.asPolygon())
            return polygon->Extent();
        // A polygon-typed field may also yield a rectangle shape, which is returned normalized.
        if (const map::Rectangle *rectangle = shape.asRectangle())
            return rectangle->normalized();
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<map::Rectangle> recordsetBounds(const map::FeatureSetPtr &features)
{
    if (!features)
        return std::nullopt;
    std::optional<map::Rectangle> bounds;
    // The walk starts from the first feature, wherever the cursor was.
    features->MoveFirst();
    while (!features->Eof()) {
        if (const auto rectangle = currentFeatureRectangle(*features)) {
            // The first usable rectangle seeds bounds and later ones are united into it. For
            // example, a point at (2,3) followed by a line with extent (0,0)-(5,1) gives
            // (0,0)-(5,3).
            if (bounds)
                bounds->unite(*rectangle);
            else
                bounds = rectangle->normalized();
        } else {
            // The message is shown for each feature without a rectangle, so three such features
            // give three messages. The walk continues after each one.
            ui::msgBox(InvalidShapeMessage, ui::MsgBoxButtons::OKOnly);
        }
        features->MoveNext();
    }
    // The cursor is rewound so the caller finds it on the first feature again.
    features->MoveFirst();
    return bounds;
}

} // namespace korvis::shared
