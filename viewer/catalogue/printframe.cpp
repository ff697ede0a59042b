/*
 * Draws the frame every printout shares on the global printer: the print dialog settings, the logo
 * and heading that start a document, and the footer that ends it. `PrintPageHeading` and
 * `PrintPageFooter` must bracket the body. The heading returns the font name the printer had, and
 * the footer puts it back after ending the document.
 */
#include "printframe.h"

#include "platform/ui/printdialog.h"
#include "platform/ui/printer.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace korvis::viewer {

namespace {

const QString kPreferredFonts[] = {QStringLiteral("CG Times"), QStringLiteral("Times New Roman")};

QImage pictureOf(const QLabel *logo)
{
    // A null label gives an empty image, which is still handed to `PaintPicture`.
    if (!logo)
        return {};
    return logo->pixmap().toImage();
}

} // namespace

bool ShowPrintDialog(ui::CommonDialog &dialog)
{
    dialog.Flags = ui::PrintDialogFlags::DisablePrintToFile | ui::PrintDialogFlags::HidePrintToFile
                   | ui::PrintDialogFlags::NoPageNums | ui::PrintDialogFlags::NoSelection;
    return dialog.ShowPrinter();
}

QString PrintPageHeading(const QLabel *logo)
{
    return PrintPageHeading(pictureOf(logo));
}

QString PrintPageHeading(const QImage &logo)
{
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    PaintLogo(logo);

    ui::Printer &printer = ui::printer();
    const QString previousFont = printer.FontName();
    // The later of the two serif faces in the printer's own list wins; names match exactly.
    for (int i = 0; i < printer.FontCount(); ++i) {
        const QString name = printer.Fonts(i);
        // Both names are checked against each printer font, so the printer's own list order, not
        // this array's, decides the winner.
        for (const QString &preferred : kPreferredFonts) {
            if (name == preferred)
                printer.setFontName(name);
        }
    }

    printer.setFontSize(14);
    printer.setFontBold(true);
    printer.setFontUnderline(true);
    printer.Print(PrintHeadingText);
    printer.setFontBold(false);
    printer.setFontSize(12);
    return previousFont;
}

void PaintLogo(const QLabel *logo)
{
    PaintLogo(pictureOf(logo));
}

void PaintLogo(const QImage &logo)
{
    ui::Printer &printer = ui::printer();
    // The picture is placed in inches, and the scale is set back to twips afterwards.
    printer.setScaleMode(ui::ScaleModeUnit::Inches);
    printer.PaintPicture(logo, 6.0, 0.0, 1.5, 1.5);
    printer.setScaleMode(ui::ScaleModeUnit::Twips);
}

void PrintPageFooter(const QString &fontName)
{
    ui::Printer &printer = ui::printer();
    printer.Print();
    printer.setFontBold(true);
    printer.setFontSize(12);
    printer.Print(PrintFooterText);
    printer.setFontBold(false);
    // Underline is cleared only after the document ends, so the footer line still prints
    // underlined, as the heading left it.
    printer.EndDoc();
    ui::screen().setMousePointer(ui::Pointer::Default);
    printer.setFontUnderline(false);
    printer.setFontName(fontName);
    printer.setFontSize(PrinterRestingFontSize);
}

} // namespace korvis::viewer
