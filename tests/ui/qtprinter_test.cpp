/*
 * Tests the Qt printer against real PDF output. A page is counted for each NewPage that was
 * followed by printing, a long printout breaks pages as Page() reports, and a PDF path that cannot
 * be written becomes a print error naming the file. The print dialog's options are checked too:
 * PrintToFile is offered only when no printer exists, and when the dialog is confirmed without a
 * printer, output goes to a PDF in the home folder. Output is checked by reading the PDF back and
 * counting its page objects.
 */
#include "platform/ui/printdialog.h"
#include "platform/ui/printjob.h"
#include "platform/ui/qtprinter.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/services.h"

#include "tests/common/scopedenv.h"
#include "tests/common/testdir.h"

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace korvis::ui;

namespace {

/// Pages of a PDF file: its page objects ("/Type /Page", not the "/Pages" tree).
int pdfPageCount(const QByteArray &pdf)
{
    // The negative lookahead keeps "/Type /Pages" from matching, since that names the page tree
    // and not a page.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    // Latin-1 maps every byte to one character, so binary PDF streams cannot break the count.
    return int(QString::fromLatin1(pdf).count(page));
}

QByteArray readFile(const std::filesystem::path &path)
{
    QFile file(QString::fromStdString(path.string()));
    // An unreadable file gives an empty array, so the "%PDF" check fails rather than the test
    // crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(QtPrinter, WritesAPdfWithOnePagePerNewPageAndNoBlankTrailingPage)
{
    korvis::test::ScopedTestDir dir;
    const auto pdf = dir.file("out.pdf");
    QtPrinter p(QString::fromStdString(pdf.string()));
    // A positive FontCount means the real printer found system fonts to list.
    EXPECT_GT(p.FontCount(), 0);

    QImage logo(146, 138, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    for (int row = 1; row <= 3; ++row) {
        p.setScaleMode(ScaleModeUnit::Inches);
        p.PaintPicture(logo, 6.0, 0.0, 1.5, 1.5);
        p.setScaleMode(ScaleModeUnit::Twips);
        p.setFontSize(14);
        p.setFontBold(true);
        p.Print("Zoa Data Alliance (ZOA)");
        p.setFontBold(false);
        p.setFontSize(12);
        p.Print("Record ", row);
        // The NewPage after the third record starts no page, because nothing is printed after it,
        // so the PDF has exactly 3 pages.
        p.NewPage();
    }
    p.EndDoc();

    const QByteArray content = readFile(pdf);
    ASSERT_TRUE(content.startsWith("%PDF"));
    EXPECT_EQ(pdfPageCount(content), 3);
}

TEST(QtPrinter, LongPrintoutBreaksPagesAsPageReports)
{
    korvis::test::ScopedTestDir dir;
    const auto pdf = dir.file("long.pdf");
    QtPrinter p(QString::fromStdString(pdf.string()));
    p.setFontSize(12);
    // Lines per page come from the printer's own scale height and line height, because the real
    // page size depends on the Qt printer setup.
    const int linesPerPage = int(p.ScaleHeight() / p.lineHeight());
    ASSERT_GT(linesPerPage, 10);
    // Two full pages plus 5 lines must spill onto a third page.
    for (int i = 0; i < 2 * linesPerPage + 5; ++i)
        p.Print("Line", i);
    EXPECT_EQ(p.Page(), 3);
    p.EndDoc();

    const QByteArray content = readFile(pdf);
    ASSERT_TRUE(content.startsWith("%PDF"));
    EXPECT_EQ(pdfPageCount(content), 3);
}

TEST(QtPrinter, APdfFileThatCannotBeWrittenIsAPrintErrorNamingTheFile)
{
    korvis::test::ScopedTestDir dir;
    RecordingServices services;
    // The folder does not exist, so the PDF file cannot be created.
    const QString pdf = QString::fromStdString(dir.file("missing-folder/out.pdf").string());
    auto printer = std::make_shared<QtPrinter>(pdf);
    // Installs the real printer as the service, so runPrintJob and its error handling work on it.
    Services::setPrinter(printer);
    printer->setFontSize(10);

    EXPECT_FALSE(runPrintJob([&] {
        printer->setFontSize(14);
        printer->Print("Zoa Data Alliance (ZOA)");
        printer->EndDoc();
    }));
    // The message includes the full path of the file that could not be written.
    EXPECT_EQ(services.messages.texts(),
              QStringList{QStringLiteral("Printing failed: The PDF file \"%1\" could not be written.").arg(pdf)});
    // The 14 pt set inside the failed job is rolled back to 10.
    EXPECT_DOUBLE_EQ(printer->FontSize(), 10);
    EXPECT_FALSE(printer->isPrinting());
}

TEST(QtPrintDialog, OffersAPdfFileOnlyWhereNoPrinterExists)
{
    const int flags = PrintDialogFlags::DisablePrintToFile | PrintDialogFlags::HidePrintToFile | PrintDialogFlags::NoPageNums
                      | PrintDialogFlags::NoSelection;
    const auto options = [](int f, bool printers) {
        // qtPrintDialogOptions returns an int, which is turned back into Qt's option flags so each
        // one can be tested.
        return QAbstractPrintDialog::PrintDialogOptions::fromInt(qtPrintDialogOptions(f, printers));
    };
    EXPECT_FALSE(options(flags, true).testFlag(QAbstractPrintDialog::PrintToFile));
    // With no printer, PrintToFile is offered even though the flags ask to disable and hide it,
    // since a file is the only place to print.
    EXPECT_TRUE(options(flags, false).testFlag(QAbstractPrintDialog::PrintToFile));
    for (bool printers : {true, false}) {
        // NoPageNums and NoSelection turn off page ranges and selection whether or not a printer
        // exists.
        EXPECT_FALSE(options(flags, printers).testFlag(QAbstractPrintDialog::PrintPageRange));
        EXPECT_FALSE(options(flags, printers).testFlag(QAbstractPrintDialog::PrintSelection));
    }
    // With no flags and a printer, printing to a file stays on.
    EXPECT_TRUE(options(0, true).testFlag(QAbstractPrintDialog::PrintToFile));
}

TEST(QtPrintDialog, WithoutAPrinterConfirmingItPrintsToAPdfFileInTheHomeFolder)
{
    // This test needs a machine without printers, because only then does the dialog choose a PDF
    // file.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    korvis::test::ScopedTestDir dir;
    RecordingServices services;
    auto printer = std::make_shared<QtPrinter>();
    Services::setPrinter(printer);
    // HOME is pointed at the test directory, so the PDF lands where the test can find and remove
    // it.
    const korvis::test::ScopedEnv home("HOME", QByteArray::fromStdString(dir.path().string()));

    // The user confirms the dialog as it comes up.
    QTimer confirm;
    // Every 10 ms the timer accepts whatever dialog is modal, standing in for the user.
    QObject::connect(&confirm, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    confirm.start(10);
    const bool confirmed = QtPrintDialog().show(PrintDialogFlags::DisablePrintToFile | PrintDialogFlags::HidePrintToFile);
    confirm.stop();

    ASSERT_TRUE(confirmed);
    EXPECT_EQ(printer->qprinter().outputFormat(), QPrinter::PdfFormat);
    const QString file = QString::fromStdString(dir.file("korvis.pdf").string());
    // The output file is korvis.pdf in the home folder.
    EXPECT_EQ(printer->qprinter().outputFileName(), file);
    EXPECT_TRUE(runPrintJob([&] {
        printer->Print("Zoa Data Alliance (ZOA)");
        printer->EndDoc();
    }));
    EXPECT_TRUE(readFile(dir.file("korvis.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(services.messages.texts().isEmpty());
}
