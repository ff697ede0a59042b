#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace korvis::ui {

/// The buttons of a message box.
enum class MsgBoxButtons : int {
    OKOnly = 0,
    OKCancel = 1,
    YesNoCancel = 3,
    YesNo = 4,
};

/// The icon of a message box.
enum class MsgBoxIcon : int {
    None = 0,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
};

/// The button the user chose.
enum class MsgBoxResult : int {
    OK = 1,
    Cancel = 2,
    Yes = 6,
    No = 7,
};

/// One message to show. An empty title means the program's own title.
struct MessageRequest
{
    QString text;
    MsgBoxButtons buttons = MsgBoxButtons::OKOnly;
    MsgBoxIcon icon = MsgBoxIcon::None;
    QString title;
};

/// Whether \a answer is one of the buttons of \a buttons.
bool isAnswerOf(MsgBoxResult answer, MsgBoxButtons buttons);
/// The answer of the first button of \a buttons (OK or Yes).
MsgBoxResult firstButton(MsgBoxButtons buttons);

/// Message boxes: show a text with buttons and return the user's answer.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual MsgBoxResult show(const MessageRequest &request) = 0;
};

/// The width in pixels a message box needs for its whole title in the title bar: the caption in a
/// bold face at least the size of the box's font, with room for the bar's icon and buttons.
int messageBoxTitleWidth(const QString &title, const QFont &boxFont);

/// Real message boxes (QMessageBox), each at least as wide as its title needs. CR LF, CR and LF in the text all show as line breaks.
class QtMessageBoxes : public MessageBoxes
{
public:
    MsgBoxResult show(const MessageRequest &request) override;
};


} // namespace korvis::ui
