/*
 * Runs a program from its start-up to an exit code. The start-up and every event dispatched
 * through notify pass through runGuarded, so an escaping error ends the program through the
 * boundary. run starts the optional desktop check, then the start-up, and enters the event loop
 * only when the program has not ended and a top-level window is visible. A code recorded by
 * programEnd wins over the loop's own.
 */
#include "platform/ui/application.h"

#include "platform/ui/captionfit.h"
#include "platform/ui/desktopcheck.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/programend.h"
#include "platform/ui/services.h"

#include <QDir>
#include <QLibrary>
#include <QWidget>

#include <cstdio>

namespace korvis::ui {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setStyle(new CaptionStyle);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool startDesktopCheckFromEnvironment(QString &error)
{
    const QString script = qEnvironmentVariable("KORVIS_DESKTOP_CHECK");
    if (script.isEmpty())
        return true;
    // Never unloaded: the check runs for the rest of the program.
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kDesktopCheckLibrary)));
    // entry stays null when the library does not load or lacks the entry symbol; both cases report
    // the loader's error string.
    const auto entry = library.load() ? reinterpret_cast<DesktopCheckEntry>(library.resolve(kDesktopCheckEntry)) : nullptr;
    if (!entry) {
        error = QStringLiteral("The desktop check cannot start: %1").arg(library.errorString());
        return false;
    }
    entry(script, &windowProblems);
    return true;
}

int Application::run(const std::function<void()> &startUp)
{
    // A check asked for and not run would leave the program waiting for input nobody gives.
    if (QString error; !startDesktopCheckFromEnvironment(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    runGuarded(startUp);
    if (programEnd().hasEnded())
        return programEnd().exitCode();
    bool anyShown = false;
    for (QWidget *widget : QApplication::topLevelWidgets())
        anyShown = anyShown || widget->isVisible();
    if (!anyShown)
        return 0;
    const int code = exec();
    return programEnd().hasEnded() ? programEnd().exitCode() : code;
}

} // namespace korvis::ui
