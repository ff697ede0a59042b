/*
 * Runs a printout after saving the printer's font and unit. On any exception it drops the open
 * document and restores them. A printer failure then becomes one message and a false result, and
 * any other exception is rethrown.
 */
#include "platform/ui/printjob.h"

#include "platform/ui/printer.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

namespace korvis::ui {

bool runPrintJob(const std::function<void()> &printout)
{
    Printer &p = printer();
    const PrinterFont font = p.font();
    const ScaleModeUnit unit = p.ScaleMode();
    const auto putBack = [&] {
        p.AbortDoc();
        p.setFont(font);
        p.setScaleMode(unit);
    };
    try {
        printout();
    } catch (const PrintError &error) {
        putBack();
        screen().setMousePointer(Pointer::Default);
        msgBox(PrintFailedText + error.reason(), MsgBoxButtons::OKOnly, MsgBoxIcon::Exclamation);
        return false;
    } catch (...) {
        putBack();
        throw;
    }
    return true;
}

} // namespace korvis::ui
