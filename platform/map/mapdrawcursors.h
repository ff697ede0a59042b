#pragma once

#include <QCursor>
#include <QPixmap>

namespace korvis::map {

/// Map pointer codes understood by the map control.
enum MapPointer : int {
    PointerDefault = 0,
    PointerArrow = 1,
    PointerCross = 2,
    PointerHourglass = 11,
    PointerZoomIn = 51,
    PointerZoomOut = 52,
    PointerPan = 53,
};

/// The cursor shown for a map pointer code. 51 (zoom in), 52 (zoom out) and 53 (pan) are pictures
/// of our own; the others are the system's shapes. An unknown code gives the arrow.
QCursor mapPointerCursor(int code);

/// The 32 × 32 picture behind the drawn pointers 51, 52 and 53 (a null pixmap for any other code),
/// for tests and for toolbar pictures that should match the pointer.
QPixmap mapPointerPixmap(int code);

} // namespace korvis::map
