/*
 * Checks the shared layer tables against the values the viewer and the update program expect: row
 * order and keys, the window titles, which layers start checked or visible, the build progress
 * marks, the symbols and shape kinds, case-insensitive lookup, and how a row's symbol is put onto
 * a map symbol. The viewer table is checked position by position against kViewerKeys. The update
 * table is checked as the viewer table moved one row down behind its own first row. A small helper
 * turns any bool flag of the rows into a set of row indexes, so flag checks compare sets rather
 * than loops.
 */
#include "shared/layersymbol.h"
#include "shared/layertable.h"

#include <gtest/gtest.h>

#include <set>

using namespace korvis::shared;

namespace {

// Entry i is the key expected at viewer row i, in load order: 31 keys, matching the 31 list and
// target titles checked below.
const QStringList kViewerKeys = {
    "georef",  "stations", "studys",   "stressors", "towns",       "m_roads",  "powerln",   "rail",
    "forestmills", "actmines", "potmines", "pastmine", "mills",   "dams",     "firet",     "camp",
    "enuco_ge", "enuhydro", "ehydro",   "potent",    "mnrdist",     "wmu",      "fma",       "parks",
    "quarternary", "tertiary", "kel",   "townships", "l_names",     "m_river",  "lakes"};

// Takes a pointer to a bool member, so the one helper serves checkedAtStart and visibleWhenAdded.
// It collects each row's own index field, not its position, so the update table yields its own
// shifted indexes. A set makes the comparison independent of row order.
std::set<int> indexesWhere(std::span<const LayerRow> table, bool LayerRow::*member)
{
    std::set<int> result;
    for (const LayerRow &row : table) {
        // Reads the flag named by the member pointer on this row.
        if (row.*member)
            result.insert(row.index);
    }
    return result;
}

} // namespace

TEST(LayerTable, ViewerRowsInLoadOrderWithTheirTitles)
{
    const auto table = layerTable();
    // Asserted first so the loop below never indexes a table of the wrong length.
    ASSERT_EQ(int(table.size()), kLayerCount);
    for (int i = 0; i < kLayerCount; ++i) {
        // A row's index field must equal its position in the table.
        EXPECT_EQ(table[size_t(i)].index, i);
        EXPECT_EQ(table[size_t(i)].key, kViewerKeys[i]) << "row " << i;
    }

    // The titles that are not derived from one another, exactly as the windows show them.
    EXPECT_EQ(table[12].listTitle, "Mills - Mining");
    // Row 12 (mills) is the one row whose list, target and source titles all differ.
    EXPECT_EQ(table[12].targetTitle, "Mills - Mineral");
    EXPECT_EQ(table[12].sourceTitle, "Mill(s) - Mining");
    EXPECT_EQ(table[14].sourceTitle, "Fire Towers(s)");
    EXPECT_EQ(table[6].sourceTitle, "Powerline(s)");
    EXPECT_EQ(table[7].sourceTitle, "Railway(s)");
    // Row 26 is keyed "kel"; its source title cannot be derived from the key.
    EXPECT_EQ(table[26].sourceTitle, "Tarrow River Basin");
    EXPECT_EQ(table[0].listTitle, "Catalogue Spatial References");
    EXPECT_EQ(table[0].targetTitle, "Catalogue");
    EXPECT_EQ(table[0].sourceTitle, "Catalogue Record(s)");
    EXPECT_EQ(table[2].sourceTitle, "Aquatic Impact Study(ies)");
    EXPECT_EQ(table[18].listTitle, "Existing Rozariz Iriro Hydro-Electric Generating Stations");
    EXPECT_EQ(table[18].sourceTitle, "Existing Rozariz Iriro Hydro-Electric Generating Station(s)");
    EXPECT_EQ(table[25].legendText, "Terteriary Watershed Boundaries");
    EXPECT_EQ(table[16].legendText, "Existing Private Co-generating Sites");
    EXPECT_EQ(table[0].legendText, "Georeferences");
}

