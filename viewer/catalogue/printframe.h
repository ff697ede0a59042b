#pragma once

#include <QString>

class QImage;
class QLabel;

namespace korvis::ui {
class CommonDialog;
}

namespace korvis::viewer {

// The page frame every printed record of the viewer shares: the print dialog, the partnership's
// logo at the top right of the page, the heading, and the footer that ends the document. A
// printout calls ShowPrintDialog, then PrintPageHeading, prints its body on ui::printer(), and
// ends with PrintPageFooter handing back the font name PrintPageHeading returned.

/// The heading printed at the top of the first page.
inline const QString PrintHeadingText = QStringLiteral("Zoa Data Alliance (ZOA)");
/// The footer line that closes every printout.
inline const QString PrintFooterText =
    QStringLiteral("Information provided by the ZOA Tarrow Basin Records Service(KORVIS)");
/// The size the printer is left at after a printout, whatever it was before.
inline constexpr double PrinterRestingFontSize = 8.28;

/// Sets the window's print dialog up (no print to file, no page range, no selection) and shows it.
/// False when the user cancelled or the dialog could not be shown: the caller prints nothing.
bool ShowPrintDialog(ui::CommonDialog &dialog);

/// Starts a printout: hourglass, the logo, the serif font (the later of "CG Times" and
/// "Times New Roman" in the printer's own list; the font stays as it is when it offers neither)
/// and the underlined heading in the heading style at 14 points. Leaves the size at 12 points,
/// the heading style off and the underline on. Returns the font name the printer had before, for
/// PrintPageFooter.
QString PrintPageHeading(const QLabel *logo);
QString PrintPageHeading(const QImage &logo);

/// Paints the logo 1.5 inches square with its top left 6 inches from the left edge of the printable
/// area, at the top of the page being printed. The text position does not move.
void PaintLogo(const QLabel *logo);
void PaintLogo(const QImage &logo);

/// Ends a printout: an empty line, the footer in the heading style at 12 points, the end of the
/// document, the default pointer; then the printer's font name is put back to \a fontName and its
/// size set to 8.28 points, with underline and heading style off.
void PrintPageFooter(const QString &fontName);

} // namespace korvis::viewer
