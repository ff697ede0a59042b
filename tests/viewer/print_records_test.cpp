/*
 * Checks the printouts of the catalogue browsers: the single-record print from frmBrowser and the
 * multi-record prints from frmBrowMulti, chosen through the frmPrintQry dialog. The Printing
 * fixture builds on CatalogueRecords and sets a known printer font first. Its helpers flatten the
 * last recorded document into lines, so expectations can cover texts, fonts and pictures. Each
 * test adds records, selects them, fetches a browser and clicks its print button. Cancelled and
 * failing prints must leave the font, pointer and browser position as they were. One test sends
 * the output through a real PDF printer and reads the file back.
 */
#include "tests/viewer/browsefixture.h"
#include "tests/viewer/pdfcheck.h"

#include "viewer/catalogue/frmbrowmulti.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmprintqry.h"
#include "viewer/catalogue/printframe.h"
#include "viewer/workspace/frmviewtext.h"

#include "shared/artwork.h"

#include "platform/ui/printjob.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace korvis;
using namespace korvis::viewer;

namespace {

// Expected as the first line of every printout; Footer as the last.
const QString Heading = QStringLiteral("Zoa Data Alliance (ZOA)");
const QString Footer = QStringLiteral("Information provided by the ZOA Tarrow Basin Records Service(KORVIS)");

struct Printing : test::CatalogueRecords
{
    // Courier New at 10 is the known starting font. Cancelled or failed prints must leave it
    // exactly, while finished ones leave the size checked in expectPrinterAtRest.
    Printing()
    {
        services.printer.setFontName(QStringLiteral("Courier New"));
        services.printer.setFontSize(10);
    }

    /// Every line of the last document printed, page after page.
    std::vector<ui::PrintedLine> printedLines() const
    {
        std::vector<ui::PrintedLine> out;
        // Flags a test that printed nothing, but still returns an empty list rather than reading
        // past the end.
        EXPECT_FALSE(services.printer.documents().empty());
        if (services.printer.documents().empty())
            return out;
        // Only the last document counts, so one fixture can print several times in a row.
        for (const auto &page : services.printer.documents().back().pages)
            out.insert(out.end(), page.lines.begin(), page.lines.end());
        return out;
    }

    QStringList printedTexts() const
    {
        QStringList out;
        for (const auto &line : printedLines())
            out << line.text;
        return out;
    }

    /// The lines that begin with \a prefix, in order.
    QStringList linesStartingWith(const QString &prefix) const
    {
        // The prefix is escaped and anchored, so "Record " matches only at the start and is taken
        // literally.
        return printedTexts().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    }

    /// The printer is back as it was, but at the resting size.
    void expectPrinterAtRest() const
    {
        EXPECT_EQ(services.printer.FontName(), QStringLiteral("Courier New"));
        // A finished printout leaves 8.28, not the 10 the fixture set; compare the cancelled
        // print, which keeps 10.
        EXPECT_DOUBLE_EQ(services.printer.FontSize(), 8.28);
        EXPECT_FALSE(services.printer.FontUnderline());
        EXPECT_FALSE(services.printer.FontBold());
        EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
    }
};

} // namespace

