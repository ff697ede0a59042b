/*
 * Sizes a widget to the line's span in twips and fills its whole area with one colour, so the
 * widget itself is the line.
 */
#include "shared/linecontrol.h"

#include "platform/ui/twips.h"

#include <QPainter>

#include <algorithm>

namespace korvis::shared {

LineControl::LineControl(QWidget *parent, double x1, double y1, double x2, double y2, const QColor &color)
    : QWidget(parent), mColor(color), mVertical(x1 == x2)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // One pixel across the line's direction; the line's own length along it.
    const double left = std::min(x1, x2);
    const double top = std::min(y1, y2);
    // The added pixel covers both end points: from x 100 to 400 the width is 300 twips plus one
    // pixel. A line whose ends differ in both x and y is laid out horizontally, across its x span
    // at the smaller y.
    const double width = mVertical ? ui::TwipsPerPixel : std::abs(x2 - x1) + ui::TwipsPerPixel;
    const double height = mVertical ? std::abs(y2 - y1) + ui::TwipsPerPixel : ui::TwipsPerPixel;
    ui::setTwipsGeometry(*this, left, top, width, height);
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), mColor);
}

} // namespace korvis::shared
