/*
 * Writes one Layer as a shapefile using shapelib: the .shp and .dbf are created first, then a
 * geometry and an attribute record are written for each feature in order, and finally a .prj
 * holding the transverse Mercator projection is written beside them. Shape index and DBF record
 * index stay in step, because each feature appends exactly one shape and fills the record with the
 * same row number. Any failed step throws std::runtime_error naming the file. Files that are
 * already finished stay on disk after a throw.
 */
#include "sampledata/shapefilewriter.h"

#include <QFile>

#include <shapefil.h>

#include <stdexcept>

namespace korvis::sampledata {

namespace {

// The projection of the basin's coordinates: a transverse Mercator zone in metres.
const char kProjection[] =
    "PROJCS[\"NAD_1983_UTM_Zone_17N\",GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
    "PARAMETER[\"Central_Meridian\",-81.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],"
    "UNIT[\"Meter\",1.0]]";

struct ShpCloser
{
    void operator()(SHPInfo *h) const { SHPClose(h); }
};
struct DbfCloser
{
    void operator()(DBFInfo *h) const { DBFClose(h); }
};

// Turns a failed library call into a std::runtime_error, so the unique_ptr closers still shut
// whichever files are open.
void failIf(bool failed, const QString &what)
{
    if (failed)
        throw std::runtime_error(what.toStdString());
}

} // namespace

void writeShapefile(const QString &dir, const Layer &layer)
{
    const QString base = dir + QLatin1Char('/') + layer.key;
    const QByteArray baseName = QFile::encodeName(base);
    // Points map to SHPT_POINT, lines to SHPT_ARC, and every other kind to SHPT_POLYGON.
    const int type = layer.kind == ShapeKind::Point ? SHPT_POINT : layer.kind == ShapeKind::Line ? SHPT_ARC : SHPT_POLYGON;

    // SHPCreate takes the base name without an extension and creates both the .shp and the .shx.
    // It returns null on failure.
    std::unique_ptr<SHPInfo, ShpCloser> shp(SHPCreate(baseName.constData(), type));
    failIf(!shp, QStringLiteral("cannot create %1.shp").arg(base));
    // The table is created with a UTF-8 code page to match the UTF-8 bytes that string values are
    // written with below.
    std::unique_ptr<DBFInfo, DbfCloser> dbf(DBFCreateEx(baseName.constData(), "UTF-8"));
    failIf(!dbf, QStringLiteral("cannot create %1.dbf").arg(base));

    for (const FieldDef &f : layer.fields) {
        // Field names go through toLatin1, so characters outside Latin-1 do not survive in DBF
        // headers.
        const DBFFieldType t = f.type == FieldType::Integer ? FTInteger : f.type == FieldType::Double ? FTDouble : FTString;
        failIf(DBFAddField(dbf.get(), f.name.toLatin1().constData(), t, f.width, f.decimals) < 0,
               QStringLiteral("cannot add field %1 to %2.dbf").arg(f.name, base));
    }

    // These buffers are reused across features and cleared for each one. starts holds the vertex
    // offset at which each part begins in xs/ys.
    std::vector<int> starts;
    std::vector<double> xs, ys;
    for (std::size_t row = 0; row < layer.features.size(); ++row) {
        const Feature &feature = layer.features[row];
        starts.clear();
        xs.clear();
        ys.clear();
        for (const Part &part : feature.geometry.parts) {
            Path points = part.points;
            if (layer.kind == ShapeKind::Polygon) {
                // The ring is closed first, so that signedArea and the stored ring both include
                // the repeated first vertex.
                points = geom::closed(std::move(points));
                // Outer rings run clockwise, holes counter-clockwise.
                const bool clockwise = geom::signedArea(points) < 0.0;
                // The ring is reversed when its winding disagrees with its role. For example, an
                // outer ring with signed area +50 is counter-clockwise, so clockwise (false)
                // equals hole (false) and the ring is reversed.
                if (clockwise == part.hole)
                    std::reverse(points.begin(), points.end());
            }
            starts.push_back(int(xs.size()));
            for (const Point &p : points) {
                xs.push_back(p.x);
                ys.push_back(p.y);
            }
        }
        // A point feature uses only its first vertex. Lines and polygons pass every part with its
        // start offset. An id of -1 marks a new shape.
        SHPObject *object = layer.kind == ShapeKind::Point
                                ? SHPCreateSimpleObject(type, 1, xs.data(), ys.data(), nullptr)
                                : SHPCreateObject(type, -1, int(starts.size()), starts.data(), nullptr, int(xs.size()),
                                                  xs.data(), ys.data(), nullptr, nullptr);
        // Index -1 appends the shape. The object is destroyed right after the call, whether or not
        // the write succeeded.
        const int written = SHPWriteObject(shp.get(), -1, object);
        SHPDestroyObject(object);
        failIf(written < 0, QStringLiteral("cannot write shape %1 of %2.shp").arg(row).arg(base));

        for (std::size_t col = 0; col < layer.fields.size(); ++col) {
            // feature.values is indexed by field position, so each feature must carry a value for
            // every field of the layer.
            const Value &v = feature.values[col];
            const int r = int(row), c = int(col);
            int ok = 1;
            if (std::holds_alternative<std::monostate>(v))
                ok = DBFWriteNULLAttribute(dbf.get(), r, c);
            else if (const auto *i = std::get_if<long long>(&v))
                ok = DBFWriteIntegerAttribute(dbf.get(), r, c, int(*i));
            else if (const auto *d = std::get_if<double>(&v))
                ok = DBFWriteDoubleAttribute(dbf.get(), r, c, *d);
            else
                ok = DBFWriteStringAttribute(dbf.get(), r, c, std::get<QString>(v).toUtf8().constData());
            failIf(!ok, QStringLiteral("cannot write field %1 of record %2 of %3.dbf").arg(layer.fields[col].name).arg(row).arg(base));
        }
    }
    // Closing both handles here, before the .prj is written, lets shapelib finish the file
    // headers. Any failure after this point leaves complete shape files behind.
    shp.reset();
    dbf.reset();

    QFile prj(base + QStringLiteral(".prj"));
    failIf(!prj.open(QIODevice::WriteOnly | QIODevice::Truncate), QStringLiteral("cannot write %1.prj").arg(base));
    prj.write(kProjection);
}

} // namespace korvis::sampledata
