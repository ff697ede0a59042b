#pragma once

#include "platform/ui/form.h"

class QLabel;
class QPlainTextEdit;

namespace korvis::viewer {

/// Size of the text box in twips.
struct TextBoxSize
{
    double width = 0;
    double height = 0;
    bool operator==(const TextBoxSize &) const = default;
};

/**
 * The plain text viewer that other windows fill and show modally: a bold title line and a
 * scrolling text box that follows the window's size. Callers empty `txtText`, set the caption,
 * set `lblTitle`, put in the text (already broken into lines) and show the window modally.
 */
class frmViewText : public ui::Form
{
    Q_OBJECT

public:
    frmViewText();

    QLabel *lblTitle = nullptr;
    QPlainTextEdit *txtText = nullptr;

    /// The text as the model holds it (lines end with CR LF).
    QString Text() const;
    /// Puts a text into the box; CR LF line ends are shown as line breaks.
    void setText(const QString &text);

    /// The text box's size for a window of the given outer size (twips): 765 less in height, 150
    /// less in width, never below zero.
    static TextBoxSize textBoxSize(double outerWidth, double outerHeight);

    /// Twips the window's frame (borders and caption) adds to its client area.
    static constexpr double kFrameWidth = 120;
    static constexpr double kFrameHeight = 405;

protected:
    void Form_Resize() override;

private:
    /// The text last put in, returned unchanged until the user edits the box.
    QString mText;
    bool mEdited = false;
};

} // namespace korvis::viewer
