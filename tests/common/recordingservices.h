#pragma once

#include "tests/common/recorders.h"

#include <memory>

namespace korvis::ui {

/**
 * Installs a recorder for every service for its lifetime, for tests: message boxes, screen,
 * modal host, print dialog, printer, launcher and program end. On destruction every window still
 * loaded is dropped (without its unload handlers) and deleted, and the previous services return.
 */
class RecordingServices
{
public:
    RecordingServices();
    ~RecordingServices();
    RecordingServices(const RecordingServices &) = delete;
    RecordingServices &operator=(const RecordingServices &) = delete;

    RecordingMessageBoxes &messages;
    RecordingScreen &screen;
    ScriptedModalHost &modal;
    RecordingPrintDialog &printDialog;
    RecordingPrinter &printer;
    RecordingLauncher &launcher;
    RecordingProgramEnd &end;

private:
    struct Installed;
    std::unique_ptr<Installed> mInstalled;

    RecordingServices(std::unique_ptr<Installed> installed);
};

} // namespace korvis::ui
