/*
 * Builds the fourteen flow-chart diagram windows from a fixed table and paints them. buildDiagram
 * turns each DiagramSource into link buttons. It then lays them out either as diagram 3.1's fixed
 * chain or as a grid whose arrows are paired with links in reading order, and placeButtons moves
 * the buttons onto their arrows' midpoints in client twips. diagramWindows builds the fixed set
 * once on first use, and findDiagramWindow returns pointers into that set. Layout works in frame
 * units, which diagramTwipsPerUnit converts to client twips, so paintDiagram and renderDiagram
 * draw over the same geometry the buttons were placed on.
 */
#include "shared/diagramart.h"

#include "shared/artwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace korvis::shared {

namespace {

/// What a diagram is made of before it is laid out: its window data, the grid of its boxes and
/// their texts (row by row, causes at the top, valued components at the bottom).
struct DiagramSource
{
    // The diagram number without its dot (31 is 3.1, 310 is 3.10). It also names the window
    // "flow<key>", and key 31 selects the fixed-chain layout.
    int key;
    const char *title;
    bool landscape;
    // Client area in twips; renderDiagram divides it by twips per pixel, so 10905 at 15 rounds to
    // 727 pixels.
    int clientWidth;
    int clientHeight;
    // Number of link buttons, indexed from 1; each takes its own index as caption unless captions
    // overrides it.
    int linkCount;
    std::vector<std::pair<int, const char *>> captions; ///< captions other than the index
    std::vector<int> hidden;                            ///< buttons that are never visible
    // Grid shape; layoutGrid reads labels row-major, so labels must hold rows × columns texts,
    // while the chain of 3.1 needs one label per box (four).
    int rows;
    int columns;
    // Only pointers; buildDiagram copies them into QStrings, so the texts need to live only until
    // then.
    std::vector<const char *> labels;
};

const std::vector<DiagramSource> &diagramSources()
{
    // Built once as a function-local static; its order is the order of diagramWindows. Each entry
    // must carry at least rows × columns labels (3.2 has 3 × 4 = 12), since layoutGrid indexes
    // them without a check.
    static const std::vector<DiagramSource> sources = {
        {31, "Changes in Geomorphologic Evolution", true, 10905, 7680, 3, {}, {}, 4, 1,
         {"Reservoir impoundment and river flow regulation", "Altered water levels, discharge and sediment supply",
          "Shoreline erosion, bank slumping and sediment transport",
          "Changes in channel form, delta growth and floodplain evolution"}},
        {32, "Hydraulic, Thermal, and Ice Regimes in Reservoirs", true, 11670, 7695, 14, {}, {}, 3, 4,
         {"Dam construction and impoundment", "Reservoir operation and drawdown", "Flooding of land and forest",
          "Diversion of tributary inflows", "Increased water depth and volume", "Reduced current velocity",
          "Altered water level fluctuation", "Longer water residence time", "Thermal stratification",
          "Changed ice cover and freeze-up", "Ice scour along shorelines", "Altered mixing and oxygen regime"}},
        {33, "Hydraulic, Thermal, and Ice Regimes in Rivers and Estuaries", true, 11670, 7695, 13, {}, {}, 3, 4,
         {"Flow regulation at the dam", "Peaking power releases", "Reduced spring freshet",
          "Diversion out of the basin", "Altered seasonal discharge", "Rapid daily stage changes",
          "Warmer winter outflows", "Reduced sediment load", "Changed river water temperature",
          "Open water below the dam", "Ice jams and hanging dams", "Salt-water intrusion in the estuary"}},
        {34, "Water Quality Downstream of Reservoirs", false, 7965, 8610, 9, {}, {}, 4, 2,
         {"Reservoir discharge", "Decomposing flooded vegetation", "Low-oxygen bottom water released",
          "Nutrients and dissolved organic carbon", "Dissolved oxygen downstream", "Turbidity and suspended solids",
          "Water quality for aquatic life", "Water quality for drinking and domestic use"}},
        {35, "Water Quality in Reservoirs", false, 7965, 8625, 9, {}, {}, 4, 2,
         {"Flooding of soils and peatland", "Reduced flushing of water", "Leaching of nutrients and organics",
          "Thermal stratification", "Oxygen depletion near the bottom", "Algal growth and water colour",
          "Water quality for aquatic life", "Water quality for human use"}},
        {36, "Water Quality in the James Bay Estuary", true, 10905, 7680, 7, {}, {}, 2, 4,
         {"Altered freshwater inflow", "Increased winter flow", "Changed sediment delivery",
          "Upstream water quality changes", "Salinity gradient in the estuary", "Extent of the under-ice plume",
          "Turbidity and nutrient supply", "Estuarine habitat quality"}},
        {37, "Levee Vegetation and Integrity", true, 10905, 7680, 6, {}, {}, 2, 3,
         {"Regulated water levels", "Altered ice regime on the banks", "Wave erosion", "Levee vegetation dieback",
          "Bank slumping and erosion", "Levee integrity and stability"}},
        {38, "Mercury Concentrations in Reservoirs", true, 10905, 7680, 12, {}, {}, 3, 4,
         {"Flooding of soils and vegetation", "Decomposition of organic matter", "Water level fluctuation",
          "Atmospheric mercury deposition", "Bacterial methylation of mercury", "Release of methylmercury to water",
          "Uptake by plankton and insects", "Mercury in forage fish", "Mercury in predatory fish",
          "Mercury in fish-eating birds", "Mercury in fish-eating mammals",
          "Human exposure through fish consumption"}},
        {39, "Mercury Concentrations Downstream from Reservoirs", false, 7965, 8625, 19, {}, {}, 5, 3,
         {"Reservoir outflow", "Flooded organic soils", "Turbine passage", "Export of methylmercury",
          "Export of mercury-laden plankton", "Fish killed or injured at turbines", "Methylmercury in river water",
          "Mercury in the downstream food web", "Fish feeding below the dam", "Mercury in forage fish",
          "Mercury in predatory fish", "Distance downstream from the dam", "Mercury in wildlife",
          "Fish consumption advisories", "Human exposure to mercury"}},
        {310, "Release of Greenhouse Gases", true, 10905, 7680, 4, {}, {}, 2, 2,
         {"Flooding of forest and peatland", "Decomposition of organic matter",
          "Carbon dioxide and methane emissions", "Net greenhouse gas release from the reservoir"}},
        {41, "Impacts on Riverine Fish Species", false, 7965, 8625, 34, {}, {}, 6, 4,
         {"Dam as a barrier", "Flow regulation", "Reservoir formation", "Access roads and camps",
          "Blocked migration routes", "Altered flow and water levels", "Lake-like habitat upstream",
          "Increased angling pressure", "Loss of spawning areas", "Stranding of eggs and fry",
          "Changed water temperature", "Turbine mortality", "Reduced recruitment", "Changed food supply",
          "Changed growth rates", "Predation and competition", "Lake sturgeon", "Walleye", "Lake whitefish",
          "Brook trout", "Riverine fish abundance", "Species composition", "Isolated populations",
          "Fish available for harvest"}},
        {42, "Fish Spawning in Reservoirs", false, 7965, 8625, 28,
         {{23, "2a"}, {24, "2b"}, {25, "2c"}, {26, "3a"}, {27, "3b"}, {28, "3c"}}, {2, 3}, 5, 4,
         {"Impoundment", "Winter drawdown", "Spring filling", "Flooded vegetation", "Loss of river spawning sites",
          "Exposed shoreline spawning beds", "Delayed warming of water", "New shallow-water habitat",
          "Eggs frozen or dried", "Silt on spawning gravel", "Late spawning", "Spawning on flooded plants",
          "Egg and larval survival", "Larval food supply", "Growth of young fish", "Year-class strength",
          "Walleye and whitefish", "Northern pike", "Suckers and minnows", "Reservoir fish stocks"}},
        {43, "Development of a Reservoir Fish Community", false, 7965, 8625, 35,
         {{26, "3a"}, {27, "3b"}, {28, "3c"}, {29, "22a"}, {30, "22b"}, {31, "22c"}, {32, "22d"}, {33, "22e"},
          {34, "22f"}, {35, "22g"}},
         {3, 22}, 6, 4,
         {"Impoundment", "Flooded forest and soils", "Water level regime", "Fish entering from tributaries",
          "Nutrient pulse after flooding", "Loss of riverine habitat", "Unstable littoral zone",
          "Colonization by lake species", "Plankton production", "Benthic invertebrates", "Shoreline weed beds",
          "Entrainment at the dam", "More forage fish", "Riverine species decline", "Spawning success",
          "Predator abundance", "Trophic upsurge", "Trophic depression", "Mercury in fish", "Harvest and angling",
          "Reservoir fish community", "Stable community", "Fish quality for food", "Value of the fishery"}},
        {44, "Impacts on Traditional Fish Harvest", true, 10905, 7680, 8, {}, {}, 2, 4,
         {"Changes in fish abundance", "Flooding of camps and trails", "Changed access to fishing areas",
          "Mercury in fish", "Fish harvest and use", "Loss of traditional fishing sites", "Travel time and cost",
          "Consumption advisories and diet"}},
    };
    return sources;
}

/// Width in twips of the wider buttons "22a" … "22g" of diagram 4.3 (indexes 29 to 35).
int buttonWidth(int key, int index)
{
    static const int wide[] = {390, 405, 345, 375, 375, 345, 390};
    // Index 29 maps to wide[0] (390) and 35 to wide[6] (390); every other button takes
    // kLinkButtonWidth.
    if (key == 43 && index >= 29 && index <= 35)
        return wide[index - 29];
    return kLinkButtonWidth;
}

/// The fixed places of diagram 3.1's buttons (left, top in twips).
const std::map<int, QPoint> &fixedButtonsOf31()
{
    // Keyed by link index, so iteration runs 1, 2, 3, which is bottom to top since link 1 has the
    // greatest top; layoutFixedChain re-sorts them by height.
    static const std::map<int, QPoint> places = {{1, {5595, 5745}}, {2, {5595, 4425}}, {3, {5595, 3030}}};
    return places;
}

QString diagramNumberText(int key)
{
    // Inserts the dot after the first digit: 31 gives "3.1", 310 gives "3.10", 0 gives "0.".
    const QString digits = QString::number(key);
    return digits.left(1) + QLatin1Char('.') + digits.mid(1);
}

// Layout constants, in frame units.
constexpr double kMargin = 120;
constexpr double kFooterHeight = 90;
constexpr double kBoxPadding = 34;

// Logo width in frame units; logoRect keeps the logo's 146 × 138 aspect, so 560 gives a height of
// about 529.3.
double logoWidth(bool landscape) { return landscape ? 560 : 500; }

QRectF logoRect(const QSizeF &frame, bool landscape)
{
    const double w = logoWidth(landscape);
    const double h = w * kLogoSize.height() / kLogoSize.width();
    // Right-aligned inside the margin, at the top margin of the frame.
    return QRectF(frame.width() - kMargin - w, kMargin, w, h);
}

// For a landscape frame 120 + 529.3 + 50 ≈ 699.3; the grid's top and the header rule both derive
// from it.
double headerBottom(const QSizeF &frame, bool landscape) { return logoRect(frame, landscape).bottom() + 50; }

double twipsPerUnitFor(const QSize &client, const QSize &frame)
{
    // The base scale converts frame units to twips at the nominal units per inch. fit then scales
    // it by the smaller of the two axis ratios, so the whole frame fits inside the client area
    // undistorted and leaves spare room along the other axis.
    const double twipsPerUnit = double(kTwipsPerInch) / kDiagramUnitsPerInch;
    const double fit = std::min(client.width() / (frame.width() * twipsPerUnit),
                                client.height() / (frame.height() * twipsPerUnit));
    return twipsPerUnit * fit;
}

// Rounds to a whole multiple of 15 twips, one pixel at 15 twips a pixel: 5602 gives 373.47 pixels,
// rounded to 373, i.e. 5595 twips.
int snapToPixel(double twips) { return int(std::lround(twips / 15.0)) * 15; }

/// The links that split another ("2a", "2b", … split link 2), by the link they split.
std::map<int, std::vector<int>> linkParts(const DiagramWindow &diagram)
{
    std::map<int, std::vector<int>> parts;
    for (const DiagramButton &button : diagram.buttons) {
        const QString caption = button.caption;
        // Buttons captioned with their own number are not parts. Otherwise the leading digits name
        // the split link ("22c" gives 22). Buttons are visited by index, so each list is in index
        // order: in 4.2, 2 maps to {23, 24, 25} and 3 to {26, 27, 28}.
        if (caption == QString::number(button.index))
            continue;
        int digits = 0;
        while (digits < caption.size() && caption.at(digits).isDigit())
            ++digits;
        const int base = caption.left(digits).toInt();
        // A base of 0 (caption without leading digits) or beyond the button count is ignored.
        if (base >= 1 && base <= int(diagram.buttons.size()))
            parts[base].push_back(button.index);
    }
    return parts;
}

/// A hidden link that was split into parts keeps no arrow of its own: its button lies hidden on the
/// arrow of its first part.
bool sharesArrowOfPart(const DiagramWindow &diagram, int index, const std::map<int, std::vector<int>> &parts)
{
    // index is 1-based. Only links that are both hidden and split qualify: 2 and 3 in diagram 4.2,
    // 3 and 22 in 4.3.
    return !diagram.buttons[size_t(index - 1)].visible && parts.count(index) > 0;
}

/// The links that get an arrow, in display order: each link followed by the links that split it
/// ("2a", "2b", …), so that the arrows of a split link lie together.
std::vector<int> linkSequence(const DiagramWindow &diagram)
{
    const std::map<int, std::vector<int>> parts = linkParts(diagram);
    // Indexed by button index, hence one extra slot, so parts are skipped in the main walk and
    // emitted only after their base.
    std::vector<bool> isPart(diagram.buttons.size() + 1, false);
    for (const auto &[base, indexes] : parts) {
        for (int index : indexes)
            isPart[size_t(index)] = true;
    }
    std::vector<int> sequence;
    for (const DiagramButton &button : diagram.buttons) {
        if (isPart[size_t(button.index)])
            continue;
        // Trace for 4.2: 1, then 2 is replaced by 23, 24, 25, then 3 by 26, 27, 28, then 4 to 22,
        // giving 26 arrows for 28 buttons.
        if (!sharesArrowOfPart(diagram, button.index, parts))
            sequence.push_back(button.index);
        auto found = parts.find(button.index);
        if (found != parts.end())
            sequence.insert(sequence.end(), found->second.begin(), found->second.end());
    }
    return sequence;
}

QLineF verticalArrow(const QRectF &from, const QRectF &to, double offset = 0)
{
    // From the centre of from's lower edge to the centre of to's upper edge, both moved sideways
    // by offset.
    return QLineF(from.center().x() + offset, from.bottom(), to.center().x() + offset, to.top());
}

/// Places the buttons at the midpoints of their arrows, snapped to whole screen pixels; a hidden
/// split link goes where its first part is.
void placeButtons(DiagramWindow &diagram)
{
    auto place = [&](DiagramButton &button, const QLineF &line) {
        // Converts the arrow's midpoint to client twips, centres the button on it, then snaps its
        // corner to whole pixels.
        const QPointF centre = diagramFrameToClient(diagram, line.center());
        button.left = snapToPixel(centre.x() - button.width / 2.0);
        button.top = snapToPixel(centre.y() - button.height / 2.0);
    };
    for (const DiagramArrow &arrow : diagram.arrows)
        place(diagram.buttons[size_t(arrow.link - 1)], arrow.line);
    const std::map<int, std::vector<int>> parts = linkParts(diagram);
    for (DiagramButton &button : diagram.buttons) {
        if (!sharesArrowOfPart(diagram, button.index, parts))
            continue;
        // parts.at cannot throw here, since sharesArrowOfPart checked parts.count. The hidden
        // button is put over the arrow of its first part, e.g. 4.2's button 2 over the arrow of 23
        // ("2a").
        const int firstPart = parts.at(button.index).front();
        for (const DiagramArrow &arrow : diagram.arrows) {
            if (arrow.link == firstPart)
                place(button, arrow.line);
        }
    }
}

int tierOfRow(int row, int rows)
{
    // Top row is tier 0, bottom row tier 2, rows between tier 1; with a single row, row 0 is
    // checked first, so the tier is 0.
    if (row == 0)
        return 0;
    return row == rows - 1 ? 2 : 1;
}

/// Diagram 3.1: one column of boxes whose arrows pass through the three fixed buttons.
void layoutFixedChain(DiagramWindow &diagram, const DiagramSource &source)
{
    // This works back from buttons already placed in twips: their centres divided by k give frame
    // units, and the boxes are built around them.
    const double k = diagramTwipsPerUnit(diagram);
    std::vector<std::pair<int, QPointF>> centres; // link, centre in frame units
    for (const auto &[index, place] : fixedButtonsOf31()) {
        DiagramButton &button = diagram.buttons[size_t(index - 1)];
        // These places are not snapped, and placeButtons is not called for this diagram, so they
        // stay exactly as given.
        button.left = place.x();
        button.top = place.y();
        centres.push_back({index, QPointF((place.x() + button.width / 2.0) / k,
                                          (place.y() + button.height / 2.0) / k)});
    }
    // Top to bottom.
    std::sort(centres.begin(), centres.end(),
              [](const auto &a, const auto &b) { return a.second.y() < b.second.y(); });
    // All three buttons share left 5595, so the first centre's x serves for the whole column.
    const double x = centres.front().second.x();
    std::vector<double> boxCentres;
    // Box centres lie half a gap above the top button, midway between neighbouring buttons and
    // half a gap below the last one. That gives one box more than there are buttons (four) and
    // needs at least two fixed buttons.
    const double firstGap = centres[1].second.y() - centres[0].second.y();
    boxCentres.push_back(centres[0].second.y() - firstGap / 2);
    for (size_t i = 0; i + 1 < centres.size(); ++i)
        boxCentres.push_back((centres[i].second.y() + centres[i + 1].second.y()) / 2);
    const double lastGap = centres.back().second.y() - centres[centres.size() - 2].second.y();
    boxCentres.push_back(centres.back().second.y() + lastGap / 2);

    const double buttonHeight = kLinkButtonHeight / k;
    // The smaller gap sets the height, leaving room for a button plus 200 units of clear arrow
    // between boxes; the gaps are 1395 and 1320 twips before division by k.
    const double boxHeight = std::min(lastGap, firstGap) - buttonHeight - 200;
    const double boxWidth = 2100;
    for (size_t i = 0; i < boxCentres.size(); ++i) {
        DiagramBox box;
        box.rect = QRectF(x - boxWidth / 2, boxCentres[i] - boxHeight / 2, boxWidth, boxHeight);
        box.text = QString::fromUtf8(source.labels[i]);
        box.tier = tierOfRow(int(i), int(boxCentres.size()));
        diagram.boxes.push_back(box);
    }
    // Arrow i joins box i to box i+1 and carries the link of the button between them: top-down
    // these are links 3, 2, 1. The arrows are left in that order, not sorted by link.
    for (size_t i = 0; i < centres.size(); ++i) {
        diagram.arrows.push_back(
            {verticalArrow(diagram.boxes[i].rect, diagram.boxes[i + 1].rect), centres[i].first});
    }
}

/// The other diagrams: boxes on a grid; arrows down each column, then diagonals between
/// neighbouring columns (at most one per pair of columns and gap, so no two arrows share a
/// midpoint), then arrows across a row, until every link has its arrow.
void layoutGrid(DiagramWindow &diagram, const DiagramSource &source)
{
    const QSizeF frame = diagram.frameSize();
    const double k = diagramTwipsPerUnit(diagram);
    const int rows = std::max(source.rows, 1);
    const int columns = std::max(source.columns, 1);
    const std::vector<int> sequence = linkSequence(diagram);
    const int links = int(sequence.size());

    // As many arrows as links where the grid has room for them: a grid of one row has only
    // arrows across, one with few links not even every arrow down.
    const int verticals = std::min(links, (rows - 1) * columns);
    // Trace: 3.2 with 3 × 4 boxes and 14 links gets 8 down and 6 diagonal arrows, while 3.7 with 2
    // × 3 and 6 links gets 3 down, 2 diagonal and 1 across. Links beyond all three counts get no
    // arrow.
    const int diagonals = std::min(links - verticals, (rows - 1) * (columns - 1));
    const int horizontals = std::min(links - verticals - diagonals, rows * (columns - 1));

    // The grid lies between the header rule (plus 90) and the footer (plus 70 clear of it), split
    // into equal row and column pitches.
    const double gridTop = headerBottom(frame, diagram.landscape) + 90;
    const double gridBottom = frame.height() - kMargin - kFooterHeight - 70;
    const double rowPitch = (gridBottom - gridTop) / rows;
    const double columnPitch = (frame.width() - 2 * kMargin) / columns;

    double widestButton = 0;
    for (const DiagramButton &button : diagram.buttons)
        widestButton = std::max(widestButton, button.width / k);
    const double buttonHeight = kLinkButtonHeight / k;

    // At least 42 % of each row pitch, and never less than a button plus 220 units, stays free
    // between rows for arrows and their buttons; the box takes the rest, capped at 620.
    const double gap = std::max(rowPitch * 0.42, buttonHeight + 220);
    const double boxHeight = std::min(rowPitch - gap, 620.0);
    double boxWidth = std::min(columnPitch * 0.72, 1500.0);
    // With arrows across a row, each box leaves room beside it for the widest button plus 260
    // units, so that button fits between neighbouring boxes.
    if (horizontals > 0)
        boxWidth = std::min(boxWidth, columnPitch - widestButton - 260);

    // Recomputes a cell's box from its centre; the arrow code calls it again, so the arrows line
    // up with the boxes stored below.
    auto cell = [&](int row, int column) {
        const double cx = kMargin + columnPitch * (column + 0.5);
        const double cy = gridTop + rowPitch * (row + 0.5);
        return QRectF(cx - boxWidth / 2, cy - boxHeight / 2, boxWidth, boxHeight);
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            DiagramBox box;
            box.rect = cell(row, column);
            // Row-major: row 1, column 0 of a 4-column grid reads labels[4].
            box.text = QString::fromUtf8(source.labels[size_t(row * columns + column)]);
            box.tier = tierOfRow(row, rows);
            diagram.boxes.push_back(box);
        }
    }

