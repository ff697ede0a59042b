/*
 * Tests that pressing a link button on a flow diagram opens the citation window over the flowtext
 * rows whose linkid is "<diagram number text>-<button index>". It also checks that window's
 * caption, list, text, print buttons and layout. The DiagramLinks fixture writes kRows into the
 * flowcharts database inside a scratch directory and records modal windows and message boxes
 * through RecordingServices. open() loads a diagram the way the diagram list does. Because the
 * citation window is no longer loaded once the click returns, each test first queues a
 * services.modal.expect callback that runs capture() while the window is up. The static helpers
 * citationText and layoutFor are tested without a fixture.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"
#include "tests/viewer/flowchartsfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/recordset.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/twips.h"
#include "platform/common/lineend.h"
#include "shared/diagramart.h"
#include "viewer/diagrams/diagramnumber.h"
#include "viewer/diagrams/flowdiagram.h"
#include "viewer/diagrams/frmflowtext.h"
#include "viewer/start/general.h"

#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::FlowDiagram;
using viewer::frmFlowtext;

namespace {

// Far longer than 80 characters and full of spaces, so the wrap test can split it at the last
// space before column 80.
const QString kLongCitation = QStringLiteral(
    "Arnott, P. and L. Brandt 1991. Effects of flow regulation on lake whitefish spawning in northern reservoirs/"
    "rivers. Journal of Northern Waters 12:44-61.");

using Row = test::FlowtextRow;
using test::writeFlowcharts;

// Each row is linkid, recordno, citation, annotation, keywords; QVariant() stores NULL while ""
// stores an empty string. Link 3.1-1 has three rows, one with an empty citation. The 4.2-2 row
// must stay out of the exact '4.2-23' lookup. The 3.10-2 and 3.1-2 rows tell apart two diagrams
// that share DiagramNumber 3.1, and 3.2-1 holds two rows with the same citation.
const std::vector<Row> kRows = {
    {"3.1-1", 1, "Citation one", "Annotation one", "keywords one"},
    {"3.1-1", 2, "", "Annotation of a row without citation", QVariant()},
    {"3.1-1", 3, "Citation alone", QVariant(), QVariant()},
    {"4.2-23", 4, "Spawning citation", "Spawning annotation", "spawning"},
    {"4.2-2", 5, "Never looked up", "", ""},
    {"3.10-2", 6, "Greenhouse gas citation", "", "methane"},
    {"3.1-2", 7, "Geomorphology citation", "", ""},
    {"3.2-1", 8, "Same citation", "First of two", ""},
    {"3.2-1", 9, "Same citation", "Second of two", ""},
    {"3.3-1", 10, kLongCitation, QVariant(), QVariant()},
};

// dir is declared, and so built, before the constructor body writes the database into it; the
// destructor resets viewer state before the members, and with them the directory, are destroyed.
struct DiagramLinks : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    DiagramLinks() { writeFlowcharts(kRows); }
    ~DiagramLinks() override { test::resetViewerState(); }

    /// Loads a diagram window as the diagram list does and sets its number and caption.
    FlowDiagram *open(const QString &name)
    {
        // The result is dereferenced unchecked, so name must be a known diagram window.
        const shared::DiagramWindow *diagram = shared::findDiagramWindow(name);
        // The static_cast holds because the form handed to Forms::load is the FlowDiagram made on
        // this line.
        auto *window = static_cast<FlowDiagram *>(ui::Forms::load(std::make_unique<FlowDiagram>(*diagram)));
        // Both the entry caption and DiagramNumber feed the citation window: flow42 gives the
        // caption "4.2 Fish Spawning in Reservoirs Link #23" and the link id "4.2-23".
        window->setCaption(diagram->entryText);
        viewer::DiagramNumber = viewer::diagramNumberFromKey(diagram->key);
        return window;
    }

    QStringList executedSelects() const
    {
        QStringList out;
        // The log keeps statements in execution order, which lets the first test check the linkid
        // lookup before the recordno lookup.
        for (const QString &sql : viewer::FlowchartsDb->statementLog().originalStatements())
            out << sql;
        return out;
    }
};

/// What the citation window showed when it came up.
struct Shown
{
    QString caption;
    QString tag;
    QStringList entries;
    QList<int> keys;
    // -2 differs from -1, a list with no current row, so a capture that never ran can be told
    // apart.
    int current = -2;
    QString text;
    bool diagramVisible = false;
};

Shown capture(frmFlowtext &window, const QString &diagramName)
{
    Shown shown{window.Caption(), window.Tag(), {}, {}, window.lstCitations->currentRow(), window.Text(), false};
    for (int i = 0; i < window.lstCitations->count(); ++i) {
        shown.entries << window.lstCitations->item(i)->text();
        // Each list item carries its row's recordno under Qt::UserRole.
        shown.keys << window.lstCitations->item(i)->data(Qt::UserRole).toInt();
    }
    // Dereferenced unchecked: the diagram must still be loaded while its citation window is modal.
    shown.diagramVisible = ui::Forms::find(diagramName)->isVisible();
    return shown;
}

} // namespace

TEST_F(DiagramLinks, ALinkOpensItsCitationsCaptionedWithTheButtonIndex)
{
    FlowDiagram *window = open(QStringLiteral("flow42"));
    window->Show();
    // Button 23 is labelled "2a", yet the caption and link id use the index 23, not the label.
    ASSERT_EQ(window->cmd.at(23)->text(), QStringLiteral("2a"));
    Shown shown;
    services.modal.expect<frmFlowtext>([&](frmFlowtext &f) { shown = capture(f, QStringLiteral("flow42")); });
    window->cmd.at(23)->click();

    EXPECT_EQ(services.modal.shown(), QStringList{QStringLiteral("frmFlowtext")});
    EXPECT_EQ(shown.caption, QStringLiteral("4.2 Fish Spawning in Reservoirs Link #23"));
    EXPECT_EQ(shown.tag, QStringLiteral("flow42"));
    EXPECT_EQ(shown.entries, QStringList{QStringLiteral("Spawning citation")});
    EXPECT_EQ(shown.current, 0);
    EXPECT_EQ(shown.text, "CITATION" + kCrLf + "Spawning citation" + kCrLf + kCrLf + "ANNOTATION" + kCrLf + "Spawning annotation"
                              + kCrLf + kCrLf + "KEYWORDS" + kCrLf + "spawning" + kCrLf);
    EXPECT_TRUE(shown.diagramVisible);
    const QStringList sql = executedSelects();
    ASSERT_GE(sql.size(), 2);
    EXPECT_EQ(sql[0], QStringLiteral("SELECT * FROM flowtext WHERE linkid = '4.2-23'"));
    // Row 0 is current, so its recordno 4 is looked up to fill the text.
    EXPECT_EQ(sql[1], QStringLiteral("SELECT * FROM flowtext WHERE recordno = 4"));
    // LinkCitations stays set, past its last row, after the window closed.
    ASSERT_TRUE(viewer::LinkCitations);
    EXPECT_TRUE(viewer::LinkCitations->EOF_());
    EXPECT_FALSE(ui::Forms::isLoaded<frmFlowtext>());
}

// flow310 builds "3.10-2" even though DiagramNumber is 3.1, while the other diagrams use the
// number text itself.
TEST_F(DiagramLinks, LinkIdsUseTheDiagramNumberTextWithDiagram310KeepingItsOwn)
{
    const struct
    {
        const char *window;
        int index;
        const char *linkId;
    } cases[] = {{"flow31", 2, "3.1-2"}, {"flow310", 2, "3.10-2"}, {"flow39", 19, "3.9-19"}, {"flow44", 8, "4.4-8"}, {"flow43", 35, "4.3-35"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        FlowDiagram *window = open(QString::fromLatin1(c.window));
        EXPECT_EQ(window->linkId(viewer::DiagramNumber, c.index), QString::fromLatin1(c.linkId));
    }

    // Diagram 3.10 and diagram 3.1 share DiagramNumber 3.1, yet each finds its own citations.
    for (const auto &diagram : {std::pair{"flow310", "Greenhouse gas citation"}, std::pair{"flow31", "Geomorphology citation"}}) {
        const char *name = diagram.first;
        const char *citation = diagram.second;
        SCOPED_TRACE(name);
        FlowDiagram *window = open(QString::fromLatin1(name));
        ASSERT_EQ(viewer::DiagramNumber, 3.1f);
        QStringList entries;
        services.modal.expect<frmFlowtext>([&](frmFlowtext &f) { entries = capture(f, QString::fromLatin1(name)).entries; });
        // cmd_Click runs the link handler without the diagram being shown.
        window->cmd_Click(2);
        EXPECT_EQ(entries, QStringList{QString::fromLatin1(citation)});
    }
}

TEST_F(DiagramLinks, ALinkWithoutCitationsIsReportedAndTheNextOneOpens)
{
    FlowDiagram *window = open(QStringLiteral("flow31"));
    // No row has linkid 3.1-3, so only a message box comes up and no citation window loads.
    window->cmd_Click(3);
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No citations for this association.")});
    EXPECT_EQ(services.messages.messages()[0].buttons, ui::MsgBoxButtons::OKOnly);
    EXPECT_TRUE(services.modal.shown().isEmpty());
    EXPECT_FALSE(ui::Forms::isLoaded<frmFlowtext>());
    EXPECT_TRUE(ui::Forms::find(QStringLiteral("flow31"))); // the diagram stays

    window->cmd_Click(2);
    EXPECT_EQ(services.modal.shown(), QStringList{QStringLiteral("frmFlowtext")});
    // The later successful press adds no further message.
    EXPECT_EQ(services.messages.texts().size(), 1);
}

TEST_F(DiagramLinks, TwoPressesOfOneLinkOpenTwoWindowsWithTheSameRows)
{
    FlowDiagram *window = open(QStringLiteral("flow31"));
    std::vector<Shown> shown;
    for (int i = 0; i < 2; ++i)
        services.modal.expect<frmFlowtext>([&](frmFlowtext &f) { shown.push_back(capture(f, QStringLiteral("flow31"))); });
    window->cmd_Click(1);
    window->cmd_Click(1);
    ASSERT_EQ(shown.size(), 2u);
    // Row 2's empty citation still yields a list entry, an empty string.
    const QStringList entries{QStringLiteral("Citation one"), QString(), QStringLiteral("Citation alone")};
    EXPECT_EQ(shown[0].entries, entries);
    EXPECT_EQ(shown[1].entries, entries);
    EXPECT_EQ(shown[0].keys, (QList<int>{1, 2, 3}));
    EXPECT_EQ(shown[1].caption, QStringLiteral("3.1 Changes in Geomorphologic Evolution Link #1"));
}

TEST_F(DiagramLinks, HiddenButtonsAreNeverShown)
{
    // Per diagram, the button indexes that must stay hidden once it is shown.
    for (const auto &[name, hidden] : {std::pair{"flow42", std::vector<int>{2, 3}}, std::pair{"flow43", std::vector<int>{3, 22}}}) {
        FlowDiagram *window = open(QString::fromLatin1(name));
        window->Show();
        // cmd is keyed by button index, not by label.
        for (const auto &[index, button] : window->cmd) {
            const bool shouldHide = std::find(hidden.begin(), hidden.end(), index) != hidden.end();
            EXPECT_EQ(button->isVisible(), !shouldHide) << name << " " << index;
        }
    }
    FlowDiagram *flow43 = static_cast<FlowDiagram *>(ui::Forms::find(QStringLiteral("flow43")));
    EXPECT_EQ(flow43->cmd.size(), 35u);
    EXPECT_EQ(flow43->cmd.at(29)->text(), QStringLiteral("22a"));
    // 15 twips is one pixel at 96 DPI (1440 twips per inch), the tolerance used throughout.
    EXPECT_NEAR(ui::twipsGeometry(*flow43->cmd.at(29)).width, 390, 15);
}

TEST_F(DiagramLinks, ChoosingACitationShowsItsOwnRow)
{
    FlowDiagram *window = open(QStringLiteral("flow32"));
    QStringList texts;
    services.modal.expect<frmFlowtext>([&](frmFlowtext &f) {
        texts << f.Text();
        // Rows 8 and 9 share their citation, so a different annotation proves the text follows the
        // chosen row, not the citation string.
        f.lstCitations->setCurrentRow(1); // as the user chooses the second
        texts << f.Text();
    });
    window->cmd_Click(1);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("First of two")));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Second of two")));
}

TEST_F(DiagramLinks, ALongCitationIsWrappedInTheTextButNotInTheList)
{
    FlowDiagram *window = open(QStringLiteral("flow33"));
    Shown shown;
    services.modal.expect<frmFlowtext>([&](frmFlowtext &f) { shown = capture(f, QStringLiteral("flow33")); });
    window->cmd_Click(1);
    EXPECT_EQ(shown.entries, QStringList{kLongCitation});
    // first runs through the last space at or before index 79, space included, so it is at most 80
    // characters.
    const QString first = kLongCitation.left(kLongCitation.lastIndexOf(QLatin1Char(' '), 79) + 1);
    ASSERT_LE(first.size(), 80);
    EXPECT_TRUE(shown.text.startsWith("CITATION" + kCrLf + first + kCrLf)) << shown.text.toStdString();
    // Removing every CRLF leaves "CITATION" plus the citation intact, so wrapping only inserts
    // line breaks; null annotation and keywords add no blocks.
    EXPECT_EQ(QString(shown.text).remove(kCrLf), "CITATION" + kLongCitation);
}

// Only a column that is neither NULL nor "" gets a block, written as header CRLF value CRLF, and
// blocks are separated by one blank CRLF; the last case, with all columns empty, yields "".
TEST(CitationText, BlocksForNonEmptyColumnsOnly)
{
    const QVariant null;
    const struct
    {
        QVariant citation, annotation, keywords;
        QString expected;
    } cases[] = {
        {"C", "A", "K", "CITATION\r\nC\r\n\r\nANNOTATION\r\nA\r\n\r\nKEYWORDS\r\nK\r\n"},
        {"C", null, null, "CITATION\r\nC\r\n"},
        {"", "A", null, "ANNOTATION\r\nA\r\n"},
        {"C", "", "K", "CITATION\r\nC\r\n\r\nKEYWORDS\r\nK\r\n"},
        {null, null, "K", "KEYWORDS\r\nK\r\n"},
        {"", null, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(frmFlowtext::citationText(c.citation, c.annotation, c.keywords), c.expected);
    }
}

TEST(CitationLayout, FollowsTheWindowAndNeverGoesNegative)
{
    using viewer::FlowtextLayout;
    // Widths 6330 and 6360 are the window width less 285 and 255, and 3630 is the height less
    // 4125; 1000 more on each side adds 1000 to all three, and a tiny window clamps them to 0.
    EXPECT_EQ(frmFlowtext::layoutFor(6615, 7755), (FlowtextLayout{6330, 6360, 3630}));
    EXPECT_EQ(frmFlowtext::layoutFor(7615, 8755), (FlowtextLayout{7330, 7360, 4630}));
    EXPECT_EQ(frmFlowtext::layoutFor(200, 3000), (FlowtextLayout{0, 0, 0}));
}

TEST_F(DiagramLinks, RowsWithoutARecordNumberAreLeftOutAndAnEmptySetShowsNothing)
{
    writeFlowcharts({{"3.4-1", 1, "Listed", "", ""}});
    // This insert gives no recordno, so the row stays NULL there and is left out of the list.
    viewer::FlowchartsDb->Execute(QStringLiteral("INSERT INTO flowtext (linkid, citation) VALUES ('3.4-1', 'No number')"));
    FlowDiagram *window = open(QStringLiteral("flow34"));
    Shown shown;
    services.modal.expect<frmFlowtext>([&](frmFlowtext &f) { shown = capture(f, QStringLiteral("flow34")); });
    window->cmd_Click(1);
    EXPECT_EQ(shown.entries, QStringList{QStringLiteral("Listed")});

    // A citation window loaded over an empty set lists nothing and shows no text.
    viewer::LinkCitations = viewer::FlowchartsDb->OpenRecordset(QStringLiteral("SELECT * FROM flowtext WHERE linkid = 'none'"));
    frmFlowtext *empty = ui::Forms::get<frmFlowtext>();
    EXPECT_EQ(empty->lstCitations->count(), 0);
    EXPECT_TRUE(empty->Text().isEmpty());
}

TEST_F(DiagramLinks, TheCitationWindowFollowsItsSizeAndKeepsItsTextBox)
{
    viewer::LinkCitations = viewer::FlowchartsDb->OpenRecordset(QStringLiteral("SELECT * FROM flowtext WHERE linkid = '3.1-1'"));
    // Loaded with no diagram behind it, the window keeps the caption "Citations".
    frmFlowtext *window = ui::Forms::get<frmFlowtext>();
    EXPECT_EQ(window->Caption(), QStringLiteral("Citations"));
    window->Show();
    // These sizes are 120 × 405 below layoutFor's 6615 × 7755, the same frame allowance the list
    // layout test names, so +1000 should add 1000 to the text box height, its width and the list
    // width.
    window->Move(0, 0, 6495 + 1000, 7350 + 1000);
    EXPECT_NEAR(ui::twipsGeometry(*window->txtText).height, 3630 + 1000, 15);
    EXPECT_NEAR(ui::twipsGeometry(*window->txtText).width, 6360 + 1000, 15);
    EXPECT_NEAR(ui::twipsGeometry(*window->lstCitations).width, 6330 + 1000, 15);
    // The list height and Frame1's top stay fixed as the window grows.
    EXPECT_NEAR(ui::twipsGeometry(*window->lstCitations).height, 2790, 15);
    EXPECT_NEAR(ui::twipsGeometry(*window->Frame1).top, 2880, 15);

    window->Move(0, 0, 100, 100);
    // Even at 100 × 100 the live text box keeps a positive height.
    EXPECT_GT(ui::twipsGeometry(*window->txtText).height, 0);
    // No diagram window behind it: nothing to print under "Diagram"; the rows can be printed.
    EXPECT_FALSE(window->CmdPrint[0]->isEnabled());
    EXPECT_TRUE(window->CmdPrint[1]->isEnabled());
    EXPECT_TRUE(window->CmdPrint[2]->isEnabled());
    EXPECT_TRUE(window->CmdPrint[3]->isEnabled());
}
