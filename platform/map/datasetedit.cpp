// Editing a DataSet: values checked against their fields, then records added, updated, deleted
// and restored through shapelib within a change (DataSetChange), which keeps the writes until its
// commit.

#include "dataset.h"

#include "datasetchange.h"
#include "datasetgeosstore.h"
#include "datasetinternal.h"
#include "maperror.h"
#include "shapefileio.h"
#include "shaperecords.h"

#include "platform/data/dbasetable.h"

#include <QDate>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvis::map {

using detail::fileName;
using detail::longValue;
using detail::numberText;
using shapefile::DbfFile;
using shapefile::ShpFile;
using shapefile::shapeTypeCode;
using shapefile::uniteBounds;

namespace {

/// Rewriting the last record of a .shp in place with a smaller one makes shapelib declare a
/// shorter file without shortening it. The bytes past the declared end are cut off, so that every
/// reader finds the file exactly as long as its header says.
void cutToDeclaredLength(const QString &shpPath)
{
    // Opens the .shp through shapelib's edit hooks, reads only its 28-byte start and closes it
    // again before any cut, so the file is not held open while it is shortened.
    SAHooks *hooks = shapefile::editHooks();
    SAFile file = hooks->FOpen(QFile::encodeName(shpPath).constData(), "rb");
    if (!file)
        return;
    uchar header[28];
    const bool read = hooks->FRead(header, 1, 28, file) == 28;
    hooks->FClose(file);
    if (!read)
        return;
    // Header bytes 24 to 27 hold the file length as a big-endian count of 16-bit words, so it is
    // doubled to get bytes: words 0x00 0x00 0x01 0x2C are 300 words, so 600 bytes.
    const qint64 declared = 2 * (qint64(header[24]) << 24 | qint64(header[25]) << 16 | qint64(header[26]) << 8
                                 | qint64(header[27]));
    // A declared length under the 100-byte header cannot describe a shapefile, so nothing is cut
    // then.
    if (declared >= 100)
        shapefile::cutToLength(shpPath, declared);
}

// Adds shapelib's last error to a message as " (error)", or nothing when shapelib reported none.
// Writers call shapefile::clearError first, so the text belongs to the write that failed.
QString shapelibReason()
{
    const QString error = shapefile::lastError();
    return error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error);
}

/// The parts of a shapelib object; throws when it is inconsistent.
FeatureGeometry geometryOf(const SHPObject *object, int fileType, const QString &path, int index)
{
    // A null record, or one without vertices, gives an empty geometry rather than an error. The
    // record's type and the file's type are both passed through shapeTypeCode before they are
    // compared.
    FeatureGeometry geometry;
    if (object->nSHPType == SHPT_NULL || object->nVertices <= 0)
        return geometry;
    if (shapeTypeCode(object->nSHPType) != shapeTypeCode(fileType)) {
        throw MapError(QStringLiteral("%1 is corrupt: record %2 has shape type %3 in a file of type %4")
                           .arg(fileName(path)).arg(index + 1).arg(object->nSHPType).arg(fileType));
    }
    // A record with no part table is read as one part over all its vertices. Part p runs from its
    // start to the next part's start, and the last part runs to nVertices: starts {0, 4} with 9
    // vertices give [0,4) and [4,9).
    const int parts = std::max(object->nParts, 1);
    for (int p = 0; p < parts; ++p) {
        const int start = object->nParts > 0 ? object->panPartStart[p] : 0;
        const int end = (object->nParts > 0 && p + 1 < object->nParts) ? object->panPartStart[p + 1] : object->nVertices;
        // Part starts that run backwards or pass the vertex count are refused before any vertex is
        // indexed.
        if (start < 0 || end > object->nVertices || start > end)
            throw MapError(QStringLiteral("%1 is corrupt: record %2 has bad parts").arg(fileName(path)).arg(index + 1));
        QPolygonF part;
        part.reserve(end - start);
        for (int v = start; v < end; ++v) {
            const double x = object->padfX[v];
            const double y = object->padfY[v];
            if (!std::isfinite(x) || !std::isfinite(y)) {
                throw MapError(QStringLiteral("%1 is corrupt: record %2 has a coordinate that is not a number")
                                   .arg(fileName(path)).arg(index + 1));
            }
            part.append(QPointF(x, y));
        }
        // Two equal starts in a row make an empty part, which is dropped rather than stored.
        if (!part.isEmpty())
            geometry.parts.append(part);
    }
    return geometry;
}