TEST(LayerTable, ListsOfTheMainWindow)
{
    const QStringList sources = shapeSourceEntries();
    // One leading "Tool" entry comes before the 31 source titles, so entry n is row n-1's title:
    // entry 13 is row 12's "Mill(s) - Mining".
    ASSERT_EQ(sources.size(), 32);
    EXPECT_EQ(sources[0], "Tool");
    EXPECT_EQ(sources[13], "Mill(s) - Mining");
    EXPECT_EQ(sources[31], "Lake(s)");

    const QStringList targets = targetTitles();
    // No leading entry here: target 12 is row 12's own target title.
    ASSERT_EQ(targets.size(), 31);
    EXPECT_EQ(targets[0], "Catalogue");
    EXPECT_EQ(targets[12], "Mills - Mineral");

    const QStringList titles = listTitles();
    ASSERT_EQ(titles.size(), 31);
    EXPECT_EQ(titles[30], "Lakes");

    EXPECT_EQ(searchMethodEntries(),
              QStringList({"shape contains feature", "shape and feature intersect",
                           "shape is within [Search Distance] of feature"}));
    // Each of the 12 keys must name a real row; layerIndex gives -1 for an unknown key.
    EXPECT_EQ(scaleDrawnLayerKeys().size(), 12);
    for (const QString &key : scaleDrawnLayerKeys())
        EXPECT_GE(layerIndex(key), 0) << key.toStdString();
}

TEST(LayerTable, SevenLayersShownAtStartLakesOnlyByTheirCheck)
{
    const auto table = layerTable();
    // Rows 4, 5, 6, 7, 26, 29 and 30 are towns, m_roads, powerln, rail, kel, m_river and lakes.
    EXPECT_EQ(indexesWhere(table, &LayerRow::checkedAtStart), (std::set<int>{4, 5, 6, 7, 26, 29, 30}));
    // The lakes are added hidden; checking their entry shows them.
    EXPECT_EQ(indexesWhere(table, &LayerRow::visibleWhenAdded), (std::set<int>{4, 5, 6, 7, 26, 29}));
    // The start order runs in ascending row index.
    const auto order = checkedAtStartOrder();
    EXPECT_EQ(std::vector<int>(order.begin(), order.end()), (std::vector<int>{4, 5, 6, 7, 26, 29, 30}));

    // The marks are not in row order: enuco_ge is row 16 yet comes first at 0.8, ahead of rail
    // (row 7) at 0.9.
    const auto marks = layerBuildProgressMarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(table[size_t(marks[0].index)].key, "enuco_ge");
    EXPECT_DOUBLE_EQ(marks[0].fraction, 0.8);
    EXPECT_EQ(table[size_t(marks[1].index)].key, "rail");
    EXPECT_DOUBLE_EQ(marks[1].fraction, 0.9);
}

TEST(LayerTable, SymbolsAndShapeKinds)
{
    // Each optional stands for one symbol member; nullopt means the row leaves that member unset.
    struct Case
    {
        const char *key;
        std::optional<QColor> color;
        std::optional<QColor> outline;
        std::optional<int> style;
        std::optional<double> size;
        ShapeKind kind;
    };
    const Case cases[] = {
        {"georef", QColor(0, 255, 0), QColor(0, 0, 0), std::nullopt, std::nullopt, ShapeKind::Polygon},
        {"studys", QColor(0, 128, 0), QColor(0, 0, 0), 7, std::nullopt, ShapeKind::Polygon},
        {"stations", QColor(0, 0, 0), QColor(0, 0, 0), std::nullopt, std::nullopt, ShapeKind::Point},
        {"m_roads", QColor(255, 0, 0), std::nullopt, std::nullopt, 0.2, ShapeKind::Line},
        {"powerln", QColor(0, 0, 0), std::nullopt, 4, std::nullopt, ShapeKind::Line},
        {"actmines", QColor(255, 0, 0), std::nullopt, 2, std::nullopt, ShapeKind::Point},
        {"parks", std::nullopt, QColor(128, 64, 64), 1, std::nullopt, ShapeKind::Polygon},
        {"quarternary", std::nullopt, QColor(0, 255, 255), 1, std::nullopt, ShapeKind::Polygon},
        {"l_names", QColor(0, 64, 128), std::nullopt, 3, std::nullopt, ShapeKind::Point},
        {"m_river", QColor(0, 64, 128), std::nullopt, std::nullopt, std::nullopt, ShapeKind::Line},
        {"lakes", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ShapeKind::Polygon},
    };
    for (const Case &c : cases) {
        const LayerRow *row = findLayer(QString::fromLatin1(c.key));
        // An ASSERT here ends the whole test, so the remaining cases are skipped once a key is
        // missing.
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->symbol.color, c.color) << c.key;
        EXPECT_EQ(row->symbol.outlineColor, c.outline) << c.key;
        EXPECT_EQ(row->symbol.style, c.style) << c.key;
        EXPECT_EQ(row->symbol.size, c.size) << c.key;
        EXPECT_EQ(row->shapeKind, c.kind) << c.key;
    }
    // Lakes sets none of the four members, and isEmpty reports exactly that.
    EXPECT_TRUE(findLayer("lakes")->symbol.isEmpty());
}

