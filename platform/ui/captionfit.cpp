/*
 * Makes caption controls show their whole text and reports where windows do not. CaptionStyle
 * wraps an over-wide caption of a button, option button, check box or non-status-bar label at draw
 * time. captionPlace rebuilds the rectangle and flags the style would use, so captionProblem can
 * measure the same text outside painting with the same wrapping choice. fitCaptions grows each cut
 * control wider, else taller, into free space, and its CaptionFollower repeats that on layout
 * requests while the window is shown. windowProblems gathers frame, placement, caption, list and
 * input mask findings for the desktop check.
 */
#include "platform/ui/captionfit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>

namespace korvis::ui {

namespace {

// Formats as (x,y WxH): a 200 by 30 rectangle at 10,20 gives (10,20 200x30).
QString rectText(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString controlName(const QWidget &widget)
{
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                         : widget.objectName();
}

/// Where a caption is drawn inside its control and how, as the style draws it.
struct CaptionPlace
{
    QRect rect;
    int flags = 0;
    QString text;
};

// Fills place with where the style would draw the caption of a push button, option button, check
// box or plain-text label, and returns false for anything else, including a button or label
// without text, so callers skip it.
bool captionPlace(const QWidget &widget, CaptionPlace &place)
{
    const QStyle *style = widget.style();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
        if (button->text().isEmpty())
            return false;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (const auto *push = qobject_cast<const QPushButton *>(button)) {
            element = QStyle::SE_PushButtonContents;
            if (push->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
            // A push button centres its caption; option buttons and check boxes set it left and
            // vertically centred beside their indicator.
            place.flags = Qt::AlignCenter;
        } else if (qobject_cast<const QRadioButton *>(button)) {
            element = QStyle::SE_RadioButtonContents;
            place.flags = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (qobject_cast<const QCheckBox *>(button)) {
            element = QStyle::SE_CheckBoxContents;
            place.flags = Qt::AlignLeft | Qt::AlignVCenter;
        } else {
            return false;
        }
        place.rect = style->subElementRect(element, &option, button);
        // The style's contents rectangle still includes the icon, so the caption starts after its
        // width plus a 4 px gap: a 16 px icon moves the left edge 20 px.
        if (!option.icon.isNull())
            place.rect.setLeft(place.rect.left() + option.iconSize.width() + 4);
        place.flags |= Qt::TextShowMnemonic;
        place.text = button->text();
        return true;
    }
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        const QString text = label->text();
        // Rich text, set or guessed from the text, is not measured, since font metrics measure the
        // text as plain characters.
        if (text.isEmpty() || label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return false;
        QRect rect = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                    -label->margin());
        int indent = label->indent();
        // An unset or negative indent on a framed label counts as half the width of an x, as the
        // label itself does; it trims only the sides the alignment names.
        if (indent < 0 && label->frameWidth() > 0)
            indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0) {
            const Qt::Alignment align = label->alignment();
            if (align & Qt::AlignLeft)
                rect.setLeft(rect.left() + indent);
            if (align & Qt::AlignRight)
                rect.setRight(rect.right() - indent);
            if (align & Qt::AlignTop)
                rect.setTop(rect.top() + indent);
            if (align & Qt::AlignBottom)
                rect.setBottom(rect.bottom() - indent);
        }
        place.rect = rect;
        // An ampersand marks a mnemonic, and so takes no room, only when the label has a buddy.
        place.flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        if (label->buddy())
            place.flags |= Qt::TextShowMnemonic;
        place.text = text;
        return true;
    }
    return false;
}

// Checks plain list mode only and returns the first entry whose text plus twice (focus frame
// margin plus one) is wider than the viewport: with a margin of 2, a 120 px entry needs 126 px and
// is reported in a 124 px viewport.
QString listProblem(const QListWidget &list)
{
    if (list.viewMode() != QListView::ListMode)
        return {};
    // A list that scrolls sideways cuts nothing: the rest is a scroll away.
    if (list.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && list.horizontalScrollBar()->maximum() > 0)
        return {};
    const int available = list.viewport()->width();
    const QFontMetrics metrics(list.font());
    const int margin = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
    for (int row = 0; row < list.count(); ++row) {
        const QString text = list.item(row)->text();
        if (metrics.horizontalAdvance(text) + margin > available)
            return QStringLiteral("list entry \"%1\" is cut (needs %2 px, the list shows %3)")
                .arg(text)
                .arg(metrics.horizontalAdvance(text) + margin)
                .arg(available);
    }
    return {};
}

/// Opens a combo box's drop-down list at least as wide as its longest entry.
class DropDownWidener : public QObject
{
public:
    explicit DropDownWidener(QComboBox *combo) : QObject(combo) { combo->installEventFilter(this); }

