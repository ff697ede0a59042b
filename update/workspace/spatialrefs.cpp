#include "update/workspace/spatialrefs.h"

#include "platform/common/casefold.h"
#include "platform/common/wholenumber.h"
#include "platform/common/wildcard.h"
#include "platform/engine/recordset.h"
#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/maperror.h"
#include "update/start/general.h"

#include <QSet>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvis::update {

namespace {

const QString kUnique = QStringLiteral("unique");
const QString kLink = QStringLiteral("link");
const QString kArea = QStringLiteral("Area");
const QString kPerimeter = QStringLiteral("Perimeter");

/// The `unique` of a record as a whole number, none when it is Null or not whole.
std::optional<qint64> uniqueOf(const map::DataSet &data, int index, int field)
{
    if (field < 0 || data.isNull(index, field))
        return std::nullopt;
    // A number field's stored number is what its value reads as, without making the value.
    const int type = data.fields()[field].type;
    if (type == map::FieldTypeLong || type == map::FieldTypeDouble)
        return wholeNumber(data.number(index, field));
    bool ok = false;
    const double number = data.value(index, field).toDouble(&ok);
    return ok ? wholeNumber(number) : std::nullopt;
}

/// The numbers in use in one place, as far as the next number needs them: the highest (0 when
/// none is above it) and whether `wanted` is among them.
struct UniquesInUse
{
    qint64 highest = 0;
    bool holdsWanted = false;
};

/// The numbers of the live records of a layer from `first` on.
UniquesInUse layerUniques(const map::DataSet &data, std::optional<qint64> wanted, int first = 0)
{
    UniquesInUse found;
    const int field = data.fieldIndex(kUnique);
    if (field < 0)
        return found;
    auto take = [&](qint64 unique) {
        found.highest = std::max(found.highest, unique);
        found.holdsWanted = found.holdsWanted || unique == wanted;
    };
    for (int index = first; index < data.featureCount(); ++index) {
        if (data.isDeleted(index))
            continue;
        if (const auto unique = uniqueOf(data, index, field))
            take(*unique);
    }
    return found;
}

UniquesInUse layerUniques(const map::MapLayer &layer, std::optional<qint64> wanted)
{
    const auto data = layer.dataSet();
    return data ? layerUniques(*data, wanted) : UniquesInUse();
}

/// A `reference` row's `unique` as a whole number, none when it is Null or cannot be read as one.
/// A fraction reads as the nearest whole number.
std::optional<qint64> referenceUniqueOf(const QVariant &value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!value.isValid() || value.isNull() || !ok)
        return std::nullopt;
    return number;
}

/// The numbers that the rows of `reference` chosen by `where` read as.
QList<qint64> referenceUniques(engine::Database &catalogue, const QString &where)
{
    QList<qint64> found;
    auto rows = catalogue.OpenRecordset(QStringLiteral("SELECT [unique] FROM reference") + where, engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext()) {
        if (const auto unique = referenceUniqueOf(rows->Fields(kUnique).Value()))
            found << *unique;
    }
    rows->Close();
    return found;
}

/// The rows of `reference` whose `unique` holds no number (texts and blobs sort after every
/// number, so the index finds them all in one range; normally there are none), and those whose
/// number lies within 1 of `near`: the only rows that may read as `near`.
QString nonNumbersOrNear(qint64 near)
{
    return QStringLiteral(" WHERE [unique] >= '' OR ([unique] > %1 AND [unique] < %2)").arg(near - 1).arg(near + 1);
}

