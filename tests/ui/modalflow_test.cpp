/*
 * Checks modal flow under the scripted modal host of RecordingServices: each window shown modally
 * runs the script registered for its type or name, and a script may press buttons that open
 * further modal windows. A window still loaded after its script is closed as by the title bar. An
 * unexpected window raises ScriptError. The real EventLoopModalHost returns once the shown window
 * unloads itself. The dialog passes its choice back through the global PrintChoice, which the
 * fixture seeds with "stale" to show that the caller clears it.
 */
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "platform/ui/services.h"

#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace korvis::ui;

namespace {

// The dialog's only way back to its caller; empty means no choice was made.
QString PrintChoice;

/// A choice dialog: each button sets the choice (or not) and unloads the dialog.
class frmPrintQry : public Form
{
public:
    frmPrintQry() : Form(QStringLiteral("frmPrintQry"))
    {
        cmdEight = new QPushButton(QStringLiteral("Current Eight Records"), this);
        cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
        connect(cmdEight, &QPushButton::clicked, this, guarded([this] {
                    PrintChoice = QStringLiteral("eight");
                    // Unloading is what ends the dialog's modal showing.
                    Unload();
                }));
        connect(cmdCancel, &QPushButton::clicked, this, guarded([this] { Unload(); }));
    }
    QPushButton *cmdEight;
    QPushButton *cmdCancel;
};

/// A window whose Print button asks the dialog modally and reports what came back.
class frmBrowMulti : public Form
{
public:
    frmBrowMulti() : Form(QStringLiteral("frmBrowMulti"))
    {
        CMDprint = new QPushButton(QStringLiteral("Print"), this);
        connect(CMDprint, &QPushButton::clicked, this, guarded([this] { CMDprint_Click(); }));
    }
    QPushButton *CMDprint;

private:
    void CMDprint_Click()
    {
        // Cleared first, so a dialog closed without a choice reports "nothing" rather than an
        // earlier value.
        PrintChoice.clear();
        Forms::get<frmPrintQry>()->showModal();
        msgBox(PrintChoice.isEmpty() ? QStringLiteral("nothing") : PrintChoice);
    }
};

class ModalFlow : public ::testing::Test
{
protected:
    // A value CMDprint_Click must wipe, so a leftover choice would show up as "stale".
    void SetUp() override { PrintChoice = QStringLiteral("stale"); }
    RecordingServices services;
};

} // namespace

TEST_F(ModalFlow, ScriptPressesButtonsThroughNestedModalWindows)
{
    int depthInDialog = 0;
    bool dialogWasVisible = false;
    // The outer script presses Print, which nests the dialog, then unloads its own window so that
    // its showModal returns.
    services.modal.expect<frmBrowMulti>([](frmBrowMulti &window) {
        window.CMDprint->click();
        window.Unload();
    });
    // Registered by name, so the script gets a Form and casts it to reach the button.
    services.modal.expect(QStringLiteral("frmPrintQry"), [&](Form &dialog) {
        depthInDialog = services.modal.depth();
        dialogWasVisible = dialog.isVisible();
        static_cast<frmPrintQry &>(dialog).cmdEight->click();
    });

    Forms::get<frmBrowMulti>()->showModal();

    EXPECT_EQ(services.modal.shown(), (QStringList{"frmBrowMulti", "frmPrintQry"}));
    // Inside the dialog two showings are open: the outer window and the dialog.
    EXPECT_EQ(depthInDialog, 2);
    EXPECT_TRUE(dialogWasVisible);
    EXPECT_EQ(services.messages.texts(), (QStringList{"eight"}));
    // Every registered script was used.
    EXPECT_EQ(services.modal.pendingScripts(), 0);
    EXPECT_EQ(services.modal.depth(), 0);
    EXPECT_TRUE(Forms::loaded().isEmpty());
    EXPECT_FALSE(services.end.hasEnded());
}

TEST_F(ModalFlow, WindowLeftOpenByTheScriptIsClosedByItsTitleBar)
{
    // No script for the dialog: it is closed as by the title bar, leaving the choice empty.
    services.modal.expect<frmBrowMulti>([](frmBrowMulti &window) { window.CMDprint->click(); });
    Forms::get<frmBrowMulti>()->showModal();
    EXPECT_EQ(services.modal.shown(), (QStringList{"frmBrowMulti", "frmPrintQry"}));
    // The dialog had no script and was closed without a choice, so the caller reports "nothing".
    EXPECT_EQ(services.messages.texts(), (QStringList{"nothing"}));
    EXPECT_TRUE(Forms::loaded().isEmpty());

    // The next showing creates the dialog anew.
    services.modal.expect<frmPrintQry>([](frmPrintQry &dialog) { dialog.cmdCancel->click(); });
    Forms::get<frmPrintQry>()->showModal();
    // The Cancel button unloads the dialog without setting a choice.
    EXPECT_FALSE(Forms::isLoaded<frmPrintQry>());
}

TEST_F(ModalFlow, UnexpectedWindowIsAScriptError)
{
    services.modal.expect(QStringLiteral("frmQuery"), [](Form &) {});
    // Only frmQuery was expected, so showing frmPrintQry fails the script.
    EXPECT_THROW(Forms::get<frmPrintQry>()->showModal(), ScriptError);
}

TEST(EventLoopModalHost, ReturnsWhenTheWindowUnloadsItself)
{
    RecordingServices services;
    auto host = std::make_shared<EventLoopModalHost>();
    // setModalHost returns the host it replaces, which is put back at the end.
    auto previous = Services::setModalHost(host);

    frmPrintQry *dialog = Forms::get<frmPrintQry>();
    PrintChoice.clear();
    // Pressed from within the modal loop, once it runs.
    QTimer::singleShot(0, dialog->cmdEight, &QPushButton::click);
    // Runs an event loop that returns once the timer's click has unloaded the dialog.
    dialog->showModal();
    EXPECT_EQ(PrintChoice, "eight");
    EXPECT_FALSE(Forms::isLoaded<frmPrintQry>());

    Services::setModalHost(previous);
}
