#include "platform/ui/maskededit.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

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

} // namespace

TEST(MaskedEdit, UntouchedBoxHasNoEntryTypedDigitsFillThePlaces)
{
    MaskedEdit box;
    box.setMask(QStringLiteral("###-###-####"));
    box.setPromptChar(QLatin1Char('_'));
    EXPECT_EQ(box.Text(), QStringLiteral("--"));
    EXPECT_FALSE(box.hasEntry());
    EXPECT_EQ(box.displayText(), QStringLiteral("___-___-____"));

    type(box, QStringLiteral("8075551234"));
    EXPECT_EQ(box.Text(), QStringLiteral("807-555-1234"));
    EXPECT_TRUE(box.hasEntry());

    // Letters find no place; the mask takes no thirteenth character.
    MaskedEdit other;
    other.setMask(QStringLiteral("###-###-####"));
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
