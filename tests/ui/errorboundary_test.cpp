/*
 * Checks the error boundary: a guarded handler or a runGuarded body that throws gets its message
 * shown as a critical box with the default pointer, and the program then ends with exit code 1.
 * After that end, message boxes and modal windows throw ProgramEnded instead of appearing.
 * RecordingServices captures the messages, the end calls and the modal scripts. Two local forms
 * build a nested case in which a button in an inner modal window throws while the outer window's
 * handler waits.
 */
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/services.h"

#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvis::ui;

namespace {

class frmInner : public Form
{
public:
    frmInner() : Form(QStringLiteral("frmInner"))
    {
        cmdFail = new QPushButton(this);
        // The throw escapes the lambda; guarded is what keeps it from leaving the click handler.
        connect(cmdFail, &QPushButton::clicked, this,
                guarded([] { throw std::runtime_error("Table 'catseltable' is exclusively locked"); }));
    }
    QPushButton *cmdFail;
};

class frmOuter : public Form
{
public:
    frmOuter() : Form(QStringLiteral("frmOuter"))
    {
        cmdOpen = new QPushButton(this);
        // reachedAfterModal is set only if showModal returns normally.
        connect(cmdOpen, &QPushButton::clicked, this, guarded([this] {
                    Forms::get<frmInner>()->showModal();
                    reachedAfterModal = true;
                }));
    }
    QPushButton *cmdOpen;
    bool reachedAfterModal = false;
};

} // namespace

TEST(ErrorBoundary, ErrorShowsItsMessageWithTheDefaultPointerAndEndsTheProgram)
{
    RecordingServices services;
    // Hourglass is set first, so the test can see the message box switch to the default pointer.
    screen().setMousePointer(Pointer::Hourglass);
    // runGuarded returns false when its body did not finish.
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("Disk full"); }));

    ASSERT_EQ(services.messages.messages().size(), 1u);
    const RecordedMessage &message = services.messages.messages()[0];
    EXPECT_EQ(message.text, "Disk full");
    EXPECT_EQ(message.icon, MsgBoxIcon::Critical);
    EXPECT_EQ(message.pointer, Pointer::Default);
    EXPECT_TRUE(services.end.hasEnded());
    EXPECT_EQ(services.end.exitCode(), 1);

    // Once ended, nothing more is shown and no window opens.
    EXPECT_THROW(msgBox(QStringLiteral("later")), ProgramEnded);
    EXPECT_THROW(Forms::get<frmInner>()->showModal(), ProgramEnded);
    // A second error after the end adds no message and no second end call.
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("second"); }));
    EXPECT_EQ(services.messages.messages().size(), 1u);
    EXPECT_EQ(services.end.calls(), 1);
}

TEST(ErrorBoundary, ErrorInANestedModalWindowUnwindsTheOuterHandler)
{
    RecordingServices services;
    // The script runs when frmInner is shown modally and presses its failing button.
    services.modal.expect<frmInner>([](frmInner &inner) { inner.cmdFail->click(); });
    frmOuter *outer = Forms::get<frmOuter>();

    outer->cmdOpen->click(); // nothing escapes the handlers

    EXPECT_EQ(services.messages.texts(), (QStringList{"Table 'catseltable' is exclusively locked"}));
    EXPECT_TRUE(services.end.hasEnded());
    // The error unwinds the outer handler from inside showModal, so the line after it never runs.
    EXPECT_FALSE(outer->reachedAfterModal);
    // Every modal showing was left, so the depth is back at zero.
    EXPECT_EQ(services.modal.depth(), 0);
}

TEST(ErrorBoundary, EndStopsTheCallerWithoutAMessage)
{
    RecordingServices services;
    bool after = false;
    EXPECT_FALSE(runGuarded([&] {
        // End throws to stop the caller: the next line never runs, no message is shown and the
        // exit code is 0.
        End();
        after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_TRUE(services.end.hasEnded());
    EXPECT_EQ(services.end.exitCode(), 0);
    EXPECT_TRUE(services.messages.messages().empty());
}

TEST(ErrorBoundary, GuardedHandlersTakeTheSignalArgumentsOrNone)
{
    RecordingServices services;
    QSpinBox box;
    int seen = -1;
    int calls = 0;
    // guarded takes a lambda either with the signal's int argument or with none, so both fit the
    // same signal.
    QObject::connect(&box, &QSpinBox::valueChanged, &box, guarded([&](int value) { seen = value; }));
    QObject::connect(&box, &QSpinBox::valueChanged, &box, guarded([&] { ++calls; }));
    box.setValue(7);
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(services.end.hasEnded());
}
