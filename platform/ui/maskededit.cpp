#include "platform/ui/maskededit.h"

namespace korvis::ui {

namespace {

/// Characters that have a meaning in the toolkit's own input masks and must be escaped to stand
/// for themselves.
bool isMaskMeta(QChar c)
{
    static const QString meta = QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\");
    return meta.contains(c);
}

} // namespace

MaskedEdit::MaskedEdit(QWidget *parent) : QLineEdit(parent) {}

void MaskedEdit::setMask(const QString &mask)
{
    mMask = mask;
    applyMask();
}

void MaskedEdit::setPromptChar(QChar prompt)
{
    mPrompt = prompt;
    applyMask();
}

void MaskedEdit::applyMask()
{
    if (mMask.isEmpty()) {
        setInputMask(QString());
        return;
    }
    // "#" is an optional digit place ("0" in the toolkit's masks); everything else is literal.
    QString qtMask;
    for (const QChar c : mMask) {
        if (c == QLatin1Char('#')) {
            qtMask += QLatin1Char('0');
        } else {
            if (isMaskMeta(c))
                qtMask += QLatin1Char('\\');
            qtMask += c;
        }
    }
    qtMask += QLatin1Char(';');
    qtMask += mPrompt;
    setInputMask(qtMask);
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
        if (mMask[i] == QLatin1Char('#') && shown[i] != mPrompt && shown[i] != QLatin1Char(' '))
            return true;
    }
    return false;
}

} // namespace korvis::ui
