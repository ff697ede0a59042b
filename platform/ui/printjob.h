#pragma once

#include <QString>

#include <functional>

namespace korvis::ui {

/// The start of the one message a failed printout shows; the printer's reason follows it.
inline const QString PrintFailedText = QStringLiteral("Printing failed: ");

/**
 * Runs one printout on ui::printer(). A failure of the printer (PrintError) at any point ends it
 * cleanly: the unfinished document is dropped unsent, the printer's font and unit are put back as
 * they were before the printout, the pointer returns to the default and one message says that
 * printing failed and why. The program goes on. Returns true when the printout ran to its end.
 *
 * Any other error still reaches the error boundary, but leaves no half-open document behind.
 */
bool runPrintJob(const std::function<void()> &printout);

} // namespace korvis::ui
