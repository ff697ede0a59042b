/*
 * Exercises the print buttons of the record viewers and of a flow diagram's citation window
 * against a recording printer. The checks cover each page's lines, fonts, positions and logo, and
 * that the printer's font, scale mode and the mouse pointer are back afterwards. ViewedPrint adds
 * showViewer on top of the record viewer fixture: it registers a script for the next modal viewer
 * and then shows that viewer. CitationPrint first writes four flowtext rows, then opens diagram
 * flow31 so a script can run in its link-1 citation window. Expected pages are built with WrapText
 * and printedLinesOf, so wrapped text is compared as a list of lines. Further tests arm the
 * printer to fail at three points for every print, and print each kind to a real PDF that is read
 * back.
 */
#include "tests/viewer/flowchartsfixture.h"
#include "tests/viewer/pdfcheck.h"
#include "tests/viewer/recordviewerfixture.h"

#include "viewer/diagrams/diagramnumber.h"
#include "viewer/diagrams/flowdiagram.h"
#include "viewer/diagrams/frmflowtext.h"
#include "viewer/records/frmvieweffectrecord.h"
#include "viewer/records/frmviewrecord.h"
#include "viewer/start/textwrap.h"

#include "shared/artwork.h"
#include "shared/diagramart.h"

#include "platform/engine/recordset.h"
#include "platform/ui/printjob.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

using namespace korvis;
using namespace korvis::viewer;

