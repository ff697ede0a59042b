#include "shared/designfont.h"

#include "platform/ui/twips.h"

#include <QStringList>

#include <cmath>

namespace korvis::shared {

QFont designFont(const QString &family, double points, bool bold, bool italic)
{
    QFont font;
    // Faces with the designs' metrics come first where the machine lacks the design's own.
    font.setFamilies(QStringList{family, QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, int(std::lround(points * 20.0 / ui::TwipsPerPixel))));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QFont sansSerifFont(double points, bool bold, bool italic)
{
    return designFont(QStringLiteral("MS Sans Serif"), points, bold, italic);
}

} // namespace korvis::shared
