/*
 * Holds one replaceable instance of each platform service in a function-local static slot. Each
 * accessor creates the production implementation on first use when nothing was set. Each setter
 * swaps in another one and returns the previous, so the caller can put it back later. msgBox shows
 * nothing once the program has ended.
 */
#include "platform/ui/services.h"

#include "platform/ui/launcher.h"
#include "platform/ui/modalhost.h"
#include "platform/ui/printdialog.h"
#include "platform/ui/programend.h"
#include "platform/ui/qtprinter.h"
#include "platform/ui/screen.h"

namespace korvis::ui {

namespace {

template <class Service>
struct Slot
{
    std::shared_ptr<Service> current;

    // Passing null clears the slot, so the next get creates the production service again.
    std::shared_ptr<Service> replace(std::shared_ptr<Service> service)
    {
        auto previous = std::move(current);
        current = std::move(service);
        return previous;
    }

    template <class Production>
    Service &get()
    {
        // Creation is lazy, so when a service is set before first use, the production one is never
        // built.
        if (!current)
            current = std::make_shared<Production>();
        return *current;
    }
};

Slot<MessageBoxes> &messageBoxSlot()
{
    // A static inside a function is built on its first call, so the slot exists whatever order
    // other files' statics start in.
    static Slot<MessageBoxes> slot;
    return slot;
}
Slot<Screen> &screenSlot()
{
    static Slot<Screen> slot;
    return slot;
}
Slot<ModalHost> &modalHostSlot()
{
    static Slot<ModalHost> slot;
    return slot;
}
Slot<PrintDialog> &printDialogSlot()
{
    static Slot<PrintDialog> slot;
    return slot;
}
Slot<Printer> &printerSlot()
{
    static Slot<Printer> slot;
    return slot;
}
Slot<ProgramLauncher> &launcherSlot()
{
    static Slot<ProgramLauncher> slot;
    return slot;
}
Slot<ProgramEnd> &programEndSlot()
{
    static Slot<ProgramEnd> slot;
    return slot;
}

} // namespace

std::shared_ptr<MessageBoxes> Services::setMessageBoxes(std::shared_ptr<MessageBoxes> service)
{
    return messageBoxSlot().replace(std::move(service));
}
std::shared_ptr<Screen> Services::setScreen(std::shared_ptr<Screen> service)
{
    return screenSlot().replace(std::move(service));
}
std::shared_ptr<ModalHost> Services::setModalHost(std::shared_ptr<ModalHost> service)
{
    return modalHostSlot().replace(std::move(service));
}
std::shared_ptr<PrintDialog> Services::setPrintDialog(std::shared_ptr<PrintDialog> service)
{
    return printDialogSlot().replace(std::move(service));
}
std::shared_ptr<Printer> Services::setPrinter(std::shared_ptr<Printer> service)
{
    return printerSlot().replace(std::move(service));
}
std::shared_ptr<ProgramLauncher> Services::setLauncher(std::shared_ptr<ProgramLauncher> service)
{
    return launcherSlot().replace(std::move(service));
}
std::shared_ptr<ProgramEnd> Services::setProgramEnd(std::shared_ptr<ProgramEnd> service)
{
    return programEndSlot().replace(std::move(service));
}

MessageBoxes &messageBoxes()
{
    return messageBoxSlot().get<QtMessageBoxes>();
}
Screen &screen()
{
    return screenSlot().get<QtScreen>();
}
ModalHost &modalHost()
{
    return modalHostSlot().get<EventLoopModalHost>();
}
PrintDialog &printDialog()
{
    return printDialogSlot().get<QtPrintDialog>();
}
Printer &printer()
{
    return printerSlot().get<QtPrinter>();
}
ProgramLauncher &launcher()
{
    return launcherSlot().get<ProcessLauncher>();
}
ProgramEnd &programEnd()
{
    return programEndSlot().get<ApplicationEnd>();
}

MsgBoxResult msgBox(const QString &text, MsgBoxButtons buttons, MsgBoxIcon icon, const QString &title)
{
    // Once the program has ended no box is shown; ProgramEnded is thrown with the recorded exit
    // code, so the caller's code stops here.
    if (programEnd().hasEnded())
        throw ProgramEnded{programEnd().exitCode()};
    return messageBoxes().show(MessageRequest{text, buttons, icon, title});
}

} // namespace korvis::ui
