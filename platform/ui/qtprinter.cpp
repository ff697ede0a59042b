/*
 * Draws the Printer's pages with a QPainter on a high-resolution QPrinter, converting twips to
 * device pixels through the printer's resolution. A Times New Roman request is drawn with a face
 * of the same metrics where the real one is missing. Each hook that talks to the printer checks
 * its result or state and throws PrintError. The reason comes from failure, which names the PDF
 * file or the printer.
 */
#include "platform/ui/qtprinter.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPrinter>


namespace korvis::ui {

namespace {

PrinterFont defaultPrinterFont()
{
    return PrinterFont{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), 10.0};
}

const QString kTimesNewRoman = QStringLiteral("Times New Roman");

/// The installed face with the metrics of Times New Roman, the face itself first; empty when
/// there is none.
QString timesMetricFace()
{
    const QStringList installed = QFontDatabase::families();
    // Faces are tried in this order, so the real face wins over its substitutes.
    for (const QString &face : {kTimesNewRoman, QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")}) {
        if (installed.contains(face))
            return face;
    }
    return {};
}

} // namespace

QtPrinter::QtPrinter() : Printer(defaultPrinterFont()), mPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

QtPrinter::QtPrinter(const QString &pdfFile) : QtPrinter()
{
    mPrinter->setOutputFormat(QPrinter::PdfFormat);
    mPrinter->setOutputFileName(pdfFile);
}

QtPrinter::~QtPrinter()
{
    // A painter still active here belongs to a document that was never ended or aborted.
    if (mPainter.isActive())
        mPainter.end();
}

QStringList QtPrinter::availableFonts() const
{
    // A printer offers Times New Roman by its name, as printers do, wherever a face with its
    // metrics draws it.
    QStringList fonts = QFontDatabase::families();
    // The name is added only when a substitute exists, so the list never offers it where nothing
    // can draw it.
    if (!fonts.contains(kTimesNewRoman) && !timesMetricFace().isEmpty())
        fonts << kTimesNewRoman;
    return fonts;
}

double QtPrinter::textWidthTwips(const QString &text) const
{
    const QFontMetricsF metrics(qfont(font()), mPrinter.get());
    // Advances are in device pixels; at 1200 dpi an advance of 600 pixels is 720 twips.
    return metrics.horizontalAdvance(text) * TwipsPerInch / mPrinter->resolution();
}

double QtPrinter::toDevice(double twips) const
{
    // At 600 dpi, 1440 twips (one inch) is 600 device pixels.
    return twips * mPrinter->resolution() / TwipsPerInch;
}

QSizeF QtPrinter::printableAreaTwips() const
{
    const int resolution = mPrinter->resolution();
    // The paint rectangle leaves out the page margins, so this size is what lines and pictures can
    // fill.
    const QRect paint = mPrinter->pageLayout().paintRectPixels(resolution);
    return QSizeF(paint.width() * TwipsPerInch / resolution, paint.height() * TwipsPerInch / resolution);
}

QFont QtPrinter::qfont(const PrinterFont &font) const
{
    QFont result(font.name);
    if (font.name == kTimesNewRoman) {
        // The name stays first, so an installed Times New Roman is used and the metric face only
        // stands in where it is missing.
        result.setFamilies({font.name, timesMetricFace()});
        result.setStyleHint(QFont::Serif);
    }
    result.setPointSizeF(font.size);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setStrikeOut(font.strikethru);
    return result;
}

double QtPrinter::lineHeightTwips(const PrinterFont &font) const
{
    const QFontMetricsF metrics(qfont(font), mPrinter.get());
    return metrics.height() * TwipsPerInch / mPrinter->resolution();
}

QString QtPrinter::failure(const QString &printerTrouble) const
{
    // A PDF target is judged by its file name alone; a printer by whether it has a name, and then
    // by the trouble passed in.
    if (mPrinter->outputFormat() == QPrinter::PdfFormat) {
        if (mPrinter->outputFileName().isEmpty())
            return QStringLiteral("No printer is available and no PDF file was chosen.");
        return QStringLiteral("The PDF file \"%1\" could not be written.").arg(QDir::toNativeSeparators(mPrinter->outputFileName()));
    }
    if (mPrinter->printerName().isEmpty())
        return QStringLiteral("No printer is available.");
    return QStringLiteral("The printer \"%1\" %2.").arg(mPrinter->printerName(), printerTrouble);
}

void QtPrinter::checkState(const QString &printerTrouble) const
{
    if (mPrinter->printerState() == QPrinter::Error)
        throw PrintError(failure(printerTrouble));
}

void QtPrinter::beginDocument()
{
    if (!mPainter.begin(mPrinter.get()))
        throw PrintError(failure(QStringLiteral("did not accept the document")));
}

void QtPrinter::beginPage()
{
    if (!mPrinter->newPage())
        throw PrintError(failure(QStringLiteral("could not start a new page")));
}

void QtPrinter::drawText(const QPointF &topLeftTwips, const QString &text, const PrinterFont &font)
{
    // An empty line draws nothing, but Printer still advances the line position for it.
    if (text.isEmpty())
        return;
    const QFont f = qfont(font);
    mPainter.setFont(f);
    mPainter.setPen(Qt::black);
    const QFontMetricsF metrics(f, mPrinter.get());
    // QPainter places text by its baseline, so the ascent is added to put the top of the line at
    // the given y.
    mPainter.drawText(QPointF(toDevice(topLeftTwips.x()), toDevice(topLeftTwips.y()) + metrics.ascent()), text);
    checkState(QStringLiteral("reported an error while printing"));
}

void QtPrinter::drawPicture(const QRectF &rectTwips, const QImage &picture, const QString &)
{
    const QRectF target(toDevice(rectTwips.x()), toDevice(rectTwips.y()), toDevice(rectTwips.width()),
                        toDevice(rectTwips.height()));
    mPainter.drawImage(target, picture);
    checkState(QStringLiteral("reported an error while printing"));
}

void QtPrinter::endDocument()
{
    if (!mPainter.end())
        throw PrintError(failure(QStringLiteral("could not finish the document")));
    // Ending the painter can succeed while the printer reports an error, so the state is checked
    // as well.
    checkState(QStringLiteral("could not finish the document"));
}

void QtPrinter::abortDocument()
{
    mPrinter->abort();
    if (mPainter.isActive())
        mPainter.end();
    // A PDF that stopped half-way is not a printout; it is not left behind as one.
    if (mPrinter->outputFormat() == QPrinter::PdfFormat && !mPrinter->outputFileName().isEmpty())
        QFile::remove(mPrinter->outputFileName());
}

} // namespace korvis::ui
