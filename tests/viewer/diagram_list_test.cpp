/*
 * Tests the diagram list window. Loading it lists fourteen titles, each with its diagram key, and
 * loads every flowNN diagram window hidden. Changing the selection opens the matching diagram
 * modally with its entry caption and DiagramNumber, and then reloads it hidden. Further tests
 * cover a missing diagram being reported, closing the list unloading all diagrams, and the list's
 * layout on resize. The DiagramNumber test shows key 310 mapping to 3.1, the same as 31. The
 * fixture supplies only a scratch directory and recording services, and each test gets the list
 * through Forms::get, which loads it.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/screen.h"
#include "platform/ui/twips.h"
#include "shared/diagramart.h"
#include "viewer/diagrams/diagramnumber.h"
#include "viewer/diagrams/flowdiagram.h"
#include "viewer/diagrams/frmtitles.h"
#include "viewer/start/general.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::frmTitles;

namespace {

// Must stay parallel to kKeys: row i has key kKeys[i], and its window is named "flow" plus that
// key.
const QStringList kEntries = {
    "3.1 Changes in Geomorphologic Evolution",
    "3.2 Hydraulic, Thermal, and Ice Regimes in Reservoirs",
    "3.3 Hydraulic, Thermal, and Ice Regimes in Rivers and Estuaries",
    "3.4 Water Quality Downstream of Reservoirs",
    "3.5 Water Quality in Reservoirs",
    "3.6 Water Quality in the James Bay Estuary",
    "3.7 Levee Vegetation and Integrity",
    "3.8 Mercury Concentrations in Reservoirs",
    "3.9 Mercury Concentrations Downstream from Reservoirs",
    "3.10 Release of Greenhouse Gases",
    "4.1 Impacts on Riverine Fish Species",
    "4.2 Fish Spawning in Reservoirs",
    "4.3 Development of a Reservoir Fish Community",
    "4.4 Impacts on Traditional Fish Harvest",
};
// Each key is the diagram number without its dot, so 3.10 becomes 310.
const std::vector<int> kKeys = {31, 32, 33, 34, 35, 36, 37, 38, 39, 310, 41, 42, 43, 44};

QStringList loadedDiagramNames()
{
    QStringList names;
    for (ui::Form *form : ui::Forms::loaded()) {
        // Only forms named with the "flow" prefix count as diagrams, kept in Forms::loaded order,
        // so comparing with allDiagramNames also checks the load order.
        if (form->Name().startsWith(QLatin1String("flow")))
            names << form->Name();
    }
    return names;
}

QStringList allDiagramNames()
{
    QStringList names;
    for (int key : kKeys)
        names << QStringLiteral("flow%1").arg(key);
    return names;
}

struct DiagramList : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    ~DiagramList() override { test::resetViewerState(); }
};

} // namespace

TEST(DiagramNumber, KeysGiveTheirNumbersAndTexts)
{
    const struct
    {
        int key;
        float number;
        const char *text;
    } cases[] = {{31, 3.1f, "3.1"}, {39, 3.9f, "3.9"}, {310, 3.1f, "3.1"}, {41, 4.1f, "4.1"}, {44, 4.4f, "4.4"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(viewer::diagramNumberFromKey(c.key), c.number);
        EXPECT_EQ(viewer::diagramNumberText(viewer::diagramNumberFromKey(c.key)), QString::fromLatin1(c.text));
    }
}

TEST_F(DiagramList, LoadingListsTheTitlesAndLoadsTheDiagramsHidden)
{
    frmTitles *list = ui::Forms::get<frmTitles>();
    EXPECT_EQ(list->Caption(), QStringLiteral("Hypotheses of Effects Diagrams"));
    ASSERT_EQ(list->lstTitles->count(), kEntries.size());
    for (int i = 0; i < kEntries.size(); ++i) {
        EXPECT_EQ(list->lstTitles->item(i)->text(), kEntries[i]);
        EXPECT_EQ(list->lstTitles->item(i)->data(Qt::UserRole).toInt(), kKeys[std::size_t(i)]);
    }
    // No row is current after loading, so loading opens no diagram.
    EXPECT_EQ(list->lstTitles->currentRow(), -1);
    EXPECT_TRUE(services.modal.shown().isEmpty());

    EXPECT_EQ(loadedDiagramNames(), allDiagramNames());
    for (const QString &name : allDiagramNames()) {
        ui::Form *window = ui::Forms::find(name);
        EXPECT_FALSE(window->isVisible()) << name.toStdString();
        const shared::DiagramWindow *diagram = shared::findDiagramWindow(name);
        EXPECT_EQ(window->Caption(), diagram->designCaption);
        // Each hidden diagram's size is within one pixel (15 twips) of its art's client area.
        EXPECT_NEAR(window->Width(), diagram->clientArea.width(), 15) << name.toStdString();
        EXPECT_NEAR(window->Height(), diagram->clientArea.height(), 15) << name.toStdString();
    }
    EXPECT_EQ(ui::Forms::find(QStringLiteral("flow310"))->Caption(), QStringLiteral("3.10"));

    // The text box holds "\n" line ends, while sourceOfDiagramsText itself uses CRLF.
    EXPECT_TRUE(list->Text1->toPlainText().startsWith(QStringLiteral("Source of Diagrams:\n")));
    EXPECT_TRUE(list->Text2->toPlainText().startsWith(QStringLiteral("Source of Abstracts/Annotations:\n")));
    EXPECT_TRUE(frmTitles::sourceOfDiagramsText().startsWith(QStringLiteral("Source of Diagrams:\r\n")));
    EXPECT_TRUE(list->Text1->isReadOnly());
}

// Arrow keys move the selection one entry at a time; each change opens one diagram modally,
// captioned with its entry and with DiagramNumber set, and the list loads it again once closed.
TEST_F(DiagramList, EachSelectionChangeOpensItsDiagramOnce)
{
    frmTitles *list = ui::Forms::get<frmTitles>();
    struct Seen
    {
        QString caption;
        float number;
        bool visible;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < kEntries.size(); ++i) {
        // Expectations are keyed by window name and queued in selection order.
        services.modal.expect(allDiagramNames()[i], [&seen](ui::Form &window) {
            seen.push_back({window.Caption(), viewer::DiagramNumber, window.isVisible()});
        });
    }
    for (int i = 0; i < kEntries.size(); ++i)
        list->lstTitles->setCurrentRow(i); // as the keyboard moves the selection

    // Every row change opened exactly one diagram, in selection order.
    EXPECT_EQ(services.modal.shown(), allDiagramNames());
    ASSERT_EQ(seen.size(), std::size_t(kEntries.size()));
    for (int i = 0; i < kEntries.size(); ++i) {
        EXPECT_EQ(seen[std::size_t(i)].caption, kEntries[i]);
        EXPECT_EQ(seen[std::size_t(i)].number, viewer::diagramNumberFromKey(kKeys[std::size_t(i)]));
        EXPECT_TRUE(seen[std::size_t(i)].visible);
    }
    // Reloaded hidden with the design caption, each exactly once.
    const QStringList reloaded = loadedDiagramNames();
    // Equal sizes for the list and its set mean no diagram was loaded twice after closing.
    EXPECT_EQ(reloaded.size(), kEntries.size());
    EXPECT_EQ(QSet<QString>(reloaded.begin(), reloaded.end()).size(), kEntries.size());
    // Once reloaded, the caption is back to the design "4.2", not the entry text.
    EXPECT_EQ(ui::Forms::find(QStringLiteral("flow42"))->Caption(), QStringLiteral("4.2"));
    EXPECT_FALSE(ui::Forms::find(QStringLiteral("flow42"))->isVisible());

    // The same entry chosen again opens it again, with the entry's caption.
    QString again;
    services.modal.expect(QStringLiteral("flow42"), [&again](ui::Form &window) { again = window.Caption(); });
    // Row 11 is already current, yet choosing it again opens flow42 once more.
    list->setlstTitlesListIndex(11);
    EXPECT_EQ(again, kEntries[11]);
    EXPECT_EQ(services.modal.shown().size(), kEntries.size() + 1);
    EXPECT_EQ(viewer::DiagramNumber, 4.2f);
}

TEST_F(DiagramList, AMissingDiagramWindowIsReportedAndNothingElseChanges)
{
    frmTitles *list = ui::Forms::get<frmTitles>();
    ASSERT_TRUE(ui::Forms::unload(ui::Forms::find(QStringLiteral("flow42"))));
    // 3.5 acts as a marker showing that the failed open leaves DiagramNumber untouched.
    viewer::DiagramNumber = 3.5f;
    list->setlstTitlesListIndex(11);
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("Form flow42 doesn't exist.")});
    EXPECT_EQ(services.messages.messages()[0].buttons, ui::MsgBoxButtons::OKOnly);
    EXPECT_TRUE(services.modal.shown().isEmpty());
    EXPECT_EQ(viewer::DiagramNumber, 3.5f);
    // The missing diagram is reported but not loaded again.
    EXPECT_EQ(ui::Forms::find(QStringLiteral("flow42")), nullptr);
}

TEST_F(DiagramList, ClosingUnloadsEveryDiagramAndLeavesTheArrow)
{
    // Runs once with no diagram opened and once after opening row 9, since closing must unload
    // every diagram either way.
    for (bool openedOne : {false, true}) {
        SCOPED_TRACE(openedOne);
        frmTitles *list = ui::Forms::get<frmTitles>();
        if (openedOne)
            list->setlstTitlesListIndex(9);
        // Counting earlier pointer changes isolates the ones this close makes.
        const auto before = services.screen.changes().size();
        list->close(); // as the user closes it
        EXPECT_FALSE(ui::Forms::isLoaded<frmTitles>());
        EXPECT_TRUE(loadedDiagramNames().isEmpty());
        const std::vector<int> pointers(services.screen.changes().begin() + long(before), services.screen.changes().end());
        EXPECT_EQ(pointers, (std::vector<int>{ui::Pointer::Hourglass, ui::Pointer::Arrow}));
        // Frees the unloaded list so the next Forms::get builds a fresh one.
        ui::Forms::deleteUnloaded();
    }
    // Showing the list again loads the diagrams again.
    ui::Forms::get<frmTitles>();
    // The fresh list loads every diagram again, in key order.
    EXPECT_EQ(loadedDiagramNames(), allDiagramNames());
}

TEST(DiagramListLayout, FollowsTheWindowAndNeverGoesNegative)
{
    using viewer::TitlesLayout;
    // Outer size = client area + the frame (120 × 405).
    EXPECT_EQ(frmTitles::layoutFor(4980, 6795), (TitlesLayout{4650, 3180, 3405, 4755, 4650}));
    // Taller by 1000: the list grows by 1000, both texts move down by as much.
    EXPECT_EQ(frmTitles::layoutFor(5980, 7795), (TitlesLayout{5650, 4180, 4405, 5755, 5650}));
    // A window smaller than the fixed parts clamps the list to zero width and height instead of
    // going negative.
    EXPECT_EQ(frmTitles::layoutFor(200, 3000).listHeight, 0);
    EXPECT_EQ(frmTitles::layoutFor(200, 3000).listWidth, 0);
}

TEST_F(DiagramList, ResizingTheWindowMovesTheTextsAndKeepsTheirHeights)
{
    frmTitles *list = ui::Forms::get<frmTitles>();
    list->Show(); // a hidden window gets its resize only when shown
    // Client area 4860 × 6390 matches layoutFor(4980, 6795) less the frame; 1500 more makes the
    // list 1500 taller and moves both texts down by 1500.
    list->Move(0, 0, 4860 + 1500, 6390 + 1500);
    const ui::TwipsRect listRect = ui::twipsGeometry(*list->lstTitles);
    const ui::TwipsRect text1 = ui::twipsGeometry(*list->Text1);
    const ui::TwipsRect text2 = ui::twipsGeometry(*list->Text2);
    EXPECT_NEAR(listRect.height, 3180 + 1500, 15);
    EXPECT_NEAR(text1.top, 3405 + 1500, 15);
    EXPECT_NEAR(text2.top, 4755 + 1500, 15);
    // The text heights stay 1290 and 1545 at any size.
    EXPECT_NEAR(text1.height, 1290, 15);
    EXPECT_NEAR(text2.height, 1545, 15);
    EXPECT_NEAR(text2.width, 4650 + 1500, 15);

    // Made as small as it goes, the list keeps a positive height above the texts.
    list->Move(0, 0, 100, 100);
    // The live window keeps the list positive and above Text1 even at 100 × 100.
    EXPECT_GT(ui::twipsGeometry(*list->lstTitles).height, 0);
    EXPECT_GT(ui::twipsGeometry(*list->Text1).top, ui::twipsGeometry(*list->lstTitles).top);
}
