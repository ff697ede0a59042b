#pragma once

#include <QFont>
#include <QString>

namespace korvis::shared {

/// The font of a window design given in points. The size is set in pixels (20 twips a point, 15
/// twips a pixel) so that texts fit their twips-sized controls at any screen resolution.
QFont designFont(const QString &family, double points, bool bold = false, bool italic = false);

/// The designs' dialog face "MS Sans Serif" (the machine's sans-serif face stands in for it).
QFont sansSerifFont(double points, bool bold = false, bool italic = false);

} // namespace korvis::shared
