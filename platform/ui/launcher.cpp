#include "platform/ui/launcher.h"

#include <QProcess>

namespace korvis::ui {

bool ProcessLauncher::start(const QString &commandLine, WindowStyle)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

bool RecordingLauncher::start(const QString &commandLine, WindowStyle style)
{
    mLaunches.push_back(RecordedLaunch{commandLine, style});
    return mResult;
}

} // namespace korvis::ui