namespace {

// Heading opens and Footer closes every text page these tests expect, and Serif is the face of
// every expected page font.
const QString Heading = QStringLiteral("Zoa Data Alliance (ZOA)");
const QString Footer = QStringLiteral("Information provided by the ZOA Tarrow Basin Records Service(KORVIS)");
const QString Serif = QStringLiteral("Times New Roman");

// Layer indexes passed to search. The first test treats kTowns, kRoads and kParks as a point, a
// line and a polygon layer, while kStations is opened in frmViewEffectRecord.
constexpr int kStations = 1;
constexpr int kTowns = 4;
constexpr int kRoads = 5;
constexpr int kParks = 23;

/// The lines a printed text makes: one per CR LF (a trailing one leaves an empty last line).
QStringList printedLinesOf(const QString &text)
{
    // Static, so the pattern is compiled once. Because "\r\n" is the first alternative, a CR LF
    // pair counts as one break, not two: "a\r\nb\r\n" gives "a", "b" and "".
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

// Builds the font a page line is expected to carry. The last field is always false here.
ui::PrinterFont serif(double size, bool bold = false, bool italic = false, bool underline = false)
{
    return ui::PrinterFont{Serif, size, bold, italic, underline, false};
}

/// Checks the lines' places: from the top of the page, each one line of its own font below the last.
void expectStackedFromTheTop(const ui::PrintedPage &page)
{
    // Works in twips. Each line's height is its point size times 20 twips per point times 1.2,
    // rounded. A 14-point heading puts the next line at 336, and each 12-point line after it adds
    // 288.
    double y = 0;
    for (const ui::PrintedLine &line : page.lines) {
        EXPECT_EQ(line.positionTwips, QPointF(0, y)) << line.text.toStdString();
        y += std::round(line.font.size * 20.0 * 1.2);
    }
}

/// The logo, alone, at the top right of a page.
void expectLogo(const ui::PrintedPage &page)
{
    // At 1440 twips per inch, the picture sits 6 inches from the left edge at the top and is 1.5
    // inches square.
    ASSERT_EQ(page.pictures.size(), 1u);
    EXPECT_EQ(page.pictures[0].rectTwips, QRectF(6.0 * 1440, 0, 1.5 * 1440, 1.5 * 1440));
    EXPECT_EQ(page.pictures[0].image, shared::logoPicture());
}

/// The main window on the sample basin with a printer whose font is "Courier New" at 10 points.
struct ViewedPrint : test::RecordViewerFixture<frmViewRecord>
{
    // The printer starts in Courier New at 10 points, so tests can tell whether a print put the
    // printer's font back or left its own.
    ViewedPrint()
    {
        services.printer.setFontName(QStringLiteral("Courier New"));
        services.printer.setFontSize(10);
    }

    // Runs script inside the modal Viewer. seen is set only if that viewer really went modal
    // during showModal, so a viewer that never appears fails the test instead of skipping the
    // script silently.
    template <class Viewer>
    void showViewer(std::function<void(Viewer &)> script)
    {
        bool seen = false;
        services.modal.expect<Viewer>([&](Viewer &v) {
            seen = true;
            script(v);
        });
        ui::Forms::get<Viewer>()->showModal();
        EXPECT_TRUE(seen);
    }

    /// The page a viewed record prints for feature \a id with attribute text \a text.
    static QStringList recordPage(const QString &id, const QString &text)
    {
        // The expected frame for a record page: heading, two blanks, the ID line, a blank, the
        // wrapped text plus a blank only when text is non-empty, then a blank and the footer. With
        // empty text this gives 7 lines.
        QStringList expected{Heading, "", "", "Feature ID: " + id, ""};
        if (!text.isEmpty())
            expected << printedLinesOf(WrapText(text)) << "";
        return expected << "" << Footer;
    }

    void expectPrinterAtRest() const
    {
        EXPECT_EQ(services.printer.FontName(), QStringLiteral("Courier New"));
        EXPECT_DOUBLE_EQ(services.printer.FontSize(), 8.28);
        EXPECT_FALSE(services.printer.FontBold() || services.printer.FontItalic() || services.printer.FontUnderline());
        EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
        EXPECT_FALSE(services.printer.isPrinting());
    }
};

} // namespace

// Runs once each for a point, a line and a polygon layer. Each run prints feature 1 and checks the
// one new document line by line and font by font.
TEST_F(ViewedPrint, AFeatureOfEachShapePrintsItsIdAndAttributesInTheFrame)
{
    for (const auto &[layer, name] : {std::pair{kTowns, "point"}, std::pair{kRoads, "line"}, std::pair{kParks, "polygon"}}) {
        SCOPED_TRACE(name);
        search(layer, QStringLiteral("featureid = 1"));
        // Documents pile up across the loop, so the count is taken before the print and exactly
        // one more is required after it.
        const size_t before = services.printer.documents().size();
        QString text;
        showViewer<frmViewRecord>([&](frmViewRecord &v) {
            text = v.Text();
            ASSERT_FALSE(text.isEmpty());
            ASSERT_TRUE(v.cmdPrint->isEnabled());
            v.cmdPrint->click();
        });
        ASSERT_EQ(services.printer.documents().size(), before + 1);
        // The print dialog must be shown with exactly this combination of flags.
        EXPECT_EQ(services.printDialog.showings().back().flags, 0x80000 | 0x100000 | 0x8 | 0x4);
        const auto &pages = services.printer.documents().back().pages;
        ASSERT_EQ(pages.size(), 1u);
        const ui::PrintedPage &page = pages[0];
        EXPECT_EQ(page.texts(), recordPage(QStringLiteral("1"), text));
        EXPECT_TRUE(page.texts().contains(QStringLiteral("featureid: 1")));
        expectLogo(page);
        expectStackedFromTheTop(page);
        // Banner and label emphasis for the heading, label emphasis down to the blank after the id,
        // the body plain, the footer in banner emphasis.
        EXPECT_EQ(page.lines[0].font, serif(14, true, false, true));
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(page.lines[i].font, serif(12, false, false, true)) << i;
        EXPECT_EQ(page.lines[5].font, serif(12));
        EXPECT_EQ(page.lines.back().font, serif(12, true));
        expectPrinterAtRest();
        EXPECT_TRUE(services.messages.texts().isEmpty());
    }
}

// The effect viewer goes through the same page frame as the record viewer. Its text is checked to
// hold the station's name.
TEST_F(ViewedPrint, AnEffectRecordPrintsInTheSameFrame)
{
    search(kStations, QStringLiteral("featureid = 1"));
    QString text;
    showViewer<frmViewEffectRecord>([&](frmViewEffectRecord &v) {
        text = v.Text();
        ASSERT_TRUE(text.contains(QStringLiteral("NAME: Station 1 - Ferguson")));
        v.cmdPrint->click();
    });
    ASSERT_EQ(services.printer.documents().size(), 1u);
    const ui::PrintedPage &page = services.printer.documents()[0].pages.at(0);
    EXPECT_EQ(page.texts(), recordPage(QStringLiteral("1"), text));
    EXPECT_TRUE(page.texts().contains(QStringLiteral("NAME: Station 1 - Ferguson")));
    expectLogo(page);
    EXPECT_EQ(page.lines[3].font, serif(12, false, false, true));
    EXPECT_EQ(page.lines.back().font, serif(12, true));
    expectPrinterAtRest();
}

// answerNext(false) makes the next print dialog cancel. An unchanged count of screen changes means
// no busy pointer was ever set, and the printer font stays as the fixture set it.
TEST_F(ViewedPrint, CancelPrintsNothingAndChangesNothing)
{
    search(kTowns, QStringLiteral("featureid = 1"));
    showViewer<frmViewRecord>([&](frmViewRecord &v) {
        const size_t pointerChanges = services.screen.changes().size();
        services.printDialog.answerNext(false);
        v.cmdPrint->click();
        EXPECT_EQ(services.screen.changes().size(), pointerChanges);
    });
    EXPECT_TRUE(services.printer.documents().empty());
    EXPECT_EQ(services.printer.font(), (ui::PrinterFont{"Courier New", 10}));
}

TEST_F(ViewedPrint, ViewersOnAnEmptyResultOfferNothingAndTouchNoSelection)
{
    // Puts a known row into the catalogue selection, so the test can show that the empty-result
    // viewer leaves it alone.
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM master WHERE CiId = 'B00001'"));
    // The effect viewer once shown a feature with a source, so its members are filled.
    search(kStations, QStringLiteral("featureid = 1"));
    // Showing a feature that has a source first leaves the effect viewer's members filled, so the
    // next, empty showing must clear them and disable its buttons.
    showViewer<frmViewEffectRecord>([](frmViewEffectRecord &v) { ASSERT_TRUE(v.CMDbrowser->isEnabled()); });

    search(kStations, QStringLiteral("featureid = 99999"));
    showViewer<frmViewEffectRecord>([&](frmViewEffectRecord &v) {
        EXPECT_EQ(v.lstListBox->count(), 0);
        for (QPushButton *b : {v.CMDstressor, v.CMDstudy, v.CMDbrowser, v.CMDDetail, v.CMDstation, v.cmdPrint})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        // QAbstractButton::click does nothing on a disabled button, so the handler is also called
        // directly to prove it does nothing on an empty result.
        v.CMDbrowser->click();
        v.CMDbrowser_click();
        v.cmdPrint->click();
    });
    // The B00001 row must still be the selection, and no browser window may have been shown.
    auto rs = CatalogueDb->OpenRecordset(QStringLiteral("SELECT CiId FROM catseltable"));
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(rs->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("B00001"));
    EXPECT_TRUE(services.modal.shown().filter(QStringLiteral("frmBrowser")).isEmpty());

    // The plain record viewer, too, disables printing on an empty result, so no print dialog or
    // document appears.
    search(kTowns, QStringLiteral("featureid = 99999"));
    showViewer<frmViewRecord>([](frmViewRecord &v) { EXPECT_FALSE(v.cmdPrint->isEnabled()); });
    EXPECT_TRUE(services.printDialog.showings().empty());
    EXPECT_TRUE(services.printer.documents().empty());
}

// ---- citations and diagrams ---------------------------------------------------------------------

namespace {

// Four rows of link 3.1-1: a full row, an annotation only, a citation only, and an empty row. The
// later tests rely on this mix: "all citations" skips rows 2 and 4, and row 4 prints only the
// frame.
const std::vector<test::FlowtextRow> kLinkRows = {
    {"3.1-1", 1, "Citation one", "Annotation one", "keywords one"},
    {"3.1-1", 2, "", "Annotation of a row without citation", QVariant()},
    {"3.1-1", 3, "Citation alone", QVariant(), QVariant()},
    {"3.1-1", 4, "", "", QVariant()},
};
// Appears in the printed title and makes that title too long for one wrapped line.
const QString kCaption = QStringLiteral("3.1 Changes in Geomorphologic Evolution Link #1");

struct CitationPrint : ViewedPrint
{
    CitationPrint() { test::writeFlowcharts(kLinkRows); }

