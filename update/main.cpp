// The update program: the window runtime, then the start-up procedure.

#include "update/start/general.h"
#include "shared/lockwaitpointer.h"

#include "platform/engine/filelock.h"
#include "platform/ui/application.h"

int main(int argc, char **argv)
{
    // A write past the file-size limit then fails with a message naming the file.
    korvis::engine::reportFileSizeLimitAsError();
    // Another program's write is waited for with the hourglass showing.
    korvis::shared::showLockWaitsWithHourglass();
    korvis::ui::Application app(argc, argv);
    return app.run([] { korvis::update::Main(); });
}
