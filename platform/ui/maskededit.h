#pragma once

#include <QLineEdit>
#include <QString>

namespace korvis::ui {

/**
 * A text box that takes input through a mask: "#" and "9" are places for one digit, every other
 * character of the mask is a literal shown in the box and skipped while typing. While the box is
 * being edited (it has the focus), its empty places show the prompt character; otherwise they show
 * nothing, so the box reads as its value ("5", not "5___").
 *
 * `Text()` is the text as the box reports it: the literals and the digits typed, without prompt
 * characters, so an untouched box of the mask "###-###-####" reads "--". `hasEntry()` tells whether
 * any place has been filled, which is how a caller tells an untouched box from a typed one.
 */
class MaskedEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskedEdit(QWidget *parent = nullptr);

    QString Mask() const { return mMask; }
    void setMask(const QString &mask);
    QChar PromptChar() const { return mPrompt; }
    void setPromptChar(QChar prompt);

    /// The text as the box reports it (literals and typed characters, no prompt characters).
    QString Text() const { return text(); }
    /// Puts a text into the box through the mask: its digits fill the places in order.
    void setText(const QString &text);
    /// Whether any place of the mask holds a typed character.
    bool hasEntry() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool isPlace(int position) const;
    /// Sets the toolkit's mask for the mask and the blank now shown; the places keep what they hold.
    void applyMask(bool keepPlaces);
    void showPrompts(bool editing);

    QString mMask;
    QChar mPrompt = QLatin1Char('_');
    /// While editing, empty places show the prompt character; otherwise a space.
    bool mEditing = false;
};

} // namespace korvis::ui
