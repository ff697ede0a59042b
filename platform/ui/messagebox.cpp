#include "platform/ui/messagebox.h"

#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QDialogButtonBox>
#include <QLayout>

#include <algorithm>

#include "platform/ui/errorboundary.h"

#include <stdexcept>

namespace korvis::ui {

bool isAnswerOf(MsgBoxResult answer, MsgBoxButtons buttons)
{
    switch (buttons) {
    case MsgBoxButtons::OKOnly:
        return answer == MsgBoxResult::OK;
    case MsgBoxButtons::OKCancel:
        return answer == MsgBoxResult::OK || answer == MsgBoxResult::Cancel;
    case MsgBoxButtons::YesNo:
        return answer == MsgBoxResult::Yes || answer == MsgBoxResult::No;
    case MsgBoxButtons::YesNoCancel:
        return answer == MsgBoxResult::Yes || answer == MsgBoxResult::No || answer == MsgBoxResult::Cancel;
    }
    return false;
}

MsgBoxResult firstButton(MsgBoxButtons buttons)
{
    return buttons == MsgBoxButtons::YesNo || buttons == MsgBoxButtons::YesNoCancel ? MsgBoxResult::Yes
                                                                                      : MsgBoxResult::OK;
}

namespace {

QMessageBox::Icon qtIcon(MsgBoxIcon icon)
{
    switch (icon) {
    case MsgBoxIcon::Critical:
        return QMessageBox::Critical;
    case MsgBoxIcon::Question:
        return QMessageBox::Question;
    case MsgBoxIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgBoxIcon::Information:
        return QMessageBox::Information;
    case MsgBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int messageBoxTitleWidth(const QString &title, const QFont &boxFont)
{
    // Window managers set captions in a bold face at least the size of the window's text, and beside
    // the caption the title bar holds the window's icon and up to four buttons about as wide as the
    // bar is high.
    QFont titleFont = boxFont;
    titleFont.setBold(true);
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(std::max(titleFont.pointSizeF(), 10.0));
    const QFontMetrics metrics(titleFont);
    const int barHeight = metrics.height() + 10;
    return metrics.horizontalAdvance(title) + 5 * barHeight + 24;
}

MsgBoxResult QtMessageBoxes::show(const MessageRequest &request)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r"));
    QString text = request.text;
    text.replace(lineEnd, QStringLiteral("\n"));

    QMessageBox box(qtIcon(request.icon),
                    request.title.isEmpty() ? QApplication::applicationDisplayName() : request.title, text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    switch (request.buttons) {
    case MsgBoxButtons::OKOnly:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MsgBoxButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgBoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgBoxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    // The box sizes itself to its text and buttons only, so a short message under a longer title
    // was cut to "k…s" in the title bar: the buttons' row is made as wide as the title needs,
    // before the box measures itself, so it is shown at that width from the start.
    if (auto *buttons = box.findChild<QDialogButtonBox *>()) {
        const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
        buttons->setMinimumWidth(std::max(0, messageBoxTitleWidth(box.windowTitle(), box.font()) - margins.left() - margins.right()));
    }
    box.setDefaultButton(QMessageBox::StandardButton(
        firstButton(request.buttons) == MsgBoxResult::Yes ? QMessageBox::Yes : QMessageBox::Ok));

    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgBoxResult::Yes;
    case QMessageBox::No:
        return MsgBoxResult::No;
    case QMessageBox::Cancel:
        return MsgBoxResult::Cancel;
    default:
        return request.buttons == MsgBoxButtons::OKOnly || request.buttons == MsgBoxButtons::OKCancel
            ? MsgBoxResult::OK
            : MsgBoxResult::Cancel;
    }
}

} // namespace korvis::ui
