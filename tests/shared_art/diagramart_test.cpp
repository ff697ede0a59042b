/*
 * Checks the fourteen flow diagram windows of diagramWindows and the generated layouts of
 * gridDiagram. It tests each window's name, captions, sizes and button table, and that visible
 * buttons lie inside the picture on an arrow without overlapping each other or any box. It also
 * tests that each arrow runs from one box to another, and that the rendered picture is dark under
 * each button. Boxes and arrows are kept in frame coordinates and compared with buttons only after
 * diagramFrameToClient converts them to client twips; renderDiagram draws 15 twips a pixel.
 */
#include "shared/diagramart.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace korvis::shared;

namespace {

// Projects p onto the line, clamps it to the segment, and measures to that nearest point. A
// zero-length line falls back to its first point. For p (5,5) and (0,0)-(10,0), t is 0.5, the
// nearest point is (5,0) and the distance is 5.
double distanceToSegment(const QPointF &p, const QLineF &line)
{
    const QPointF d = line.p2() - line.p1();
    const double lengthSquared = QPointF::dotProduct(d, d);
    double t = lengthSquared > 0 ? QPointF::dotProduct(p - line.p1(), d) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = line.p1() + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// Converts both corners so a frame rectangle can be compared with button rectangles, which are
// already in client twips.
QRectF toClient(const DiagramWindow &diagram, const QRectF &frameRect)
{
    return QRectF(diagramFrameToClient(diagram, frameRect.topLeft()),
                  diagramFrameToClient(diagram, frameRect.bottomRight()));
}

// The same conversion for an arrow, applied to both ends.
QLineF toClient(const DiagramWindow &diagram, const QLineF &frameLine)
{
    return QLineF(diagramFrameToClient(diagram, frameLine.p1()), diagramFrameToClient(diagram, frameLine.p2()));
}

} // namespace

TEST(DiagramWindows, FourteenWindowsWithTheirData)
{
    struct Expected
    {
        const char *name;
        const char *caption;
        const char *entry;
        bool landscape;
        QSize client;
        int buttons;
    };
    // Expected data in the order diagramWindows returns it. Landscape frames are 5754 by 4314 and
    // portrait frames the same size turned.
    const Expected expected[] = {
        {"flow31", "3.1", "3.1 Changes in Geomorphologic Evolution", true, {10905, 7680}, 3},
        {"flow32", "3.2", "3.2 Hydraulic, Thermal, and Ice Regimes in Reservoirs", true, {11670, 7695}, 14},
        {"flow33", "3.3", "3.3 Hydraulic, Thermal, and Ice Regimes in Rivers and Estuaries", true, {11670, 7695}, 13},
        {"flow34", "3.4", "3.4 Water Quality Downstream of Reservoirs", false, {7965, 8610}, 9},
        {"flow35", "3.5", "3.5 Water Quality in Reservoirs", false, {7965, 8625}, 9},
        {"flow36", "3.6", "3.6 Water Quality in the James Bay Estuary", true, {10905, 7680}, 7},
        {"flow37", "3.7", "3.7 Levee Vegetation and Integrity", true, {10905, 7680}, 6},
        {"flow38", "3.8", "3.8 Mercury Concentrations in Reservoirs", true, {10905, 7680}, 12},
        {"flow39", "3.9", "3.9 Mercury Concentrations Downstream from Reservoirs", false, {7965, 8625}, 19},
        {"flow310", "3.10", "3.10 Release of Greenhouse Gases", true, {10905, 7680}, 4},
        {"flow41", "4.1", "4.1 Impacts on Riverine Fish Species", false, {7965, 8625}, 34},
        {"flow42", "4.2", "4.2 Fish Spawning in Reservoirs", false, {7965, 8625}, 28},
        {"flow43", "4.3", "4.3 Development of a Reservoir Fish Community", false, {7965, 8625}, 35},
        {"flow44", "4.4", "4.4 Impacts on Traditional Fish Harvest", true, {10905, 7680}, 8},
    };
    const auto windows = diagramWindows();
    ASSERT_EQ(windows.size(), std::size(expected));
    for (size_t i = 0; i < windows.size(); ++i) {
        const DiagramWindow &w = windows[i];
        const Expected &e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(w.name, e.name);
        EXPECT_EQ(w.designCaption, e.caption);
        EXPECT_EQ(w.entryText, e.entry);
        EXPECT_EQ(w.landscape, e.landscape);
        EXPECT_EQ(w.clientArea, e.client);
        EXPECT_EQ(w.frameSize(), e.landscape ? QSize(5754, 4314) : QSize(4314, 5754));
        ASSERT_EQ(int(w.buttons.size()), e.buttons);
        for (size_t b = 0; b < w.buttons.size(); ++b)
            EXPECT_EQ(w.buttons[b].index, int(b) + 1);
        EXPECT_EQ(findDiagramWindow(e.name), &w);
    }
    // Names are matched exactly: a capital letter or an unknown number gives nullptr.
    EXPECT_EQ(findDiagramWindow("Flow31"), nullptr);
    EXPECT_EQ(findDiagramWindow("flow45"), nullptr);
}

TEST(DiagramWindows, CaptionsWidthsAndHiddenButtons)
{
    // Only flow42 and flow43 have lettered captions; every other button is captioned with its
    // index. Hidden buttons are 2 and 3 in flow42 and 3 and 22 in flow43.
    std::map<QString, std::map<int, QString>> captions = {
        {"flow42", {{23, "2a"}, {24, "2b"}, {25, "2c"}, {26, "3a"}, {27, "3b"}, {28, "3c"}}},
        {"flow43",
         {{26, "3a"}, {27, "3b"}, {28, "3c"}, {29, "22a"}, {30, "22b"}, {31, "22c"}, {32, "22d"}, {33, "22e"},
          {34, "22f"}, {35, "22g"}}},
    };
    std::map<QString, std::set<int>> hidden = {{"flow42", {2, 3}}, {"flow43", {3, 22}}};
    const std::map<int, int> wide = {{29, 390}, {30, 405}, {31, 345}, {32, 375}, {33, 375}, {34, 345}, {35, 390}};

    for (const DiagramWindow &w : diagramWindows()) {
        for (const DiagramButton &b : w.buttons) {
            SCOPED_TRACE(w.name.toStdString() + " button " + std::to_string(b.index));
            // operator[] adds an empty entry for any other window, so lookups there fall back to
            // the index and to "visible".
            const auto &special = captions[w.name];
            const auto found = special.find(b.index);
            EXPECT_EQ(b.caption, found != special.end() ? found->second : QString::number(b.index));
            EXPECT_EQ(b.visible, hidden[w.name].count(b.index) == 0);
            EXPECT_EQ(b.height, 300);
            // The wide widths apply to flow43 only; all other buttons are 345 wide, and every
            // button is 300 high.
            const bool isWide = w.name == "flow43" && wide.count(b.index);
            EXPECT_EQ(b.width, isWide ? wide.at(b.index) : 345);
        }
    }
}

TEST(DiagramWindows, FixedButtonsOfTheFirstDiagram)
{
    const DiagramWindow *w = findDiagramWindow("flow31");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->button(1)->rect(), QRect(5595, 5745, 345, 300));
    EXPECT_EQ(w->button(2)->rect(), QRect(5595, 4425, 345, 300));
    EXPECT_EQ(w->button(3)->rect(), QRect(5595, 3030, 345, 300));
    // button() takes the one-based index, so 0 and the index after the last button both give
    // nullptr.
    EXPECT_EQ(w->button(0), nullptr);
    EXPECT_EQ(w->button(4), nullptr);
}

