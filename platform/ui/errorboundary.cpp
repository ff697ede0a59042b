/*
 * Implements the boundary that ends the program on an uncaught error. runGuarded lets ProgramEnded
 * stop the code quietly, passes ScriptError on to the test, offers other std::exceptions to the
 * file fault handler and sends whatever is left to endWithError. endWithError records exit code 1
 * in programEnd and shows nothing once the program has ended.
 */
#include "platform/ui/errorboundary.h"

#include "platform/ui/programend.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <exception>

namespace korvis::ui {

void endWithError(const QString &message)
{
    if (programEnd().hasEnded())
        return;
    try {
        screen().setMousePointer(Pointer::Default);
        msgBox(message, MsgBoxButtons::OKOnly, MsgBoxIcon::Critical);
    } catch (const ScriptError &) {
        programEnd().end(1);
        throw;
    } catch (...) {
        // Showing the message failed too; ending cleanly matters more.
    }
    programEnd().end(1);
}

namespace {
FileFaultHandler &fileFaultHandler()
{
    static FileFaultHandler handler;
    return handler;
}
} // namespace

void setFileFaultHandler(FileFaultHandler handler)
{
    fileFaultHandler() = std::move(handler);
}

bool runGuarded(const std::function<void()> &code)
{
    try {
        code();
        return true;
    } catch (const ProgramEnded &) {
    } catch (const ScriptError &) {
        throw;
    } catch (const std::exception &error) {
        if (!programEnd().hasEnded()) {
            screen().setMousePointer(Pointer::Default);
            if (const FileFaultHandler handler = fileFaultHandler(); handler && handler(error))
                return false;
        }
        endWithError(QString::fromUtf8(error.what()));
    } catch (...) {
        endWithError(QStringLiteral("An unexpected error ended the program."));
    }
    return false;
}

} // namespace korvis::ui