/// The highest number a `reference` row reads as, and whether a row reads as `wanted`; through
/// the index on `unique`, a few rows whatever the size of the table.
UniquesInUse catalogueUniques(engine::Database &catalogue, std::optional<qint64> wanted)
{
    UniquesInUse found;
    // The largest number (texts sort after every number): the index's last one. A fraction beyond
    // the range of whole numbers reads as the smallest one, out of order with the others; then
    // every row is read.
    auto highest = catalogue.OpenRecordset(QStringLiteral("SELECT MAX([unique]) AS highest FROM reference WHERE [unique] < ''"),
                                           engine::dbOpenSnapshot);
    const QVariant largest = highest->EOF_() ? QVariant() : highest->Fields(0).Value();
    highest->Close();
    const bool readsInOrder = !largest.isValid() || largest.isNull() || largest.typeId() != QMetaType::Double
                              || std::abs(largest.toDouble()) < 9.0e18;
    QList<qint64> uniques;
    if (!readsInOrder) {
        uniques = referenceUniques(catalogue, QString());
    } else {
        if (const auto unique = referenceUniqueOf(largest))
            uniques << *unique;
        uniques << referenceUniques(catalogue, nonNumbersOrNear(wanted.value_or(0)));
    }
    for (qint64 unique : uniques) {
        found.highest = std::max(found.highest, unique);
        found.holdsWanted = found.holdsWanted || unique == wanted;
    }
    return found;
}

} // namespace

bool catalogueReferencesUnique(engine::Database &catalogue, qint64 unique)
{
    return referenceUniques(catalogue, nonNumbersOrNear(unique)).contains(unique);
}

namespace {

/// The values of a reference record for one layer, each checked against that layer's fields.
/// Throws MapError naming the field that is missing or refuses its value.
QHash<int, QVariant> recordValues(const map::DataSet &data, const map::Shape &polygon, const QString &link,
                                  qint32 unique)
{
    QHash<int, QVariant> values;
    auto put = [&](const QString &name, const QVariant &value, bool required) {
        const int field = data.fieldIndex(name);
        if (field < 0) {
            if (required)
                throw map::MapError(QStringLiteral("%1 has no field %2").arg(data.Name(), name));
            return;
        }
        values.insert(field, data.checkedValue(field, value));
    };
    put(kUnique, unique, true);
    put(kLink, link, true);
    put(kArea, map::shapeArea(polygon), false);
    put(kPerimeter, map::shapePerimeter(polygon), false);
    return values;
}

QString cannotWrite(const QString &file)
{
    return QStringLiteral("The spatial reference was not changed: %1 cannot be written (it may be read-only or "
                          "in use).")
        .arg(file);
}

} // namespace

std::optional<qint32> nextReferenceUnique(const map::MapLayer &georef, const map::MapLayer &updGeoref,
                                          engine::Database &catalogue)
{
    // The last record in the layer's order, as the numbers have always been drawn.
    std::optional<qint64> candidate;
    const auto data = georef.dataSet();
    int last = data ? data->featureCount() - 1 : -1;
    while (last >= 0 && data->isDeleted(last))
        --last;
    if (last < 0)
        candidate = 1;
    else if (const auto unique = uniqueOf(*data, last, data->fieldIndex(kUnique)))
        candidate = *unique + 1;

    constexpr qint64 kLargest = std::numeric_limits<qint32>::max();
    if (candidate && (*candidate < 1 || *candidate > kLargest))
        candidate.reset();
    const UniquesInUse inGeoref = layerUniques(georef, candidate);
    const UniquesInUse inUpdate = layerUniques(updGeoref, candidate);
    const UniquesInUse inCatalogue = catalogueUniques(catalogue, candidate);
    if (candidate && !inGeoref.holdsWanted && !inUpdate.holdsWanted && !inCatalogue.holdsWanted)
        return qint32(*candidate);
    const qint64 highest = std::max({inGeoref.highest, inUpdate.highest, inCatalogue.highest});
    if (highest >= kLargest)
        return std::nullopt;
    return qint32(highest + 1);
}

