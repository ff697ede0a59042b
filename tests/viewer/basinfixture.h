#pragma once

#include "tests/common/basincopy.h"

#include <QString>

namespace korvis::viewer {
class frmSpatial;
}

namespace korvis::test {

/// Copies the sample basin (or a variant) here and loads the main window as the viewer's start does:
/// the splash is loaded first and unloaded once the main window has loaded.
viewer::frmSpatial *startMainWindowHere(const QString &variant = QString());

/// Closes the catalogue if a test left it open and puts the viewer's globals back to their start.
void resetViewerState();

} // namespace korvis::test
