#include "platform/ui/maskededit.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace korvis::ui {

namespace {

/// Characters that have a meaning in the toolkit's own input masks and must be escaped to stand
/// for themselves.
bool isMaskMeta(QChar c)
{
    static const QString meta = QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\");
    return meta.contains(c);
}

bool isDigitPlace(QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('9'); }

} // namespace

MaskedEdit::MaskedEdit(QWidget *parent) : QLineEdit(parent) {}

void MaskedEdit::setMask(const QString &mask)
{
    mMask = mask;
    applyMask(false);
}

void MaskedEdit::setPromptChar(QChar prompt)
{
    mPrompt = prompt;
    applyMask(true);
}

bool MaskedEdit::isPlace(int position) const
{
    return position >= 0 && position < mMask.size() && isDigitPlace(mMask[position]);
}

void MaskedEdit::applyMask(bool keepPlaces)
{
    if (mMask.isEmpty()) {
        setInputMask(QString());
        return;
    }
    const QChar blank = mEditing ? mPrompt : QLatin1Char(' ');
    // Each place keeps what it holds, also a digit typed after an empty place.
    QString kept = displayText();
    const int cursor = cursorPosition();
    keepPlaces = keepPlaces && kept.size() == mMask.size();
    for (int i = 0; keepPlaces && i < kept.size(); ++i) {
        if (isPlace(i) && !kept[i].isDigit())
            kept[i] = blank;
    }

    // A digit place is optional ("0" in the toolkit's masks); everything else is literal.
    QString qtMask;
    for (const QChar c : mMask) {
        if (isDigitPlace(c)) {
            qtMask += QLatin1Char('0');
        } else {
            if (isMaskMeta(c))
                qtMask += QLatin1Char('\\');
            qtMask += c;
        }
    }
    qtMask += QLatin1Char(';');
    qtMask += blank;
    // Only the way empty places show changes, not the text: no one is told of a change.
    const QSignalBlocker quiet(this);
    setInputMask(qtMask);
    if (keepPlaces) {
        QLineEdit::setText(kept);
        setCursorPosition(cursor);
    }
}

void MaskedEdit::showPrompts(bool editing)
{
    if (mEditing == editing)
        return;
    mEditing = editing;
    applyMask(true);
}

void MaskedEdit::focusInEvent(QFocusEvent *event)
{
    showPrompts(true);
    QLineEdit::focusInEvent(event);
}

void MaskedEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    showPrompts(false);
}

void MaskedEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (mMask.isEmpty() || event->button() != Qt::LeftButton || hasSelectedText())
        return;
    // A click into the empty places after the digits puts the cursor right after them, where
    // typing goes on, as in a box without a mask.
    const QString shown = displayText();
    int end = 0;
    for (int i = 0; i < shown.size(); ++i) {
        if (isPlace(i) && shown[i].isDigit())
            end = i + 1;
    }
    while (end < mMask.size() && !isPlace(end))
        ++end;
    if (cursorPosition() > end)
        setCursorPosition(end);
}

void MaskedEdit::setText(const QString &text)
{
    if (mMask.isEmpty()) {
        QLineEdit::setText(text);
        return;
    }
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    QLineEdit::setText(digits);
}

bool MaskedEdit::hasEntry() const
{
    if (mMask.isEmpty())
        return !text().isEmpty();
    const QString shown = displayText();
    for (int i = 0; i < mMask.size() && i < shown.size(); ++i) {
        if (isPlace(i) && shown[i].isDigit())
            return true;
    }
    return false;
}

} // namespace korvis::ui