std::optional<QStringList> linksLike(const map::MapLayer &georef, const QString &pattern)
{
    const auto data = georef.dataSet();
    const int field = data ? data->fieldIndex(kLink) : -1;
    // The engine's dBASE driver sorts a character field with its case rule; other fields not.
    if (field < 0 || data->fields()[field].type != map::FieldTypeText || data->fields()[field].dbfType != 'C'
        || data->changedOnDisk())
        return std::nullopt;
    // The engine's `Like` matches with this same pattern. A pattern ending in an ASCII character
    // that is neither a letter nor part of a wildcard matches only texts ending in that very
    // character (no other character folds to it), so the others are passed over at once.
    const WildcardPattern like(pattern);
    const QChar last = pattern.isEmpty() ? QChar() : pattern.back();
    const bool plainLast = last.unicode() > 0 && last.unicode() < 128 && !last.isLetter()
                           && !QStringView(u"*?#[]").contains(last);
    std::vector<QByteArray> links;
    for (int index = 0; index < data->featureCount(); ++index) {
        if (data->isDeleted(index) || data->isNull(index, field))
            continue;
        const QString &link = data->text(index, field);
        if ((!plainLast || link.endsWith(last)) && like.matches(link))
            links.push_back(link.toUtf8());
    }
    std::stable_sort(links.begin(), links.end(), [](const QByteArray &a, const QByteArray &b) {
        return compareFoldedUtf8(reinterpret_cast<const unsigned char *>(a.constData()), size_t(a.size()),
                                 reinterpret_cast<const unsigned char *>(b.constData()), size_t(b.size()))
               < 0;
    });
    QStringList found;
    found.reserve(qsizetype(links.size()));
    for (const QByteArray &link : links)
        found << QString::fromUtf8(link);
    return found;
}

namespace {

/// True when a live record from `first` on holds `link` exactly.
bool holdsLinkFrom(const map::DataSet &data, const QString &link, int first)
{
    const int field = data.fieldIndex(kLink);
    if (field < 0)
        return false;
    // A text field's texts are compared where they are, without a copy of each.
    const bool text = data.fields()[field].type == map::FieldTypeText;
    for (int index = first; index < data.featureCount(); ++index) {
        if (data.isDeleted(index))
            continue;
        const bool same = !text                        ? data.valueText(index, field) == link
                          : data.isNull(index, field) ? link.isEmpty()
                                                      : data.text(index, field) == link;
        if (same)
            return true;
    }
    return false;
}

} // namespace

bool georefHoldsLink(const map::MapLayer &georef, const QString &link)
{
    const auto data = georef.dataSet();
    return data && holdsLinkFrom(*data, link, 0);
}

int linkFieldWidth(const map::MapLayer &layer)
{
    const auto data = layer.dataSet();
    const int field = data ? data->fieldIndex(kLink) : -1;
    return field < 0 ? 0 : data->fields()[field].width;
}

bool linkFits(const map::MapLayer &layer, const QString &link)
{
    const auto data = layer.dataSet();
    const int field = data ? data->fieldIndex(kLink) : -1;
    if (field < 0)
        return false;
    try {
        data->checkedValue(field, link);
        return true;
    } catch (const map::MapError &) {
        return false;
    }
}

bool isUsableReferencePolygon(const map::Shape &shape)
{
    const map::Polygon *polygon = shape.asPolygon();
    if (!polygon || polygon->Parts().isEmpty())
        return false;
    QSet<QPair<double, double>> distinct;
    for (const QPointF &p : polygon->Parts().first())
        distinct.insert({p.x(), p.y()});
    return distinct.size() >= 3 && map::shapeArea(shape) > 0;
}