TEST_F(Printing, SingleRecordWithOnlyATitleInTheFrame)
{
    // Values are given as SQL literals, so the surrounding quotes are stripped in the printout.
    addRecord(1, {QStringLiteral("Titl")}, {QStringLiteral("'Only A Title'")});
    selectAll();
    frmBrowser *b = ui::Forms::get<frmBrowser>();
    services.messages.clear();
    // Messages were cleared first, so only those raised while printing are counted at the end.
    b->cmdPrint->click();

    ASSERT_EQ(services.printDialog.showings().size(), 1u);
    // The dialog must be shown exactly once, with exactly these flag bits.
    EXPECT_EQ(services.printDialog.showings()[0].flags, 0x80000 | 0x100000 | 0x8 | 0x4);
    EXPECT_EQ(printedTexts(), (QStringList{Heading, "", "", "Record 1 of 1", "", "Title: Only A Title", "", "",
                                            "Citation ID: X00001", "", "", "", Footer}));
    const auto lines = printedLines();
    // The heading and the footer in the heading style; the record line underlined.
    EXPECT_EQ(lines[0].font, (ui::PrinterFont{"Times New Roman", 14, true, false, true, false}));
    EXPECT_EQ(lines[3].font, (ui::PrinterFont{"Times New Roman", 12, false, false, true, false}));
    EXPECT_EQ(lines[5].font, (ui::PrinterFont{"Times New Roman", 12, false, false, false, false}));
    EXPECT_EQ(lines.back().font, (ui::PrinterFont{"Times New Roman", 12, true, false, false, false}));
    // The logo at the top right of the first page.
    const auto &pictures = services.printer.documents()[0].pages[0].pictures;
    ASSERT_EQ(pictures.size(), 1u);
    // At 1440 twips per inch the logo is the rectangle 8640, 0, 2160, 2160: 6 inches in, 1.5
    // inches square.
    EXPECT_EQ(pictures[0].rectTwips, QRectF(6.0 * 1440, 0, 1.5 * 1440, 1.5 * 1440));
    EXPECT_EQ(pictures[0].image, shared::logoPicture());
    EXPECT_TRUE(services.messages.texts().isEmpty());
    expectPrinterAtRest();
    // Printing leaves the browser loaded.
    EXPECT_TRUE(ui::Forms::isLoaded<frmBrowser>());
}

TEST_F(Printing, FrameChoosesTheLaterSerifFontInThePrintersOwnList)
{
    struct Case
    {
        QStringList fonts;
        QString chosen;
    };
    // The name that comes later in the printer's list wins, and names match only with exact case.
    // Otherwise, as in the lower-case and empty lists, the current font stays.
    const Case cases[] = {
        {{"Arial", "Times New Roman"}, "Times New Roman"},
        {{"Times New Roman", "Arial", "CG Times"}, "CG Times"},
        {{"CG Times", "Times New Roman"}, "Times New Roman"},
        {{"Arial", "times new roman", "CG TIMES"}, "Courier New"},
        {{}, "Courier New"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fonts.join(QLatin1Char(',')).toStdString());
        services.printer.setAvailableFonts(c.fonts);
        services.printer.setFontName(QStringLiteral("Courier New"));
        services.printer.setFontSize(10);
        const size_t before = services.printer.documents().size();
        ui::CommonDialog dialog;
        // As the browsers do, the heading is printed only after the print dialog has been
        // accepted.
        ASSERT_TRUE(ShowPrintDialog(dialog));
        // PrintPageHeading returns the font in use before it (here Courier New) and switches to
        // size 12; PrintPageFooter takes that name back.
        const QString kept = PrintPageHeading(shared::logoPicture());
        EXPECT_EQ(kept, QStringLiteral("Courier New"));
        EXPECT_EQ(services.printer.FontName(), c.chosen);
        EXPECT_DOUBLE_EQ(services.printer.FontSize(), 12);
        PrintPageFooter(kept);
        // One heading and footer pair makes exactly one new document.
        ASSERT_EQ(services.printer.documents().size(), before + 1);
        EXPECT_EQ(services.printer.documents().back().pages[0].lines[0].font.name, c.chosen);
        expectPrinterAtRest();
    }
}

TEST_F(Printing, CancelledDialogPrintsNothingAndChangesNothing)
{
    addTitledRecords(3);
    selectAll();
    frmBrowser *b = ui::Forms::get<frmBrowser>();
    const size_t pointerChanges = services.screen.changes().size();
    services.printDialog.answerNext(false);
    b->cmdPrint->click();
    EXPECT_TRUE(services.printer.documents().empty());
    EXPECT_FALSE(services.printer.isPrinting());
    // No pointer change at all: a cancelled dialog never set the busy pointer.
    EXPECT_EQ(services.screen.changes().size(), pointerChanges);
    EXPECT_EQ(services.printer.FontName(), QStringLiteral("Courier New"));
    EXPECT_DOUBLE_EQ(services.printer.FontSize(), 10);
}