QRectF boundsOf(const QList<QPolygonF> &parts)
{
    // The first part's rectangle is taken as it is and later ones are united with it. No parts
    // gives a default QRectF.
    QRectF bounds;
    bool first = true;
    for (const QPolygonF &part : parts) {
        bounds = uniteBounds(bounds, part.boundingRect(), first);
        first = false;
    }
    return bounds;
}

QDate parseDate(const QString &text)
{
    // The formats are tried in order and the first valid parse wins. No match gives an invalid
    // QDate, which checkedValue refuses.
    const QString t = text.trimmed();
    for (const char *format : {"yyyyMMdd", "yyyy-MM-dd", "M/d/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return {};
}

/// A number typed for a number field, in the one syntax the .dbf reader takes: what it would refuse
/// to read back (a group separator, a hex or "inf" text) is refused here too.
bool parseNumber(const QString &text, double *value)
{
    // Hands the UTF-8 bytes to the same parser the .dbf reader uses, so text accepted here reads
    // back as the same number.
    return data::DbaseTable::parseNumber(text.toUtf8(), value);
}

// Owns one shapelib object and destroys it at scope exit, so a throw halfway through a write does
// not leak it.
struct ShpObjectPtr
{
    SHPObject *object = nullptr;
    ~ShpObjectPtr()
    {
        if (object)
            SHPDestroyObject(object);
    }
};

/// A shapelib object of the file's type for a shape; throws when the shape does not suit the file.
SHPObject *objectFor(const Shape &shape, int shpType, int shapeType, const QString &dataName)
{
    // No shape gives a null-shape record, which writeRecord uses to append a feature that has no
    // shape.
    if (shape.isNull())
        return SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
    if (shape.shapeType() != shapeType) {
        // Codes 21 to 23 pick names[code - 21], so 22 gives "line". Any other code is called
        // "shape".
        static const char *names[] = {"point", "line", "polygon"};
        const auto nameOf = [](int code) { return QLatin1String(code >= 21 && code <= 23 ? names[code - 21] : "shape"); };
        throw MapError(QStringLiteral("A %1 cannot be stored in %2, a data set of %3s")
                           .arg(nameOf(shape.shapeType()), dataName, nameOf(shapeType)));
    }
    std::vector<QPolygonF> parts;
    // A point becomes a one-vertex part. A line keeps only parts with at least two vertices. A
    // rectangle is first made into a polygon, and a polygon's parts are grouped by
    // geos::assemblePolygons and then flattened ring by ring.
    if (const Point *p = shape.asPoint()) {
        parts.push_back(QPolygonF{p->toPointF()});
    } else if (const Line *l = shape.asLine()) {
        for (const QPolygonF &part : l->Parts()) {
            if (part.size() >= 2)
                parts.push_back(part);
        }
    } else {
        const Polygon polygon = shape.asRectangle() ? Polygon::fromRectangle(*shape.asRectangle()) : *shape.asPolygon();
        for (const auto &group : geos::assemblePolygons(polygon.Parts())) {
            for (const QPolygonF &ring : group)
                parts.push_back(ring);
        }
    }
    // If every part was dropped, nothing would be left to write, so the shape is refused.
    if (parts.empty())
        throw MapError(QStringLiteral("The shape for %1 has no usable part").arg(dataName));

    // Flattens the parts into shapelib's arrays: starts holds each part's offset into xs/ys. Parts
    // of 3 and 4 vertices give starts {0, 3} and 7 coordinates.
    std::vector<int> starts;
    std::vector<double> xs, ys;
    for (const QPolygonF &part : parts) {
        starts.push_back(int(xs.size()));
        for (const QPointF &p : part) {
            xs.push_back(p.x());
            ys.push_back(p.y());
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                throw MapError(QStringLiteral("The shape for %1 has a coordinate that is not a number").arg(dataName));
        }
    }
    // A point record gets all its vertices without a part table. Other types get the start of each
    // part, id -1, and no part types, Z or M.
    if (shapeType == ShapeTypePoint) {
        return SHPCreateSimpleObject(shpType, int(xs.size()), xs.data(), ys.data(), nullptr);
    }
    return SHPCreateObject(shpType, -1, int(starts.size()), starts.data(), nullptr, int(xs.size()), xs.data(),
                           ys.data(), nullptr, nullptr);
}

} // namespace

// Checks a value against field `field` and returns it as the file would give it back, so memory
// and file agree after a write. An invalid or null QVariant means Null and is returned as an
// invalid QVariant. Any value the field cannot hold throws before anything is written.
QVariant DataSet::checkedValue(int field, const QVariant &value) const
{
    if (field < 0 || field >= mFields.size())
        throw MapError(QStringLiteral("No field %1 in %2").arg(field).arg(mName));
    const FieldInfo &info = mFields[field];
    if (!value.isValid() || value.isNull())
        return {};
    switch (info.dbfType) {
    case 'C': {
        // A double becomes text through numberText, so a number is written in the C locale
        // whatever the user's locale is.
        QString text = value.typeId() == QMetaType::Double ? numberText(value.toDouble()) : value.toString();
        // Stored as the file gives it back: the padding blanks go, and a blank text is Null.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        if (text.isEmpty())
            return {};
        // The width is measured in the bytes encode() produces, which is what the .dbf field
        // holds, not in QString characters.
        const qsizetype bytes = encode(text).size();
        if (bytes > info.width) {
            throw MapError(QStringLiteral("The text for field %1 is %2 characters long; the field holds %3")
                               .arg(info.name).arg(bytes).arg(info.width));
        }
        return text;
    }
    case 'N':
    case 'F': {
        double number = 0;
        bool ok = false;
        // Text must pass the strict .dbf syntax. A bool is refused even though QVariant could
        // convert it, and an infinite or NaN double is refused as well.
        if (value.typeId() == QMetaType::QString) {
            ok = parseNumber(value.toString(), &number);
        } else if (value.typeId() != QMetaType::Bool && value.canConvert<double>()) {
            number = value.toDouble(&ok);
            ok = ok && std::isfinite(number);
        }
        if (!ok)
            throw MapError(QStringLiteral("\"%1\" is not a number for field %2").arg(value.toString(), info.name));
        // The number is rounded to the field's decimals, and that text must fit the width: 3.14159
        // with 2 decimals is "3.14" (4 characters), while 12345.6 becomes "12345.60" (8
        // characters), which a width of 7 refuses. The rounded value is what gets returned and
        // stored.
        const QString formatted = QString::number(number, 'f', info.decimals);
        if (formatted.size() > info.width) {
            throw MapError(QStringLiteral("%1 does not fit field %2 (%3 digits, %4 decimals)")
                               .arg(formatted, info.name).arg(info.width).arg(info.decimals));
        }
        const double stored = formatted.toDouble();
        if (info.type == FieldTypeLong)
            return longValue(stored);
        return stored;
    }
    case 'D': {
        // A date field takes a QDate, the date part of a QDateTime, or text in one of parseDate's
        // formats. Years are limited to 1 to 9999 because the date is written as eight digits,
        // yyyyMMdd.
        QDate date;
        if (value.typeId() == QMetaType::QDate)
            date = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            date = value.toDateTime().date();
        else
            date = parseDate(value.toString());
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            throw MapError(QStringLiteral("\"%1\" is not a date for field %2").arg(value.toString(), info.name));
        return date;
    }
    case 'L': {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        // Text is trimmed and upper-cased before matching, so " t " is true and "yes" is refused.
        const QString t = value.toString().trimmed().toUpper();
        if (t == QLatin1String("T") || t == QLatin1String("TRUE") || t == QLatin1String("Y") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("F") || t == QLatin1String("FALSE") || t == QLatin1String("N") || t == QLatin1String("0"))
            return false;
        throw MapError(QStringLiteral("\"%1\" is not True or False for field %2").arg(value.toString(), info.name));
    }
    default:
        // Any other .dbf type, such as a memo field, is refused rather than written.
        throw MapError(QStringLiteral("Field %1 of type %2 cannot be written").arg(info.name).arg(QLatin1Char(info.dbfType)));
    }
}

// Runs an edit inside the change already active for this data set, or inside a new one that holds
// only this data set. shared_from_this needs the DataSet to be owned by a shared_ptr. The commit
// is reached only when edit returns without throwing.
void DataSet::editInChange(const std::function<void()> &edit)
{
    if (DataSetChange::activeFor(this)) {
        edit();
        return;
    }
    DataSetChange change({shared_from_this()});
    edit();
    change.commit();
}

void DataSet::writeRecord(int index, const Shape *shape, const QHash<int, QVariant> &values, bool appending)
{
    // Outside a change, the call re-enters itself inside one, so every write below happens under a
    // DataSetChange.
    if (!DataSetChange::activeFor(this)) {
        editInChange([&] { writeRecord(index, shape, values, appending); });
        return;
    }
    if (!appending)
        refuseRecordChangedMeanwhile(index);
    // All columns are read in before any write, because the in-memory columns are updated by index
    // at the end.
    readAllColumns();
    // Everything is checked before the first byte is written.
    QHash<int, QVariant> stored;
    for (auto it = values.begin(); it != values.end(); ++it)
        stored.insert(it.key(), checkedValue(it.key(), it.value()));
    ShpObjectPtr object;
    // An append with no shape still writes a null-shape record, so the .shp and .dbf keep the same
    // record count.
    if (shape || appending) {
        object.object = objectFor(shape ? *shape : Shape(), mShpType, mShapeType, mName);
        if (!object.object)
            throw MapError(QStringLiteral("The shape for %1 cannot be made").arg(mName));
    }

    shapefile::clearError();
    ShpFile shp(mShpPath, "r+b");
    if (!shp)
        throw MapError(QStringLiteral("%1 cannot be opened for writing%2").arg(fileName(mShpPath), shapelibReason()));
    DbfFile dbf(mDbfPath, "r+b");
    if (!dbf)
        throw MapError(QStringLiteral("%1 cannot be opened for writing%2").arg(fileName(mDbfPath), shapelibReason()));
    int shpCount = 0;
    SHPGetInfo(shp.get(), &shpCount, nullptr, nullptr, nullptr);
    const int dbfCount = DBFGetRecordCount(dbf.get());
    // Both files must still hold featureCount() records and the .dbf its known fields. If not,
    // record indexes in memory would point at the wrong records, so the write stops before
    // anything changes.
    if (shpCount != featureCount() || dbfCount != featureCount() || DBFGetFieldCount(dbf.get()) != mFields.size()) {
        throw MapError(QStringLiteral("%1 was changed by another program or its .shp and .dbf disagree; "
                                      "open it again before editing")
                           .arg(mName));
    }

    if (object.object) {
        // Polygons are passed through SHPRewindObject before they are written, so their rings are
        // stored in the orientation shapelib gives them.
        if (object.object->nSHPType == SHPT_POLYGON || object.object->nSHPType == SHPT_POLYGONZ
            || object.object->nSHPType == SHPT_POLYGONM) {
            SHPRewindObject(shp.get(), object.object);
        }
        // Index -1 makes shapelib append. The new record must land at the old featureCount(),
        // because memory grows to match only after the writes. From here on, index is the record
        // that was written.
        const int written = SHPWriteObject(shp.get(), appending ? -1 : index, object.object);
        if (written < 0 || (appending && written != featureCount()))
            throw MapError(QStringLiteral("%1 cannot be written%2").arg(fileName(mShpPath), shapelibReason()));
        index = written;
    }

    // An update writes only the fields it was given. An append writes every field, and a field not
    // given reads as an invalid value from stored, so it is written as Null.
    for (int f = 0; f < mFields.size(); ++f) {
        if (!appending && !stored.contains(f))
            continue;
        const QVariant v = stored.value(f);
        const FieldInfo &info = mFields[f];
        int ok = 0;
        if (!v.isValid()) {
            ok = DBFWriteNULLAttribute(dbf.get(), index, f);
        } else if (info.dbfType == 'C') {
            const QByteArray bytes = encode(v.toString());
            ok = DBFWriteStringAttribute(dbf.get(), index, f, bytes.constData());
        } else if (info.dbfType == 'N' || info.dbfType == 'F') {
            ok = DBFWriteDoubleAttribute(dbf.get(), index, f, v.toDouble());
        } else if (info.dbfType == 'D') {
            // shapelib's string writer formats 'D' fields as numbers; write the eight digits as they are.
            QByteArray digits = v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
            // The date is already checked to years 1 to 9999, so it always gives eight digits.
            ok = DBFWriteAttributeDirectly(dbf.get(), index, f, digits.data());
        } else if (info.dbfType == 'L') {
            ok = DBFWriteLogicalAttribute(dbf.get(), index, f, v.toBool() ? 'T' : 'F');
        }
        if (!ok)
            throw MapError(QStringLiteral("%1 cannot be written%2").arg(fileName(mDbfPath), shapelibReason()));
    }
    // Read the stored shape back so that memory holds exactly what the file holds.
    FeatureGeometry geometry;
    if (object.object) {
        // If the read-back fails, the feature is kept with an empty geometry rather than the shape
        // that was asked for.
        std::unique_ptr<SHPObject, void (*)(SHPObject *)> back(SHPReadObject(shp.get(), index), SHPDestroyObject);
        if (back)
            geometry = geometryOf(back.get(), mShpType, mShpPath, index);
        geometry.bounds = boundsOf(geometry.parts);
    }
    // Both files are closed before the trim, so the trim reads the header shapelib finished
    // writing.
    shp.close();
    dbf.close();
    cutToDeclaredLength(mShpPath);
    if (appending) {
        // An append first grows every per-feature array with a live, shapeless, all-Null entry.
        // setGeometry and the value loop below then fill it in.
        mGeometries.push_back(FeatureGeometry());
        mShapeState.push_back(ShapeNone);
        mDeleted.push_back(0);
        for (size_t f = 0; f < mColumns.size(); ++f) {
            mColumns[f].nulls.push_back(1);
            if (mFields[int(f)].type == FieldTypeText)
                mColumns[f].texts.emplace_back();
            else
                mColumns[f].numbers.push_back(0);
        }
        ++mLiveCount;
        // The GEOS list gets a slot only once it has been converted. Before that, convert sizes it
        // from featureCount().
        if (mGeos->converted)
            mGeos->geometries.emplace_back();
        mGeos->boundsDirty = true;
        mGeos->extentKnown = false;
    }
    if (object.object)
        setGeometry(index, std::move(geometry));
    // Memory keeps dates as Julian day numbers, True/False as 1/0, text as QString and any other
    // type as a double.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        Column &column = mColumns[size_t(it.key())];
        const QVariant &v = it.value();
        column.nulls[size_t(index)] = v.isValid() ? 0 : 1;
        if (!v.isValid())
            continue;
        switch (mFields[it.key()].type) {
        case FieldTypeText:
            column.texts[size_t(index)] = v.toString();
            break;
        case FieldTypeDate:
            column.numbers[size_t(index)] = double(v.toDate().toJulianDay());
            break;
        case FieldTypeBoolean:
            column.numbers[size_t(index)] = v.toBool() ? 1 : 0;
            break;
        default:
            column.numbers[size_t(index)] = v.toDouble();
            break;
        }
    }
    ++mChangeCount;
    rememberFileStamps();
}