    /// Opens diagram flow31 as the diagram list does and runs \a script in the citation window of
    /// its link 1.
    void withCitations(std::function<void(frmFlowtext &)> script)
    {
        // Unloads any flow31 left by an earlier call, so each call works on a freshly loaded
        // diagram window.
        if (ui::Form *old = ui::Forms::find(QStringLiteral("flow31")))
            old->Unload();
        const shared::DiagramWindow *diagram = shared::findDiagramWindow(QStringLiteral("flow31"));
        auto *window = static_cast<FlowDiagram *>(ui::Forms::load(std::make_unique<FlowDiagram>(*diagram)));
        window->setCaption(diagram->entryText);
        // Sets the global DiagramNumber as the diagram list does before the window's buttons are
        // used.
        DiagramNumber = diagramNumberFromKey(diagram->key);
        window->Show();
        // Pressing the link-1 button must show exactly one modal, the citation window that runs
        // script.
        const qsizetype shown = services.modal.shown().size();
        services.modal.expect<frmFlowtext>(script);
        window->cmd_Click(1);
        ASSERT_EQ(services.modal.shown().size(), shown + 1);
    }

    /// The frame's top on a citation page: heading, two empty lines, the wrapped title, one empty line.
    static QStringList header()
    {
        // With this caption the title wraps into two lines, so header returns 6 lines: the
        // heading, two blanks, two title lines and a blank.
        return QStringList{Heading, "", ""}
               << printedLinesOf(WrapText("Citation(s) associated with hypothesis of effects diagram '" + kCaption + "'")) << "";
    }

