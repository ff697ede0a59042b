#include "platform/ui/programend.h"

#include "platform/ui/forms.h"
#include "platform/ui/services.h"

#include <QCoreApplication>

namespace korvis::ui {

void ApplicationEnd::end(int exitCode)
{
    if (mEnded)
        return;
    mEnded = true;
    mExitCode = exitCode;
    Forms::discardAll();
    // Leaves every running event loop, modal ones included; later loops return at once.
    QCoreApplication::exit(exitCode);
}

void End(int exitCode)
{
    programEnd().end(exitCode);
    throw ProgramEnded{exitCode};
}

} // namespace korvis::ui
