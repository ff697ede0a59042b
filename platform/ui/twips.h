#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace korvis::ui {

/// Window positions and sizes are given in twips (1/1440 inch); one logical pixel is 15 twips
/// everywhere in the system.
inline constexpr int TwipsPerPixel = 15;

/// Twips to logical pixels, rounded to the nearest pixel.
int twipsToPixels(double twips);
/// Logical pixels to twips.
int pixelsToTwips(int pixels);

/// A rectangle in twips: left, top, width, height.
struct TwipsRect
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    bool operator==(const TwipsRect &) const = default;
};

/// Places and sizes \a widget from twips. A negative width or height counts as zero, so no control
/// ever gets a negative size. For a top-level window the rectangle is its client area.
void setTwipsGeometry(QWidget &widget, double left, double top, double width, double height);
void setTwipsGeometry(QWidget &widget, const TwipsRect &rect);

/// Gives a newly made control its place in twips and hands it back, so a window builds each control
/// in one line.
template <class W>
W *placed(W *widget, double left, double top, double width, double height)
{
    setTwipsGeometry(*widget, left, top, width, height);
    return widget;
}

/// As above, and names the control so that tests and the window's code can find it.
template <class W>
W *placed(W *widget, const QString &name, double left, double top, double width, double height)
{
    widget->setObjectName(name);
    return placed(widget, left, top, width, height);
}

/// Moves \a widget without changing its size.
void moveTwips(QWidget &widget, double left, double top);
/// Resizes \a widget without moving it; negative sizes count as zero.
void resizeTwips(QWidget &widget, double width, double height);

/// The widget's geometry read back in twips (for a top-level window: its client area).
TwipsRect twipsGeometry(const QWidget &widget);

/// The pixel rectangle for a twips rectangle (negative sizes count as zero).
QRect twipsToPixels(const TwipsRect &rect);

} // namespace korvis::ui
