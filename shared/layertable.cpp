/*
 * Builds the viewer's layer table and the update program's layer table once each, on first use,
 * and answers lookups, list contents and fixed index orders from them. A viewer row's place in the
 * literal list is its index. The update table puts its own spatial-reference-updates row at index
 * 0 and copies each viewer row one place later, so every update index is the viewer index plus
 * one. Lookups by key ignore case and return the first match. The start orders and progress marks
 * are written out by hand against those indexes.
 */
#include "shared/layertable.h"

#include <array>
#include <vector>

namespace korvis::shared {

namespace {

// Parameters come in the order colour, outline, style, size. A row that sets only a size must
// therefore pass none for the two before it, as the roads row does with size 0.2. Any member left
// out stays empty, and applyLayerSymbol then keeps the symbol's own value.
LayerSymbol symbolOf(std::optional<QColor> color, std::optional<QColor> outline = std::nullopt,
                     std::optional<int> style = std::nullopt, std::optional<double> size = std::nullopt)
{
    LayerSymbol s;
    s.color = color;
    s.outlineColor = outline;
    s.style = style;
    s.size = size;
    return s;
}

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

// One-letter aliases keep the rows below short; A stands for the polygon kind.
constexpr auto P = ShapeKind::Point;
constexpr auto L = ShapeKind::Line;
constexpr auto A = ShapeKind::Polygon;
constexpr std::nullopt_t none = std::nullopt;

std::vector<LayerRow> buildViewerTable()
{
    // One literal row; its fields map one to one onto LayerRow. The index comes from the row's
    // position, and visibleWhenAdded is derived in the loop.
    struct Init
    {
        const char *key;
        const char *listTitle;
        const char *targetTitle;
        const char *sourceTitle;
        const char *legendText;
        LayerSymbol symbol;
        ShapeKind kind;
        bool shown;
    };
    // The order here fixes each row's index and every list built from it: georef is 0, towns 4,
    // kel 26, m_river 29, and lakes 30, the last of thirty-one. Moving, adding or removing a row
    // shifts these indexes. The fixed index lists further down must then be changed with it.
    const Init rows[] = {
        {"georef", "Catalogue Spatial References", "Catalogue", "Catalogue Record(s)", "Georeferences",
         symbolOf(rgb(0, 255, 0), rgb(0, 0, 0)), A, false},
        {"stations", "Aquatic Impact Stations", "Aquatic Impact Stations", "Aquatic Impact Station(s)",
         "Stations", symbolOf(rgb(0, 0, 0), rgb(0, 0, 0)), P, false},
        {"studys", "Aquatic Impact Studies", "Aquatic Impact Studies", "Aquatic Impact Study(ies)",
         "Studies", symbolOf(rgb(0, 128, 0), rgb(0, 0, 0), 7), A, false},
        {"stressors", "Aquatic Impact Stressors", "Aquatic Impact Stressors", "Aquatic Impact Stressor(s)",
         "Stressors", symbolOf(rgb(255, 255, 0), rgb(0, 0, 0), 7), A, false},
        {"towns", "Towns", "Towns", "Town(s)", "Towns", symbolOf(rgb(255, 0, 0), none, 1), P, true},
        {"m_roads", "Roads", "Roads", "Road(s)", "Roads", symbolOf(rgb(255, 0, 0), none, none, 0.2), L, true},
        {"powerln", "Power Lines", "Power Lines", "Powerline(s)", "Powerlines",
         symbolOf(rgb(0, 0, 0), none, 4), L, true},
        {"rail", "Railway Lines", "Railway Lines", "Railway(s)", "Railways", symbolOf(rgb(0, 0, 0), none, 2), L,
         true},
        {"forestmills", "Mills - Forestry", "Mills - Forestry", "Mill(s) - Forestry", "Mills - Forestry",
         symbolOf(rgb(0, 0, 0), none, 0), P, false},
        {"actmines", "Active Mines", "Active Mines", "Active Mine(s)", "Active Mines",
         symbolOf(rgb(255, 0, 0), none, 2), P, false},
        {"potmines", "Potential Mines", "Potential Mines", "Potential Mine(s)", "Potential Mines",
         symbolOf(rgb(0, 255, 0), none, 2), P, false},
        {"pastmine", "Past Mines", "Past Mines", "Past Mine(s)", "Past Mines", symbolOf(rgb(255, 255, 0), none, 2),
         P, false},
        {"mills", "Mills - Mining", "Mills - Mineral", "Mill(s) - Mining", "Mills - Mineral",
         symbolOf(rgb(0, 0, 255), none, 1), P, false},
        {"dams", "Dams", "Dams", "Dam(s)", "Dams", symbolOf(rgb(255, 0, 0), none, 1), P, false},
        {"firet", "Fire Towers", "Fire Towers", "Fire Towers(s)", "Fire Towers",
         symbolOf(rgb(255, 0, 255), none, 1), P, false},
        {"camp", "Camps", "Camps", "Camp(s)", "Camps", symbolOf(rgb(0, 255, 0), none, 1), P, false},
        {"enuco_ge", "Existing Private Co-Generation Generating Stations",
         "Existing Private Co-Generation Generating Stations",
         "Existing Private Co-Generation Generating Station(s)", "Existing Private Co-generating Sites",
         symbolOf(rgb(0, 0, 255), none, 0), P, false},
        {"enuhydro", "Existing Private Hydro-Electric Generating Stations",
         "Existing Private Hydro-Electric Generating Stations",
         "Existing Private Hydro-Electric Generating Station(s)", "Existing Private Hydro Sites",
         symbolOf(rgb(255, 255, 0), none, 0), P, false},
        {"ehydro", "Existing Rozariz Iriro Hydro-Electric Generating Stations",
         "Existing Rozariz Iriro Hydro-Electric Generating Stations",
         "Existing Rozariz Iriro Hydro-Electric Generating Station(s)", "Existing Rozariz Iriro Sites",
         symbolOf(rgb(255, 0, 0), none, 0), P, false},
        {"potent", "Potential Hydro-Electric Sites", "Potential Hydro-Electric Sites",
         "Potential Hydro-Electric Site(s)", "Potential Hydro Sites", symbolOf(rgb(0, 255, 0), none, 0), P, false},
        {"mnrdist", "Current MNR Districts", "Current MNR Districts", "Current MNR District(s)",
         "MNR District Boundaries", symbolOf(none, rgb(0, 128, 0), 1), A, false},
        {"wmu", "Wildlife Management Units", "Wildlife Management Units", "Wildlife Management Unit(s)",
         "Wildlife Management Unit Boundaries", symbolOf(none, rgb(255, 0, 0), 1), A, false},
        {"fma", "Forest Management Units", "Forest Management Units", "Forest Management Unit(s)",
         "Forest Management Unit Boundaries", symbolOf(none, rgb(0, 255, 0), 1), A, false},
        {"parks", "Provincial Parks", "Provincial Parks", "Provincial Park(s)", "Provincial Parks",
         symbolOf(none, rgb(128, 64, 64), 1), A, false},
        {"quarternary", "Quaternary Watersheds", "Quaternary Watersheds", "Quaternary Watershed(s)",
         "Quaternary Watershed Boundaries", symbolOf(none, rgb(0, 255, 255), 1), A, false},
        {"tertiary", "Tertiary Watersheds", "Tertiary Watersheds", "Tertiary Watershed(s)",
         "Terteriary Watershed Boundaries", symbolOf(none, rgb(0, 0, 255), 1), A, false},
        {"kel", "Tarrow River Basin", "Tarrow River Basin", "Tarrow River Basin", "Tarrow River Basin Boundary",
         symbolOf(none, rgb(0, 0, 0), 1), A, true},
        {"townships", "Townships", "Townships", "Township(s)", "Township Boundaries",
         symbolOf(none, rgb(0, 0, 0), 1), A, false},
        {"l_names", "Lake Names", "Lake Names", "Lake Name(s)", "Lake Names", symbolOf(rgb(0, 64, 128), none, 3),
         P, false},
        {"m_river", "Rivers", "Rivers", "River(s)", "Rivers", symbolOf(rgb(0, 64, 128)), L, true},
        // The lakes are drawn by value classes of "drawcode"; the row sets no symbol member.
        {"lakes", "Lakes", "Lakes", "Lake(s)", "Lakes", LayerSymbol{}, A, true},
    };

    std::vector<LayerRow> table;
    table.reserve(std::size(rows));
    int index = 0;
    for (const Init &init : rows) {
        LayerRow row;
        // The index follows position, so a row's index equals its place in layerTable().
        row.index = index++;
        row.key = QString::fromLatin1(init.key);
        row.listTitle = QString::fromLatin1(init.listTitle);
        row.targetTitle = QString::fromLatin1(init.targetTitle);
        row.sourceTitle = QString::fromLatin1(init.sourceTitle);
        row.legendText = QString::fromLatin1(init.legendText);
        row.symbol = init.symbol;
        row.shapeKind = init.kind;
        // checkedAtStart and visibleWhenAdded differ only for lakes: seven rows start checked, and
        // six of them are visible when added.
        row.checkedAtStart = init.shown;
        // The lakes are added hidden and only become visible when their entry is checked.
        row.visibleWhenAdded = init.shown && row.key != QLatin1String("lakes");
        table.push_back(std::move(row));
    }
    return table;
}

std::vector<LayerRow> buildUpdateTable()
{
    std::vector<LayerRow> table;
    // Reserving is only a capacity hint; the rows pushed below do not depend on that count.
    table.reserve(kUpdateLayerCount);

    // The update program's own layer sits first at index 0. It sets only a key, a list title, a
    // symbol and a shape kind; every other field keeps LayerRow's default.
    LayerRow updates;
    updates.index = 0;
    updates.key = QStringLiteral("upd_georef");
    updates.listTitle = QStringLiteral("Spatial Reference Updates");
    updates.symbol = symbolOf(rgb(64, 128, 128), rgb(0, 0, 0));
    updates.shapeKind = ShapeKind::Polygon;
    table.push_back(std::move(updates));

    // Calling layerTable() here builds the viewer table first if it is not yet built. Each viewer
    // row is copied one index later, so towns at viewer index 4 becomes update index 5. Target,
    // source and legend titles are not copied.
    for (const LayerRow &viewerRow : layerTable()) {
        LayerRow row;
        row.index = viewerRow.index + 1;
        row.key = viewerRow.key;
        // The update program's list says "Mineral" where the viewer's layer list says "Mining".
        row.listTitle = viewerRow.key == QLatin1String("mills") ? QStringLiteral("Mills - Mineral")
                                                                 : viewerRow.listTitle;
        row.symbol = viewerRow.symbol;
        row.shapeKind = viewerRow.shapeKind;
        row.visibleWhenAdded = viewerRow.visibleWhenAdded;
        row.checkedAtStart = viewerRow.checkedAtStart;
        table.push_back(std::move(row));
    }
    return table;
}

// Linear, case-insensitive scan in which the first matching row wins, and nullptr means no row has
// the key. The pointer points into a static table, so it stays valid for the whole run.
const LayerRow *findIn(std::span<const LayerRow> table, const QString &key)
{
    for (const LayerRow &row : table) {
        if (row.key.compare(key, Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

} // namespace

std::span<const LayerRow> layerTable()
{
    // Built on the first call only. A function-local static is initialised once even when first
    // calls race, and the returned span views it for the program's life.
    static const std::vector<LayerRow> table = buildViewerTable();
    return table;
}

std::span<const LayerRow> updateLayerTable()
{
    // Also built once, on first call, after the viewer table it copies from.
    static const std::vector<LayerRow> table = buildUpdateTable();
    return table;
}

int layerIndex(const QString &key)
{
    // For example, layerIndex("TOWNS") matches towns regardless of case and returns 4, while an
    // unknown key returns -1. Only the viewer table is searched, so upd_georef also gives -1.
    const LayerRow *row = findLayer(key);
    return row ? row->index : -1;
}

const LayerRow *findLayer(const QString &key) { return findIn(layerTable(), key); }

const LayerRow *findUpdateLayer(const QString &key) { return findIn(updateLayerTable(), key); }

// Titles come in table order, so an entry's position in the list equals its row's index.
QStringList listTitles()
{
    QStringList titles;
    for (const LayerRow &row : layerTable())
        titles << row.listTitle;
    return titles;
}

QStringList targetTitles()
{
    QStringList titles;
    for (const LayerRow &row : layerTable())
        titles << row.targetTitle;
    return titles;
}

// kShapeSourceTool comes first, so a layer's source entry sits at its index plus one: towns, at
// index 4, is entry 5.
QStringList shapeSourceEntries()
{
    QStringList entries{kShapeSourceTool};
    for (const LayerRow &row : layerTable())
        entries << row.sourceTitle;
    return entries;
}

QStringList searchMethodEntries()
{
    // Three fixed entries in this order; nothing here ties them to layer rows.
    return {QStringLiteral("shape contains feature"), QStringLiteral("shape and feature intersect"),
            QStringLiteral("shape is within [Search Distance] of feature")};
}

QStringList updateListTitles()
{
    QStringList titles;
    for (const LayerRow &row : updateLayerTable())
        titles << row.listTitle;
    return titles;
}

std::span<const int> checkedAtStartOrder()
{
    // These are the indexes of the seven rows whose shown flag is set, in table order: towns,
    // m_roads, powerln, rail, kel, m_river and lakes. They are written out rather than derived, so
    // they must be kept in step with the rows above.
    static constexpr std::array<int, 7> order{4, 5, 6, 7, 26, 29, 30};
    return order;
}

std::span<const int> updateCheckedAtStartOrder()
{
    // The same seven rows as in the update table, each one index higher because upd_georef takes
    // index 0.
    static constexpr std::array<int, 7> order{5, 6, 7, 8, 27, 30, 31};
    return order;
}

QStringList scaleDrawnLayerKeys()
{
    // Layers are named by key rather than index, so this list does not shift when rows move.
    return {QStringLiteral("towns"),     QStringLiteral("forestmills"), QStringLiteral("mnrdist"),
            QStringLiteral("wmu"),       QStringLiteral("fma"),         QStringLiteral("parks"),
            QStringLiteral("quarternary"), QStringLiteral("tertiary"),  QStringLiteral("townships"),
            QStringLiteral("l_names"),   QStringLiteral("lakes"),       QStringLiteral("m_river")};
}

std::span<const ProgressMark> layerBuildProgressMarks()
{
    // Each mark pairs an int with a fraction. The update marks repeat these with each int one
    // higher, as every update index is one above the viewer's.
    static constexpr std::array<ProgressMark, 2> marks{{{16, 0.8}, {7, 0.9}}};
    return marks;
}

std::span<const ProgressMark> updateLayerBuildProgressMarks()
{
    static constexpr std::array<ProgressMark, 2> marks{{{17, 0.8}, {8, 0.9}}};
    return marks;
}

QStringList referenceLayerKeys()
{
    // One key from each table: georef from the viewer and upd_georef from the update program.
    return {QStringLiteral("georef"), QStringLiteral("upd_georef")};
}

} // namespace korvis::shared
