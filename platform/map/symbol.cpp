/*
 * Converts the integer style codes a Symbol carries into Qt drawing types, with every unlisted
 * code falling back to the default branch. It also turns colours stored blue-green-red into
 * QColor.
 */
#include "symbol.h"

namespace korvis::map {

QColor colorFromBgr(quint32 bgr)
{
    // Red comes from the lowest byte: 0x123456 gives RGB(0x56, 0x34, 0x12), and any bits above the
    // lowest 24 are ignored.
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

MarkerShape markerShape(int style)
{
    switch (style) {
    case 1:
        return MarkerShape::Square;
    case 2:
        return MarkerShape::Triangle;
    case 3:
        return MarkerShape::Cross;
    // Code 0, negative codes and every code above 3 give a circle.
    default:
        return MarkerShape::Circle;
    }
}

Qt::PenStyle linePenStyle(int style)
{
    switch (style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    default:
        // Code 0 and every unlisted code give a solid line.
        return Qt::SolidLine;
    }
}

Qt::BrushStyle fillBrushStyle(int style)
{
    switch (style) {
    case 1:
        return Qt::NoBrush;
    case 2:
        return Qt::HorPattern;
    case 3:
        return Qt::VerPattern;
    case 4:
        return Qt::BDiagPattern;  // lines rising to the right: /
    case 5:
        return Qt::FDiagPattern;  // lines falling to the right: backslash
    case 6:
        return Qt::CrossPattern;
    case 7:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

} // namespace korvis::map
