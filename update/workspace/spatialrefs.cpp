#include "update/workspace/spatialrefs.h"

#include "platform/engine/recordset.h"
#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/maperror.h"
#include "update/start/general.h"

#include <QSet>
#include <QVariant>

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
    const QVariant value = data.value(index, field);
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

void collectUniques(const map::MapLayer &layer, QSet<qint64> &used)
{
    const auto data = layer.dataSet();
    if (!data)
        return;
    const int field = data->fieldIndex(kUnique);
    for (int index : data->allFeatures()) {
        if (const auto unique = uniqueOf(*data, index, field))
            used.insert(*unique);
    }
}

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
    QSet<qint64> used;
    collectUniques(georef, used);
    collectUniques(updGeoref, used);
    auto rows = catalogue.OpenRecordset(QStringLiteral("SELECT [unique] FROM reference"), engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext()) {
        const QVariant value = rows->Fields(kUnique).Value();
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (value.isValid() && !value.isNull() && ok)
            used.insert(number);
    }
    rows->Close();

    // The last record in the layer's order, as the numbers have always been drawn.
    std::optional<qint64> candidate;
    const auto data = georef.dataSet();
    const std::vector<int> records = data ? data->allFeatures() : std::vector<int>();
    if (records.empty())
        candidate = 1;
    else if (const auto last = uniqueOf(*data, records.back(), data->fieldIndex(kUnique)))
        candidate = *last + 1;

    constexpr qint64 kLargest = std::numeric_limits<qint32>::max();
    if (candidate && *candidate >= 1 && *candidate <= kLargest && !used.contains(*candidate))
        return qint32(*candidate);
    qint64 highest = 0;
    for (qint64 unique : used)
        highest = std::max(highest, unique);
    if (highest >= kLargest)
        return std::nullopt;
    return qint32(highest + 1);
}

bool georefHoldsLink(const map::MapLayer &georef, const QString &link)
{
    const auto data = georef.dataSet();
    if (!data)
        return false;
    const int field = data->fieldIndex(kLink);
    if (field < 0)
        return false;
    for (int index : data->allFeatures()) {
        if (data->valueText(index, field) == link)
            return true;
    }
    return false;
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
                       const QString &link, qint32 unique)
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
    try {
        map::DataSetChange change({georefData, updData});
        add(georef);
        add(updGeoref);
        change.commit();
    } catch (const map::MapError &error) {
        return QStringLiteral("The spatial reference was not stored: %1").arg(asSentence(error.message()));
    }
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
