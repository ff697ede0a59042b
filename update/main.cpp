// The update program: the window runtime, then the start-up procedure.

#include "update/start/general.h"

#include "platform/ui/application.h"

int main(int argc, char **argv)
{
    korvis::ui::Application app(argc, argv);
    return app.run([] { korvis::update::Main(); });
}
