/*
 * Splits a command line into program and arguments and starts it detached, without waiting; the
 * window style is not used.
 */
#include "platform/ui/launcher.h"

#include <QProcess>

namespace korvis::ui {

bool ProcessLauncher::start(const QString &commandLine, WindowStyle)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    // A blank command line splits into nothing, so there is nothing to start.
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

} // namespace korvis::ui
