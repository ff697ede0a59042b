#include "fixtures.h"

#include <shapefil.h>

#include <stdexcept>

namespace korvis::test {

std::shared_ptr<map::DataSet> writeDataSet(const std::string &name, int shapeType,
                                           const std::vector<FixtureFeature> &features)
{
    const int shpType = shapeType == 21 ? SHPT_POINT : shapeType == 22 ? SHPT_ARC : SHPT_POLYGON;
    SHPHandle shp = SHPCreate(name.c_str(), shpType);
    DBFHandle dbf = DBFCreate(name.c_str());
    if (!shp || !dbf)
        throw std::runtime_error("cannot write fixture " + name);
    DBFAddField(dbf, "Name", FTString, 20, 0);
    DBFAddField(dbf, "drawcode", FTInteger, 4, 0);
    DBFAddField(dbf, "yoffset", FTDouble, 12, 2);
    for (const FixtureFeature &f : features) {
        std::vector<double> x, y;
        std::vector<int> starts;
        for (const QPolygonF &part : f.parts) {
            starts.push_back(int(x.size()));
            for (const QPointF &p : part) {
                x.push_back(p.x());
                y.push_back(p.y());
            }
        }
        SHPObject *object = SHPCreateObject(shpType, -1, int(starts.size()), starts.data(), nullptr,
                                            int(x.size()), x.data(), y.data(), nullptr, nullptr);
        const int id = SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, id, 0, f.name.toUtf8().constData());
        DBFWriteIntegerAttribute(dbf, id, 1, f.code);
        DBFWriteDoubleAttribute(dbf, id, 2, f.yoffset);
    }
    SHPClose(shp);
    DBFClose(dbf);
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
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++count;
    return count;
}

} // namespace korvis::test