    const ui::PrintedDocument &lastDocument() const { return services.printer.documents().back(); }
};

} // namespace

TEST_F(CitationPrint, TheTitleLineWrapsAndCarriesTheTitleEmphasis)
{
    const QStringList top = header();
    // The caption makes the title longer than a line: it is broken at the last blank.
    ASSERT_EQ(top.size(), 6);
    // The first title line is broken at a blank, so it keeps that blank at its end and has at most
    // 80 characters.
    EXPECT_TRUE(top[3].endsWith(QLatin1Char(' ')));
    EXPECT_LE(top[3].size(), 80);
    withCitations([&](frmFlowtext &f) { f.CmdPrint[1]->click(); });
    const ui::PrintedPage &page = lastDocument().pages.at(0);
    EXPECT_EQ(page.lines[0].font, serif(14, true, false, true));
    EXPECT_EQ(page.lines[1].font, serif(12));  // the label emphasis ends with the heading
    EXPECT_EQ(page.lines[3].font, serif(12, false, true));
    EXPECT_EQ(page.lines[4].font, serif(12, false, true));
    EXPECT_EQ(page.lines[5].font, serif(12));
    expectLogo(page);
    expectStackedFromTheTop(page);
}

// Only rows 1 and 3 have a citation. Each printed citation is followed by a blank, and rows 2 and
// 4 leave nothing.
TEST_F(CitationPrint, AllCitationsPrintsTheNonEmptyOnesInOneFrame)
{
    withCitations([&](frmFlowtext &f) {
        ASSERT_TRUE(f.CmdPrint[1]->isEnabled());
        f.CmdPrint[1]->click();
    });
    ASSERT_EQ(services.printer.documents().size(), 1u);
    ASSERT_EQ(lastDocument().pages.size(), 1u);
    EXPECT_EQ(lastDocument().pages[0].texts(),
              header() << "Citation one" << "" << "Citation alone" << "" << "" << Footer);
    EXPECT_EQ(lastDocument().pages[0].lines.back().font, serif(12, true));
    expectPrinterAtRest();
}

TEST_F(CitationPrint, CurrentRecordPrintsTheTextOnShowWithAndWithoutItsBlocks)
{
    withCitations([&](frmFlowtext &f) {
        // All three blocks.
        f.CmdPrint[2]->click();
        EXPECT_EQ(lastDocument().pages.at(0).texts(),
                  header() << "CITATION" << "Citation one" << "" << "ANNOTATION" << "Annotation one" << ""
                           << "KEYWORDS" << "keywords one" << "" << "" << "" << Footer);
        expectPrinterAtRest();
        // Only the citation.
        f.lstCitations->setCurrentRow(2);
        f.CmdPrint[2]->click();
        EXPECT_EQ(lastDocument().pages.at(0).texts(), header() << "CITATION" << "Citation alone" << "" << "" << "" << Footer);
        // A row with nothing to show offers nothing to print.
        f.lstCitations->setCurrentRow(3);
        EXPECT_FALSE(f.CmdPrint[2]->isEnabled());
        f.CmdPrint[2]->click();
    });
    EXPECT_EQ(services.printer.documents().size(), 2u);
    EXPECT_EQ(services.printDialog.showings().size(), 2u);
}

// Prints one page per row, 4 in all. Unlike the other prints, it leaves the printer in the page
// font of Serif at 12 points rather than restoring it.
TEST_F(CitationPrint, AllRecordsPrintsAPagePerRowAndLeavesThePageFont)
{
    withCitations([&](frmFlowtext &f) { f.CmdPrint[3]->click(); });
    ASSERT_EQ(services.printer.documents().size(), 1u);
    const auto &pages = lastDocument().pages;
    ASSERT_EQ(pages.size(), 4u);  // no fifth, empty sheet
    EXPECT_EQ(pages[0].texts(), header() << "CITATION" << "Citation one" << "" << "ANNOTATION" << "Annotation one" << ""
                                         << "KEYWORDS" << "keywords one" << "" << "" << Footer);
    EXPECT_EQ(pages[1].texts(), header() << "ANNOTATION" << "Annotation of a row without citation" << "" << "" << Footer);
    EXPECT_EQ(pages[2].texts(), header() << "CITATION" << "Citation alone" << "" << "" << Footer);
    EXPECT_EQ(pages[3].texts(), header() << "" << Footer);  // the frame only
    for (const auto &page : pages) {
        expectLogo(page);
        expectStackedFromTheTop(page);
        EXPECT_EQ(page.lines.back().font, serif(12, true));
    }
    // The font is left as the pages set it.
    EXPECT_EQ(services.printer.FontName(), Serif);
    EXPECT_DOUBLE_EQ(services.printer.FontSize(), 12);
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
}

// The diagram print is one picture taken from the flow31 window: no text lines, the picture's size
// equals the widget's, it sits at the origin, and the pointer and printer font are left untouched.
TEST_F(CitationPrint, DiagramPrintsTheDiagramWindowsPictureAlone)
{
    withCitations([&](frmFlowtext &f) {
        ASSERT_TRUE(f.CmdPrint[0]->isEnabled());
        const size_t pointerChanges = services.screen.changes().size();
        f.CmdPrint[0]->click();
        EXPECT_EQ(services.screen.changes().size(), pointerChanges);
    });
    ASSERT_EQ(services.printer.documents().size(), 1u);
    const auto &pages = lastDocument().pages;
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].lines.empty());
    ASSERT_EQ(pages[0].pictures.size(), 1u);
    EXPECT_EQ(pages[0].pictures[0].source, QStringLiteral("form:flow31"));
    const QWidget *diagram = ui::Forms::find(QStringLiteral("flow31"));
    EXPECT_EQ(pages[0].pictures[0].image.size(), diagram->size());
    EXPECT_EQ(pages[0].pictures[0].rectTwips.topLeft(), QPointF(0, 0));
    EXPECT_EQ(services.printer.font(), (ui::PrinterFont{"Courier New", 10}));
}