TEST_F(Printing, SingleRecordSectionsFollowTheEnabledButtons)
{
    // Record 2's AdWk value, 901, finds this contact row; record 3's 999 finds none.
    CatalogueDb->Execute(QStringLiteral("INSERT INTO addsort (con_id, cont_pe) VALUES ('901', 'Ann Lee')"));
    addRecord(1, {"Titl", "Abst", "Note"}, {"'T1'", "'The abstract'", "'The note'"});
    addRecord(2, {"Titl", "Abst", "AdWk"}, {"'T2'", "'Second abstract'", "'901'"});
    addRecord(3, {"Titl", "Note", "AdWk"}, {"'T3'", "'Third note'", "'999'"});
    selectAll();
    frmBrowser *b = ui::Forms::get<frmBrowser>();

    // Abstract and note, no address: no source section.
    b->cmdPrint->click();
    QStringList texts = printedTexts();
    EXPECT_FALSE(texts.contains(QStringLiteral("Source of Information")));
    const QStringList tail = texts.mid(texts.indexOf(QStringLiteral("Abstract")));
    EXPECT_EQ(tail, (QStringList{"Abstract", "The abstract", "", "Notes", "The note", "", Footer}));
    const auto lines = printedLines();
    // Section headings are underlined, their bodies are not.
    EXPECT_TRUE(lines[texts.indexOf(QStringLiteral("Notes"))].font.underline);
    EXPECT_FALSE(lines[texts.indexOf(QStringLiteral("The note"))].font.underline);

    // The address is found: printed without the viewer being shown; a typed record number without
    // Enter is printed as the box shows it.
    b->cmdNext->click();
    // The box is changed without Enter, so the printout shows the typed 7 against a total of 3.
    b->txtRecordNumber->setText(QStringLiteral("7"));
    services.messages.clear();
    b->cmdPrint->click();
    texts = printedTexts();
    EXPECT_EQ(texts[3], QStringLiteral("Record 7 of 3"));
    const int source = int(texts.indexOf(QStringLiteral("Source of Information")));
    ASSERT_GE(source, 0);
    // The source section comes before the abstract: contact line, two blank lines, then Abstract.
    EXPECT_EQ(texts.mid(source, 6),
              (QStringList{"Source of Information", "Contact Person: Ann Lee", "", "", "Abstract", "Second abstract"}));
    EXPECT_TRUE(services.modal.shown().isEmpty());
    EXPECT_TRUE(services.messages.texts().isEmpty());
    // The contact text goes through frmViewText with CR LF, even though the form is never shown.
    EXPECT_EQ(ui::Forms::get<frmViewText>()->Text(), QStringLiteral("Contact Person: Ann Lee\r\n"));

    // A missing address is reported in the middle of the printout, which goes on without the section.
    b->cmdNext->click();
    services.messages.clear();
    b->cmdPrint->click();
    // One message is raised mid-print; the rest of the printout still follows.
    EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No Source of information record found")});
    texts = printedTexts();
    EXPECT_FALSE(texts.contains(QStringLiteral("Source of Information")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Contact Person: Ann Lee")));
    EXPECT_EQ(texts.mid(texts.indexOf(QStringLiteral("Notes"))), (QStringList{"Notes", "Third note", "", Footer}));
    expectPrinterAtRest();
}

namespace {

/// Prints from the eight-record browser with the given answer of the choice dialog.
void printFrom(ui::RecordingServices &services, frmBrowMulti &m, QPushButton *frmPrintQry::*answer)
{
    // The handler runs when frmPrintQry is shown modally. A null answer clicks nothing, as when
    // the dialog is closed by its title bar.
    services.modal.expect<frmPrintQry>([answer](frmPrintQry &d) {
        EXPECT_EQ(d.Caption(), QStringLiteral("Print Query"));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Which records would you like to print?"));
        if (answer)
            (d.*answer)->click();
    });
    // The choice dialog is expected before this click, so it is already waiting when the browser
    // shows it.
    m.CMDprint->click();
}

QStringList recordHeadings(int first, int last)
{
    QStringList out;
    for (int k = first; k <= last; ++k)
        out << QStringLiteral("Record  %1 ").arg(k);
    return out;
}

} // namespace

TEST_F(Printing, AllRecordsSkipsEmptySummariesAndKeepsThePlace)
{
    for (int n = 1; n <= 20; ++n) {
        if (n == 3) {
            // Nothing of the summary: no title, no citation id.
            CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable (Publ, Note) VALUES ('p03', 'n')"));
            continue;
        }
        addRecord(n, {QStringLiteral("Titl"), QStringLiteral("Auth"), QStringLiteral("Publ")},
                  {QStringLiteral("'Title %1'").arg(n), QStringLiteral("'Author %1'").arg(n),
                   QStringLiteral("'p%1'").arg(n, 2, 10, QLatin1Char('0'))});
    }
    selectAll(9, QStringLiteral("Publ"));
    auto *m = ui::Forms::get<frmBrowMulti>();
    ASSERT_EQ(CurrentRecord, 16);
    printFrom(services, *m, &frmPrintQry::cmdAll);

    EXPECT_EQ(PrintChoice, QStringLiteral("all"));
    QStringList expected = recordHeadings(1, 20);
    // Slot 2 holds record 3's heading. It is skipped, but records 4 onward keep their own numbers.
    expected.removeAt(2);
    EXPECT_EQ(linesStartingWith(QStringLiteral("Record ")), expected);
    const QStringList texts = printedTexts();
    // The body starts without underline; each record under its underlined heading.
    EXPECT_EQ(texts.mid(0, 8), (QStringList{Heading, "", "Record  1 ", "", "Title: Title 1", "Author: Author 1",
                                            "Citation ID: X00001", ""}));
    const auto lines = printedLines();
    EXPECT_FALSE(lines[1].font.underline);
    EXPECT_TRUE(lines[2].font.underline);
    EXPECT_FALSE(lines[4].font.underline);
    EXPECT_EQ(texts.last(), Footer);
    // A long printout gets the logo again on the later pages it starts records on.
    const auto &pages = services.printer.documents()[0].pages;
    // Twenty records need more than one page; the later page repeats the logo in the same place.
    ASSERT_GE(pages.size(), 2u);
    ASSERT_EQ(pages[1].pictures.size(), 1u);
    EXPECT_EQ(pages[1].pictures[0].rectTwips, pages[0].pictures[0].rectTwips);
    expectPrinterAtRest();
    // The browser is where it was.
    EXPECT_EQ(CurrentRecord, 16);
    EXPECT_EQ(PageRows, 8);
    EXPECT_EQ(cursorId(), idOf(16));
    // The browser still shows the page starting at record 9, and the next page starts eight
    // records on, at 17.
    EXPECT_EQ(m->lblRecord[1]->text(), QStringLiteral("Record: 9"));
    m->cmdNextRecords->click();
    EXPECT_EQ(m->lblRecord[1]->text(), QStringLiteral("Record: 17"));
}

TEST_F(Printing, CurrentEightRecordsEndWithThePagesLastRecord)
{
    struct Case
    {
        int total, current;
        int firstPrinted, lastPrinted;
    };
    // Eight records ending with the page's last are printed: 12 in all from record 9 gives 5 to
    // 12. Headings are numbered from 1 whatever the first record.
    const Case cases[] = {
        {16, 9, 9, 16},   // a full second page
        {12, 9, 5, 12},   // a short last page takes in records of the page before
        {3, 1, 1, 3},     // fewer than eight in all
    };
    addTitledRecords(16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.total);
        // Rows are only ever deleted, so the cases must run in falling order of total: 16, 12, 3.
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable WHERE CiId > '%1'").arg(idOf(c.total)));
        selectAll(c.current);
        auto *m = ui::Forms::get<frmBrowMulti>();
        const int current = CurrentRecord, rows = PageRows;
        printFrom(services, *m, &frmPrintQry::cmdEight);
        EXPECT_EQ(linesStartingWith(QStringLiteral("Record ")), recordHeadings(1, c.lastPrinted - c.firstPrinted + 1));
        QStringList ids;
        for (int n = c.firstPrinted; n <= c.lastPrinted; ++n)
            ids << QStringLiteral("Citation ID: ") + idOf(n);
        EXPECT_EQ(linesStartingWith(QStringLiteral("Citation ID: ")), ids);
        EXPECT_EQ(CurrentRecord, current);
        EXPECT_EQ(PageRows, rows);
        EXPECT_EQ(cursorId(), idOf(current));
        // Unloaded so the next case opens a fresh browser over its smaller selection.
        ui::Forms::unload<frmBrowMulti>();
    }
}

TEST_F(Printing, ChoiceOrPrintDialogCancelledPrintsNothing)
{
    addTitledRecords(3);
    selectAll();
    auto *m = ui::Forms::get<frmBrowMulti>();
    const size_t pointerChanges = services.screen.changes().size();

    // Set beforehand to show that cancelling clears an earlier choice.
    PrintChoice = QStringLiteral("all");  // an earlier answer does not count
    printFrom(services, *m, &frmPrintQry::cmdCancel);
    EXPECT_EQ(PrintChoice, QString());
    printFrom(services, *m, nullptr);  // closed by its title bar
    EXPECT_EQ(PrintChoice, QString());
    // A cancelled choice never reaches the print dialog.
    EXPECT_TRUE(services.printDialog.showings().empty());

    // This time the choice is All, but the print dialog is cancelled.
    services.printDialog.answerNext(false);
    printFrom(services, *m, &frmPrintQry::cmdAll);
    EXPECT_EQ(services.printDialog.showings().size(), 1u);
    EXPECT_TRUE(services.printer.documents().empty());
    EXPECT_EQ(services.screen.changes().size(), pointerChanges);
    EXPECT_EQ(cursorId(), idOf(3));
    EXPECT_EQ(services.printer.FontName(), QStringLiteral("Courier New"));
}

TEST_F(Printing, AFailingPrinterIsOneMessageAndTheBrowsersStayAsTheyWere)
{
    addTitledRecords(12);
    selectAll(9);
    // Each print kind is failed at the start, mid-page and at the document's end.
    const std::pair<ui::PrinterFailure, const char *> failures[] = {
        {ui::PrinterFailure::AtStart, "at start"}, {ui::PrinterFailure::MidPage, "mid-page"}, {ui::PrinterFailure::AtEnd, "at EndDoc"}};
    struct Print
    {
        const char *name;
        std::function<void()> open;
        std::function<void()> press;
    };
    // The order matters: "all records" unloads frmBrowser before opening frmBrowMulti, and
    // "current eight" reuses that browser.
    const std::vector<Print> prints = {
        {"record", [] { ui::Forms::get<frmBrowser>(); }, [] { ui::Forms::get<frmBrowser>()->cmdPrint->click(); }},
        {"all records", [] { ui::Forms::unload<frmBrowser>(); ui::Forms::get<frmBrowMulti>(); },
         [&] { printFrom(services, *ui::Forms::get<frmBrowMulti>(), &frmPrintQry::cmdAll); }},
        {"current eight", [] { ui::Forms::get<frmBrowMulti>(); },
         [&] { printFrom(services, *ui::Forms::get<frmBrowMulti>(), &frmPrintQry::cmdEight); }},
    };
    for (const auto &[print, open, press] : prints) {
        open();
        for (const auto &[failure, where] : failures) {
            SCOPED_TRACE(std::string(print) + " " + where);
            services.messages.clear();
            const QString cursor = cursorId();
            const int current = CurrentRecord;
            services.printer.failNext(failure, QStringLiteral("The printer refused the document."), 3);

            press();

            // However it fails, the user sees one message, the printer's text behind a fixed
            // prefix, with the default pointer.
            EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("Printing failed: The printer refused the document.")});
            EXPECT_EQ(services.messages.messages().at(0).pointer, ui::Pointer::Default);
            EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
            // The fixture's 10-point font, not the resting size: a failed print leaves the font as
            // it found it.
            EXPECT_EQ(services.printer.font(), (ui::PrinterFont{"Courier New", 10}));
            EXPECT_FALSE(services.printer.isPrinting());
            EXPECT_TRUE(services.printer.documents().empty());
            // A printing failure must not end the program.
            EXPECT_FALSE(services.end.hasEnded());
            EXPECT_EQ(CurrentRecord, current);
            EXPECT_EQ(cursorId(), cursor);
        }
    }
    // The printer works again afterwards.
    printFrom(services, *ui::Forms::get<frmBrowMulti>(), &frmPrintQry::cmdAll);
    EXPECT_EQ(printedTexts().last(), Footer);
}

