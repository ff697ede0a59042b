/*
 * Decides which errors reaching the error boundary are file faults the program survives, shows
 * their message in a critical OK box, and installs or removes that decision as the boundary's
 * handler.
 */
#include "shared/filefault.h"

#include "platform/engine/engineerror.h"
#include "platform/map/maperror.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/services.h"

namespace korvis::shared {

bool reportFileFault(const std::exception &error)
{
    // Engine errors survive only when flagged as file faults; every map error survives.
    if (const auto *engineError = dynamic_cast<const engine::EngineError *>(&error)) {
        if (!engineError->isFileFault())
            return false;
        ui::msgBox(engineError->message(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical);
        return true;
    }
    if (const auto *mapError = dynamic_cast<const map::MapError *>(&error)) {
        ui::msgBox(mapError->message(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical);
        return true;
    }
    return false;
}

void survivingFileFaults(bool on)
{
    // An empty handler takes the decision away again.
    ui::setFileFaultHandler(on ? ui::FileFaultHandler(reportFileFault) : ui::FileFaultHandler());
}

} // namespace korvis::shared
