#pragma once

#include <QString>
#include <functional>

namespace korvis::viewer {

/// Reports a line that holds no break character among its first 80 characters. The default shows
/// the message box of the window runtime; tests may replace it.
using WrapMessenger = std::function<void(const QString &message)>;
void setWrapMessenger(WrapMessenger messenger);

/// Breaks a text for display and print into lines of at most 80 characters.
/// The text is cut into lines at each CR (an LF right after a CR belongs to that line end, a lone CR
/// is a line end of its own); the text after the last line end is the last line. A line longer than
/// 80 characters is broken after the last blank or "/" among its first 80 characters, the piece
/// followed by CR LF. A line with no such character is reported once ("No Space or / characters in "
/// and the rest of that line) and then cut at 80 characters, so no character is ever lost. Lines are
/// joined by CR LF.
QString WrapText(const QString &text);

/// Re-breaks a text whose lines end with LF (normally CR LF) for display: each line ends with CR LF
/// (a CR before the LF is dropped, any other character is kept), the text after the last LF is the
/// last line without a line end. A line is broken after the last blank among its first 80 characters,
/// counting its own CR LF; a line with no blank is reported once and cut at 80 characters.
QString WrapTextLines(const QString &text);

} // namespace korvis::viewer
