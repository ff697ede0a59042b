// The viewer program: the window runtime, then the start-up procedure.

#include "viewer/start/general.h"
#include "shared/lockwaitpointer.h"

#include "platform/engine/filelock.h"
#include "platform/ui/application.h"
#include "platform/ui/programend.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

/**
 * For timing the start from outside (bench/start): with KORVIS_START_TIMING set, once the main
 * window's map has painted its first picture the program writes the monotonic clock in nanoseconds
 * ("map drawn NS") to its standard output and ends, without the shutdown's compaction.
 */
class FirstMapPicture : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!mSeen && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("Map1")) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window()->objectName() == QLatin1String("frmSpatial")) {
                mSeen = true;
                // After the paint event: the picture is then drawn and handed to the screen.
                QTimer::singleShot(0, this, [] {
                    const auto now = std::chrono::steady_clock::now().time_since_epoch();
                    std::printf("map drawn %lld\n",
                                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                    std::fflush(stdout);
                    korvis::ui::End(0);
                });
            }
        }
        return false;
    }

private:
    bool mSeen = false;
};

} // namespace

int main(int argc, char **argv)
{
    // A write past the file-size limit then fails with a message naming the file.
    korvis::engine::reportFileSizeLimitAsError();
    // Another program's write is waited for with the hourglass showing.
    korvis::shared::showLockWaitsWithHourglass();
    korvis::ui::Application app(argc, argv);
    if (!qEnvironmentVariableIsEmpty("KORVIS_START_TIMING"))
        app.installEventFilter(new FirstMapPicture(&app));
    return app.run([] { korvis::viewer::Main(); });
}