// ---- a failing printer ------------------------------------------------------------------------

TEST_F(CitationPrint, AFailingPrinterIsOneMessageAndEveryPrintOfTheseWindowsGoesOn)
{
    // The three points at which the armed printer fails: when the document starts, in the middle
    // of a page, or at the end of the document.
    const std::pair<ui::PrinterFailure, const char *> failures[] = {
        {ui::PrinterFailure::AtStart, "at start"}, {ui::PrinterFailure::MidPage, "mid-page"}, {ui::PrinterFailure::AtEnd, "at EndDoc"}};
    // Each print: what to press, in which window.
    const std::vector<std::pair<const char *, std::function<void()>>> prints = {
        {"feature record", [&] {
             search(kTowns, QStringLiteral("featureid = 1"));
             showViewer<frmViewRecord>([](frmViewRecord &v) { v.cmdPrint->click(); });
         }},
        {"effect record", [&] {
             search(kStations, QStringLiteral("featureid = 1"));
             showViewer<frmViewEffectRecord>([](frmViewEffectRecord &v) { v.cmdPrint->click(); });
         }},
        {"diagram", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[0]->click(); }); }},
        {"all citations", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[1]->click(); }); }},
        {"current record", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[2]->click(); }); }},
        {"all records", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[3]->click(); }); }},
        {"map", [&] {
             services.messages.answerNext(ui::MsgBoxResult::No);
             spatial->toolbarButton(QStringLiteral("PrintMap"))->trigger();
         }},
    };
    // Seven prints times three failure points makes 21 runs. Each run expects exactly one failure
    // message and everything restored.
    for (const auto &[print, press] : prints) {
        for (const auto &[failure, where] : failures) {
            SCOPED_TRACE(std::string(print) + " " + where);
            services.messages.clear();
            // Unloads the viewers, so the next showViewer starts from a freshly loaded form.
            ui::Forms::unload<frmViewRecord>();
            ui::Forms::unload<frmViewEffectRecord>();
            const size_t documents = services.printer.documents().size();
            const int aborted = services.printer.abortedDocuments();
            // The diagram and the map are a single picture: their page fails at its first drawing.
            const bool picture = print == std::string("diagram") || print == std::string("map");
            // The last argument is 1 for the single-picture prints and 2 for the text prints.
            services.printer.failNext(failure, QStringLiteral("The printer is offline."), picture ? 1 : 2);

            press();

            // The failure is reported exactly once, whichever point it hit.
            QStringList failed = services.messages.texts().filter(ui::PrintFailedText);
            EXPECT_EQ(failed, QStringList{QStringLiteral("Printing failed: The printer is offline.")});
            // Every failure message must be shown with the default pointer, which means the busy
            // pointer was reset before the message appeared.
            for (const auto &message : services.messages.messages()) {
                if (message.text.startsWith(ui::PrintFailedText)) {
                    EXPECT_EQ(message.pointer, ui::Pointer::Default);
                }
            }
            EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
            EXPECT_EQ(services.printer.font(), (ui::PrinterFont{"Courier New", 10}));
            EXPECT_EQ(services.printer.ScaleMode(), ui::ScaleModeUnit::Twips);
            EXPECT_FALSE(services.printer.isPrinting());
            // A failed print completes no document. It counts as aborted unless it failed at the
            // start.
            EXPECT_EQ(services.printer.documents().size(), documents);
            EXPECT_EQ(services.printer.abortedDocuments(), aborted + (failure == ui::PrinterFailure::AtStart ? 0 : 1));
            // The application keeps running, and the spatial window stays loaded.
            EXPECT_FALSE(services.end.hasEnded());
            EXPECT_TRUE(ui::Forms::isLoaded<frmSpatial>());
        }
    }
    // And printing works again afterwards.
    withCitations([](frmFlowtext &f) { f.CmdPrint[1]->click(); });
    EXPECT_EQ(services.printer.documents().back().pages.at(0).lines.back().text, Footer);
}