void DataSet::setGeometry(int index, FeatureGeometry geometry)
{
    // A null geometry marks the feature as having no shape. The GEOS copy is rebuilt only if the
    // store was already converted, and the tree, the bounds index and the extent are marked to be
    // rebuilt at their next use.
    mShapeState[size_t(index)] = geometry.isNull() ? ShapeNone : ShapeRead;
    mGeometries[size_t(index)] = std::move(geometry);
    if (mGeos->converted)
        mGeos->convertOne(*this, index);
    mGeos->treeDirty = true;
    mGeos->boundsDirty = true;
    mGeos->extentKnown = false;
}

void DataSet::refuseFeatureIdValue(const QHash<int, QVariant> &values) const
{
    // The featureid value is set only by addFeature, so a caller cannot give one.
    if (mFeatureIdField >= 0 && values.contains(mFeatureIdField))
        throw MapError(QStringLiteral("The field featureid cannot be set"));
}

int DataSet::addFeature(const Shape &shape, const QHash<int, QVariant> &values)
{
    if (!DataSetChange::activeFor(this)) {
        // The new id is taken once the change holds the files, from what another program left.
        int index = -1;
        editInChange([&] { index = addFeature(shape, values); });
        return index;
    }
    // Without a featureid field, the feature is simply appended and its index is the new last one.
    if (mFeatureIdField < 0) {
        writeRecord(featureCount(), &shape, values, true);
        return featureCount() - 1;
    }
    refuseFeatureIdValue(values);
    (void)column(mFeatureIdField);  // the ids of the records read so far
    // A new feature's id follows every whole number the field holds, ids or not, so that it
    // repeats none of them. A field of dates or True/False holds no ids and stays Null.
    QHash<int, QVariant> withId = values;
    // The new id is one above the largest whole number stored: stored 7 and 12 give 13. At int's
    // maximum no id is left and the append is refused. In a date or True/False field, id stays 0
    // and the field is left Null.
    int id = 0;
    const int type = mFields[mFeatureIdField].type;
    if (type == FieldTypeLong || type == FieldTypeDouble || type == FieldTypeText) {
        if (mLargestStoredNumber >= double(std::numeric_limits<int>::max()))
            throw MapError(QStringLiteral("%1 has no featureid left for a new feature").arg(mName));
        id = int(mLargestStoredNumber) + 1;
        withId.insert(mFeatureIdField, id);
    }
    writeRecord(featureCount(), &shape, withId, true);
    const int index = featureCount() - 1;
    // Every new feature gets an entry in mStoredIds, 0 when it has no id. Only a positive id is
    // indexed and becomes the new largest number.
    mStoredIds.push_back(id);
    if (id > 0) {
        mIndexOfStoredId.insert(id, index);
        mLargestStoredNumber = id;
    }
    return index;
}