    // Sets the drop-down's minimum width to the widest entry text plus the entry margins, 8 px and
    // both frame sides; a combo without any text leaves the list as it is.
    static void widen(QComboBox &combo)
    {
        QAbstractItemView *view = combo.view();
        if (!view)
            return;
        const QFontMetrics metrics(view->font());
        int width = 0;
        for (int i = 0; i < combo.count(); ++i)
            width = std::max(width, metrics.horizontalAdvance(combo.itemText(i)));
        if (width <= 0)
            return;
        // The entry's own margins and the list's frame.
        width += 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8
                 + 2 * view->frameWidth();
        // The list scrolls only when there are more entries than it shows: with 10 visible, eleven
        // entries add the scroll bar's width.
        if (combo.count() > combo.maxVisibleItems())
            width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        view->setMinimumWidth(std::max(width, 0));
    }

protected:
    // A press or key press may open the list, so it is widened first; returning false lets the
    // combo handle the event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            if (auto *combo = qobject_cast<QComboBox *>(watched))
                widen(*combo);
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

CaptionStyle::CaptionStyle() : QProxyStyle() {}

bool wrapsCaption(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QPushButton *>(widget) || qobject_cast<const QRadioButton *>(widget)
        || qobject_cast<const QCheckBox *>(widget))
        return true;
    // A status panel shows one line; wrapping would cut it across instead of at its end.
    if (qobject_cast<const QLabel *>(widget))
        return !qobject_cast<const QStatusBar *>(widget->parentWidget());
    return false;
}

// When the painter's device is a wrapping control and the caption needs more width than rect, word
// wrap is added, as for a 150 px caption in a 100 px rect. A device that is no widget, such as a
// pixmap, leaves the flags alone.
void CaptionStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette,
                                bool enabled, const QString &text, QPalette::ColorRole textRole) const
{
    if (painter && !(flags & Qt::TextWordWrap) && !text.isEmpty()
        && wrapsCaption(dynamic_cast<QWidget *>(painter->device()))) {
        const QRect needed = painter->fontMetrics().boundingRect(rect, flags, text);
        if (needed.width() > rect.width())
            flags |= Qt::TextWordWrap;
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

// List widgets get the list check. Other widgets are measured where the style places their
// caption, choosing wrapping as drawItemText does, which applies only while the widget's style is
// CaptionStyle.
QString captionProblem(const QWidget &widget)
{
    if (const auto *list = qobject_cast<const QListWidget *>(&widget))
        return listProblem(*list);
    CaptionPlace place;
    if (!captionPlace(widget, place))
        return {};
    const QFontMetrics metrics(widget.font());
    int flags = place.flags;
    const bool wraps = qobject_cast<const CaptionStyle *>(widget.style()) && wrapsCaption(&widget);
    if (wraps && metrics.boundingRect(place.rect, flags, place.text).width() > place.rect.width())
        flags |= Qt::TextWordWrap;
    // Measured in a box as wide as the caption (at least 1 px) and nearly unbounded in height,
    // with vertical alignment removed, so the height counts every wrapped line: a 300 px caption
    // in a 200 by 20 px place wraps to two lines and is reported.
    const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(place.rect.width(), 1), 1 << 20),
                                              flags & ~int(Qt::AlignVertical_Mask), place.text);
    if (needed.width() <= place.rect.width() && needed.height() <= place.rect.height())
        return {};
    return QStringLiteral("\"%1\" is cut: it needs %2x%3 px, the control shows %4x%5")
        .arg(place.text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(place.rect.width())
        .arg(place.rect.height());
}

namespace {

/// True when \a rect lies inside the parent of \a control and over none of its visible siblings
/// that it does not already lie over.
bool roomFor(const QWidget &control, const QRect &rect)
{
    // The rectangle must fit the parent's contents. A sibling already overlapping the control does
    // not block it, so an overlap present from the start never stops growth.
    const QWidget *parent = control.parentWidget();
    if (!parent || !parent->contentsRect().contains(rect))
        return false;
    for (const QObject *object : parent->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(object);
        if (!sibling || sibling == &control || sibling->isWindow() || !sibling->isVisibleTo(parent))
            continue;
        if (sibling->geometry().intersects(rect) && !sibling->geometry().intersects(control.geometry()))
            return false;
    }
    return true;
}

/// Gives one caption control that cannot show its whole text the room it needs, where that room is
/// free: first wider, to show the text on one line, else taller, to show the wrapped lines.
void fitCaption(QWidget &control)
{
    if (control.isWindow() || !wrapsCaption(&control) || captionProblem(control).isEmpty())
        return;
    CaptionPlace place;
    if (!captionPlace(control, place))
        return;
    const QFontMetrics metrics(control.font());
    const int oneLine = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), place.flags & ~int(Qt::TextWordWrap),
                                             place.text).width();
    QRect wider = control.geometry();
    // The control grows by what the caption lacks: a 100 px control with a 90 px caption place and
    // a 130 px one-line caption becomes 140 px wide.
    wider.setWidth(wider.width() + oneLine - place.rect.width());
    if (roomFor(control, wider)) {
        control.setGeometry(wider);
        // Widened but still cut, the control keeps the new width and also tries to grow in height.
        if (captionProblem(control).isEmpty())
            return;
    }
    // Height of the wrapped lines at the caption place's width as measured before any widening.
    const int lines = metrics.boundingRect(QRect(0, 0, std::max(place.rect.width(), 1), 1 << 20),
                                           (place.flags & ~int(Qt::AlignVertical_Mask)) | Qt::TextWordWrap,
                                           place.text).height();
    QRect taller = control.geometry();
    taller.setHeight(taller.height() + lines - place.rect.height());
    if (lines > place.rect.height() && roomFor(control, taller))
        control.setGeometry(taller);
}

/// Fits the captions that change while their window is shown. A control whose caption or font
/// changes asks its parent for a new layout; the windows place their controls themselves, so the
/// request reaches the parent as an event, and the parent's caption controls are fitted again.
class CaptionFollower : public QObject
{
public:
    // Parented to the window and named, so fitCaptions finds this one instead of adding another.
    explicit CaptionFollower(QWidget &window) : QObject(&window)
    {
        setObjectName(QStringLiteral("korvisCaptionFollower"));
    }

