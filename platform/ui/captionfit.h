#pragma once

#include <QProxyStyle>
#include <QString>
#include <QStringList>

class QWidget;
class QListWidget;

namespace korvis::ui {

/**
 * The style of the programs' windows. A caption of a button, option button, check box or label
 * that is wider than its control wraps onto further lines at word boundaries, as the classic
 * controls the windows were designed for do, instead of being cut at both ends.
 */
class CaptionStyle : public QProxyStyle
{
    Q_OBJECT

public:
    CaptionStyle();

    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole) const override;
};

/// True when \a widget is a control whose caption wraps when it does not fit on one line.
bool wrapsCaption(const QWidget *widget);

/// What is wrong with how \a widget shows its caption: empty when the whole text shows inside the
/// control in its font (wrapped lines included), else a description naming the text. Buttons,
/// option buttons, check boxes and plain-text labels are measured; list entries of a list box must
/// fit its width unless the list scrolls sideways.
QString captionProblem(const QWidget &widget);

/// Gives each caption control inside \a window that cannot show its whole text (wrapped lines
/// included) the room it needs, where that room is free: first wider, to show the text on one line,
/// else taller, to show the wrapped lines. A control never grows over another or out of its parent.
/// A caption set later, while the window is shown, is fitted the same way once control is back in
/// the event loop.
void fitCaptions(QWidget &window);

/// Makes the drop-down list of every combo box inside \a window at least as wide as its longest
/// entry; done again whenever the list opens, so entries added later count too.
void widenDropDowns(QWidget &window);

/// Every problem of the visible window \a window: its frame outside the screen's available area,
/// a visible control outside the window, a caption or list entry not shown whole, a masked box not
/// being edited that shows its empty places. Each entry names the window, the control and the text.
QStringList windowProblems(const QWidget &window);

} // namespace korvis::ui