    std::vector<QLineF> lines;
    for (int row = 0; row + 1 < rows; ++row) {
        // Down arrows fill row gaps top to bottom and left to right, stopping once verticals are
        // drawn, so with few links the lower gaps lack them.
        for (int column = 0; column < columns && int(lines.size()) < verticals; ++column)
            lines.push_back(verticalArrow(cell(row, column), cell(row + 1, column)));
    }

    // Diagonals: first one per pair of columns so the drawing hangs together, then the rest.
    auto diagonal = [&](int band, int pair) {
        // The direction alternates like a checkerboard over band and pair, so neighbouring
        // diagonals lean opposite ways. The shift of 28 % of the box width starts each diagonal
        // off-centre toward its target and ends it off-centre toward its source, clear of the
        // vertical arrows at the box centres.
        const bool rightwards = (band + pair) % 2 == 0;
        const int fromColumn = rightwards ? pair : pair + 1;
        const int toColumn = rightwards ? pair + 1 : pair;
        const double shift = boxWidth * 0.28 * (rightwards ? 1 : -1);
        const QRectF from = cell(band, fromColumn);
        const QRectF to = cell(band + 1, toColumn);
        return QLineF(from.center().x() + shift, from.bottom(), to.center().x() - shift, to.top());
    };
    std::vector<std::pair<int, int>> order;
    // Trace for 3 rows and 4 columns: pairs 0, 1, 2 go to bands 0, 1, 0, giving (0,0), (1,1),
    // (0,2); the rest follow row-major as (0,1), (1,0), (1,2). Each (band, pair) appears once.
    for (int pair = 0; pair + 1 < columns && rows > 1; ++pair)
        order.push_back({pair % (rows - 1), pair});
    for (int band = 0; band + 1 < rows; ++band) {
        for (int pair = 0; pair + 1 < columns; ++pair) {
            if (std::find(order.begin(), order.end(), std::make_pair(band, pair)) == order.end())
                order.push_back({band, pair});
        }
    }
    // order holds (rows − 1) × (columns − 1) entries, the cap on diagonals, so i stays inside it.
    for (int i = 0; i < diagonals; ++i)
        lines.push_back(diagonal(order[size_t(i)].first, order[size_t(i)].second));

