#include "platform/ui/captionfit.h"
#include "platform/ui/form.h"
#include "platform/ui/forms.h"
#include "platform/ui/listclick.h"
#include "tests/common/recordingservices.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

using namespace korvis::ui;

namespace {

/// One style for every test window; it outlives them all.
CaptionStyle &captionStyle()
{
    static auto *style = new CaptionStyle;
    return *style;
}

class frmFit : public Form
{
public:
    frmFit() : Form(QStringLiteral("frmFit"))
    {
        setStyle(&captionStyle());
        resize(300, 200);
        free = label(QStringLiteral("lblFree"), QRect(10, 10, 20, 15));
        boxed = label(QStringLiteral("lblBoxed"), QRect(10, 40, 20, 15));
        neighbour = new QPushButton(QStringLiteral("x"), this);
        neighbour->setObjectName(QStringLiteral("cmdNeighbour"));
        neighbour->setGeometry(31, 30, 40, 40);
    }

    QLabel *label(const QString &name, const QRect &rect)
    {
        auto *result = new QLabel(QStringLiteral("Field Name:"), this);
        result->setObjectName(name);
        result->setStyle(&captionStyle());
        result->setGeometry(rect);
        return result;
    }

    QLabel *free = nullptr;
    QLabel *boxed = nullptr;
    QPushButton *neighbour = nullptr;
};

} // namespace

// A caption that does not fit grows into free room when shown; where a neighbour leaves no room
// the check names the window, the control and the text.
TEST(WindowFit, CaptionsGrowIntoFreeRoomAndTheRestIsNamed)
{
    RecordingServices services;
    frmFit *form = Forms::get<frmFit>();
    EXPECT_FALSE(captionProblem(*form->free).isEmpty());
    form->Show();
    EXPECT_EQ(captionProblem(*form->free), QString());
    EXPECT_GT(form->free->width(), 20);
    EXPECT_EQ(form->boxed->width(), 20);
    const QStringList problems = windowProblems(*form);
    ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems[0].contains(QLatin1String("frmFit")));
    EXPECT_TRUE(problems[0].contains(QLatin1String("lblBoxed")));
    EXPECT_TRUE(problems[0].contains(QLatin1String("\"Field Name:\" is cut")));
}

// A caption set by code while the window is shown gets the same fitting as at show time: wider into
// free room, else taller to show its wrapped lines, and cut only where no room is free.
TEST(WindowFit, ACaptionSetLaterGrowsIntoFreeRoomToo)
{
    RecordingServices services;
    frmFit *form = Forms::get<frmFit>();
    auto *frame = new QGroupBox(QStringLiteral("Frame"), form);
    frame->setGeometry(100, 80, 180, 110);
    auto *button = new QPushButton(QStringLiteral("Go"), frame);
    button->setObjectName(QStringLiteral("cmdInFrame"));
    button->setStyle(&captionStyle());
    button->setGeometry(10, 30, 60, 24);
    auto *right = new QPushButton(QStringLiteral("x"), frame);
    right->setGeometry(72, 30, 40, 24);
    form->free->setText(QStringLiteral("OK"));
    form->boxed->setText(QStringLiteral("OK"));
    form->Show();
    const int freeWidth = form->free->width();

    const QString longer = QStringLiteral("Selected Spatial References:");
    const QString wrapping = QStringLiteral("Execute the spatial search now");
    form->free->setText(longer);
    form->boxed->setText(longer);
    button->setText(wrapping);
    EXPECT_FALSE(captionProblem(*form->free).isEmpty());
    QCoreApplication::sendPostedEvents();

    // Measured with the font's metrics: the whole text shows.
    EXPECT_EQ(captionProblem(*form->free), QString());
    EXPECT_GE(form->free->width(), QFontMetrics(form->free->font()).horizontalAdvance(longer));
    EXPECT_GT(form->free->width(), freeWidth);
    EXPECT_EQ(captionProblem(*button), QString());
    EXPECT_EQ(button->width(), 60);
    EXPECT_GT(button->height(), 24);
    EXPECT_FALSE(button->geometry().intersects(right->geometry()));
    EXPECT_EQ(form->boxed->width(), 20);
    EXPECT_TRUE(captionProblem(*form->boxed).contains(longer));
}

// A window placed beyond an edge of the screen is moved just enough to lie inside it.
TEST(WindowFit, AWindowIsMovedJustEnoughToLieOnTheScreen)
{
    RecordingServices services;
    frmFit *form = Forms::get<frmFit>();
    const QRect available = form->screen()->availableGeometry();
    form->move(available.left() + 40, available.top() - 30);
    form->Show();
    EXPECT_TRUE(available.contains(form->frameGeometry()));
    EXPECT_EQ(form->frameGeometry().top(), available.top());
    EXPECT_NEAR(form->frameGeometry().left(), available.left() + 40, 2);
    form->move(available.right() - 100, available.top() + 50);
    form->hide();
    form->Show();
    EXPECT_EQ(form->frameGeometry().right(), available.right());
    EXPECT_NEAR(form->frameGeometry().top(), available.top() + 50, 2);
}

// Escape closes a window shown as a dialog, as its close box does, and leaves others open.
TEST(WindowFit, EscapeClosesADialogOnly)
{
    RecordingServices services;
    frmFit *form = Forms::get<frmFit>();
    form->Show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form, &escape);
    EXPECT_TRUE(Forms::isLoaded<frmFit>());
    services.modal.expect<frmFit>([](frmFit &dialog) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog.neighbour, &key);
        EXPECT_FALSE(dialog.isLoaded());
    });
    form->showModal();
    EXPECT_FALSE(Forms::isLoaded<frmFit>());
}

// A drop-down list opens as wide as its longest entry.
TEST(WindowFit, DropDownListsAreAsWideAsTheirLongestEntry)
{
    RecordingServices services;
    frmFit *form = Forms::get<frmFit>();
    auto *combo = new QComboBox(form);
    combo->setGeometry(10, 100, 60, 20);
    const QString longest = QStringLiteral("Lake Tarrow east shore, sampling station 14");
    combo->addItems({QStringLiteral("A"), longest});
    form->Show();
    EXPECT_GE(combo->view()->minimumWidth(), QFontMetrics(combo->font()).horizontalAdvance(longest));
    // Entries added after the window opened count when the list opens.
    const QString later = longest + longest;
    combo->addItem(later);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(combo, &key);
    EXPECT_GE(combo->view()->minimumWidth(), QFontMetrics(combo->font()).horizontalAdvance(later));
    combo->hidePopup();
}

// A list's Click runs when the chosen entry changes by mouse, keyboard or code, not when the list
// only gets the focus and makes an entry current.
TEST(WindowFit, AListClickFollowsTheChosenEntryNotTheFocus)
{
    auto list = std::make_unique<QListWidget>();
    list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    QStringList clicks;
    connectListClick(list.get(), [&] { clicks << list->currentItem()->text(); });

    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(list.get(), &focus);
    EXPECT_TRUE(clicks.isEmpty());

    list->setCurrentRow(0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list.get(), &down);
    list->clear();
    EXPECT_EQ(clicks, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}
