/*
 * Tests the printer layer against a recording printer. Text, pictures and form images are printed,
 * then each page is read back with its line texts, twip positions and fonts. printedNumber is
 * checked on its own. runPrintJob is checked for how it reports a printer failure, rolls back font
 * and scale settings, and lets other exceptions pass. The recording printer's font settings are
 * meant to outlive each document, while the page count starts again after EndDoc.
 */
#include "platform/ui/forms.h"
#include "platform/ui/printer.h"
#include "platform/ui/printjob.h"
#include "platform/ui/screen.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/services.h"

#include <gtest/gtest.h>

using namespace korvis::ui;

namespace {

/// The font choice printouts make: the later of the two wanted fonts in the printer's list wins.
void chooseFont(Printer &p)
{
    // Each match overwrites the last, and the names compare case-sensitively. With the list Arial,
    // Times New Roman, CG Times, times new roman, the choice ends on CG Times.
    for (int i = 0; i < p.FontCount(); ++i) {
        if (p.Fonts(i) == "CG Times" || p.Fonts(i) == "Times New Roman")
            p.setFontName(p.Fonts(i));
    }
}

QImage logo()
{
    // A 146 by 138 pixel image, so the tests can check that a picture keeps its pixel size
    // whatever rectangle it is drawn into.
    QImage image(146, 138, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

TEST(PrintedNumber, BlankForSignDigitsAndTrailingBlank)
{
    struct Case
    {
        double value;
        const char *text;
    };
    // A non-negative number gets a leading blank where a minus sign would go, and every number
    // gets a trailing blank: -2 gives "-2 " and 2.5 gives " 2.5 ".
    for (const Case c : {Case{1, " 1 "}, Case{20, " 20 "}, Case{0, " 0 "}, Case{-2, "-2 "}, Case{2.5, " 2.5 "},
                         Case{40000, " 40000 "}, Case{-0.25, "-0.25 "}}) {
        EXPECT_EQ(printedNumber(c.value), QString::fromLatin1(c.text)) << c.value;
    }
}

TEST(RecordingPrinter, PageReadBackWithFontsPicturesAndPositions)
{
    RecordingServices services;
    Printer &p = printer();
    // The lowercase "times new roman" is not matched by chooseFont, so CG Times, the later exact
    // match, is the font it must pick.
    services.printer.setAvailableFonts({"Arial", "Times New Roman", "CG Times", "times new roman"});
    p.setFontSize(10);
    const QString before = p.FontName();

    p.setScaleMode(ScaleModeUnit::Inches);
    // In inches this is 8640, 0, 2160, 2160 twips at 1440 twips per inch; the picture does not
    // move the text position.
    p.PaintPicture(logo(), 6.0, 0.0, 1.5, 1.5);
    p.setScaleMode(ScaleModeUnit::Twips);
    chooseFont(p);
    p.setFontSize(14);
    p.setFontBold(true);
    p.setFontUnderline(true);
    p.Print("Zoa Data Alliance (ZOA)");
    p.setFontBold(false);
    p.setFontSize(12);
    p.setFontUnderline(false);
    p.Print();
    // The label is followed by printedNumber(1), giving "Record  1 " with two blanks.
    p.Print("Record ", 1);
    // CR LF inside one Print splits into two page lines.
    p.Print("Title: A\r\nAuthor: B");
    EXPECT_EQ(p.Page(), 1);
    p.EndDoc();
    // These settings are made after EndDoc, to show they persist on the printer after the document
    // closes.
    p.setFontName(before);
    p.setFontSize(8.28);

    ASSERT_EQ(services.printer.documents().size(), 1u);
    ASSERT_EQ(services.printer.documents()[0].pages.size(), 1u);
    const PrintedPage &page = services.printer.documents()[0].pages[0];
    EXPECT_EQ(page.texts(), (QStringList{"Zoa Data Alliance (ZOA)", "", "Record  1 ", "Title: A", "Author: B"}));

    // The logo does not move the text: the heading is the page's first line, at the top.
    ASSERT_EQ(page.pictures.size(), 1u);
    EXPECT_EQ(page.pictures[0].rectTwips, QRectF(8640, 0, 2160, 2160));
    EXPECT_EQ(page.pictures[0].image.size(), QSize(146, 138));
    EXPECT_EQ(page.lines[0].positionTwips, QPointF(0, 0));
    // Each line advances by 24 twips per point of its own font size. The 14 pt heading moves the
    // next line down 336 twips, and the empty 12 pt line moves it 288 more.
    EXPECT_EQ(page.lines[1].positionTwips, QPointF(0, 14 * 24));
    EXPECT_EQ(page.lines[2].positionTwips, QPointF(0, 14 * 24 + 12 * 24));

    EXPECT_EQ(page.lines[0].font, (PrinterFont{"CG Times", 14, true, false, true, false}));
    EXPECT_EQ(page.lines[2].font, (PrinterFont{"CG Times", 12, false, false, false, false}));

    // The font settings outlive the document; the page number starts again.
    EXPECT_EQ(p.FontName(), before);
    EXPECT_DOUBLE_EQ(p.FontSize(), 8.28);
    EXPECT_EQ(p.Page(), 1);
    EXPECT_FALSE(p.isPrinting());
}

TEST(RecordingPrinter, NewPageIsLazySoNoBlankPageIsEmitted)
{
    RecordingServices services;
    Printer &p = printer();
    // NewPage only starts a page once something is printed after it, so neither this call nor the
    // repeated one below counts.
    p.NewPage(); // nothing printed yet: no blank first page
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(p.Page(), row);
        p.Print("row", row);
        p.NewPage();
        p.NewPage(); // a second NewPage on an empty page adds nothing
    }
    p.EndDoc();
    // With nothing printed after the first EndDoc, the second one must not close an empty
    // document.
    p.EndDoc(); // nothing printed since: no second document

    ASSERT_EQ(services.printer.documents().size(), 1u);
    const auto &pages = services.printer.documents()[0].pages;
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages[i].texts(), QStringList{"row " + QString::number(i + 1) + " "});
}

TEST(RecordingPrinter, LinesPastThePageEndContinueOnANewPage)
{
    RecordingServices services;
    Printer &p = printer();
    p.setFontSize(12); // 288 twips a line: 52 lines fit in 10.5 inches
    for (int i = 0; i < 60; ++i)
        p.Print(QString::number(i));
    EXPECT_EQ(p.Page(), 2);
    p.setScaleMode(ScaleModeUnit::Inches);
    // 8 lines of 288 twips are 2304 twips, or 1.6 inches; ScaleWidth shows an 8 inch (11520 twip)
    // printable width.
    EXPECT_DOUBLE_EQ(p.CurrentY(), 8 * 0.2);
    EXPECT_DOUBLE_EQ(p.ScaleWidth(), 8.0);
    p.EndDoc();

    const auto &pages = services.printer.documents()[0].pages;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].lines.size(), 52u);
    EXPECT_EQ(pages[1].lines.front().text, "52");
    EXPECT_EQ(pages[1].lines.front().positionTwips, QPointF(0, 0));
}

