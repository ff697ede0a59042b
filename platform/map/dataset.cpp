// Reading a DataSet once it is open: its .dbf columns (a stored featureid field too), shapes and
// extents, values and their texts, and the features within a rectangle for drawing; with the
// value and message helpers its source files share (datasetinternal.h).

#include "dataset.h"

#include "datasetgeosstore.h"
#include "datasetinternal.h"
#include "maperror.h"
#include "shaperecords.h"

#include "platform/data/dbasetable.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvis::map {

using shapefile::uniteBounds;

namespace {

/// True when a Long field's number is whole and fits a 64-bit integer. A file may hold a fraction
/// (or an exponent) in a field declared without decimals; such a value is shown as written, not
/// cut to its whole part.
bool isLongNumber(double number)
{
    return std::floor(number) == number && number >= -9.2e18 && number <= 9.2e18;
}

} // namespace

namespace detail {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString numberText(double value)
{
    return QLocale::c().toString(value, 'g', 15);
}

QVariant longValue(double number)
{
    if (!isLongNumber(number))
        return number;
    if (number >= double(std::numeric_limits<int>::min()) && number <= double(std::numeric_limits<int>::max()))
        return int(number);
    return qlonglong(number);
}

} // namespace detail

using detail::fileName;
using detail::longValue;
using detail::numberText;

DataSet::DataSet()
    : mGeos(std::make_unique<GeosStore>())
{}

DataSet::~DataSet() = default;

void DataSet::readParts(int index) const
{
    FeatureGeometry &geometry = mGeometries[size_t(index)];
    geometry.parts = mRecords->parts(index);
    mShapeState[size_t(index)] = ShapeRead;
}

void DataSet::readColumn(int field) const
{
    const int count = int(mDeleted.size());
    Column &column = mColumns[size_t(field)];
    const bool isText = mFields[field].type == FieldTypeText;
    column.nulls.assign(size_t(count), 1);
    if (isText)
        column.texts.assign(size_t(count), QString());
    else
        column.numbers.assign(size_t(count), 0.0);
    // Texts that repeat in a column (codes, classes, flags) share one string, so a column costs a
    // slot per record and not an allocation per record. Only the first few thousand distinct values
    // of a column are remembered: a column of all-different texts gains nothing from it.
    constexpr qsizetype kSharedTextsPerColumn = 4096;
    QSet<QString> shared;
    // Records added since opening are not in the table read then; their values were set when added.
    const int stored = std::min(count, mTable->recordCount());
    for (int i = 0; i < stored; ++i) {
        if (mDeleted[size_t(i)])
            continue;
        data::DbaseValue value = mTable->value(i, field);
        if (value.isNull())
            continue;
        column.nulls[size_t(i)] = 0;
        switch (value.type) {
        case data::DbaseValue::Type::Text:
            if (const auto found = shared.constFind(value.text); found != shared.constEnd()) {
                column.texts[size_t(i)] = *found;
            } else {
                if (shared.size() < kSharedTextsPerColumn)
                    shared.insert(value.text);
                column.texts[size_t(i)] = std::move(value.text);
            }
            break;
        case data::DbaseValue::Type::Integer:
        case data::DbaseValue::Type::Boolean:
            column.numbers[size_t(i)] = double(value.integer);
            break;
        case data::DbaseValue::Type::Double:
            column.numbers[size_t(i)] = value.real;
            break;
        case data::DbaseValue::Type::Date:
            column.numbers[size_t(i)] = double(value.date.toJulianDay());
            break;
        case data::DbaseValue::Type::Null:
            break;
        }
    }
    mColumnRead[size_t(field)] = 1;
    if (field == mFeatureIdField)
        readStoredFeatureIds();
    if (std::all_of(mColumnRead.begin(), mColumnRead.end(), [](char read) { return read != 0; }))
        mTable.reset();
}

void DataSet::readStoredFeatureIds() const
{
    // The ids come from files that people copy and edit. An id goes into SQL and expressions as
    // text and picks one feature back out of them, so only a plain whole number that names one
    // record is taken: a Null, a fraction, a text that is no whole number, a number out of range
    // and every copy of a repeated value leave their features without an id instead of guessing
    // which feature was meant.
    const int f = mFeatureIdField;
    const int count = featureCount();
    mStoredIds.assign(size_t(count), 0);
    mIndexOfStoredId.clear();
    mLargestStoredNumber = 0;
    QSet<int> repeated;
    for (int i = 0; i < count; ++i) {
        if (isDeleted(i) || isNull(i, f))
            continue;
        double value = 0;
        if (mFields[f].type == FieldTypeLong || mFields[f].type == FieldTypeDouble) {
            value = number(i, f);
        } else if (mFields[f].type == FieldTypeText) {
            bool ok = false;
            value = double(text(i, f).trimmed().toLongLong(&ok));
            if (!ok)
                continue;
        } else {
            continue;
        }
        if (!std::isfinite(value) || std::floor(value) != value)
            continue;
        mLargestStoredNumber = std::max(mLargestStoredNumber, value);
        if (value < 1 || value > double(std::numeric_limits<int>::max()))
            continue;
        const int id = int(value);
        if (mIndexOfStoredId.contains(id)) {
            repeated.insert(id);
            continue;
        }
        mIndexOfStoredId.insert(id, i);
        mStoredIds[size_t(i)] = id;
    }
    for (int id : std::as_const(repeated))
        mStoredIds[size_t(mIndexOfStoredId.take(id))] = 0;
}

