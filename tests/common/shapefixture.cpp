/*
 * Builds shapefile fixtures on disk with shapelib: each record's parts become one shape object and
 * its values one .dbf row. Both are written in the same order, so a shape and its row share an
 * index. Both files are closed on every path, including the throws.
 */
#include "tests/common/shapefixture.h"

#include <QDate>
#include <QFile>

#include <shapefil.h>

#include <stdexcept>
#include <vector>

namespace korvis::test {

namespace {

// Flattens the parts into one vertex list plus each part's start index; e.g. parts of 3 and 4
// points give starts {0, 3} and seven vertices. No parts gives a null shape.
SHPObject *shapeObject(int shpType, const QList<QPolygonF> &parts)
{
    if (parts.isEmpty())
        return SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
    std::vector<double> xs, ys;
    std::vector<int> starts;
    for (const QPolygonF &part : parts) {
        starts.push_back(int(xs.size()));
        for (const QPointF &p : part) {
            xs.push_back(p.x());
            ys.push_back(p.y());
        }
    }
    // A point shape takes only the first vertex.
    if (shpType == SHPT_POINT)
        return SHPCreateSimpleObject(shpType, 1, xs.data(), ys.data(), nullptr);
    // The -1 asks shapelib for a new shape id.
    return SHPCreateObject(shpType, -1, int(starts.size()), starts.data(), nullptr, int(xs.size()), xs.data(),
                           ys.data(), nullptr, nullptr);
}

// Chooses the writer by field type. An invalid value writes Null whatever the type, and any type
// other than C, D or L, such as N or F, is written as a double.
void writeValue(DBFHandle dbf, int record, int field, char type, const QVariant &value)
{
    if (!value.isValid()) {
        DBFWriteNULLAttribute(dbf, record, field);
    } else if (type == 'C') {
        DBFWriteStringAttribute(dbf, record, field, value.toString().toLatin1().constData());
    } else if (type == 'D') {
        // shapelib's string writer stores dates as numbers; the eight digits go in directly.
        QByteArray digits = value.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
        DBFWriteAttributeDirectly(dbf, record, field, digits.data());
    } else if (type == 'L') {
        DBFWriteLogicalAttribute(dbf, record, field, value.toBool() ? 'T' : 'F');
    } else {
        DBFWriteDoubleAttribute(dbf, record, field, value.toDouble());
    }
}

} // namespace

void writeShapeFixture(const QString &base, int shpType, const QList<FixtureField> &fields,
                       const QList<FixtureRecord> &records)
{
    const QByteArray path = QFile::encodeName(base);
    SHPHandle shp = SHPCreate(path.constData(), shpType);
    DBFHandle dbf = DBFCreate((path + ".dbf").constData());
    if (!shp || !dbf) {
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
        throw std::runtime_error("cannot write the shape fixture " + path.toStdString());
    }
    for (const FixtureField &f : fields) {
        if (DBFAddNativeFieldType(dbf, f.name.toLatin1().constData(), f.type, f.width, f.decimals) < 0) {
            SHPClose(shp);
            DBFClose(dbf);
            throw std::runtime_error("cannot add the field " + f.name.toStdString() + " to " + path.toStdString());
        }
    }
    // Record r of the shape file and row r of the table line up because shapes are appended with
    // -1 in record order. Values past the end of a record's list are written as Null.
    for (int r = 0; r < records.size(); ++r) {
        SHPObject *object = shapeObject(shpType, records[r].parts);
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        for (int f = 0; f < fields.size(); ++f)
            writeValue(dbf, r, f, fields[f].type, f < records[r].values.size() ? records[r].values[f] : QVariant());
    }
    SHPClose(shp);
    DBFClose(dbf);
}

int shpTypeOf(int shapeType)
{
    // Any code other than 21 or 22, 23 among them, gives a polygon.
    return shapeType == 21 ? SHPT_POINT : shapeType == 22 ? SHPT_ARC : SHPT_POLYGON;
}

} // namespace korvis::test
