#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace korvis::shared {

/// The geometry kind of a layer's data set, with the map component's shape type codes.
enum class ShapeKind : int {
    Point = 21,
    Line = 22,
    Polygon = 23,
};

/// The symbol members a layer row sets when its layer is built. A member left empty keeps the map
/// component's default for a new layer. Plain data, so the table does not depend on the map
/// component; the window that builds the layers copies the set members onto the layer's symbol.
struct LayerSymbol
{
    std::optional<QColor> color;
    std::optional<QColor> outlineColor;
    std::optional<double> size;
    std::optional<int> style;

    /// True when the row sets no member at all (the lakes, which are drawn by value classes).
    bool isEmpty() const { return !color && !outlineColor && !size && !style; }
};

/// One map layer of a program's main window: the row of its layer table.
struct LayerRow
{
    int index = 0;            ///< position in the map's layer list and in every list of the window
    QString key;              ///< name of the data set in the current directory; the layer's name
    QString listTitle;        ///< entry of the layer list `lstCover`
    QString targetTitle;      ///< entry of the search-target list `Combo2` (viewer only)
    QString sourceTitle;      ///< entry of the shape-source list `Combo1`, at index + 1 (viewer only)
    QString legendText;       ///< the legend's item text for this layer (viewer only)
    LayerSymbol symbol;
    ShapeKind shapeKind = ShapeKind::Polygon;
    bool visibleWhenAdded = false; ///< `Visible` as set while the layer is built
    bool checkedAtStart = false;   ///< entry checked by the load, which makes the layer visible
};

/// The viewer's 31 layers in the fixed order in which it loads and lists them (index 0 is drawn on
/// top, index 30 at the bottom).
std::span<const LayerRow> layerTable();

/// The update program's 32 layers: its own `upd_georef` at index 0, then the viewer's 31 rows one
/// index further down, with the update program's own list titles.
std::span<const LayerRow> updateLayerTable();

/// The data sets the update program changes, its two reference layers (`georef`, `upd_georef`):
/// the only ones a change of either program may touch or a journal of changes may name.
QStringList referenceLayerKeys();

/// Number of rows of the viewer's layer table.
inline constexpr int kLayerCount = 31;
/// Number of rows of the update program's layer table.
inline constexpr int kUpdateLayerCount = 32;

/// Index of the viewer's layer with the given key (compared without regard to case), or -1.
int layerIndex(const QString &key);
/// The viewer's row with the given key (without regard to case), or nullptr.
const LayerRow *findLayer(const QString &key);
/// The update program's row with the given key (without regard to case), or nullptr.
const LayerRow *findUpdateLayer(const QString &key);

/// The 31 layer-list titles of the viewer, in row order.
QStringList listTitles();
/// The 31 search-target titles (`Combo2`), in row order.
QStringList targetTitles();
/// The 32 entries of the shape-source list `Combo1`: "Tool", then the 31 source titles.
QStringList shapeSourceEntries();
/// The three entries of the search-method list `List1`, in order.
QStringList searchMethodEntries();
/// The 32 layer-list titles of the update program, in row order.
QStringList updateListTitles();

/// The viewer's layer-list entries that the load checks, in the order it checks them.
std::span<const int> checkedAtStartOrder();
/// The update program's layer-list entries that its load ticks, in order.
std::span<const int> updateCheckedAtStartOrder();

/// Keys of the twelve layers that the scale-dependent drawing (labels, lake classes, detailed or
/// general rivers) treats by name; the main windows keep a reference to each.
QStringList scaleDrawnLayerKeys();

/// The entry 0 of the shape-source list: the search shape is drawn with a tool.
inline const QString kShapeSourceTool = QStringLiteral("Tool");

/// Splash progress marks while the viewer builds its layers: after the layer with this index has
/// been added the bar is set to the fraction.
struct ProgressMark
{
    int index;
    double fraction;
};
/// The two marks of the viewer's layer build (row 16 → 0.8, row 7 → 0.9).
std::span<const ProgressMark> layerBuildProgressMarks();
/// The two marks of the update program's layer build (row 17 → 0.8, row 8 → 0.9).
std::span<const ProgressMark> updateLayerBuildProgressMarks();

} // namespace korvis::shared