void DataSet::readAllColumns()
{
    for (int f = 0; f < int(mColumns.size()); ++f)
        (void)column(f);
}

QByteArray DataSet::encode(const QString &text) const
{
    if (mUtf8)
        return text.toUtf8();
    bool fitsLatin1 = true;
    for (QChar c : text)
        fitsLatin1 = fitsLatin1 && c.unicode() <= 0xff;
    if (mCodePageKnown) {
        if (!fitsLatin1) {
            throw MapError(QStringLiteral("The text \"%1\" holds a character that %2 cannot store")
                               .arg(text, fileName(mDbfPath)));
        }
        return text.toLatin1();
    }
    // Without a code page the reader takes each text as UTF-8 when its bytes are valid UTF-8, else
    // as Latin-1. Latin-1 keeps the file as it was, but only where it cannot be taken for UTF-8
    // ("\u00c3\u00a9" would come back as one letter); everything else is written as UTF-8,
    // which always reads back as written.
    if (fitsLatin1) {
        QByteArray latin1 = text.toLatin1();
        const bool plain = std::all_of(latin1.cbegin(), latin1.cend(), [](char c) { return uchar(c) < 0x80; });
        if (plain || !QByteArrayView(latin1).isValidUtf8())
            return latin1;
    }
    return text.toUtf8();
}

int DataSet::indexOfFeatureId(qint64 featureId) const
{
    qint64 index = featureId - 1;
    if (mFeatureIdField >= 0) {
        (void)column(mFeatureIdField);  // reading the column takes its ids
        const bool inRange = featureId >= 1 && featureId <= std::numeric_limits<int>::max();
        index = inRange ? mIndexOfStoredId.value(int(featureId), -1) : -1;
    }
    if (index < 0 || index >= featureCount() || isDeleted(int(index)))
        return -1;
    return int(index);
}

Shape DataSet::shape(int index) const
{
    const FeatureGeometry &g = geometry(index);
    if (g.isNull())
        return {};
    switch (mShapeType) {
    case ShapeTypePoint:
        return Point(g.parts.first().first().x(), g.parts.first().first().y());
    case ShapeTypeLine:
        return Line(g.parts);
    default:
        return Polygon(g.parts);
    }
}

Rectangle DataSet::Extent() const
{
    if (!mGeos->extentKnown) {
        QRectF bounds;
        bool first = true;
        for (int i = 0; i < featureCount(); ++i) {
            if (isDeleted(i) || !hasShape(i))
                continue;
            bounds = uniteBounds(bounds, mGeometries[size_t(i)].bounds, first);
            first = false;
        }
        mGeos->extent = bounds;
        mGeos->anyExtent = !first;
        mGeos->extentKnown = true;
    }
    return mGeos->anyExtent ? Rectangle::fromBounds(mGeos->extent) : Rectangle();
}

int DataSet::fieldIndex(const QString &name) const
{
    return mFieldByName.value(name.toLower(), -1);
}

QVariant DataSet::value(int index, int field) const
{
    if (isNull(index, field))
        return {};
    switch (mFields[field].type) {
    case FieldTypeText:
        return text(index, field);
    case FieldTypeLong:
        return longValue(number(index, field));
    case FieldTypeDouble:
        return number(index, field);
    case FieldTypeDate:
        return QDate::fromJulianDay(qint64(number(index, field)));
    case FieldTypeBoolean:
        return number(index, field) != 0;
    default:
        return {};
    }
}

QString DataSet::valueText(int index, int field) const
{
    if (isNull(index, field))
        return {};
    switch (mFields[field].type) {
    case FieldTypeText:
        return text(index, field);
    case FieldTypeLong:
        return isLongNumber(number(index, field)) ? QString::number(qint64(number(index, field)))
                                                  : numberText(number(index, field));
    case FieldTypeDouble:
        return numberText(number(index, field));
    case FieldTypeDate:
        return QDate::fromJulianDay(qint64(number(index, field))).toString(QStringLiteral("yyyy-MM-dd"));
    case FieldTypeBoolean:
        return number(index, field) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return {};
    }
}

std::vector<int> DataSet::allFeatures() const
{
    std::vector<int> result;
    result.reserve(size_t(mLiveCount));
    for (int i = 0; i < featureCount(); ++i) {
        if (!isDeleted(i))
            result.push_back(i);
    }
    return result;
}

std::vector<int> DataSet::featuresIn(const Rectangle &area) const
{
    const QRectF box = area.toBounds();
    if (!std::isfinite(box.left()) || !std::isfinite(box.right()) || !std::isfinite(box.top()) || !std::isfinite(box.bottom()))
        return {};
    // A view holding every feature (the full extent, the first picture) needs no index: every live
    // feature with a shape meets it, in the order of their indexes.
    (void)Extent();
    if (!mGeos->anyExtent)
        return {};
    const QRectF &all = mGeos->extent;
    if (box.left() <= all.left() && box.right() >= all.right() && box.top() <= all.top() && box.bottom() >= all.bottom()) {
        std::vector<int> found;
        found.reserve(size_t(mLiveCount));
        for (int i = 0; i < featureCount(); ++i) {
            if (!isDeleted(i) && hasShape(i))
                found.push_back(i);
        }
        return found;
    }
    return mGeos->boundsMeeting(*this, box);
}

} // namespace korvis::map