TEST(RecordingPrinter, PrintFormPrintsTheWindowImageAtItsSize)
{
    RecordingServices services;
    Form *diagram = Forms::load(std::make_unique<Form>(QStringLiteral("flow31")));
    diagram->resize(200, 100);
    Form *huge = Forms::load(std::make_unique<Form>(QStringLiteral("huge")));
    // 1536 by 384 pixels at 15 twips per pixel, to check that an image wider than the page is
    // scaled down to fit.
    huge->resize(1536, 384); // 23040 x 5760 twips: twice the printable width

    printer().PrintForm(*diagram);
    printer().EndDoc();
    printer().PrintForm(*huge);
    printer().EndDoc();

    ASSERT_EQ(services.printer.documents().size(), 2u);
    const PrintedPicture &picture = services.printer.documents()[0].pages[0].pictures.at(0);
    EXPECT_EQ(picture.source, "form:flow31");
    // 200 by 100 pixels become 3000 by 1500 twips: a form prints at its own size when it fits.
    EXPECT_EQ(picture.rectTwips, QRectF(0, 0, 3000, 1500));
    EXPECT_EQ(picture.image.size(), QSize(200, 100));
    // Halved to the 11520 twip printable width, with the height halved too so the aspect ratio
    // stays the same.
    EXPECT_EQ(services.printer.documents()[1].pages[0].pictures.at(0).rectTwips, QRectF(0, 0, 11520, 2880));
}

