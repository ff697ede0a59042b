#include "shared/lockwaitpointer.h"

#include "platform/engine/lockwait.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QCoreApplication>
#include <QThread>

#include <optional>

namespace korvis::shared {

void showLockWaitsWithHourglass()
{
    engine::setLockWaitObserver([](bool waiting) {
        // Readers on threads of their own wait unseen; the pointer is the window thread's.
        if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        // Waits do not nest: a statement ends its wait before the next one can begin.
        static std::optional<int> before;
        if (waiting && !before) {
            before = ui::screen().MousePointer();
            ui::screen().setMousePointer(ui::Pointer::Hourglass);
        } else if (!waiting && before) {
            ui::screen().setMousePointer(*before);
            before.reset();
        }
    });
}

} // namespace korvis::shared
