#pragma once

// Placing the entry windows' controls: twips geometry and a label above a box.

#include "platform/ui/twips.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace korvis::update::entry {

using ui::placed;

/// A label whose text stands above the box placed right under it.
inline QLabel *labelAbove(QWidget *parent, const QString &text, double left, double top, double width)
{
    auto *label = new QLabel(text, parent);
    ui::setTwipsGeometry(*label, left, top, width, 210);
    return label;
}

} // namespace korvis::update::entry
