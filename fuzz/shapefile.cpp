// A shape data set triple from the input: the lengths of the .shp and the .shx (4 bytes each,
// little-endian), then the .shp, the .shx and the .dbf. It opens or is refused with a message;
// opened, it holds no more features and values than its files can, every feature, value and search
// can be read, and every vertex and value is what shapelib's own reader reads from the same files.
//
// Where the data set reads the files by its own rules, not shapelib's, the comparison allows it:
// - a number field's value that is blank, or not a decimal number as a whole (shapelib reads
//   "12abc" as 12, "0x10" as 16), is Null;
// - a Z or M record too short for its Z or M values is read as XY (shapelib refuses it), whatever
//   the file's own type;
// - a line or polygon record with an empty part (shapelib refuses it) is read without that part;
// - a value is its field's bytes whole, NULs and tabs counting as blanks (shapelib's ends at a NUL);
// - a text keeps its leading blanks (shapelib trims them) and is decoded from UTF-8 or Latin-1.

#include "fuzz/fuzzcommon.h"

#include "platform/map/dataset.h"
#include "platform/map/maperror.h"

#include <QDate>
#include <QFile>
#include <QDir>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace korvis;

namespace {

struct ShpCloser
{
    void operator()(SHPInfo *h) const { SHPClose(h); }
};
struct DbfCloser
{
    void operator()(DBFInfo *h) const { DBFClose(h); }
};
struct ObjectDestroyer
{
    void operator()(SHPObject *o) const { SHPDestroyObject(o); }
};

QString at(int feature, int field = -1)
{
    return QStringLiteral("feature %1").arg(feature) + (field < 0 ? QString() : QStringLiteral(" field %1").arg(field));
}

/// The shape type a record names itself, read from the .shp at the offset shapelib's index gives,
/// or 0 when the record is not there.
int recordType(SHPInfo *shp, const QByteArray &shpBytes, int i)
{
    if (i >= shp->nRecords)
        return 0;
    const qint64 at = qint64(shp->panRecOffset[i]) + 8;
    if (at + 4 > shpBytes.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(shpBytes.constData() + at);
    return int(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
}

/// A line or polygon record whose part table holds an empty part (a start equal to the next one,
/// or to the number of points) and is otherwise sound, read from the .shp: its parts without the
/// empty ones. Nothing for any other record.
std::optional<QList<QPolygonF>> partsAroundEmptyOnes(SHPInfo *shp, const QByteArray &shpBytes, int i)
{
    if (i >= shp->nRecords)
        return std::nullopt;
    const qint64 at = qint64(shp->panRecOffset[i]) + 8;
    const qint64 size = std::min<qint64>(shp->panRecSize[i], shpBytes.size() - at);
    if (size < 44)
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(shpBytes.constData() + at);
    const auto le32 = [](const unsigned char *q) { return qint32(quint32(q[0]) | quint32(q[1]) << 8 | quint32(q[2]) << 16 | quint32(q[3]) << 24); };
    const int type = le32(p);
    if (type != SHPT_ARC && type != SHPT_POLYGON && type != SHPT_ARCZ && type != SHPT_POLYGONZ && type != SHPT_ARCM
        && type != SHPT_POLYGONM)
        return std::nullopt;
    const qint64 partCount = le32(p + 36);
    const qint64 pointCount = le32(p + 40);
    if (partCount < 1 || pointCount < 0 || 44 + 4 * partCount + 16 * pointCount > size)
        return std::nullopt;
    std::vector<qint64> starts;
    for (qint64 k = 0; k < partCount; ++k)
        starts.push_back(le32(p + 44 + 4 * k));
    starts.push_back(pointCount);
    bool empty = false;
    for (qint64 k = 0; k < partCount; ++k) {
        if (starts[size_t(k)] < 0 || starts[size_t(k)] > starts[size_t(k) + 1])
            return std::nullopt;
        empty = empty || starts[size_t(k)] == starts[size_t(k) + 1];
    }
    if (!empty)
        return std::nullopt;
    const unsigned char *points = p + 44 + 4 * partCount;
    QList<QPolygonF> parts;
    for (qint64 k = 0; k < partCount; ++k) {
        QPolygonF ring;
        for (qint64 v = starts[size_t(k)]; v < starts[size_t(k) + 1]; ++v) {
            QPointF point;
            std::memcpy(&point.rx(), points + 16 * v, 8);
            std::memcpy(&point.ry(), points + 16 * v + 8, 8);
            ring << point;
        }
        if (!ring.isEmpty())
            parts << ring;
    }
    return parts;
}

/// Whether two lists of rings are the same, vertex for vertex and bit for bit (a NaN read from the
/// file compares as itself).
bool sameParts(const QList<QPolygonF> &a, const QList<QPolygonF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype part = 0; part < a.size(); ++part) {
        if (a[part].size() != b[part].size()
            || std::memcmp(a[part].constData(), b[part].constData(), sizeof(QPointF) * size_t(a[part].size())) != 0)
            return false;
    }
    return true;
}

/// Every vertex of a feature against shapelib's record.
void compareShape(const map::DataSet &set, SHPInfo *shp, const QByteArray &shpBytes, int i)
{
    const std::unique_ptr<SHPObject, ObjectDestroyer> object(SHPReadObject(shp, i));
    const map::FeatureGeometry &mine = set.geometry(i);
    if (!object || object->nSHPType == SHPT_NULL || object->nVertices == 0) {
        // The record's own type decides: a file of one type may hold a record of its Z or M kind.
        const int type = recordType(shp, shpBytes, i);
        const bool zm = type != SHPT_NULL && type != SHPT_POINT && type != SHPT_ARC && type != SHPT_POLYGON
                        && type != SHPT_MULTIPOINT;
        if (!object && zm && !mine.isNull())
            return; // a short Z/M record, read as XY
        if (!object && !mine.isNull()) {
            // A record with an empty part: its other parts, read from the file.
            const std::optional<QList<QPolygonF>> parts = partsAroundEmptyOnes(shp, shpBytes, i);
            if (parts && sameParts(mine.parts, *parts))
                return;
        }
        if (!mine.isNull())
            fuzz::fail("a feature has a shape where shapelib reads none", at(i));
        return;
    }
    QList<QPolygonF> theirs;
    const bool points = object->nSHPType == SHPT_POINT || object->nSHPType == SHPT_POINTZ || object->nSHPType == SHPT_POINTM;
    for (int part = 0; part < std::max(points ? 1 : object->nParts, 1); ++part) {
        const int begin = points || object->nParts == 0 ? 0 : object->panPartStart[part];
        const int end = points || object->nParts == 0 || part + 1 == object->nParts ? object->nVertices : object->panPartStart[part + 1];
        QPolygonF ring;
        for (int v = begin; v < end && v < object->nVertices; ++v)
            ring << QPointF(object->padfX[v], object->padfY[v]);
        theirs << ring;
    }
    if (mine.parts.size() != theirs.size())
        fuzz::fail("a feature's parts differ from shapelib's", at(i) + QStringLiteral(": %1 / %2").arg(mine.parts.size()).arg(theirs.size()));
    for (qsizetype part = 0; part < theirs.size(); ++part) {
        const QPolygonF &a = mine.parts[part];
        const QPolygonF &b = theirs[part];
        bool same = a.size() == b.size();
        for (qsizetype v = 0; same && v < a.size(); ++v) {
            // Bit for bit: a NaN read from the file compares as itself.
            same = std::memcmp(&a[v], &b[v], sizeof(QPointF)) == 0;
        }
        if (!same)
            fuzz::fail("a feature's vertices differ from shapelib's", at(i) + QStringLiteral(" part %1").arg(part));
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\0';
}

/// A value's bytes without trailing blanks (spaces, tabs, NULs); with `leading`, without leading ones too.
QByteArray withoutPadding(QByteArray bytes, bool leading)
{
    while (!bytes.isEmpty() && isBlank(bytes.back()))
        bytes.chop(1);
    while (leading && !bytes.isEmpty() && isBlank(bytes.front()))
        bytes.remove(0, 1);
    return bytes;
}

/// A text as the file holds it, in whichever of the two encodings gives those bytes.
bool sameText(const QString &mine, const QByteArray &theirs)
{
    return mine.toUtf8() == theirs || (QString::fromLatin1(theirs) == mine);
}

/// A number field's text as a whole decimal number (digits, a sign, a point, an exponent).
std::optional<double> decimalNumber(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    char *end = nullptr;
    const double number = std::strtod(text.constData(), &end);
    if (end != text.constData() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

/// Every value of a feature against the bytes shapelib reads for its record. The bytes are taken
/// whole (shapelib's texts end at a NUL) and read by the documented rules.
void compareValues(const map::DataSet &set, DBFInfo *dbf, int i)
{
    const char *record = DBFReadTuple(dbf, i);
    if (!record)
        fuzz::fail("shapelib cannot read a record the data set holds", at(i));
    for (int f = 0; f < set.fields().size(); ++f) {
        const map::FieldInfo &field = set.fields()[f];
        const QVariant mine = set.value(i, f);
        const QByteArray raw(record + dbf->panFieldOffset[f], dbf->panFieldSize[f]);
        const QByteArray theirs = withoutPadding(raw, field.dbfType != 'C');
        const auto differs = [&] {
            fuzz::fail("a value differs from shapelib's", at(i, f) + QStringLiteral(": %1 / %2").arg(QString::fromLatin1(mine.toString().toUtf8().toHex()), QString::fromLatin1(theirs.toHex())));
        };
        switch (field.dbfType) {
        case 'N':
        case 'F': {
            const std::optional<double> number = decimalNumber(theirs);
            if (number.has_value() != mine.isValid() || (number && mine.toDouble() != *number))
                differs();
            break;
        }
        case 'C':
            if (mine.isValid() ? !sameText(mine.toString(), theirs) : !theirs.isEmpty())
                differs();
            break;
        case 'D': {
            const QDate date = QDate::fromString(QString::fromLatin1(theirs), QStringLiteral("yyyyMMdd"));
            if (theirs.size() == 8 && date.isValid() ? mine.toDate() != date : mine.isValid())
                differs();
            break;
        }
        case 'L': {
            const char c = theirs.isEmpty() ? ' ' : theirs.front();
            const bool yes = c == 'T' || c == 't' || c == 'Y' || c == 'y';
            const bool no = c == 'F' || c == 'f' || c == 'N' || c == 'n';
            if ((yes || no) ? (!mine.isValid() || mine.toBool() != yes) : mine.isValid())
                differs();
            break;
        }
        default:
            break;
        }
    }
}

/// The opened data set against shapelib's reader of the same files.
void compareWithShapelib(const map::DataSet &set, const QDir &dir, const QByteArray &shpBytes)
{
    const std::unique_ptr<SHPInfo, ShpCloser> shp(SHPOpen(QFile::encodeName(dir.filePath(QStringLiteral("input.shp"))).constData(), "rb"));
    const std::unique_ptr<DBFInfo, DbfCloser> dbf(DBFOpen(QFile::encodeName(dir.filePath(QStringLiteral("input.dbf"))).constData(), "rb"));
    if (!shp || !dbf)
        return; // shapelib refuses what the data set reads: nothing to compare with
    int count = 0;
    SHPGetInfo(shp.get(), &count, nullptr, nullptr, nullptr);
    if (count != set.featureCount() || DBFGetRecordCount(dbf.get()) != set.featureCount())
        fuzz::fail("the feature count differs from shapelib's", QStringLiteral("%1 / %2, %3").arg(set.featureCount()).arg(count).arg(DBFGetRecordCount(dbf.get())));
    if (DBFGetFieldCount(dbf.get()) != set.fields().size())
        fuzz::fail("the field count differs from shapelib's", QString::number(set.fields().size()));
    for (int i = 0; i < set.featureCount(); ++i) {
        if (set.isDeleted(i) != bool(DBFIsRecordDeleted(dbf.get(), i)))
            fuzz::fail("a deletion mark differs from shapelib's", at(i));
        if (set.isDeleted(i))
            continue;
        compareShape(set, shp.get(), shpBytes, i);
        compareValues(set, dbf.get(), i);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    if (size < 8)
        return 0;
    const auto length = [&](size_t at) {
        return size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16 | size_t(data[at + 3]) << 24;
    };
    const QByteArray rest(reinterpret_cast<const char *>(data + 8), qsizetype(size - 8));
    const qsizetype shpLength = qsizetype(std::min(length(0), size - 8));
    const qsizetype shxLength = qsizetype(std::min(length(4), size - 8 - size_t(shpLength)));
    const std::vector<QByteArray> parts{rest.first(shpLength), rest.sliced(shpLength, shxLength),
                                        rest.sliced(shpLength + shxLength)};
    const QDir dir(fuzz::scratchDir());
    fuzz::writeFile(dir.filePath(QStringLiteral("input.shp")), parts[0]);
    fuzz::writeFile(dir.filePath(QStringLiteral("input.shx")), parts[1]);
    fuzz::writeFile(dir.filePath(QStringLiteral("input.dbf")), parts[2]);
    std::shared_ptr<map::DataSet> set;
    try {
        set = map::DataSet::open(dir.filePath(QStringLiteral("input.shp")));
    } catch (const map::MapError &error) {
        if (error.message().isEmpty())
            fuzz::fail("a data set was refused without a message", QString());
        return 0;
    }
    // A feature takes at least 12 bytes of the .shp and a value at least one byte of the .dbf.
    if (qint64(set->featureCount()) * 12 > parts[0].size()
        || qint64(set->featureCount()) * set->fields().size() > parts[2].size()) {
        fuzz::fail("a data set holds more than its files", QString::number(set->featureCount()));
    }
    for (int i = 0; i < set->featureCount(); ++i) {
        if (set->isDeleted(i))
            continue;
        (void)set->shape(i);
        for (int f = 0; f < set->fields().size(); ++f) {
            (void)set->value(i, f);
            (void)set->valueText(i, f);
        }
    }
    compareWithShapelib(*set, dir, parts[0]);
    set->buildIndex();
    const map::Rectangle extent = set->Extent();
    try {
        for (int method : {6, 9, 11})
            (void)set->searchShape(extent, method);
        (void)set->searchByDistance({map::Shape(extent)}, 1.0);
    } catch (const map::MapError &) {
    }
    return 0;
}
