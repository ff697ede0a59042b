#pragma once

#include "platform/ui/form.h"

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

    /// The text of `txtText` as the model holds it (lines end with CR LF).
    QString Text() const { return mText; }

    /// Selects entry \a index of the list from code and runs its click handler once.
    void setlstCitationsListIndex(int index);
    /// Shows the chosen row in the text box.
    void lstCitations_Click();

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

private:
    void setText(const QString &text);

    QString mText;
};

} // namespace korvis::viewer
