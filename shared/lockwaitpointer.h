#pragma once

namespace korvis::shared {

/// While a statement waits for another program's lock on a database file (see the engine's
/// lockwait.h), the mouse pointer shows the hourglass; when the wait ends it is what it was before.
void showLockWaitsWithHourglass();

} // namespace korvis::shared