TEST(DiagramWindows, EveryButtonStandsOnAnArrowInsideThePicture)
{
    for (const DiagramWindow &w : diagramWindows()) {
        const QRectF picture = diagramPictureRect(w);
        // Allows half a twip for rounding of the scaled picture rectangle.
        EXPECT_LE(picture.width(), w.clientArea.width() + 0.5) << w.name.toStdString();
        EXPECT_LE(picture.height(), w.clientArea.height() + 0.5) << w.name.toStdString();
        for (const DiagramButton &b : w.buttons) {
            SCOPED_TRACE(w.name.toStdString() + " button " + b.caption.toStdString());
            EXPECT_TRUE(picture.contains(QRectF(b.rect()))) << "outside the picture";
            const QPointF centre = QRectF(b.rect()).center();
            // Starting far away means a window with no arrows fails. Half a 15-twip pixel both
            // ways is about 10.6 twips diagonally, which is under the 11 allowed.
            double nearest = 1e9;
            for (const DiagramArrow &arrow : w.arrows)
                nearest = std::min(nearest, distanceToSegment(centre, toClient(w, arrow.line)));
            // Places are whole pixels of 15 twips, so the centre is at most half a pixel off.
            EXPECT_LE(nearest, 11.0) << "not on an arrow";
        }
    }
}

TEST(DiagramWindows, VisibleButtonsNeitherOverlapNorCoverBoxes)
{
    for (const DiagramWindow &w : diagramWindows()) {
        for (size_t i = 0; i < w.buttons.size(); ++i) {
            const DiagramButton &a = w.buttons[i];
            // Hidden buttons are skipped in both places, and each pair is checked once since j
            // starts after i.
            if (!a.visible)
                continue;
            for (size_t j = i + 1; j < w.buttons.size(); ++j) {
                const DiagramButton &b = w.buttons[j];
                if (b.visible) {
                    EXPECT_FALSE(a.rect().intersects(b.rect()))
                        << w.name.toStdString() << " " << a.caption.toStdString() << " and "
                        << b.caption.toStdString();
                }
            }
            // Boxes are converted to client twips before the overlap test.
            for (const DiagramBox &box : w.boxes)
                EXPECT_FALSE(QRectF(a.rect()).intersects(toClient(w, box.rect)))
                    << w.name.toStdString() << " " << a.caption.toStdString() << " covers "
                    << box.text.toStdString();
        }
    }
}

