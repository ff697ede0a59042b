#include "viewer/start/textwrap.h"

namespace korvis::viewer {

namespace {

constexpr qsizetype LineWidth = 80;
const QString CrLf = QStringLiteral("\r\n");

WrapMessenger &messenger()
{
    static WrapMessenger current;
    return current;
}

void report(const QString &rest)
{
    const QString message = QStringLiteral("No Space or / characters in ") + rest;
    if (messenger())
        messenger()(message);
}

/// Wraps one line into `result`. `breakAtSlash` adds "/" to the break characters; `ending` is the
/// line end the piece carries (empty or CR LF), counted in the length test as the line's own
/// characters but never split from it.
void wrapPiece(QString piece, const QString &ending, bool breakAtSlash, QString &result)
{
    piece += ending;
    bool reported = false;
    while (piece.size() > LineWidth) {
        qsizetype breakAt = -1;
        for (qsizetype pos = LineWidth - 1; pos >= 0; --pos) {
            const QChar c = piece.at(pos);
            if (c == u' ' || (breakAtSlash && c == u'/')) {
                breakAt = pos + 1;
                break;
            }
        }
        if (breakAt < 0) {
            const qsizetype contentLength = piece.size() - ending.size();
            if (contentLength <= LineWidth)
                break; // only the line end makes it long: keep the line whole
            if (!reported) {
                report(piece.left(contentLength));
                reported = true;
            }
            breakAt = LineWidth;
        }
        result += piece.left(breakAt);
        result += CrLf;
        piece.remove(0, breakAt);
    }
    result += piece;
}

} // namespace

void setWrapMessenger(WrapMessenger newMessenger)
{
    messenger() = std::move(newMessenger);
}

QString WrapText(const QString &text)
{
    QString result;
    qsizetype start = 0;
    bool first = true;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        if (!atEnd && text.at(i) != u'\r')
            continue;
        if (!first)
            result += CrLf;
        first = false;
        wrapPiece(text.mid(start, i - start), QString(), true, result);
        if (atEnd)
            break;
        if (i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    return result;
}

QString WrapTextLines(const QString &text)
{
    QString result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\n')
            continue;
        qsizetype end = i;
        if (end > start && text.at(end - 1) == u'\r')
            --end;
        wrapPiece(text.mid(start, end - start), CrLf, false, result);
        start = i + 1;
    }
    if (start < text.size())
        wrapPiece(text.mid(start), QString(), false, result);
    return result;
}

} // namespace korvis::viewer