    void follow(QWidget &container)
    {
        // Installing again moves the filter to the front; it is never there twice.
        container.installEventFilter(this);
    }

protected:
    // A layout request on a shown container refits every child visible in it; returning false lets
    // the request go on to the container.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            if (auto *container = qobject_cast<QWidget *>(watched); container && container->isVisible()) {
                for (QObject *child : container->children()) {
                    if (auto *control = qobject_cast<QWidget *>(child); control && control->isVisibleTo(container))
                        fitCaption(*control);
                }
            }
        }
        return false;
    }
};

} // namespace

// Fits each caption control now and has the window's single follower watch the control's parent,
// so later layout requests there refit its captions.
void fitCaptions(QWidget &window)
{
    auto *follower = window.findChild<CaptionFollower *>(QStringLiteral("korvisCaptionFollower"),
                                                         Qt::FindDirectChildrenOnly);
    if (!follower)
        follower = new CaptionFollower(window);
    for (QWidget *control : window.findChildren<QWidget *>()) {
        if (control->isWindow() || !wrapsCaption(control))
            continue;
        fitCaption(*control);
        if (QWidget *parent = control->parentWidget())
            follower->follow(*parent);
    }
}

void widenDropDowns(QWidget &window)
{
    for (QComboBox *combo : window.findChildren<QComboBox *>()) {
        // The property marks a combo that already has a widener, so repeated calls add none; the
        // width is still computed again on each call.
        if (!combo->property("korvisWidened").toBool()) {
            combo->setProperty("korvisWidened", true);
            new DropDownWidener(combo);
        }
        DropDownWidener::widen(*combo);
    }
}

namespace {

/// A box with an input mask that shows its empty places while nobody edits it: the user reads the
/// prompt characters as part of the value.
QString promptProblem(const QWidget &widget)
{
    // The blank character follows the last semicolon of the mask, a space when none is given. A
    // space blank shows nothing, so only a visible blank found in the unfocused display text is
    // reported, such as a mask ending ;_ on an empty box.
    const auto *box = qobject_cast<const QLineEdit *>(&widget);
    if (!box || box->inputMask().isEmpty() || box->hasFocus())
        return {};
    const QString mask = box->inputMask();
    const int separator = mask.lastIndexOf(QLatin1Char(';'));
    const QChar blank = separator >= 0 && separator + 1 < mask.size() ? mask[separator + 1] : QLatin1Char(' ');
    if (blank == QLatin1Char(' ') || !box->displayText().contains(blank))
        return {};
    return QStringLiteral("the masked box shows \"%1\" while it is not being edited: its empty places should show "
                          "nothing")
        .arg(box->displayText());
}

} // namespace

// Reports the window's frame outside the screen's available area, then, for each visible child: a
// position outside the window (checked only for controls with an object name not starting with
// qt_), a cut caption or list entry, and a masked box showing its blanks.
QStringList windowProblems(const QWidget &window)
{
    QStringList problems;
    const QString windowName = QStringLiteral("%1 \"%2\"").arg(controlName(window), window.windowTitle());
    if (const QScreen *screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        // The platform window knows the frame the window manager put around it.
        const QRect frame = window.windowHandle() ? window.windowHandle()->frameGeometry() : window.frameGeometry();
        if (!available.contains(frame))
            problems << QStringLiteral("%1: frame %2 lies outside the screen's available area %3")
                            .arg(windowName, rectText(frame), rectText(available));
    }
    const QRect inside = window.rect();
    for (const QWidget *child : window.findChildren<QWidget *>()) {
        if (child->isWindow() || !child->isVisibleTo(&window))
            continue;
        const QString name = controlName(*child);
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_"))) {
            const QRect placed(child->mapTo(&window, QPoint(0, 0)), child->size());
            if (!inside.contains(placed))
                problems << QStringLiteral("%1: control %2 %3 lies outside the window %4")
                                .arg(windowName, name, rectText(placed), rectText(inside));
        }
        const QString caption = captionProblem(*child);
        if (!caption.isEmpty())
            problems << QStringLiteral("%1: control %2: %3").arg(windowName, name, caption);
        const QString blanks = promptProblem(*child);
        if (!blanks.isEmpty())
            problems << QStringLiteral("%1: control %2: %3").arg(windowName, name, blanks);
    }
    return problems;
}

} // namespace korvis::ui
