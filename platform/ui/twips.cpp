/*
 * Converts between twips and logical pixels at TwipsPerPixel and applies twips rectangles to Qt
 * widgets. Twips become pixels by rounding to the nearest pixel, but pixels become twips by exact
 * multiplication. A geometry read back is therefore always a multiple of 15 twips. Widths and
 * heights below zero are clamped to zero before they reach Qt; positions are not.
 */
#include "platform/ui/twips.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace korvis::ui {

int twipsToPixels(double twips)
{
    // std::lround rounds halves away from zero: 22.5 twips is 1.5 pixels and gives 2, and -7.5
    // twips gives -1.
    return int(std::lround(twips / TwipsPerPixel));
}

int pixelsToTwips(int pixels)
{
    return pixels * TwipsPerPixel;
}

QRect twipsToPixels(const TwipsRect &rect)
{
    // Only the size is clamped; a negative left or top passes through unchanged.
    return QRect(twipsToPixels(rect.left), twipsToPixels(rect.top), std::max(0, twipsToPixels(rect.width)),
                 std::max(0, twipsToPixels(rect.height)));
}

void setTwipsGeometry(QWidget &widget, double left, double top, double width, double height)
{
    widget.setGeometry(twipsToPixels(TwipsRect{left, top, width, height}));
}

void setTwipsGeometry(QWidget &widget, const TwipsRect &rect)
{
    widget.setGeometry(twipsToPixels(rect));
}

void moveTwips(QWidget &widget, double left, double top)
{
    QPoint target(twipsToPixels(left), twipsToPixels(top));
    // A window's position is read back as its client area; QWidget::move places the frame, so
    // take the frame's offset off to keep the two in agreement.
    if (widget.isWindow())
        target -= widget.geometry().topLeft() - widget.pos();
    widget.move(target);
}

void resizeTwips(QWidget &widget, double width, double height)
{
    widget.resize(std::max(0, twipsToPixels(width)), std::max(0, twipsToPixels(height)));
}

TwipsRect twipsGeometry(const QWidget &widget)
{
    const QRect g = widget.geometry();
    // Each value read back is a multiple of 15: a width set as 100 twips becomes 7 pixels and
    // reads back as 105.
    return TwipsRect{double(pixelsToTwips(g.x())), double(pixelsToTwips(g.y())), double(pixelsToTwips(g.width())),
                     double(pixelsToTwips(g.height()))};
}

} // namespace korvis::ui