    // Arrows across a row, from the middle of the top row outwards.
    // Every pair of a row is listed: alternating sides, one side runs out before the other.
    std::vector<std::pair<int, int>> across;
    for (int row = 0; row < rows; ++row) {
        const int middle = (columns - 2) / 2;
        // Pairs alternate around the middle one: with 4 columns middle is 1 and the order is 1, 0,
        // 2; with 3 columns it is 0, then 1 (−1 is skipped). The cap of 2 × columns ends the loop
        // once both sides run out, and a single column lists nothing. Rows are listed in order, so
        // the top row's pairs are used first.
        for (int step = 0, listed = 0; listed < columns - 1 && step < 2 * columns; ++step) {
            const int pair = step % 2 == 0 ? middle + step / 2 : middle - (step + 1) / 2;
            if (pair >= 0 && pair + 1 < columns) {
                across.push_back({row, pair});
                ++listed;
            }
        }
    }
    for (int i = 0; i < horizontals && size_t(i) < across.size(); ++i) {
        const QRectF from = cell(across[size_t(i)].first, across[size_t(i)].second);
        const QRectF to = cell(across[size_t(i)].first, across[size_t(i)].second + 1);
        // From the left box's right edge to the right box's left edge, at mid height.
        lines.push_back(QLineF(from.right(), from.center().y(), to.left(), to.center().y()));
    }

