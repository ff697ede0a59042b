/*
 * Turns plain feature lists into opened shapefile data sets and styled map layers, and counts
 * pixels of one colour, for the map widget tests. writeDataSet maps each FixtureFeature to a
 * record whose values follow the field order Name, drawcode, yoffset, writes the file set, then
 * opens the .shp it wrote. layerOf sets the symbol's colour and style and makes the layer visible.
 */
#include "fixtures.h"

#include "tests/common/shapefixture.h"

#include <stdexcept>

namespace korvis::test {

std::shared_ptr<map::DataSet> writeDataSet(const std::string &name, int shapeType,
                                           const std::vector<FixtureFeature> &features)
{
    QList<FixtureRecord> records;
    for (const FixtureFeature &f : features)
        records.append({f.parts, {f.name, f.code, f.yoffset}});
    writeShapeFixture(QString::fromStdString(name), shpTypeOf(shapeType),
                      {{QStringLiteral("Name"), 'C', 20}, {QStringLiteral("drawcode"), 'N', 4},
                       {QStringLiteral("yoffset"), 'F', 12, 2}},
                      records);
    return map::DataSet::open(QString::fromStdString(name + ".shp"));
}

QPolygonF box(double left, double bottom, double right, double top)
{
    // Clockwise, as shapefiles keep outer rings.
    return QPolygonF{{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

FixtureFeature feature(const QPolygonF &part, const QString &name, int code)
{
    FixtureFeature f;
    f.parts = {part};
    f.name = name;
    f.code = code;
    return f;
}

map::MapLayerPtr layerOf(const std::shared_ptr<map::DataSet> &data, const QColor &colour, int style)
{
    auto layer = std::make_shared<map::MapLayer>();
    layer->setDataSet(data);
    layer->symbol().setColor(colour);
    layer->symbol().setStyle(style);
    layer->setVisible(true);
    return layer;
}

int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    // Clipping to the image first keeps pixelColor in range, so an area wholly outside gives 0;
    // the inclusive bottom and right bounds visit every pixel of the rectangle once.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++count;
    return count;
}

} // namespace korvis::test