QString storeReference(map::MapLayer &georef, map::MapLayer &updGeoref, const map::Shape &polygon,
                       const QString &link, qint32 unique, engine::Database *catalogue, qint32 *stored)
{
    const auto georefData = georef.dataSet();
    const auto updData = updGeoref.dataSet();
    if (!georefData || !updData)
        return QStringLiteral("The spatial reference was not stored: a reference layer has no data.");
    for (const auto &data : {georefData, updData}) {
        const QString file = data->unwritableFile();
        if (!file.isEmpty())
            return cannotWrite(file);
    }
    try {
        recordValues(*georefData, polygon, link, unique);
        recordValues(*updData, polygon, link, unique);
    } catch (const map::MapError &error) {
        return QStringLiteral("The spatial reference was not stored: %1").arg(asSentence(error.message()));
    }

    // Each record takes its measures in the same store as its shape, from the shape as set.
    auto add = [&](map::MapLayer &layer) {
        map::FeatureSetPtr records = layer.Records();
        records->AddNew();
        records->Fields(QStringLiteral("Shape")).setValue(QVariant::fromValue(polygon));
        records->Fields(kUnique).setValue(unique);
        records->Fields(kLink).setValue(link);
        const map::Shape stored = records->Fields(QStringLiteral("Shape")).Value().value<map::Shape>();
        if (records->fieldColumn(kArea) >= 0)
            records->Fields(kArea).setValue(map::shapeArea(stored));
        if (records->fieldColumn(kPerimeter) >= 0)
            records->Fields(kPerimeter).setValue(map::shapePerimeter(stored));
        records->Update();
        records->setAutoFlush(true);
        return records->currentFeatureIndex();
    };

    // Both layers change as one unit: nothing reaches either file until both records stand, and
    // then both are written through one journal.
    const int georefRead = georefData->featureCount();
    const int updRead = updData->featureCount();
    try {
        map::DataSetChange change({georefData, updData});
        // The layers now hold what another program stored while this one waited for them: its
        // records follow those read before.
        if (holdsLinkFrom(*georefData, link, georefRead)) {
            return QStringLiteral("The spatial reference was not stored: another program has just stored a reference "
                                  "named %1.")
                .arg(link);
        }
        if (layerUniques(*georefData, unique, georefRead).holdsWanted
            || layerUniques(*updData, unique, updRead).holdsWanted) {
            const auto next = catalogue ? nextReferenceUnique(georef, updGeoref, *catalogue) : std::nullopt;
            if (!next) {
                return QStringLiteral("The spatial reference was not stored: another program has just taken its number "
                                      "%1%2.")
                    .arg(unique)
                    .arg(catalogue ? QStringLiteral(", and no higher number is left") : QString());
            }
            unique = *next;
            recordValues(*georefData, polygon, link, unique);
            recordValues(*updData, polygon, link, unique);
        }
        add(georef);
        add(updGeoref);
        change.commit();
    } catch (const map::MapError &error) {
        return QStringLiteral("The spatial reference was not stored: %1").arg(asSentence(error.message()));
    }
    if (stored)
        *stored = unique;
    return {};
}

QString deleteReference(const map::FeatureSetPtr &shown, map::MapLayer &updGeoref)
{
    const int georefIndex = shown ? shown->currentFeatureIndex() : -1;
    if (georefIndex < 0)
        return {};
    const auto georefData = shown->dataSet();
    const QString link = georefData->valueText(georefIndex, georefData->fieldIndex(kLink));
    const auto unique = uniqueOf(*georefData, georefIndex, georefData->fieldIndex(kUnique));

    // The twin is found by the record's own link and number, never by a list's text.
    const auto updData = updGeoref.dataSet();
    int twin = -1;
    if (updData && updData->fieldIndex(kLink) >= 0) {
        const int linkField = updData->fieldIndex(kLink);
        const int uniqueField = updData->fieldIndex(kUnique);
        for (int index : updData->allFeatures()) {
            if (updData->valueText(index, linkField) == link && uniqueOf(*updData, index, uniqueField) == unique) {
                twin = index;
                break;
            }
        }
    }

    QString file = georefData->unwritableFile();
    if (file.isEmpty() && twin >= 0)
        file = updData->unwritableFile();
    if (!file.isEmpty())
        return cannotWrite(file);

    try {
        std::vector<std::shared_ptr<map::DataSet>> changed{georefData};
        if (twin >= 0)
            changed.push_back(updData);
        map::DataSetChange change(changed);
        georefData->deleteFeature(georefIndex);
        if (twin >= 0)
            updData->deleteFeature(twin);
        change.commit();
    } catch (const map::MapError &error) {
        return QStringLiteral("The spatial reference was not deleted: %1").arg(asSentence(error.message()));
    }
    return {};
}

} // namespace korvis::update