    // Links are numbered in reading order of their arrows' midpoints.
    std::sort(lines.begin(), lines.end(), [](const QLineF &a, const QLineF &b) {
        const QPointF ma = a.center();
        const QPointF mb = b.center();
        // Midpoints within 1 unit of each other in height count as one line and go left to right;
        // otherwise the higher one comes first.
        if (std::abs(ma.y() - mb.y()) > 1)
            return ma.y() < mb.y();
        return ma.x() < mb.x();
    });
    // Pairs the sorted arrows with linkSequence, so the parts of a split link ("2a", "2b", …) take
    // consecutive arrows in reading order.
    for (size_t i = 0; i < lines.size() && i < sequence.size(); ++i)
        diagram.arrows.push_back({lines[i], sequence[i]});
    // Leaves the arrows in link order; placeButtons then finds each arrow's button by its link.
    std::sort(diagram.arrows.begin(), diagram.arrows.end(),
              [](const DiagramArrow &a, const DiagramArrow &b) { return a.link < b.link; });
    placeButtons(diagram);
}

DiagramWindow buildDiagram(const DiagramSource &source)
{
    DiagramWindow diagram;
    diagram.key = source.key;
    // The name (e.g. "flow42") is what findDiagramWindow matches; entryText reads e.g. "4.2 Fish
    // Spawning in Reservoirs".
    diagram.name = QStringLiteral("flow%1").arg(source.key);
    diagram.designCaption = diagramNumberText(source.key);
    diagram.title = QString::fromUtf8(source.title);
    diagram.entryText = diagram.designCaption + QLatin1Char(' ') + diagram.title;
    diagram.landscape = source.landscape;
    diagram.clientArea = QSize(source.clientWidth, source.clientHeight);
    for (int index = 1; index <= source.linkCount; ++index) {
        DiagramButton button;
        button.index = index;
        button.caption = QString::number(index);
        // If an index appears twice in captions, the later entry wins.
        for (const auto &[captioned, caption] : source.captions) {
            if (captioned == index)
                button.caption = QString::fromLatin1(caption);
        }
        button.width = buttonWidth(source.key, index);
        button.visible = std::find(source.hidden.begin(), source.hidden.end(), index) == source.hidden.end();
        diagram.buttons.push_back(button);
    }
    // Buttons must exist before layout, since both layouts read them by index.
    if (source.key == 31)
        layoutFixedChain(diagram, source);
    else
        layoutGrid(diagram, source);
    return diagram;
}

