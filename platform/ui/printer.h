#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <stdexcept>
#include <vector>

class QWidget;

namespace korvis::ui {

/// Units of printer positions; the values are the classic scale-mode codes.
enum class ScaleModeUnit : int {
    Twips = 1,
    Inches = 5,
};

inline constexpr double TwipsPerInch = 1440.0;

/// A failure of the printer itself: no printer, a document or page it refuses, output it cannot
/// write. The message says why, in a sentence fit to show the user.
class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromStdString(what()); }
};

/// The font state that printed text carries: name, size in points and the four emphases.
struct PrinterFont
{
    QString name;
    double size = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethru = false;

    bool operator==(const PrinterFont &) const = default;
};

/// Text of a number in the printed number form: a blank in place of a plus sign (or the minus
/// sign), the digits, and one trailing blank. 1 prints " 1 ", -2 prints "-2 ", 2.5 prints " 2.5 ".
/// Non-integral values use up to 15 significant digits and the C locale's '.'.
QString printedNumber(double value);

/// One item of a printed line. A text prints as it is; a number prints in the printed number form
/// (see printedNumber), so Print("Record ", 1) prints "Record  1 ".
class PrintItem
{
public:
    PrintItem(const QString &text) : mText(text) {}
    PrintItem(const char *text) : mText(QString::fromUtf8(text)) {}
    PrintItem(int number) : mText(printedNumber(number)) {}
    PrintItem(long number) : mText(printedNumber(double(number))) {}
    PrintItem(long long number) : mText(printedNumber(double(number))) {}
    PrintItem(double number) : mText(printedNumber(number)) {}

    const QString &text() const { return mText; }

private:
    QString mText;
};

/**
 * The printer of the current document, shared by the whole program: its font settings carry over
 * from one document to the next.
 *
 * Text is printed line after line from the top left of the page's printable area. Each Print ends
 * its line; a CR LF (or a lone CR or LF) inside a text starts a new line. A line that would pass the
 * bottom of the printable area goes to the top of a new page, and Page() advances. The first output
 * after EndDoc() starts a new document.
 *
 * Pages are started lazily: NewPage() only takes effect when something is printed afterwards, so a
 * NewPage() before EndDoc() leaves no blank trailing sheet, and a page with nothing on it is never
 * emitted.
 *
 * Positions and sizes are in the current ScaleMode() unit (twips by default). Painting a picture
 * does not move the text position.
 *
 * Backends (the Qt printer, the recorder) implement the protected drawing hooks; all state lives
 * here, so both paginate by the same rules.
 */
class Printer
{
public:
    virtual ~Printer();

    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    // ---- fonts --------------------------------------------------------------------------------

    /// Number of fonts the printer offers.
    int FontCount() const;
    /// Name of font \a index (0 to FontCount() - 1) in the printer's own order; empty when out of range.
    QString Fonts(int index) const;

    QString FontName() const { return mFont.name; }
    void setFontName(const QString &name) { mFont.name = name; }
    /// Font size in points.
    double FontSize() const { return mFont.size; }
    void setFontSize(double points);
    bool FontBold() const { return mFont.bold; }
    void setFontBold(bool on) { mFont.bold = on; }
    bool FontItalic() const { return mFont.italic; }
    void setFontItalic(bool on) { mFont.italic = on; }
    bool FontUnderline() const { return mFont.underline; }
    void setFontUnderline(bool on) { mFont.underline = on; }
    bool FontStrikethru() const { return mFont.strikethru; }
    void setFontStrikethru(bool on) { mFont.strikethru = on; }

    /// The whole font state at once.
    const PrinterFont &font() const { return mFont; }
    void setFont(const PrinterFont &font) { mFont = font; }

    // ---- units and positions ------------------------------------------------------------------

    ScaleModeUnit ScaleMode() const { return mScaleMode; }
    void setScaleMode(ScaleModeUnit unit) { mScaleMode = unit; }

