/*
 * Derives a map control's scale from its extent width and pixel width, and formats the scale and
 * the pointer's map coordinates as the status bar texts.
 */
#include "mapscale.h"

#include "platform/map/mapcontrol.h"
#include "platform/ui/twips.h"

#include <QLocale>

namespace korvis::shared {

double mapScaleOf(const map::MapControl &map)
{
    // The control's width is in pixels; converting it to twips lets computeMapScale count inches.
    return computeMapScale(map.Extent().Width(), ui::pixelsToTwips(map.width()));
}

QString scaleText(double mapScale)
{
    // 'f' with no decimals keeps large scales in plain digits; QString::number never uses the
    // user's locale.
    return QStringLiteral("Scale 1\":") + QString::number(mapScale, 'f', 0);
}

QString coordinateComponentText(double value)
{
    // For example 1234.5678 becomes "1234.56", -0.125 becomes "-0.12", and 12.3 and 5 stay as they
    // are.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0 && text.size() > point + 3)
        text.truncate(point + 3);
    return text;
}

QString coordinateText(double easting, double northing)
{
    return QStringLiteral("East:") + coordinateComponentText(easting) + QStringLiteral(" North:")
        + coordinateComponentText(northing);
}

QString coordinateTextAt(const map::MapControl &map, double x, double y)
{
    // Converts the control's pixel position to map coordinates before formatting.
    const map::Point p = map.ToMapPoint(x, y);
    return coordinateText(p.X(), p.Y());
}

} // namespace korvis::shared
