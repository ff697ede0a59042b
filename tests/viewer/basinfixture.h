#pragma once

#include "tests/common/basincopy.h"

#include <QString>
#include <QStringList>

namespace korvis::map {
class Shape;
class Rectangle;
} // namespace korvis::map

namespace korvis::viewer {
class frmSpatial;
}

namespace korvis::test {

/// Copies the sample basin (or a variant) here and loads the main window as the viewer's start does:
/// the splash is loaded first and unloaded once the main window has loaded.
viewer::frmSpatial *startMainWindowHere(const QString &variant = QString());

/// Searches the catalogue by place as a user does in the main window: the shape drawn over
/// `extent`, intersecting features, without the area filter. Gives the catalogue ids the selection
/// then holds (the browser's script is the caller's).
QStringList catalogueIdsFoundByPlace(viewer::frmSpatial &window, const map::Shape &shape, const map::Rectangle &extent);

/// Closes the catalogue if a test left it open and puts the viewer's globals back to their start.
void resetViewerState();

} // namespace korvis::test
