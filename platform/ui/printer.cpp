/*
 * Keeps a document's font, unit, text position and page state, and turns prints, pictures and page
 * breaks into calls to the backend's drawing hooks. The first output opens the document through
 * preparePageForOutput, which also starts a page that NewPage left pending. EndDoc and AbortDoc
 * reset the state before they reach the backend, so the next output opens a new document.
 */
#include "platform/ui/printer.h"

#include "platform/ui/twips.h"

#include <QRegularExpression>
#include <QWidget>

#include <cmath>

namespace korvis::ui {

QString printedNumber(double value)
{
    QString digits;
    // Whole numbers below 1e15 print through long long with no exponent or fraction, so 1 gives
    // "1"; any other value uses 15 significant digits, so 2.5 gives "2.5". The sign is added apart
    // from the digits.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        digits = QString::number(static_cast<long long>(std::fabs(value)));
    else
        digits = QString::number(std::fabs(value), 'g', 15);
    return (value < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + digits + QLatin1Char(' ');
}

Printer::Printer(const PrinterFont &initialFont) : mFont(initialFont) {}

Printer::~Printer() = default;

int Printer::FontCount() const
{
    return int(availableFonts().size());
}

QString Printer::Fonts(int index) const
{
    const auto fonts = availableFonts();
    return index >= 0 && index < fonts.size() ? fonts.at(index) : QString();
}

void Printer::setFontSize(double points)
{
    // A size of zero or less cannot be drawn; keep the smallest sensible one instead.
    mFont.size = points > 0 ? points : 1.0;
}

double Printer::toTwips(double value) const
{
    // Only inches are converted, so 2 inches become 2880 twips; any other unit passes through as
    // twips.
    return mScaleMode == ScaleModeUnit::Inches ? value * TwipsPerInch : value;
}

double Printer::fromTwips(double twips) const
{
    return mScaleMode == ScaleModeUnit::Inches ? twips / TwipsPerInch : twips;
}

void Printer::preparePageForOutput()
{
    // The flags are set only after beginDocument returns, so a backend that throws leaves the
    // document closed and the next output tries again; a throwing beginPage likewise leaves the
    // page pending.
    if (!mDocumentOpen) {
        beginDocument();
        mDocumentOpen = true;
        mPage = 1;
        mPageHasContent = false;
        mNewPagePending = false;
    } else if (mNewPagePending) {
        beginPage();
        ++mPage;
        mPageHasContent = false;
        mNewPagePending = false;
    }
}

void Printer::printItems(std::initializer_list<PrintItem> items)
{
    // Items are joined before splitting, so a CR ending one item and an LF starting the next end
    // only one line. With no items the text is empty and splits into one empty line.
    QString text;
    for (const auto &item : items)
        text += item.text();
    // Every kind of line end starts a new line; a CR LF pair counts once.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const auto lines = text.split(lineEnd);
    for (const auto &line : lines)
        printLine(line);
}

void Printer::printLine(const QString &text)
{
    preparePageForOutput();
    const double height = lineHeightTwips(mFont);
    // Only a page that already has content breaks, so a line taller than the area still prints on
    // a fresh page. In an area 14400 twips high, a 240-twip line at y 14200 would reach 14440, so
    // it moves to a new page.
    if (mPageHasContent && mCurrentTwips.y() + height > printableAreaTwips().height()) {
        beginPage();
        ++mPage;
        mCurrentTwips = QPointF(0, 0);
    }
    drawText(mCurrentTwips, text, mFont);
    mPageHasContent = true;
    // Each line returns x to the left edge, so a setCurrentX holds for one line only.
    mCurrentTwips = QPointF(0, mCurrentTwips.y() + height);
}

void Printer::paint(const QRectF &rectTwips, const QImage &picture, const QString &source)
{
    preparePageForOutput();
    drawPicture(rectTwips, picture, source);
    mPageHasContent = true;
}

void Printer::PaintPicture(const QImage &picture, double x, double y, double width, double height)
{
    paint(QRectF(toTwips(x), toTwips(y), toTwips(width), toTwips(height)), picture, QString());
}

void Printer::PrintForm(QWidget &window)
{
    const QImage image = window.grab().toImage();
    QSizeF size(pixelsToTwips(window.width()), pixelsToTwips(window.height()));
    const QSizeF area = printableAreaTwips();
    // At 15 twips per pixel an 800 by 600 window is 12000 by 9000 twips; in an area 11000 wide and
    // 15000 high it scales to 11000 by 8250.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area, Qt::KeepAspectRatio);
    paint(QRectF(QPointF(0, 0), size), image, QStringLiteral("form:") + window.objectName());
}

void Printer::NewPage()
{
    // Repeated calls set a single pending page, and a page with nothing on it gets none; the
    // position resets in every case.
    if (mDocumentOpen && mPageHasContent && !mNewPagePending)
        mNewPagePending = true;
    mCurrentTwips = QPointF(0, 0);
}

bool Printer::closeDocumentState()
{
    const bool open = mDocumentOpen;
    mDocumentOpen = false;
    mPageHasContent = false;
    mNewPagePending = false;
    mPage = 1;
    mCurrentTwips = QPointF(0, 0);
    return open;
}

void Printer::EndDoc()
{
    // The printer is ready for the next document even when this one is refused.
    if (closeDocumentState())
        endDocument();
}

void Printer::AbortDoc()
{
    if (!closeDocumentState())
        return;
    try {
        abortDocument();
    } catch (...) {
        // Dropping a document that already failed has nothing further to report.
    }
}

} // namespace korvis::ui
