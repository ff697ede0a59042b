// The viewer program: the window runtime, then the start-up procedure.

#include "viewer/start/general.h"

#include "platform/ui/application.h"

int main(int argc, char **argv)
{
    korvis::ui::Application app(argc, argv);
    return app.run([] { korvis::viewer::Main(); });
}