TEST(LayerTable, LookupIgnoresCase)
{
    // Lookup matches the whole key without regard to case: "LAKES" finds row 30, while "rivers"
    // and the empty string find nothing.
    EXPECT_EQ(layerIndex("LAKES"), 30);
    EXPECT_EQ(layerIndex("Georef"), 0);
    EXPECT_EQ(layerIndex("rivers"), -1);
    EXPECT_EQ(layerIndex(""), -1);
    EXPECT_EQ(findLayer("no_such_layer"), nullptr);
}

TEST(LayerTable, UpdateProgramTableIsTheViewersOneFurtherDown)
{
    const auto viewer = layerTable();
    const auto update = updateLayerTable();
    ASSERT_EQ(int(update.size()), kUpdateLayerCount);
    EXPECT_EQ(update[0].key, "upd_georef");
    EXPECT_EQ(update[0].listTitle, "Spatial Reference Updates");
    EXPECT_EQ(update[0].symbol.color, QColor(64, 128, 128)); // &H808040
    EXPECT_EQ(update[0].symbol.outlineColor, QColor(0, 0, 0));
    // Row 0 is the update program's own extra row, so update row i mirrors viewer row i-1: update
    // row 8 is rail, viewer row 7.
    for (int i = 1; i < kUpdateLayerCount; ++i) {
        const LayerRow &row = update[size_t(i)];
        const LayerRow &same = viewer[size_t(i - 1)];
        EXPECT_EQ(row.index, i);
        EXPECT_EQ(row.key, same.key);
        EXPECT_EQ(row.shapeKind, same.shapeKind);
        EXPECT_EQ(row.symbol.color, same.symbol.color);
        EXPECT_EQ(row.symbol.style, same.symbol.style);
        EXPECT_EQ(row.checkedAtStart, same.checkedAtStart);
        // Row 13 is skipped here because its list title is "Mills - Mineral", the viewer row's
        // target title, not its list title "Mills - Mining".
        if (i != 13) {
            EXPECT_EQ(row.listTitle, same.listTitle);
        }
    }
    EXPECT_EQ(update[13].listTitle, "Mills - Mineral");
    EXPECT_EQ(updateListTitles()[13], "Mills - Mineral");
    // Each viewer start index moved up by one: 4 becomes 5 and 30 becomes 31.
    EXPECT_EQ(indexesWhere(update, &LayerRow::checkedAtStart), (std::set<int>{5, 6, 7, 8, 27, 30, 31}));
    // The marks still name enuco_ge and rail, whatever their shifted indexes.
    EXPECT_EQ(update[size_t(updateLayerBuildProgressMarks()[0].index)].key, "enuco_ge");
    EXPECT_EQ(update[size_t(updateLayerBuildProgressMarks()[1].index)].key, "rail");
    // Update lookup ignores case as well.
    ASSERT_NE(findUpdateLayer("UPD_GEOREF"), nullptr);
    EXPECT_EQ(findUpdateLayer("UPD_GEOREF")->index, 0);
}

TEST(LayerSymbol, MembersTheRowLeavesOutKeepTheDefault)
{
    // A default-constructed Symbol is the reference for every member a row leaves unset.
    const korvis::map::Symbol defaults;
    // Roads set only colour and size, so style and outline colour must keep their defaults, and
    // the line shape gives a line symbol.
    const korvis::map::Symbol roads = mapSymbolOf(*findLayer("m_roads"));
    EXPECT_EQ(roads.Color(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(roads.Size(), 0.2);
    EXPECT_EQ(roads.Style(), defaults.Style());
    EXPECT_EQ(roads.OutlineColor(), defaults.OutlineColor());
    EXPECT_EQ(roads.SymbolType(), korvis::map::SymbolTypeLine);

    // The reverse case: wmu sets outline colour and style but no fill colour.
    const korvis::map::Symbol wmu = mapSymbolOf(*findLayer("wmu"));
    EXPECT_EQ(wmu.OutlineColor(), QColor(255, 0, 0));
    EXPECT_EQ(wmu.Style(), 1);
    EXPECT_EQ(wmu.Color(), defaults.Color());
    EXPECT_EQ(wmu.SymbolType(), korvis::map::SymbolTypeFill);

    // Applying settings over a symbol that was already changed touches only the given members.
    korvis::map::Symbol symbol;
    // Size 3 is set first; towns sets colour and style but no size, so the 3 must survive the
    // apply.
    symbol.setSize(3);
    applyLayerSymbol(findLayer("towns")->symbol, symbol);
    EXPECT_EQ(symbol.Color(), QColor(255, 0, 0));
    EXPECT_EQ(symbol.Style(), 1);
    EXPECT_DOUBLE_EQ(symbol.Size(), 3);
}
