#pragma once

#include <exception>

namespace korvis::shared {

/// What both programs do, once started, with a fault of a file outside them that reached the
/// error boundary: a damaged, unreadable or locked database, or a data set that cannot be read.
/// Shows the error's message, which names the file and what is wrong with it, and returns true
/// so the program goes on; any other error returns false, and the error boundary ends the program.
bool reportFileFault(const std::exception &error);

/// Lets the error boundary hand file faults to reportFileFault() (from the end of the start on),
/// or, with false, end the program for them again (while a start runs).
void survivingFileFaults(bool on);

} // namespace korvis::shared
