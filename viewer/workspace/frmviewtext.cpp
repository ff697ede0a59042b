#include "viewer/workspace/frmviewtext.h"

#include "shared/designfont.h"

#include "platform/ui/twips.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace korvis::viewer {

namespace {

constexpr double kClientWidth = 6030;
constexpr double kClientHeight = 4695;

} // namespace

frmViewText::frmViewText() : Form(QStringLiteral("frmViewText"))
{
    setCaption(QStringLiteral("Form1"));
    setFont(shared::sansSerifFont(8.25));
    // Big enough that the text box always keeps a usable size.
    setMinimumTwipsSize(1500, 1500);

    lblTitle = new QLabel(QStringLiteral("Label1"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(shared::sansSerifFont(8.25, true));
    ui::setTwipsGeometry(*lblTitle, 0, 0, 6015, 255);

    txtText = new QPlainTextEdit(this);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui::setTwipsGeometry(*txtText, 0, 240, 6000, 4335);
    txtText->setFocus();
    connect(txtText, &QPlainTextEdit::textChanged, this, [this] { mEdited = true; });

    // The design's place: the client area's corner at 5895, 255 from the screen's corner.
    Move(5895, 255, kClientWidth, kClientHeight);
}

QString frmViewText::Text() const
{
    if (!mEdited)
        return mText;
    QString text = txtText->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void frmViewText::setText(const QString &text)
{
    mText = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    txtText->setPlainText(shown);
    mEdited = false;

    // The texts come wrapped at 80 characters: the window widens until such a line shows whole.
    const QFontMetrics metrics(txtText->font());
    int longest = 0;
    for (const QString &line : shown.split(QLatin1Char('\n')))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    const int needed = longest + int(2 * txtText->document()->documentMargin()) + 2 * txtText->frameWidth()
                       + txtText->verticalScrollBar()->sizeHint().width() + 2;
    if (needed > txtText->width())
        resize(width() + needed - txtText->width(), height());
}

TextBoxSize frmViewText::textBoxSize(double outerWidth, double outerHeight)
{
    return {std::max(0.0, outerWidth - 150), std::max(0.0, outerHeight - 765)};
}

void frmViewText::Form_Resize()
{
    if (!txtText)
        return;
    // The rule is written for the window's outer size; the frame is the design's own, so the
    // layout is the same on every window system.
    const TextBoxSize size = textBoxSize(Width() + kFrameWidth, Height() + kFrameHeight);
    ui::resizeTwips(*txtText, size.width, size.height);
}

} // namespace korvis::viewer
