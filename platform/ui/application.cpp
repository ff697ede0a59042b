#include "platform/ui/application.h"

#include "platform/ui/captionfit.h"
#include "platform/ui/desktopcheck.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/programend.h"
#include "platform/ui/services.h"

#include <QWidget>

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

int Application::run(const std::function<void()> &startUp)
{
    startDesktopCheckFromEnvironment();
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
