/*
 * Tests the message box, screen, print dialog and launcher services through their recording
 * versions, plus a few real Qt ones. A message box takes its answer from a script, and without one
 * the first button is the answer; an answer the buttons cannot give is a ScriptError. Each message
 * box records the mouse pointer shown at the time. The real screen clears every nested hourglass
 * with one Default. The real launcher reports failure, and the real message box is made wide
 * enough for its title.
 */
#include "platform/ui/launcher.h"
#include "platform/ui/printdialog.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/services.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace korvis::ui;

TEST(MessageBoxes, AnswersFromTheScriptElseTheFirstButton)
{
    RecordingServices services;
    struct Case
    {
        MsgBoxButtons buttons;
        MsgBoxResult answer;
    };
    // Without a scripted answer, the result is the first button of each set: OK for OK-only and
    // OK/Cancel, Yes for Yes/No and Yes/No/Cancel.
    for (const Case c : {Case{MsgBoxButtons::OKOnly, MsgBoxResult::OK}, Case{MsgBoxButtons::OKCancel, MsgBoxResult::OK},
                         Case{MsgBoxButtons::YesNo, MsgBoxResult::Yes},
                         Case{MsgBoxButtons::YesNoCancel, MsgBoxResult::Yes}}) {
        EXPECT_EQ(msgBox(QStringLiteral("default"), c.buttons), c.answer);
    }

    // A queued answer is used by the next message box only.
    services.messages.answerNext(MsgBoxResult::Cancel);
    const QString text = QStringLiteral("Would you like to customize the map \rbefore printing?");
    EXPECT_EQ(msgBox(text, MsgBoxButtons::YesNoCancel, MsgBoxIcon::Question, QStringLiteral("Print Map")),
              MsgBoxResult::Cancel);
    const RecordedMessage &last = services.messages.messages().back();
    EXPECT_EQ(last.text, text); // kept byte for byte, CR included
    EXPECT_EQ(last.title, "Print Map");
    EXPECT_EQ(last.icon, MsgBoxIcon::Question);
    EXPECT_TRUE(last.scripted);
    // Four unscripted boxes plus the scripted one.
    EXPECT_EQ(services.messages.messages().size(), 5u);
}

TEST(MessageBoxes, StrictScriptAndImpossibleAnswersAreScriptErrors)
{
    RecordingServices services;
    services.messages.answerNext(MsgBoxResult::Yes);
    EXPECT_THROW(msgBox(QStringLiteral("No Records Found")), ScriptError); // Yes is not a button of OK only

    // In strict mode, a box with no queued answer is an error instead of taking the first button.
    services.messages.setRequireScriptedAnswers(true);
    EXPECT_THROW(msgBox(QStringLiteral("Invalid Record Number")), ScriptError);
    // Both boxes are recorded even though each one threw.
    EXPECT_EQ(services.messages.texts(), (QStringList{"No Records Found", "Invalid Record Number"}));
}

TEST(Screen, PointerIsOneValueAndMessagesNoteIt)
{
    RecordingServices services;
    // A long operation: hourglass, nested hourglass, default once, then its result message.
    screen().setMousePointer(Pointer::Hourglass);
    msgBox(QStringLiteral("during"));
    screen().setMousePointer(Pointer::Hourglass);
    screen().setMousePointer(Pointer::Default);
    msgBox(QStringLiteral("0 Record(s)"));
    screen().setMousePointer(Pointer::Arrow);

    // Every change is recorded as its number, and the repeated hourglass is not merged; a single
    // Default follows two hourglasses.
    EXPECT_EQ(services.screen.changes(), (std::vector<int>{11, 11, 0, 1}));
    EXPECT_EQ(screen().MousePointer(), Pointer::Arrow);
    ASSERT_EQ(services.messages.messages().size(), 2u);
    // Each message records the pointer showing when it came up: the hourglass during the
    // operation, and the default after it.
    EXPECT_EQ(services.messages.messages()[0].pointer, Pointer::Hourglass);
    EXPECT_EQ(services.messages.messages()[1].pointer, Pointer::Default);
}

TEST(QtScreen, DefaultUndoesAnyNumberOfHourglasses)
{
    QtScreen real;
    real.setMousePointer(Pointer::Hourglass);
    real.setMousePointer(Pointer::Hourglass);
    // Qt keeps override cursors on a stack, and two hourglasses push two wait cursors.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    real.setMousePointer(Pointer::Default);
    // One Default pops them all, leaving no override cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_GT(real.Width(), 0);
}

TEST(PrintDialog, FlagsPointerAndCancelAreRecorded)
{
    RecordingServices services;
    CommonDialog CommonDialog1;
    CommonDialog1.Flags = PrintDialogFlags::DisablePrintToFile | PrintDialogFlags::HidePrintToFile
        | PrintDialogFlags::NoPageNums | PrintDialogFlags::NoSelection;
    services.printDialog.answerNext(false);
    // The queued false answers the first showing only; the second showing confirms by default.
    EXPECT_FALSE(CommonDialog1.ShowPrinter());
    EXPECT_TRUE(CommonDialog1.ShowPrinter());
    ASSERT_EQ(services.printDialog.showings().size(), 2u);
    // The flags are recorded as the number passed, not as separate choices.
    EXPECT_EQ(services.printDialog.showings()[0].flags, 0x18000C);
    EXPECT_EQ(services.printDialog.showings()[0].pointer, Pointer::Default);
    EXPECT_FALSE(services.printDialog.showings()[0].confirmed);
}

TEST(Launcher, RecordsCommandLinesAndTheRealOneReportsFailure)
{
    RecordingServices services;
    const QString line = QStringLiteral("c:\\program files\\accessories\\mspaint.exe map.bmp");
    // The recording launcher starts nothing, reports success and keeps the command line and window
    // style.
    EXPECT_TRUE(launcher().start(line, WindowStyle::MaximizedFocus));
    ASSERT_EQ(services.launcher.launches().size(), 1u);
    EXPECT_EQ(services.launcher.launches()[0].commandLine, line);
    EXPECT_EQ(services.launcher.launches()[0].style, WindowStyle::MaximizedFocus);

    ProcessLauncher real;
    // The real launcher returns false both for an empty command line and for a program that does
    // not exist.
    EXPECT_FALSE(real.start(QString(), WindowStyle::NormalFocus));
    EXPECT_FALSE(real.start(QStringLiteral("/nonexistent/korvis-no-such-program map.bmp"), WindowStyle::NormalFocus));
}

TEST(QtMessageBoxes, ABoxIsAtLeastAsWideAsItsTitleInABoldCaption)
{
    // A short message under a long title: the box's own sizing looks only at the text and buttons.
    const QString title = QStringLiteral("Tarrow Basin Records Service - Update Program");
    int shownWidth = 0;
    QFont shownFont;
    // A zero-delay single shot runs once the box's modal event loop is running, so the box can be
    // measured and then closed.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        shownWidth = box->width();
        shownFont = box->font();
        box->accept();
    });
    QtMessageBoxes boxes;
    boxes.show({QStringLiteral("1 Record(s)"), MsgBoxButtons::OKOnly, MsgBoxIcon::None, title});
    QFont bold = shownFont;
    bold.setBold(true);
    // Beside the caption, the title bar has an icon and three buttons at least as wide as the
    // caption's line is high.
    const QFontMetrics metrics(bold);
    // The caption is measured in bold from the box's own font; four line heights allow for the
    // title bar's icon and its three buttons.
    EXPECT_GE(shownWidth, metrics.horizontalAdvance(title) + 4 * metrics.height());
}