    /// Position of the next printed text, in the current unit, from the top left of the printable area.
    double CurrentX() const { return fromTwips(mCurrentTwips.x()); }
    void setCurrentX(double x) { mCurrentTwips.setX(toTwips(x)); }
    double CurrentY() const { return fromTwips(mCurrentTwips.y()); }
    void setCurrentY(double y) { mCurrentTwips.setY(toTwips(y)); }

    /// Width and height of the printable area in the current unit.
    double ScaleWidth() const { return fromTwips(printableAreaTwips().width()); }
    double ScaleHeight() const { return fromTwips(printableAreaTwips().height()); }

    // ---- output -------------------------------------------------------------------------------

    /// Paints \a picture stretched to the rectangle (x, y, width, height) in the current unit.
    /// The text position does not move.
    void PaintPicture(const QImage &picture, double x, double y, double width, double height);

    /// Prints the items one after the other with nothing between them, then ends the line.
    /// Print() with no items prints an empty line.
    template <typename... Items>
    void Print(const Items &...items)
    {
        printItems({PrintItem(items)...});
    }
    void printItems(std::initializer_list<PrintItem> items);

    /// Prints the image of \a window's client area at the top left of the current page, at its
    /// size on screen (15 twips per pixel), scaled down to fit the printable area when larger.
    void PrintForm(QWidget &window);

    /// Number of the page being printed: 1 on the first page, advanced by NewPage() and by lines
    /// that pass the end of a page.
    int Page() const { return mPage + (mNewPagePending ? 1 : 0); }

    /// Ends the current page; the next output goes to the top of a new one.
    void NewPage();

    /// Ends the document and sends it to its destination. Without output since the last EndDoc()
    /// nothing is sent. The font settings stay as they are. Throws PrintError when the destination
    /// refuses the document; the printer is then ready for the next one all the same.
    void EndDoc();

    /// Drops the document being printed, if any, without sending it; the next output starts a new
    /// one. Never throws.
    void AbortDoc();

    /// True between the first output of a document and its EndDoc().
    bool isPrinting() const { return mDocumentOpen; }

    /// Height in twips of one printed line in the current font.
    double lineHeight() const { return lineHeightTwips(mFont); }

protected:
    explicit Printer(const PrinterFont &initialFont);

    /// The font names the printer offers, in its own order.
    virtual QStringList availableFonts() const = 0;
    /// Size of the printable area in twips.
    virtual QSizeF printableAreaTwips() const = 0;
    /// Height in twips of one line of text in \a font.
    virtual double lineHeightTwips(const PrinterFont &font) const = 0;

    /// A document starts; its first page is open.
    virtual void beginDocument() = 0;
    /// The current page ends and the next one begins.
    virtual void beginPage() = 0;
    /// Draws \a text with its top left at \a topLeftTwips.
    virtual void drawText(const QPointF &topLeftTwips, const QString &text, const PrinterFont &font) = 0;
    /// Draws \a picture stretched to \a rectTwips; \a source says where it came from ("" or "form:NAME").
    virtual void drawPicture(const QRectF &rectTwips, const QImage &picture, const QString &source) = 0;
    /// The document ends and goes to its destination.
    virtual void endDocument() = 0;
    /// The document is dropped unsent.
    virtual void abortDocument() = 0;

private:
    double toTwips(double value) const;
    double fromTwips(double twips) const;
    /// Opens the document or the pending new page before output.
    void preparePageForOutput();
    void printLine(const QString &text);
    void paint(const QRectF &rectTwips, const QImage &picture, const QString &source);
    /// Makes the printer ready for the next document; true when a document was open.
    bool closeDocumentState();

    PrinterFont mFont;
    ScaleModeUnit mScaleMode = ScaleModeUnit::Twips;
    QPointF mCurrentTwips;
    int mPage = 1;
    bool mDocumentOpen = false;
    bool mPageHasContent = false;
    bool mNewPagePending = false;
};


} // namespace korvis::ui
