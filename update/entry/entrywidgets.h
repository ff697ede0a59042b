#pragma once

// Placing the entry windows' controls: twips geometry and a label above a box.

#include "platform/ui/twips.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace korvis::update::entry {

template <class Widget>
Widget *placed(Widget *widget, const QString &name, double left, double top, double width, double height)
{
    widget->setObjectName(name);
    ui::setTwipsGeometry(*widget, left, top, width, height);
    return widget;
}

/// A label whose text stands above the box placed right under it.
inline QLabel *labelAbove(QWidget *parent, const QString &text, double left, double top, double width)
{
    auto *label = new QLabel(text, parent);
    ui::setTwipsGeometry(*label, left, top, width, 210);
    return label;
}

} // namespace korvis::update::entry
