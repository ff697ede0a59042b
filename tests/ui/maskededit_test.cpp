#include "platform/ui/captionfit.h"
#include "platform/ui/maskededit.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using korvis::ui::MaskedEdit;

namespace {

/// Types the characters one key at a time, as the keyboard would.
void type(QWidget &widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
    }
}

void key(QWidget &widget, Qt::Key k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

void focus(QWidget &widget, bool in, Qt::FocusReason reason = Qt::TabFocusReason)
{
    QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(MaskedEdit, UntouchedBoxHasNoEntryTypedDigitsFillThePlaces)
{
    MaskedEdit box;
    box.setMask(QStringLiteral("###-###-####"));
    box.setPromptChar(QLatin1Char('_'));
    EXPECT_EQ(box.Text(), QStringLiteral("--"));
    EXPECT_FALSE(box.hasEntry());

    focus(box, true);
    type(box, QStringLiteral("8075551234"));
    EXPECT_EQ(box.Text(), QStringLiteral("807-555-1234"));
    EXPECT_TRUE(box.hasEntry());

    // Letters find no place; the mask takes no thirteenth character.
    MaskedEdit other;
    other.setMask(QStringLiteral("###-###-####"));
    focus(other, true);
    type(other, QStringLiteral("ab"));
    EXPECT_FALSE(other.hasEntry());
    type(other, QStringLiteral("80755512349"));
    EXPECT_EQ(other.Text(), QStringLiteral("807-555-1234"));

    MaskedEdit partial;
    partial.setMask(QStringLiteral("###-###-####"));
    partial.setText(QStringLiteral("807"));
    EXPECT_TRUE(partial.hasEntry());
    EXPECT_EQ(partial.Text(), QStringLiteral("807--"));
}

// Empty places show the prompt only while the box is edited; otherwise the box reads as its value.
// Leaving and entering the box keeps every digit in its place and reports the same text.
TEST(MaskedEdit, EmptyPlacesShowThePromptOnlyWhileEditing)
{
    const struct
    {
        const char *mask;
        const char *typed;
        int skipped; // places left empty (Right) before the second part of the typing
        const char *more;
        const char *shown;
        const char *editing;
        const char *text;
    } cases[] = {
        {"9999", "5", 0, "", "5   ", "5___", "5"},
        {"9999", "", 0, "", "    ", "____", ""},
        {"9999", "1000", 0, "", "1000", "1000", "1000"},
        {"9999", "5", 1, "0", "5 0 ", "5_0_", "50"},
        {"###-###-####", "", 0, "", "   -   -    ", "___-___-____", "--"},
        {"###-###-####", "807", 0, "", "807-   -    ", "807-___-____", "807--"},
        {"###-###-####", "8075551234", 0, "", "807-555-1234", "807-555-1234", "807-555-1234"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.typed);
        MaskedEdit box;
        box.setMask(QString::fromLatin1(c.mask));
        box.setPromptChar(QLatin1Char('_'));
        focus(box, true);
        type(box, QString::fromLatin1(c.typed));
        for (int i = 0; i < c.skipped; ++i)
            key(box, Qt::Key_Right);
        type(box, QString::fromLatin1(c.more));
        EXPECT_EQ(box.displayText(), QString::fromLatin1(c.editing));
        focus(box, false);
        EXPECT_EQ(box.displayText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box.Text(), QString::fromLatin1(c.text));
        focus(box, true);
        EXPECT_EQ(box.displayText(), QString::fromLatin1(c.editing));
        EXPECT_EQ(box.Text(), QString::fromLatin1(c.text));
    }
}

// Editing goes on by keyboard and mouse: a click into the empty places puts the cursor after the
// digits, Backspace takes the last one back, and a box set by code shows no prompt.
TEST(MaskedEdit, EditingByKeyboardAndMouse)
{
    MaskedEdit box;
    box.setMask(QStringLiteral("9999"));
    box.setPromptChar(QLatin1Char('_'));
    box.resize(200, 24);
    box.setText(QStringLiteral("5"));
    EXPECT_EQ(box.displayText(), QStringLiteral("5   "));

    focus(box, true, Qt::MouseFocusReason);
    const QPoint end(box.width() - 5, box.height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, end, box.mapToGlobal(end), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, end, box.mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &release);
    EXPECT_EQ(box.cursorPosition(), 1);
    type(box, QStringLiteral("0"));
    EXPECT_EQ(box.Text(), QStringLiteral("50"));
    key(box, Qt::Key_Backspace);
    type(box, QStringLiteral("25"));
    EXPECT_EQ(box.displayText(), QStringLiteral("525_"));
    focus(box, false);
    EXPECT_EQ(box.displayText(), QStringLiteral("525 "));
    EXPECT_EQ(box.Text(), QStringLiteral("525"));
}

// The window check names a masked box that shows its empty places while it is not being edited.
TEST(MaskedEdit, TheWindowCheckNamesABoxShowingItsPrompts)
{
    auto window = std::make_unique<QWidget>();
    window->resize(200, 100);
    auto *plain = new QLineEdit(window.get());
    plain->setObjectName(QStringLiteral("txtPlain"));
    plain->setGeometry(10, 10, 80, 24);
    plain->setInputMask(QStringLiteral("0000;_"));
    plain->setText(QStringLiteral("5"));
    auto *masked = new MaskedEdit(window.get());
    masked->setObjectName(QStringLiteral("txtMasked"));
    masked->setGeometry(10, 40, 80, 24);
    masked->setMask(QStringLiteral("9999"));
    masked->setPromptChar(QLatin1Char('_'));
    masked->setText(QStringLiteral("5"));
    const QStringList problems = korvis::ui::windowProblems(*window);
    ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems[0].contains(QLatin1String("txtPlain"))) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains(QLatin1String("\"5___\""))) << problems[0].toStdString();
}