// ---- real PDF files -----------------------------------------------------------------------------

TEST_F(CitationPrint, EveryPrintoutOfTheseWindowsMakesAPdfThatReadsRight)
{
    struct Kind
    {
        const char *name;
        std::function<void()> press;
        // These are read back in order from the PDF's text. Diagram and map have none and are
        // checked only by page count and ink.
        QStringList expected;  // lines that must be read back, in order
        int pages;
    };
    // The first wrapped title line, without the blank it was broken at, is compared with the PDF's
    // text.
    const QString wrappedTitleStart = header()[3].trimmed();
    const std::vector<Kind> kinds = {
        {"feature", [&] {
             search(kTowns, QStringLiteral("featureid = 1"));
             showViewer<frmViewRecord>([](frmViewRecord &v) { v.cmdPrint->click(); });
         }, {Heading, "Feature ID: 1", "featureid: 1", Footer}, 1},
        {"effect", [&] {
             search(kStations, QStringLiteral("featureid = 1"));
             showViewer<frmViewEffectRecord>([](frmViewEffectRecord &v) { v.cmdPrint->click(); });
         }, {Heading, "Feature ID: 1", "NAME: Station 1 - Ferguson", Footer}, 1},
        {"all-citations", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[1]->click(); }); },
         {Heading, wrappedTitleStart, "Citation one", "Citation alone", Footer}, 1},
        {"current-record", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[2]->click(); }); },
         {Heading, "CITATION", "Citation one", "ANNOTATION", "Annotation one", "KEYWORDS", "keywords one", Footer}, 1},
        {"all-records", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[3]->click(); }); },
         {Heading, "Citation one", Footer, Heading, "Annotation of a row without citation", Footer, Heading, "Citation alone",
          Footer, Heading, Footer},
         4},
        {"diagram", [&] { withCitations([](frmFlowtext &f) { f.CmdPrint[0]->click(); }); }, {}, 1},
        {"map", [&] {
             services.messages.answerNext(ui::MsgBoxResult::No);
             spatial->toolbarButton(QStringLiteral("PrintMap"))->trigger();
         }, {}, 1},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        ui::Forms::unload<frmViewRecord>();
        ui::Forms::unload<frmViewEffectRecord>();
        const QString file = QDir::current().filePath(QString::fromLatin1(kind.name) + QStringLiteral(".pdf"));
        // The printout must land in file while pdf is in scope, and pdf then reads that file back
        // for the checks below.
        test::PdfPrinterHere pdf(file);
        kind.press();
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_TRUE(services.messages.texts().filter(ui::PrintFailedText).isEmpty());
        EXPECT_EQ(pdf.pageCount(), kind.pages);
        test::expectLinesInOrder(pdf.textLines(), kind.expected);
        EXPECT_TRUE(pdf.firstPageHasInk());
    }
}