TEST(PrintJob, AFailingPrinterIsReportedOnceAndLeavesEverythingAsItWas)
{
    struct Case
    {
        const char *name;
        PrinterFailure where;
        int aborted;
    };
    // A failure at start aborts nothing because no document was open yet; a failure mid-page or at
    // EndDoc aborts the one open document.
    for (const Case c : {Case{"at start", PrinterFailure::AtStart, 0}, Case{"mid-page", PrinterFailure::MidPage, 1},
                         Case{"at EndDoc", PrinterFailure::AtEnd, 1}}) {
        SCOPED_TRACE(c.name);
        RecordingServices services;
        RecordingPrinter &p = services.printer;
        p.setFontName("Courier New");
        p.setFontSize(10);
        // Arms the recording printer to fail at the chosen point with this text.
        p.failNext(c.where, "The printer is out of paper.");

        const bool done = runPrintJob([&] {
            screen().setMousePointer(Pointer::Hourglass);
            p.setScaleMode(ScaleModeUnit::Inches);
            p.PaintPicture(logo(), 6.0, 0.0, 1.5, 1.5);
            chooseFont(p);
            p.setFontSize(14);
            p.setFontBold(true);
            p.Print("Heading");
            p.Print("Body");
            p.EndDoc();
            // Reached only if the failure does not throw out of the job body.
            ADD_FAILURE() << "the printout went on after the failure";
        });

        EXPECT_FALSE(done);
        EXPECT_EQ(services.messages.texts(), QStringList{"Printing failed: The printer is out of paper."});
        // The job set an hourglass, but the failure message is shown with the default pointer.
        EXPECT_EQ(services.messages.messages()[0].pointer, Pointer::Default);
        EXPECT_EQ(services.messages.messages()[0].buttons, MsgBoxButtons::OKOnly);
        // The font, size and scale mode set inside the job are rolled back to what they were
        // before it.
        EXPECT_EQ(p.font(), (PrinterFont{"Courier New", 10}));
        EXPECT_EQ(p.ScaleMode(), ScaleModeUnit::Twips);
        EXPECT_FALSE(p.isPrinting());
        EXPECT_TRUE(p.documents().empty());
        EXPECT_EQ(p.abortedDocuments(), c.aborted);
        // A printer failure is reported, and the program is not ended.
        EXPECT_FALSE(services.end.hasEnded());

        // The next printout starts a fresh document of its own.
        EXPECT_TRUE(runPrintJob([&] {
            p.Print("Again");
            p.EndDoc();
        }));
        ASSERT_EQ(p.documents().size(), 1u);
        EXPECT_EQ(p.documents()[0].pages[0].texts(), QStringList{"Again"});
        // The second job adds no message, so the count stays at the one failure message.
        EXPECT_EQ(services.messages.texts().size(), 1);
    }
}

TEST(PrintJob, OtherErrorsPassOnWithoutLeavingADocumentOpen)
{
    RecordingServices services;
    services.printer.setFontSize(10);
    EXPECT_THROW(runPrintJob([&] {
                     services.printer.setFontSize(14);
                     services.printer.Print("Half");
                     // Any exception that is not a printer fault passes on unchanged, with no
                     // message shown; the open document and the font size are still restored.
                     throw std::logic_error("not a printer fault");
                 }),
                 std::logic_error);
    EXPECT_FALSE(services.printer.isPrinting());
    EXPECT_DOUBLE_EQ(services.printer.FontSize(), 10);
    EXPECT_TRUE(services.messages.texts().isEmpty());
}