TEST(DiagramWindows, ArrowsJoinTwoBoxes)
{
    // True within one frame unit of the rectangle's border: for r = (0,0,10,10), (10,5) is on the
    // edge, while (5,5) falls in the shrunk rectangle and is not.
    auto onEdge = [](const QPointF &p, const QRectF &r) {
        const QRectF grown = r.adjusted(-1, -1, 1, 1);
        const QRectF shrunk = r.adjusted(1, 1, -1, -1);
        return grown.contains(p) && !shrunk.contains(p);
    };
    for (const DiagramWindow &w : diagramWindows()) {
        EXPECT_FALSE(w.boxes.empty());
        for (const DiagramArrow &arrow : w.arrows) {
            int starts = 0;
            int ends = 0;
            for (const DiagramBox &box : w.boxes) {
                starts += onEdge(arrow.line.p1(), box.rect);
                ends += onEdge(arrow.line.p2(), box.rect);
            }
            // Exactly one box is required at each end, so an endpoint that touches the edges of
            // two boxes fails too.
            EXPECT_EQ(starts, 1) << w.name.toStdString() << " link " << arrow.link;
            EXPECT_EQ(ends, 1) << w.name.toStdString() << " link " << arrow.link;
        }
    }
}

TEST(DiagramWindows, PictureShowsTheArrowUnderEachButton)
{
    for (const DiagramWindow &w : diagramWindows()) {
        const QImage picture = renderDiagram(w);
        ASSERT_EQ(picture.size(), w.clientArea / 15);
        for (const DiagramButton &b : w.buttons) {
            // The button centre in picture pixels; the darkest of the 3 by 3 pixels around it must
            // be below 150.
            const QPointF centre = QRectF(b.rect()).center() / 15.0;
            int darkest = 255;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx)
                    darkest = std::min(darkest, qGray(picture.pixel(int(centre.x()) + dx, int(centre.y()) + dy)));
            }
            EXPECT_LT(darkest, 150) << w.name.toStdString() << " button " << b.caption.toStdString();
        }
        // Outside the picture the client area stays white.
        const QRectF rest = diagramPictureRect(w);
        // The margin check runs only when the picture ends more than two pixels before the right
        // edge; it reads the rightmost pixel in the middle row.
        if (rest.right() / 15 < picture.width() - 2) {
            EXPECT_EQ(QColor(picture.pixel(picture.width() - 1, picture.height() / 2)), QColor(Qt::white));
        }
    }
}

TEST(DiagramLayout, GridsOfOneRowOrFewLinksGiveEachLinkOneArrowBetweenTwoBoxes)
{
    const struct
    {
        // Each grid gives rows, columns and the number of links to draw.
        int rows, columns, links;
    } grids[] = {
        {1, 3, 2},  // one row: arrows across only
        {1, 4, 1},
        {1, 1, 0},
        {3, 2, 2},  // fewer links than arrows down
        {2, 3, 7},  // down, diagonal and across
    };
    for (const auto &g : grids) {
        SCOPED_TRACE(::testing::Message() << g.rows << " x " << g.columns << ", " << g.links << " links");
        const DiagramWindow w = gridDiagram(g.rows, g.columns, g.links);
        ASSERT_EQ(w.boxes.size(), size_t(g.rows * g.columns));
        ASSERT_EQ(w.arrows.size(), size_t(g.links));
        std::set<int> linked;
        for (const DiagramArrow &arrow : w.arrows) {
            linked.insert(arrow.link);
            EXPECT_GT(arrow.line.length(), 0);
            int starts = 0;
            int ends = 0;
            for (const DiagramBox &box : w.boxes) {
                // Here an endpoint may lie anywhere within one unit of a box, inside included,
                // unlike the stricter edge test for the fixed diagrams.
                starts += box.rect.adjusted(-1, -1, 1, 1).contains(arrow.line.p1());
                ends += box.rect.adjusted(-1, -1, 1, 1).contains(arrow.line.p2());
            }
            EXPECT_EQ(starts, 1) << "link " << arrow.link;
            EXPECT_EQ(ends, 1) << "link " << arrow.link;
            // The arrow's link number is also its button index, and that button must sit on the
            // arrow within the same 11-twip limit.
            const DiagramButton *button = w.button(arrow.link);
            ASSERT_TRUE(button);
            EXPECT_LE(distanceToSegment(QRectF(button->rect()).center(), toClient(w, arrow.line)), 11.0);
        }
        // As many distinct link numbers as links, so no link is drawn twice.
        EXPECT_EQ(int(linked.size()), g.links) << "every link its own arrow";
    }
}
