#pragma once

#include "platform/ui/messagebox.h"

#include <QString>

#include <memory>

namespace korvis::ui {

class ModalHost;
class PrintDialog;
class Printer;
class ProgramEnd;
class ProgramLauncher;
class Screen;

/**
 * The services every window uses: message boxes, the screen, modal showing, the print dialog,
 * the printer, the program launcher and the program end.
 *
 * Each is production by default (created on first use); tests install recorders of their
 * own. A setter takes the new service (nullptr restores the production default)
 * and returns the previous one, so a caller can put it back.
 */
class Services
{
public:
    static std::shared_ptr<MessageBoxes> setMessageBoxes(std::shared_ptr<MessageBoxes> service);
    static std::shared_ptr<Screen> setScreen(std::shared_ptr<Screen> service);
    static std::shared_ptr<ModalHost> setModalHost(std::shared_ptr<ModalHost> service);
    static std::shared_ptr<PrintDialog> setPrintDialog(std::shared_ptr<PrintDialog> service);
    static std::shared_ptr<Printer> setPrinter(std::shared_ptr<Printer> service);
    static std::shared_ptr<ProgramLauncher> setLauncher(std::shared_ptr<ProgramLauncher> service);
    static std::shared_ptr<ProgramEnd> setProgramEnd(std::shared_ptr<ProgramEnd> service);
};

MessageBoxes &messageBoxes();
Screen &screen();
ModalHost &modalHost();
PrintDialog &printDialog();
/// The printer of the current document, shared by the whole program.
Printer &printer();
ProgramLauncher &launcher();
ProgramEnd &programEnd();

/// Shows a message box and returns the answer. An empty \a title means the program's title.
/// Throws ProgramEnded when the program has ended.
MsgBoxResult msgBox(const QString &text, MsgBoxButtons buttons = MsgBoxButtons::OKOnly,
                    MsgBoxIcon icon = MsgBoxIcon::None, const QString &title = QString());

} // namespace korvis::ui
