/*
 * Swaps every UI service for a recorder for one object's lifetime, then puts the earlier services
 * back when the object dies. The recorders live in a heap-held Installed block, and the public
 * references point into it. The constructor installs each recorder through Services and keeps the
 * service each setter returns, so the destructor can hand it back.
 */
#include "tests/common/recordingservices.h"

#include "platform/ui/forms.h"
#include "platform/ui/services.h"

namespace korvis::ui {

// Owns the recorders and the services they displaced; the shared pointers keep each recorder alive
// for as long as Services still holds it.
struct RecordingServices::Installed
{
    std::shared_ptr<RecordingMessageBoxes> messages = std::make_shared<RecordingMessageBoxes>();
    std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
    std::shared_ptr<ScriptedModalHost> modal = std::make_shared<ScriptedModalHost>();
    std::shared_ptr<RecordingPrintDialog> printDialog = std::make_shared<RecordingPrintDialog>();
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<RecordingProgramEnd> end = std::make_shared<RecordingProgramEnd>();

    std::shared_ptr<MessageBoxes> previousMessages;
    std::shared_ptr<Screen> previousScreen;
    std::shared_ptr<ModalHost> previousModal;
    std::shared_ptr<PrintDialog> previousPrintDialog;
    std::shared_ptr<Printer> previousPrinter;
    std::shared_ptr<ProgramLauncher> previousLauncher;
    std::shared_ptr<ProgramEnd> previousEnd;
};

// Delegates so that the Installed block exists before the reference members bind to its recorders.
RecordingServices::RecordingServices() : RecordingServices(std::make_unique<Installed>()) {}

// The references bind before mInstalled takes ownership; moving the unique_ptr leaves the
// recorders where they are, so the references stay valid.
RecordingServices::RecordingServices(std::unique_ptr<Installed> installed)
    : messages(*installed->messages)
    , screen(*installed->screen)
    , modal(*installed->modal)
    , printDialog(*installed->printDialog)
    , printer(*installed->printer)
    , launcher(*installed->launcher)
    , end(*installed->end)
    , mInstalled(std::move(installed))
{
    auto &s = *mInstalled;
    s.previousMessages = Services::setMessageBoxes(s.messages);
    s.previousScreen = Services::setScreen(s.screen);
    s.previousModal = Services::setModalHost(s.modal);
    s.previousPrintDialog = Services::setPrintDialog(s.printDialog);
    s.previousPrinter = Services::setPrinter(s.printer);
    s.previousLauncher = Services::setLauncher(s.launcher);
    s.previousEnd = Services::setProgramEnd(s.end);
}

// Windows are discarded and deleted while the recorders are still installed; only then is each
// earlier service set back.
RecordingServices::~RecordingServices()
{
    Forms::discardAll();
    Forms::deleteUnloaded();
    auto &s = *mInstalled;
    Services::setMessageBoxes(s.previousMessages);
    Services::setScreen(s.previousScreen);
    Services::setModalHost(s.previousModal);
    Services::setPrintDialog(s.previousPrintDialog);
    Services::setPrinter(s.previousPrinter);
    Services::setLauncher(s.previousLauncher);
    Services::setProgramEnd(s.previousEnd);
}

} // namespace korvis::ui