TEST_F(Printing, TheRecordAndSelectionPrintoutsMakePdfsThatReadRight)
{
    addRecord(1, {"Titl", "Abst"}, {"'First title'", "'An abstract of the first'"});
    addRecord(2, {"Titl"}, {"'Second title'"});
    selectAll();
    struct Kind
    {
        const char *name;
        std::function<void()> press;
        QStringList expected;
    };
    const std::vector<Kind> kinds = {
        {"record", [&] { ui::Forms::get<frmBrowser>()->cmdPrint->click(); },
         {Heading, "Record 1 of 2", "Title: First title", "Abstract", "An abstract of the first", Footer}},
        {"selection", [&] { printFrom(services, *ui::Forms::get<frmBrowMulti>(), &frmPrintQry::cmdAll); },
         {Heading, "Record 1", "Title: First title", "Record 2", "Title: Second title", Footer}},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // One file per kind, named after it, in the current directory.
        const QString file = QDir::current().filePath(QString::fromLatin1(kind.name) + QStringLiteral(".pdf"));
        // The real printer is in place only for this iteration; the recording one returns when it
        // goes out of scope.
        test::PdfPrinterHere pdf(file);
        kind.press();
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(pdf.pageCount(), 1);
        // textLines drops blank lines, so the expected lists hold only the lines with text.
        test::expectLinesInOrder(pdf.textLines(), kind.expected);
        EXPECT_TRUE(pdf.firstPageHasInk());
    }
}