void DataSet::updateFeature(int index, const std::optional<Shape> &shape, const QHash<int, QVariant> &values)
{
    // Existence is checked before the change is opened. A std::nullopt shape reaches writeRecord
    // as null, so only the values change and the stored shape stays.
    refuseRecordChangedMeanwhile(index);
    if (index < 0 || index >= featureCount() || isDeleted(index))
        throw MapError(QStringLiteral("Feature %1 of %2 does not exist").arg(recordNumberOf(index)).arg(mName));
    refuseFeatureIdValue(values);
    writeRecord(index, shape ? &*shape : nullptr, values, false);
}

void DataSet::deleteFeature(int index)
{
    refuseRecordChangedMeanwhile(index);
    if (index < 0 || index >= featureCount() || isDeleted(index))
        throw MapError(QStringLiteral("Feature %1 of %2 does not exist").arg(recordNumberOf(index)).arg(mName));
    // The record is not removed: its .dbf deleted mark is set and its shape becomes a null record
    // in place, so the indexes of later features do not shift.
    if (!DataSetChange::activeFor(this)) {
        editInChange([&] { deleteFeature(index); });
        return;
    }
    readAllColumns();
    shapefile::clearError();
    {
        // The braces close both files before the trim.
        ShpFile shp(mShpPath, "r+b");
        DbfFile dbf(mDbfPath, "r+b");
        if (!shp || !dbf)
            throw MapError(QStringLiteral("%1 cannot be opened for writing%2").arg(mName, shapelibReason()));
        if (!DBFMarkRecordDeleted(dbf.get(), index, 1))
            throw MapError(QStringLiteral("%1 cannot be written%2").arg(fileName(mDbfPath), shapelibReason()));
        ShpObjectPtr none;
        none.object = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
        if (SHPWriteObject(shp.get(), index, none.object) < 0)
            throw MapError(QStringLiteral("%1 cannot be written%2").arg(fileName(mShpPath), shapelibReason()));
    }
    cutToDeclaredLength(mShpPath);
    // Memory follows the file: the record is marked deleted, the live count drops, and the
    // geometry is emptied, which also marks the GEOS indexes to be rebuilt.
    mDeleted[size_t(index)] = 1;
    --mLiveCount;
    setGeometry(index, FeatureGeometry());
    ++mChangeCount;
    rememberFileStamps();
}

