#pragma once

#include "platform/ui/printer.h"

#include <QPainter>

#include <memory>

class QPrinter;

namespace korvis::ui {

/**
 * The printer backed by Qt's QPrinter and QPainter: a real printer (as chosen in the print
 * dialog) or a PDF file. Each EndDoc() finishes one print job or writes the PDF file.
 *
 * A printer that refuses the document, a page or the finished job, and a PDF file that cannot be
 * written, throw PrintError naming the printer or the file.
 */
class QtPrinter : public Printer
{
public:
    /// The system's default printer.
    QtPrinter();
    /// PDF output to \a pdfFile; each document overwrites the file.
    explicit QtPrinter(const QString &pdfFile);
    ~QtPrinter() override;

    /// The underlying QPrinter, for the print dialog to configure.
    QPrinter &qprinter() { return *mPrinter; }
    /// The width in twips of \a text printed in the printer's current font.
    double textWidthTwips(const QString &text) const;

protected:
    QStringList availableFonts() const override;
    QSizeF printableAreaTwips() const override;
    double lineHeightTwips(const PrinterFont &font) const override;
    void beginDocument() override;
    void beginPage() override;
    void drawText(const QPointF &topLeftTwips, const QString &text, const PrinterFont &font) override;
    void drawPicture(const QRectF &rectTwips, const QImage &picture, const QString &source) override;
    void endDocument() override;
    void abortDocument() override;

private:
    /// The face that draws a font name: the name itself, or for "Times New Roman" where the machine
    /// lacks it, a face made with its metrics, so pages set for it keep their line lengths.
    QFont qfont(const PrinterFont &font) const;
    double toDevice(double twips) const;
    /// The reason shown for a failure: the PDF file that cannot be written, the missing printer, or
    /// the printer by name followed by \a printerTrouble ("did not accept the document").
    QString failure(const QString &printerTrouble) const;
    /// Throws PrintError when the printer reports an error.
    void checkState(const QString &printerTrouble) const;

    std::unique_ptr<QPrinter> mPrinter;
    QPainter mPainter;
};

} // namespace korvis::ui