TEST(PrintedPageFont, AnEightyCharacterLineOfTheRealPrinterStaysClearOfTheLogo)
{
    // The page frame sets its lines in Times New Roman; the real printer must offer it (a face with
    // its metrics where the machine lacks it), or the lines come out in a wider face and run under
    // the logo, which stands 6 inches from the left edge of the printed area.
    test::ScopedTestDir dir;
    test::PdfPrinterHere pdf(QStringLiteral("page.pdf"));
    ui::QtPrinter &printer = pdf.printer();
    // Called with no print dialog. The font it returns is restored by PrintPageFooter at the end.
    const QString previous = PrintPageHeading(shared::logoPicture());
    EXPECT_EQ(printer.FontName(), QStringLiteral("Times New Roman"));
    const QString sentence = QStringLiteral("Effects of flow regulation on the spawning of lake sturgeon, Tarrow River. ");
    // Two copies of the sentence give text long enough to cut at exactly 80 characters.
    const QString line = (sentence + sentence).left(80);
    ASSERT_EQ(line.size(), 80);
    // 6 inches at 1440 twips per inch is 8640 twips.
    const double logoLeft = 6.0 * ui::TwipsPerInch;
    EXPECT_LT(printer.textWidthTwips(line), logoLeft);
    printer.setFontBold(true);
    EXPECT_LT(printer.textWidthTwips(line), logoLeft) << "bold, as the banner lines are";
    printer.setFontBold(false);
    PrintPageFooter(previous);
}