void DataSet::restoreFeature(int index, const Shape &shape)
{
    refuseRecordChangedMeanwhile(index);
    if (index < 0 || index >= featureCount() || !isDeleted(index))
        throw MapError(QStringLiteral("Feature %1 of %2 is not deleted").arg(recordNumberOf(index)).arg(mName));
    // The shape is checked before the mark is cleared, so a refusal leaves the record deleted.
    ShpObjectPtr check;
    check.object = objectFor(shape, mShpType, mShapeType, mName);
    if (!DataSetChange::activeFor(this)) {
        editInChange([&] { restoreFeature(index, shape); });
        return;
    }
    readAllColumns();
    shapefile::clearError();
    {
        DbfFile dbf(mDbfPath, "r+b");
        if (!dbf)
            throw MapError(QStringLiteral("%1 cannot be opened for writing%2").arg(fileName(mDbfPath), shapelibReason()));
        if (!DBFMarkRecordDeleted(dbf.get(), index, 0))
            throw MapError(QStringLiteral("%1 cannot be written%2").arg(fileName(mDbfPath), shapelibReason()));
    }
    // The counts are updated before writeRecord, which writes the shape again because deletion
    // left a null record. writeRecord raises mChangeCount once more.
    mDeleted[size_t(index)] = 0;
    ++mLiveCount;
    ++mChangeCount;
    writeRecord(index, &shape, {}, false);
}

QString DataSet::unwritableFile() const
{
    // Each of the .shp, .shx and .dbf is opened read-write without being created. The first one
    // that cannot be opened is named, and an empty string means all three opened.
    for (const QString &path : {mShpPath, mShxPath, mDbfPath}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return fileName(path);
    }
    return {};
}

} // namespace korvis::map
