#pragma once

#include "platform/ui/form.h"
#include "platform/ui/printdialog.h"

#include <QString>
#include <QVariant>

#include <array>

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korvis::viewer {

/// Size of the citation window's list and text box for one outer window size, in twips.
struct FlowtextLayout
{
    double listWidth = 0;
    double textWidth = 0;
    double textHeight = 0;
    bool operator==(const FlowtextLayout &) const = default;
};

/**
 * The citation viewer of one diagram link: the citations of `LinkCitations` in a list and, below,
 * the full text of the chosen one (citation, annotation, keywords). A diagram window sets the caption
 * (which loads it), sets the tag to its own name and shows it modally. It reads `LinkCitations` and
 * `FlowchartsDb` and writes nothing.
 */
class frmFlowtext : public ui::Form
{
    Q_OBJECT

public:
    frmFlowtext();

    QListWidget *lstCitations = nullptr;
    QGroupBox *Frame1 = nullptr;
    /// The print buttons: 0 "Diagram", 1 "All Citations", 2 "Current Record", 3 "All Records".
    std::array<QPushButton *, 4> CmdPrint{};
    QPlainTextEdit *txtText = nullptr;
    /// Never visible: holds the partnership's logo for the printed pages.
    QLabel *ZOApic = nullptr;
    ui::CommonDialog CommonDialog1;

    /// The text of `txtText` as the model holds it (lines end with CR LF).
    QString Text() const { return mText; }

    /// Selects entry \a index of the list from code and runs its click handler once.
    void setlstCitationsListIndex(int index);
    /// Shows the chosen row in the text box.
    void lstCitations_Click();
    /// The four print buttons: 0 the diagram window's picture, 1 the link's citations, 2 the text on
    /// show, 3 every row of the link on a page of its own.
    void CMDprint_Click(int Index);

    /// The text shown for one `flowtext` row: a "CITATION", "ANNOTATION" and "KEYWORDS" block for each
    /// column that is neither Null nor empty, each its label line, the wrapped text and CR LF, the
    /// blocks separated by one empty line.
    static QString citationText(const QVariant &citation, const QVariant &annotation, const QVariant &keywords);

    /// The list and text box for a window of the given outer size; never a negative size.
    static FlowtextLayout layoutFor(double outerWidth, double outerHeight);

    /// Twips the window's frame (borders and caption) adds to its client area.
    static constexpr double kFrameWidth = 120;
    static constexpr double kFrameHeight = 405;

protected:
    void Form_Load() override;
    void Form_Resize() override;
    /// The diagram button can only be offered once the caller has named its window in the tag.
    void showEvent(QShowEvent *event) override;

private:
    void setText(const QString &text);
    /// The loaded window the tag names (the diagram that opened this one); null when none.
    ui::Form *taggedWindow() const;
    /// Each print button on exactly when it has something to print.
    void updatePrintButtons();
    /// Starts a citation page: hourglass, logo, font, heading and the title line. Remembers the
    /// printer's font name for PrintFooter.
    void PrintHeader();
    /// Ends a citation print job: footer line, end of the document, pointer and font restored.
    void PrintFooter();

    QString mText;
    QString mFontBeforePrint;
};

} // namespace korvis::viewer