// --- Painting ---------------------------------------------------------------------------------

const QColor kInkColor(43, 58, 66);
const QColor kArrowColor(61, 74, 82);

struct TierStyle
{
    QColor fill;
    QColor border;
    const char *name;
};

const TierStyle &tierStyle(int tier)
{
    // One style per tier: fill, border and the name shown in the footer legend; tiers outside 0 to
    // 2 are clamped to the nearest.
    static const TierStyle styles[] = {
        {QColor(253, 232, 196), QColor(196, 136, 48), "Project action"},
        {QColor(220, 235, 247), QColor(79, 134, 184), "Change in the environment"},
        {QColor(217, 239, 210), QColor(86, 150, 74), "Valued component"},
    };
    return styles[std::clamp(tier, 0, 2)];
}

/// The largest font (in frame units) at which every box's text fits inside its box.
QFont boxFont(const DiagramWindow &diagram)
{
    int size = diagram.landscape ? 112 : 108;
    // Tries sizes from 112 (landscape) or 108 downward in steps of 4 and keeps the first at which
    // every box fits. If none fits, the loop ends at 40, which is returned unchecked. Sizes are in
    // frame units and scale with the frame.
    for (; size > 40; size -= 4) {
        const QFont font = artworkFont(size, false);
        const QFontMetricsF metrics(font);
        bool fits = true;
        for (const DiagramBox &box : diagram.boxes) {
            const QRectF inner = box.rect.adjusted(kBoxPadding, kBoxPadding, -kBoxPadding, -kBoxPadding);
            // Leave room for the small differences between measured and painted text.
            const QRectF room(0, 0, inner.width() * 0.92, 1e6);
            // Width is checked against 92 % of the inner width and height against 95 % of the
            // inner height; the near-unbounded room height lets word wrap report the full height.
            const QRectF needed = metrics.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, box.text);
            if (needed.width() > room.width() || needed.height() > inner.height() * 0.95) {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
    }
    return artworkFont(size, false);
}

void paintArrow(QPainter &p, const QLineF &line)
{
    const double headLength = 78;
    const double headHalfWidth = 30;
    // Unit direction and its normal. The head is a triangle 78 long and 60 wide with its tip at
    // p2, and the shaft runs 4 units past the head's base so flat cap and head overlap without a
    // gap.
    const QPointF unit = (line.p2() - line.p1()) / line.length();
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = line.p2() - unit * headLength;
    p.setPen(QPen(kArrowColor, 11, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(line.p1(), base + unit * 4);
    const QPointF head[] = {line.p2(), base + normal * headHalfWidth, base - normal * headHalfWidth};
    p.setPen(Qt::NoPen);
    p.setBrush(kArrowColor);
    p.drawPolygon(head, 3);
}

void paintHeader(QPainter &p, const DiagramWindow &diagram, const QSizeF &frame)
{
    const QRectF logo = logoRect(frame, diagram.landscape);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The logo is painted from logoPicture on each call, scaled into its rect.
    p.drawImage(logo, logoPicture());

    const QFont numberFont = artworkFont(diagram.landscape ? 200 : 180, true);
    const QFontMetricsF numberMetrics(numberFont);
    p.setFont(numberFont);
    p.setPen(QColor(14, 79, 95));
    // Baseline at margin plus ascent, so the number's top sits on the margin.
    const double numberBaseline = kMargin + numberMetrics.ascent();
    p.drawText(QPointF(kMargin, numberBaseline), diagram.designCaption);

    // The title starts 90 units after the number and stops 100 short of the logo; its height is
    // capped at 62 % of the logo's.
    const double titleLeft = kMargin + numberMetrics.horizontalAdvance(diagram.designCaption) + 90;
    const QRectF titleRoom(titleLeft, kMargin + 16, logo.left() - 100 - titleLeft, logo.height() * 0.62);
    QFont titleFont = artworkFont(diagram.landscape ? 124 : 112, true);
    p.setFont(titleFont);
    p.setPen(kInkColor);
    // The measured box gives the wrapped title's real bottom, so the subtitle sits below however
    // many lines the title takes.
    const QRectF titleBox = p.boundingRect(titleRoom, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, diagram.title);
    p.drawText(titleRoom, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, diagram.title);

    QFont subtitle = artworkFont(diagram.landscape ? 84 : 76, false);
    subtitle.setItalic(true);
    p.setFont(subtitle);
    p.setPen(QColor(96, 108, 116));
    p.drawText(QPointF(titleLeft, titleBox.bottom() + QFontMetricsF(subtitle).ascent() + 24),
               QStringLiteral("Hypotheses of effects \u2014 Tarrow River Basin"));

    const double rule = headerBottom(frame, diagram.landscape);
    p.setPen(QPen(QColor(27, 111, 115), 9));
    // The rule ends 60 units short of the logo.
    p.drawLine(QPointF(kMargin, rule), QPointF(logo.left() - 60, rule));
}

void paintFooter(QPainter &p, const DiagramWindow &diagram, const QSizeF &frame)
{
    const QFont font = artworkFont(diagram.landscape ? 72 : 66, false);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const double top = frame.height() - kMargin - kFooterHeight;
    double x = kMargin;
    for (int tier = 0; tier < 3; ++tier) {
        // Only tiers that some box uses get a swatch; each swatch is 130 wide and its name starts
        // 160 after the swatch's left edge.
        const bool used = std::any_of(diagram.boxes.begin(), diagram.boxes.end(),
                                      [tier](const DiagramBox &box) { return box.tier == tier; });
        if (!used)
            continue;
        const TierStyle &style = tierStyle(tier);
        p.setPen(QPen(style.border, 8));
        p.setBrush(style.fill);
        p.drawRoundedRect(QRectF(x, top + 8, 130, kFooterHeight - 16), 18, 18);
        x += 160;
        p.setPen(kInkColor);
        const QString name = QString::fromLatin1(style.name);
        // Half the cap height below the footer's middle, so the name looks vertically centred.
        p.drawText(QPointF(x, top + kFooterHeight / 2 + metrics.capHeight() / 2), name);
        x += metrics.horizontalAdvance(name) + 110;
    }
    const QString note = QStringLiteral("Numbered links lead to citations");
    // The note is drawn only if it fits before the right margin after the swatches, right-aligned
    // in the space that remains.
    if (x + metrics.horizontalAdvance(note) < frame.width() - kMargin) {
        p.setPen(QColor(96, 108, 116));
        p.drawText(QRectF(x, top, frame.width() - kMargin - x, kFooterHeight), Qt::AlignRight | Qt::AlignVCenter,
                   note);
    }
}

} // namespace

QSize DiagramWindow::frameSize() const
{
    // Portrait diagrams use the landscape frame turned on its side.
    return landscape ? kDiagramLandscapeFrame : kDiagramLandscapeFrame.transposed();
}

const DiagramButton *DiagramWindow::button(int index) const
{
    // Indexes are 1-based: 1 gives buttons[0]; 0 or anything past the count gives nullptr.
    if (index < 1 || index > int(buttons.size()))
        return nullptr;
    return &buttons[size_t(index - 1)];
}

std::span<const DiagramWindow> diagramWindows()
{
    // Function-local static built once on first call; the span and the pointers into it stay valid
    // for the rest of the program.
    static const std::vector<DiagramWindow> windows = [] {
        std::vector<DiagramWindow> built;
        for (const DiagramSource &source : diagramSources())
            built.push_back(buildDiagram(source));
        return built;
    }();
    return windows;
}

DiagramWindow gridDiagram(int rows, int columns, int links)
{
    // Takes the landscape flag and client area of the last table entry (diagram 4.4) for a test
    // grid with labels "Box 1", "Box 2", … and no extra captions or hidden links.
    const DiagramSource &model = diagramSources().back();
    // texts owns the label bytes and source.labels only points into them; texts is complete before
    // any pointer is taken, so none moves, and buildDiagram copies the labels before texts goes
    // away.
    std::vector<QByteArray> texts;
    for (int i = 0; i < rows * columns; ++i)
        texts.push_back("Box " + QByteArray::number(i + 1));
    // Key 0 takes the grid layout, the name "flow0" and the caption "0.".
    DiagramSource source{0, "Grid", model.landscape, model.clientWidth, model.clientHeight, links, {}, {},
                         rows, columns, {}};
    for (const QByteArray &text : texts)
        source.labels.push_back(text.constData());
    return buildDiagram(source);
}

const DiagramWindow *findDiagramWindow(const QString &name)
{
    // Linear search over the built set; a name not in it gives nullptr.
    for (const DiagramWindow &diagram : diagramWindows()) {
        if (diagram.name == name)
            return &diagram;
    }
    return nullptr;
}

double diagramTwipsPerUnit(const DiagramWindow &diagram)
{
    return twipsPerUnitFor(diagram.clientArea, diagram.frameSize());
}

QRectF diagramPictureRect(const DiagramWindow &diagram)
{
    const double k = diagramTwipsPerUnit(diagram);
    const QSize frame = diagram.frameSize();
    // The frame scaled into client twips from the origin; on one axis it may be shorter than the
    // client area, since the scale fits the tighter axis.
    return QRectF(0, 0, frame.width() * k, frame.height() * k);
}

QPointF diagramFrameToClient(const DiagramWindow &diagram, const QPointF &framePoint)
{
    // Pure scaling from the origin, so buttons placed with it line up with the picture at
    // diagramPictureRect.
    return framePoint * diagramTwipsPerUnit(diagram);
}

void paintDiagram(QPainter &painter, const DiagramWindow &diagram, const QRectF &target)
{
    const QSizeF frame = diagram.frameSize();
    painter.save();
    painter.translate(target.topLeft());
    // Each axis is scaled separately, so a target of another aspect stretches the drawing.
    painter.scale(target.width() / frame.width(), target.height() / frame.height());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Paints in order: white ground, header, arrows, boxes over the arrows' ends, then the footer;
    // save and restore leave the caller's painter state as it was.
    painter.fillRect(QRectF(QPointF(0, 0), frame), Qt::white);

    paintHeader(painter, diagram, frame);
    for (const DiagramArrow &arrow : diagram.arrows)
        paintArrow(painter, arrow.line);

    // Chosen once for all boxes, so every box shows the same text size.
    const QFont font = boxFont(diagram);
    for (const DiagramBox &box : diagram.boxes) {
        const TierStyle &style = tierStyle(box.tier);
        painter.setPen(QPen(style.border, 9));
        painter.setBrush(style.fill);
        painter.drawRoundedRect(box.rect, 42, 42);
        painter.setPen(kInkColor);
        painter.setFont(font);
        painter.drawText(box.rect.adjusted(kBoxPadding, kBoxPadding, -kBoxPadding, -kBoxPadding),
                         Qt::AlignCenter | Qt::TextWordWrap, box.text);
    }
    paintFooter(painter, diagram, frame);
    painter.restore();
}

QImage renderDiagram(const DiagramWindow &diagram, double twipsPerPixel)
{
    // Pixel size from the client area: 10905 × 7680 twips at 15 twips a pixel gives 727 × 512.
    const QSize pixels(int(std::lround(diagram.clientArea.width() / twipsPerPixel)),
                       int(std::lround(diagram.clientArea.height() / twipsPerPixel)));
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Scaling by 1 / twipsPerPixel lets the painting use twips, the same units as
    // diagramPictureRect and the button places.
    painter.scale(1.0 / twipsPerPixel, 1.0 / twipsPerPixel);
    paintDiagram(painter, diagram, diagramPictureRect(diagram));
    return image;
}

} // namespace korvis::shared
