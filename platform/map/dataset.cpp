#include "dataset.h"

#include "datasetchange.h"
#include "geosutil.h"
#include "maperror.h"
#include "shapefileio.h"
#include "shaperecords.h"

#include "platform/data/dbasetable.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include <sys/stat.h>

namespace korvis::map {

using shapefile::DbfFile;
using shapefile::ShpFile;

namespace {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

/// Rewriting the last record of a .shp in place with a smaller one makes shapelib declare a
/// shorter file without shortening it. The bytes past the declared end are cut off, so that every
/// reader finds the file exactly as long as its header says.
void cutToDeclaredLength(const QString &shpPath)
{
    SAHooks *hooks = shapefile::editHooks();
    SAFile file = hooks->FOpen(QFile::encodeName(shpPath).constData(), "rb");
    if (!file)
        return;
    uchar header[28];
    const bool read = hooks->FRead(header, 1, 28, file) == 28;
    hooks->FClose(file);
    if (!read)
        return;
    const qint64 declared = 2 * (qint64(header[24]) << 24 | qint64(header[25]) << 16 | qint64(header[26]) << 8
                                 | qint64(header[27]));
    if (declared >= 100)
        shapefile::cutToLength(shpPath, declared);
}

using shapefile::shapeTypeCode;
using shapefile::uniteBounds;

QString shapelibReason()
{
    const QString error = shapefile::lastError();
    return error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error);
}

/// The parts of a shapelib object; throws when it is inconsistent.
FeatureGeometry geometryOf(const SHPObject *object, int fileType, const QString &path, int index)
{
    FeatureGeometry geometry;
    if (object->nSHPType == SHPT_NULL || object->nVertices <= 0)
        return geometry;
    if (shapeTypeCode(object->nSHPType) != shapeTypeCode(fileType)) {
        throw MapError(QStringLiteral("%1 is corrupt: record %2 has shape type %3 in a file of type %4")
                           .arg(fileName(path)).arg(index + 1).arg(object->nSHPType).arg(fileType));
    }
    const int parts = std::max(object->nParts, 1);
    for (int p = 0; p < parts; ++p) {
        const int start = object->nParts > 0 ? object->panPartStart[p] : 0;
        const int end = (object->nParts > 0 && p + 1 < object->nParts) ? object->panPartStart[p + 1] : object->nVertices;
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
        if (!part.isEmpty())
            geometry.parts.append(part);
    }
    return geometry;
}

QRectF boundsOf(const QList<QPolygonF> &parts)
{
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
    return data::DbaseTable::parseNumber(text.toUtf8(), value);
}

QString numberText(double value)
{
    return QLocale::c().toString(value, 'g', 15);
}

/// True when a Long field's number is whole and fits a 64-bit integer. A file may hold a fraction
/// (or an exponent) in a field declared without decimals; such a value is shown as written, not
/// cut to its whole part.
bool isLongNumber(double number)
{
    return std::floor(number) == number && number >= -9.2e18 && number <= 9.2e18;
}

/// A Long field's number: an int when it fits one (the usual Long), else a 64-bit integer; a
/// number that is no whole one stays a double.
QVariant longValue(double number)
{
    if (!isLongNumber(number))
        return number;
    if (number >= double(std::numeric_limits<int>::min()) && number <= double(std::numeric_limits<int>::max()))
        return int(number);
    return qlonglong(number);
}

struct StampOf
{
    qint64 size;
    QDateTime modified;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// GEOS side: geometries converted once, an STRtree over them, repaired copies of invalid ones.

struct DataSet::GeosStore
{
    std::vector<geos::GeometryPtr> geometries;  // per feature; null for no shape or deleted
    std::unordered_map<int, geos::GeometryPtr> repaired;
    bool converted = false;
    QString conversionError;
    GEOSSTRtree *tree = nullptr;
    bool treeDirty = true;

    // Drawing only needs the features whose stored bounds meet the view, so it has an index of its
    // own over those bounds: a packed tree of 16-wide nodes along the Z-order curve, built in one
    // pass without converting a single geometry to GEOS (which the first picture would wait for).
    struct BoundsNode
    {
        QRectF bounds;
        int first = 0, count = 0;  // entries of `boundsOrder` (level 0) or nodes of the level below
    };
    std::vector<int> boundsOrder;
    std::vector<std::vector<BoundsNode>> boundsLevels;
    bool boundsDirty = true;
    // Bounds of the live features, kept from one drawing to the next (empty when there are none).
    bool extentKnown = false;
    bool anyExtent = false;
    QRectF extent;

    ~GeosStore() { dropTree(); }

    void dropTree()
    {
        if (tree)
            GEOSSTRtree_destroy_r(geos::context(), tree);
        tree = nullptr;
        treeDirty = true;
    }

    void convert(const DataSet &data)
    {
        if (converted)
            return;
        geometries.clear();
        geometries.resize(size_t(data.featureCount()));
        for (int i : spatialOrder(data))
            convertOne(data, i);
        // Name the first unusable feature in data set order, whatever order they were converted in.
        for (int i = 0; i < data.featureCount() && !conversionError.isEmpty(); ++i) {
            if (!geometries[size_t(i)] && !data.isDeleted(i) && data.hasShape(i)) {
                conversionError = QStringLiteral("feature %1 of %2 has no usable geometry").arg(recordNumberOf(i)).arg(data.Name());
                break;
            }
        }
        converted = true;
    }

    /// Feature indexes along a Z-order curve of their bounds' centres. Converting in this order lays
    /// out neighbouring geometries close together in memory, so a search touching the candidates of
    /// one area reads few memory pages however large the layer grows.
    static std::vector<int> spatialOrder(const DataSet &data)
    {
        const int count = data.featureCount();
        // Bounds of points have no size, so the extent is gathered by hand (QRectF::united skips them).
        double left = 0, top = 0, right = 0, bottom = 0;
        bool any = false;
        for (int i = 0; i < count; ++i) {
            if (!data.hasShape(i))
                continue;
            const QRectF &b = data.bounds(i);
            left = any ? std::min(left, b.left()) : b.left();
            top = any ? std::min(top, b.top()) : b.top();
            right = any ? std::max(right, b.right()) : b.right();
            bottom = any ? std::max(bottom, b.bottom()) : b.bottom();
            any = true;
        }
        const double w = std::max(right - left, 1e-9), h = std::max(bottom - top, 1e-9);
        auto spread = [](std::uint32_t v) {
            std::uint64_t x = v;
            x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
            x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
            x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
            x = (x | (x << 2)) & 0x3333333333333333ull;
            x = (x | (x << 1)) & 0x5555555555555555ull;
            return x;
        };
        std::vector<std::pair<std::uint64_t, int>> keyed(size_t(count), {0, 0});
        for (int i = 0; i < count; ++i) {
            const QPointF c = data.bounds(i).center();
            const double fx = std::clamp((c.x() - left) / w, 0.0, 1.0);
            const double fy = std::clamp((c.y() - top) / h, 0.0, 1.0);
            // Not-a-number coordinates from a damaged file sort first rather than reach the cast.
            const auto gx = std::uint32_t(std::isnan(fx) ? 0.0 : fx * 65535.0);
            const auto gy = std::uint32_t(std::isnan(fy) ? 0.0 : fy * 65535.0);
            keyed[size_t(i)] = {spread(gx) | (spread(gy) << 1), i};
        }
        std::sort(keyed.begin(), keyed.end());
        std::vector<int> order;
        order.reserve(keyed.size());
        for (const auto &k : keyed)
            order.push_back(k.second);
        return order;
    }

    void convertOne(const DataSet &data, int index)
    {
        repaired.erase(index);
        auto &slot = geometries[size_t(index)];
        slot.reset();
        if (data.isDeleted(index) || !data.hasShape(index))
            return;
        slot = geos::fromParts(data.shapeType(), data.geometry(index).parts);
        if (!slot && conversionError.isEmpty()) {
            conversionError = QStringLiteral("feature %1 of %2 has no usable geometry")
                                  .arg(recordNumberOf(index)).arg(data.Name());
        }
        treeDirty = true;
        boundsDirty = true;
    }

    GEOSSTRtree *index(const DataSet &data)
    {
        convert(data);
        if (!treeDirty && tree)
            return tree;
        dropTree();
        tree = GEOSSTRtree_create_r(geos::context(), 10);
        for (size_t i = 0; i < geometries.size(); ++i) {
            if (geometries[i])
                GEOSSTRtree_insert_r(geos::context(), tree, geometries[i].get(),
                                     reinterpret_cast<void *>(static_cast<std::uintptr_t>(i + 1)));
        }
        treeDirty = false;
        return tree;
    }

    static bool meets(const QRectF &b, const QRectF &box)
    {
        return !(b.left() > box.right() || b.right() < box.left() || b.top() > box.bottom() || b.bottom() < box.top());
    }

    void buildBoundsIndex(const DataSet &data)
    {
        constexpr int fanOut = 16;
        boundsOrder.clear();
        for (int i : spatialOrder(data)) {
            if (data.hasShape(i))
                boundsOrder.push_back(i);
        }
        boundsLevels.clear();
        std::vector<BoundsNode> level;
        for (size_t first = 0; first < boundsOrder.size(); first += fanOut) {
            BoundsNode node{data.bounds(boundsOrder[first]), int(first), int(std::min<size_t>(fanOut, boundsOrder.size() - first))};
            for (int k = 1; k < node.count; ++k)
                node.bounds = unite(node.bounds, data.bounds(boundsOrder[first + size_t(k)]));
            level.push_back(node);
        }
        while (!level.empty()) {
            boundsLevels.push_back(std::move(level));
            const std::vector<BoundsNode> &below = boundsLevels.back();
            if (below.size() == 1)
                break;
            level.clear();
            for (size_t first = 0; first < below.size(); first += fanOut) {
                BoundsNode node{below[first].bounds, int(first), int(std::min<size_t>(fanOut, below.size() - first))};
                for (int k = 1; k < node.count; ++k)
                    node.bounds = unite(node.bounds, below[first + size_t(k)].bounds);
                level.push_back(node);
            }
        }
        boundsDirty = false;
    }

    /// Like QRectF::united, but keeping bounds of no size (points), which QRectF treats as null.
    static QRectF unite(const QRectF &a, const QRectF &b)
    {
        return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                      QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
    }

    /// Live feature indexes whose stored bounds meet `box`, ascending.
    std::vector<int> boundsMeeting(const DataSet &data, const QRectF &box)
    {
        if (boundsDirty)
            buildBoundsIndex(data);
        std::vector<int> found;
        if (boundsLevels.empty())
            return found;
        std::vector<std::pair<int, int>> stack;  // level, node
        const std::vector<BoundsNode> &top = boundsLevels.back();
        for (int n = 0; n < int(top.size()); ++n)
            stack.push_back({int(boundsLevels.size()) - 1, n});
        while (!stack.empty()) {
            const auto [depth, n] = stack.back();
            stack.pop_back();
            const BoundsNode &node = boundsLevels[size_t(depth)][size_t(n)];
            if (!meets(node.bounds, box))
                continue;
            for (int k = node.first; k < node.first + node.count; ++k) {
                if (depth > 0) {
                    stack.push_back({depth - 1, k});
                    continue;
                }
                const int index = boundsOrder[size_t(k)];
                if (!data.isDeleted(index) && data.hasShape(index) && meets(data.bounds(index), box))
                    found.push_back(index);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    /// Live feature indexes whose envelopes meet the envelope of `query`, ascending.
    std::vector<int> candidates(const DataSet &data, const GEOSGeometry *query)
    {
        std::vector<int> found;
        GEOSSTRtree *t = index(data);
        GEOSSTRtree_query_r(
            geos::context(), t, query,
            [](void *item, void *userdata) {
                static_cast<std::vector<int> *>(userdata)->push_back(
                    int(reinterpret_cast<std::uintptr_t>(item)) - 1);
            },
            &found);
        std::sort(found.begin(), found.end());
        return found;
    }

    /// The feature's geometry made valid, for predicates that fail on the stored one.
    const GEOSGeometry *repairedGeometry(int index)
    {
        auto it = repaired.find(index);
        if (it == repaired.end()) {
            GEOSGeometry *fixed = GEOSMakeValid_r(geos::context(), geometries[size_t(index)].get());
            it = repaired.emplace(index, geos::GeometryPtr(fixed)).first;
        }
        return it->second.get();
    }
};

namespace {

/// The search shape(s) in GEOS: one geometry when GEOS can treat it as a whole, else its
/// components (a mix of points, lines and polygons cannot be related as one collection).
struct SearchGeometry
{
    std::vector<geos::GeometryPtr> parts;
    std::vector<geos::PreparedPtr> prepared;
    geos::GeometryPtr envelope;

    bool isEmpty() const { return parts.empty(); }
};

geos::GeometryPtr makeValid(geos::GeometryPtr g)
{
    if (!g)
        return g;
    if (GEOSisValid_r(geos::context(), g.get()) == 1)
        return g;
    geos::GeometryPtr fixed(GEOSMakeValid_r(geos::context(), g.get()));
    return fixed ? std::move(fixed) : std::move(g);
}

void addComponents(SearchGeometry &search, const GEOSGeometry *g)
{
    const int type = GEOSGeomTypeId_r(geos::context(), g);
    if (type == GEOS_GEOMETRYCOLLECTION) {
        const int n = GEOSGetNumGeometries_r(geos::context(), g);
        for (int i = 0; i < n; ++i)
            addComponents(search, GEOSGetGeometryN_r(geos::context(), g, i));
        return;
    }
    if (GEOSisEmpty_r(geos::context(), g) == 1)
        return;
    search.parts.emplace_back(GEOSGeom_clone_r(geos::context(), g));
}

SearchGeometry makeSearch(const std::vector<Shape> &shapes, double expandBy)
{
    SearchGeometry search;
    std::vector<GEOSGeometry *> members;
    bool haveExtent = false;
    Rectangle extent;
    for (const Shape &shape : shapes) {
        geos::GeometryPtr g = makeValid(geos::fromShape(shape));
        if (!g)
            continue;
        members.push_back(g.release());
        const Rectangle e = shape.Extent().normalized();
        if (haveExtent)
            extent.unite(e);
        else
            extent = e;
        haveExtent = true;
    }
    if (members.empty())
        return search;

    if (members.size() == 1) {
        addComponents(search, members.front());
        GEOSGeom_destroy_r(geos::context(), members.front());
    } else {
        geos::GeometryPtr collection(GEOSGeom_createCollection_r(geos::context(), GEOS_GEOMETRYCOLLECTION,
                                                                  members.data(), unsigned(members.size())));
        geos::GeometryPtr united(GEOSUnaryUnion_r(geos::context(), collection.get()));
        addComponents(search, united ? united.get() : collection.get());
    }
    for (const auto &part : search.parts)
        search.prepared.emplace_back(GEOSPrepare_r(geos::context(), part.get()));

    const double d = std::max(0.0, expandBy);
    search.envelope = geos::fromShape(
        Rectangle(extent.Left() - d, extent.Top() + d, extent.Right() + d, extent.Bottom() - d));
    return search;
}

bool validMethod(int method)
{
    return method == 9 || method == 6 || method == 12 || method == 11 || method == 2;
}

} // namespace

// ---------------------------------------------------------------------------------------------

DataSet::DataSet()
    : mGeos(std::make_unique<GeosStore>())
{}

DataSet::~DataSet() = default;

std::shared_ptr<DataSet> DataSet::open(const QString &shpPath)
{
    std::shared_ptr<DataSet> data(new DataSet());
    const QFileInfo info(shpPath);
    data->mName = info.completeBaseName();
    data->mShpPath = info.filePath();
    if (!info.exists())
        throw MapError(QStringLiteral("%1 does not exist").arg(info.fileName()));
    data->mShxPath = shapefile::findSibling(info.path(), data->mName, QStringLiteral(".shx"));
    data->mDbfPath = shapefile::findSibling(info.path(), data->mName, QStringLiteral(".dbf"));
    if (data->mShxPath.isEmpty())
        throw MapError(QStringLiteral("%1.shx is missing").arg(data->mName));
    if (data->mDbfPath.isEmpty())
        throw MapError(QStringLiteral("%1.dbf is missing").arg(data->mName));
    data->load();
    return data;
}

void DataSet::load()
{
    const DataSetReadLock lock(QFileInfo(mShpPath).absolutePath());
    std::vector<shapefile::RecordSpan> spans;
    qint64 shpLength = 0;
    if (QString error = shapefile::checkShpShx(mShpPath, mShxPath, &spans, &shpLength); !error.isEmpty())
        throw MapError(error);
    loadShapes(std::move(spans), shpLength);
    loadTable();
    rememberFileStamps();
}

void DataSet::loadShapes(std::vector<shapefile::RecordSpan> spans, qint64 shpLength)
{
    // The files are read now and every record is checked, so a damaged record is reported when the
    // data set is opened, as before; only building the parts waits until a feature is drawn.
    mRecords = std::make_unique<shapefile::ShapeRecords>();
    if (QString error = mRecords->read(mShpPath, shpLength, std::move(spans)); !error.isEmpty())
        throw MapError(error);
    const int count = mRecords->count();
    mShpType = mRecords->fileType();
    mShapeType = shapeTypeCode(mShpType);
    if (mShapeType == 0 && count > 0)
        throw MapError(QStringLiteral("%1 holds shapes of type %2, which is not supported").arg(fileName(mShpPath)).arg(mShpType));
    if (mShapeType == 0)
        mShapeType = ShapeTypePolygon;  // an empty file of no type: nothing to draw either way

    mGeometries.assign(size_t(count), FeatureGeometry());
    mShapeState.assign(size_t(count), ShapeNone);
    mDeleted.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        bool hasShape = false;
        if (QString error = mRecords->measure(i, mShpType, &mGeometries[size_t(i)].bounds, &hasShape); !error.isEmpty())
            throw MapError(error);
        mShapeState[size_t(i)] = hasShape ? ShapeUnread : ShapeNone;
    }
}

void DataSet::readParts(int index) const
{
    FeatureGeometry &geometry = mGeometries[size_t(index)];
    geometry.parts = mRecords->parts(index);
    mShapeState[size_t(index)] = ShapeRead;
}

void DataSet::loadTable()
{
    auto table = std::make_unique<data::DbaseTable>();
    QString error;
    if (!table->open(mDbfPath, &error))
        throw MapError(error);
    mUtf8 = table->isUtf8();
    mCodePageKnown = table->codePageKnown();

    const int fieldCount = int(table->fields().size());
    mFields.clear();
    mFieldByName.clear();
    for (int f = 0; f < fieldCount; ++f) {
        const data::DbaseField &field = table->fields()[size_t(f)];
        FieldInfo info;
        info.name = field.name;
        info.dbfType = field.nativeType;
        info.width = field.width;
        info.decimals = field.decimals;
        switch (field.kind) {
        case data::DbaseKind::Integer:
            info.type = FieldTypeLong;
            break;
        case data::DbaseKind::Double:
            info.type = FieldTypeDouble;
            break;
        case data::DbaseKind::Date:
            info.type = FieldTypeDate;
            break;
        case data::DbaseKind::Boolean:
            info.type = FieldTypeBoolean;
            break;
        case data::DbaseKind::Text:
            info.type = FieldTypeText;
            break;
        }
        if (!mFieldByName.contains(info.name.toLower()))
            mFieldByName.insert(info.name.toLower(), f);
        mFields.append(info);
    }

    // Every record of the .shp has its row in the .dbf and no more: a count that disagrees is a
    // damaged data set, and the columns are sized by what the .dbf actually holds.
    const int count = featureCount();
    const int records = table->recordCount();
    if (records != count) {
        throw MapError(QStringLiteral("%1 is damaged: it holds %2 records, %3 holds %4")
                           .arg(fileName(mDbfPath)).arg(records).arg(fileName(mShpPath)).arg(count));
    }
    mLiveCount = 0;
    for (int i = 0; i < count; ++i) {
        if (table->isDeleted(i)) {
            mDeleted[size_t(i)] = 1;
            mGeometries[size_t(i)] = FeatureGeometry();
            mShapeState[size_t(i)] = ShapeNone;
        } else {
            ++mLiveCount;
        }
    }
    // The values are read column by column when first asked for: drawing needs one or two.
    mColumns.assign(size_t(fieldCount), Column());
    mColumnRead.assign(size_t(fieldCount), 0);
    mTable = fieldCount > 0 ? std::move(table) : nullptr;
    mFeatureIdField = fieldIndex(QStringLiteral("featureid"));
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

DataSet::FileStamp DataSet::stampOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec, quint64(status.st_ino)};
}

void DataSet::rememberFileStamps()
{
    mStamps.clear();
    for (const QString &path : {mShpPath, mShxPath, mDbfPath})
        mStamps.append(stampOf(path));
}

bool DataSet::changedOnDisk() const
{
    const QString *paths[] = {&mShpPath, &mShxPath, &mDbfPath};
    for (int i = 0; i < 3 && i < mStamps.size(); ++i) {
        const FileStamp now = stampOf(*paths[i]);
        if (now.size < 0 || !(now == mStamps[i]))
            return true;
    }
    return false;
}

void DataSet::readAgain()
{
    std::shared_ptr<DataSet> fresh(new DataSet());
    fresh->mName = mName;
    fresh->mShpPath = mShpPath;
    fresh->mShxPath = mShxPath;
    fresh->mDbfPath = mDbfPath;
    try {
        fresh->load();
    } catch (const MapError &) {
        for (auto &stamp : mStamps)
            stamp.size = -2;
        ++mChangeCount;
        throw;
    }
    mShapeType = fresh->mShapeType;
    mShpType = fresh->mShpType;
    mUtf8 = fresh->mUtf8;
    mFields = std::move(fresh->mFields);
    mFieldByName = std::move(fresh->mFieldByName);
    mGeometries = std::move(fresh->mGeometries);
    mShapeState = std::move(fresh->mShapeState);
    mRecords = std::move(fresh->mRecords);
    mDeleted = std::move(fresh->mDeleted);
    mColumns = std::move(fresh->mColumns);
    mColumnRead = std::move(fresh->mColumnRead);
    mTable = std::move(fresh->mTable);
    mFeatureIdField = fresh->mFeatureIdField;
    mStoredIds = std::move(fresh->mStoredIds);
    mIndexOfStoredId = std::move(fresh->mIndexOfStoredId);
    mLargestStoredNumber = fresh->mLargestStoredNumber;
    mLiveCount = fresh->mLiveCount;
    mGeos = std::move(fresh->mGeos);
    fresh->mGeos = std::make_unique<GeosStore>();
    mIndexError.clear();
    mStamps = std::move(fresh->mStamps);
    ++mChangeCount;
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

bool DataSet::buildIndex()
{
    mIndexError.clear();
    QString error = shapefile::checkShpShx(mShpPath, mShxPath);
    if (error.isEmpty() && !QFileInfo::exists(mDbfPath))
        error = QStringLiteral("%1 is missing").arg(fileName(mDbfPath));
    mGeos->index(*this);
    if (error.isEmpty())
        error = mGeos->conversionError;
    mIndexError = error;
    return error.isEmpty();
}

std::vector<int> DataSet::searchShape(const Shape &shape, int method) const
{
    return searchShapes({shape}, method);
}

std::vector<int> DataSet::searchShapes(const std::vector<Shape> &shapes, int method) const
{
    if (!validMethod(method))
        throw MapError(QStringLiteral("Search method %1 is not supported").arg(method));
    SearchGeometry search = makeSearch(shapes, 0);
    if (search.isEmpty())
        return {};
    std::vector<int> found = mGeos->candidates(*this, search.envelope.get());
    GEOSContextHandle_t ctx = geos::context();

    // A feature whose stored bounds lie inside a search rectangle meets it (and, clear of its edges,
    // lies within it) whatever its shape, so most features of a large box are taken without touching
    // their geometries, whose first touch is what makes a search slow on a large layer.
    const Rectangle *rectangle = shapes.size() == 1 && method != 12 ? shapes.front().asRectangle() : nullptr;
    const QRectF box = rectangle ? rectangle->normalized().toBounds() : QRectF();
    auto boundsInside = [&](int index) {
        const QRectF &b = mGeometries[size_t(index)].bounds;
        if (method == 9)
            return b.left() > box.left() && b.right() < box.right() && b.top() > box.top() && b.bottom() < box.bottom();
        return b.left() >= box.left() && b.right() <= box.right() && b.top() >= box.top() && b.bottom() <= box.bottom();
    };

    auto test = [&](size_t part, const GEOSGeometry *feature) -> char {
        const GEOSPreparedGeometry *prepared = search.prepared[part].get();
        switch (method) {
        case 9:
            return GEOSPreparedContains_r(ctx, prepared, feature);
        case 12:
            return GEOSContains_r(ctx, feature, search.parts[part].get());
        default:
            return GEOSPreparedIntersects_r(ctx, prepared, feature);
        }
    };
    auto holds = [&](int index) {
        // 12 needs every part inside the feature; the others need one part to hold.
        const bool needAll = method == 12;
        if (rectangle && boundsInside(index))
            return true;
        for (size_t part = 0; part < search.parts.size(); ++part) {
            char r = test(part, mGeos->geometries[size_t(index)].get());
            if (r == 2)
                r = test(part, mGeos->repairedGeometry(index));
            const bool yes = r == 1;
            if (needAll && !yes)
                return false;
            if (!needAll && yes)
                return true;
        }
        return needAll;
    };
    std::erase_if(found, [&](int i) { return !holds(i); });
    return found;
}

std::vector<int> DataSet::searchByDistance(const std::vector<Shape> &shapes, double distance) const
{
    if (!std::isfinite(distance) || distance < 0)
        throw MapError(QStringLiteral("The search distance must be a number of 0 or more"));
    SearchGeometry search = makeSearch(shapes, distance);
    if (search.isEmpty())
        return {};
    std::vector<int> found = mGeos->candidates(*this, search.envelope.get());
    GEOSContextHandle_t ctx = geos::context();
    std::erase_if(found, [&](int index) {
        for (size_t part = 0; part < search.parts.size(); ++part) {
            char r = GEOSPreparedDistanceWithin_r(ctx, search.prepared[part].get(),
                                                  mGeos->geometries[size_t(index)].get(), distance);
            if (r == 2)
                r = GEOSPreparedDistanceWithin_r(ctx, search.prepared[part].get(), mGeos->repairedGeometry(index),
                                                 distance);
            if (r == 1)
                return false;
        }
        return true;
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// Editing

QVariant DataSet::checkedValue(int field, const QVariant &value) const
{
    if (field < 0 || field >= mFields.size())
        throw MapError(QStringLiteral("No field %1 in %2").arg(field).arg(mName));
    const FieldInfo &info = mFields[field];
    if (!value.isValid() || value.isNull())
        return {};
    switch (info.dbfType) {
    case 'C': {
        QString text = value.typeId() == QMetaType::Double ? numberText(value.toDouble()) : value.toString();
        // Stored as the file gives it back: the padding blanks go, and a blank text is Null.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        if (text.isEmpty())
            return {};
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
        if (value.typeId() == QMetaType::QString) {
            ok = parseNumber(value.toString(), &number);
        } else if (value.typeId() != QMetaType::Bool && value.canConvert<double>()) {
            number = value.toDouble(&ok);
            ok = ok && std::isfinite(number);
        }
        if (!ok)
            throw MapError(QStringLiteral("\"%1\" is not a number for field %2").arg(value.toString(), info.name));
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
        const QString t = value.toString().trimmed().toUpper();
        if (t == QLatin1String("T") || t == QLatin1String("TRUE") || t == QLatin1String("Y") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("F") || t == QLatin1String("FALSE") || t == QLatin1String("N") || t == QLatin1String("0"))
            return false;
        throw MapError(QStringLiteral("\"%1\" is not True or False for field %2").arg(value.toString(), info.name));
    }
    default:
        throw MapError(QStringLiteral("Field %1 of type %2 cannot be written").arg(info.name).arg(QLatin1Char(info.dbfType)));
    }
}

namespace {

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
    if (shape.isNull())
        return SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
    if (shape.shapeType() != shapeType) {
        static const char *names[] = {"point", "line", "polygon"};
        const auto nameOf = [](int code) { return QLatin1String(code >= 21 && code <= 23 ? names[code - 21] : "shape"); };
        throw MapError(QStringLiteral("A %1 cannot be stored in %2, a data set of %3s")
                           .arg(nameOf(shape.shapeType()), dataName, nameOf(shapeType)));
    }
    std::vector<QPolygonF> parts;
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
    if (parts.empty())
        throw MapError(QStringLiteral("The shape for %1 has no usable part").arg(dataName));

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
    if (shapeType == ShapeTypePoint) {
        return SHPCreateSimpleObject(shpType, int(xs.size()), xs.data(), ys.data(), nullptr);
    }
    return SHPCreateObject(shpType, -1, int(starts.size()), starts.data(), nullptr, int(xs.size()), xs.data(),
                           ys.data(), nullptr, nullptr);
}

} // namespace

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
    if (!DataSetChange::activeFor(this)) {
        editInChange([&] { writeRecord(index, shape, values, appending); });
        return;
    }
    readAllColumns();
    // Everything is checked before the first byte is written.
    QHash<int, QVariant> stored;
    for (auto it = values.begin(); it != values.end(); ++it)
        stored.insert(it.key(), checkedValue(it.key(), it.value()));
    ShpObjectPtr object;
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
    if (shpCount != featureCount() || dbfCount != featureCount() || DBFGetFieldCount(dbf.get()) != mFields.size()) {
        throw MapError(QStringLiteral("%1 was changed by another program or its .shp and .dbf disagree; "
                                      "open it again before editing")
                           .arg(mName));
    }

    if (object.object) {
        if (object.object->nSHPType == SHPT_POLYGON || object.object->nSHPType == SHPT_POLYGONZ
            || object.object->nSHPType == SHPT_POLYGONM) {
            SHPRewindObject(shp.get(), object.object);
        }
        const int written = SHPWriteObject(shp.get(), appending ? -1 : index, object.object);
        if (written < 0 || (appending && written != featureCount()))
            throw MapError(QStringLiteral("%1 cannot be written%2").arg(fileName(mShpPath), shapelibReason()));
        index = written;
    }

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
        std::unique_ptr<SHPObject, void (*)(SHPObject *)> back(SHPReadObject(shp.get(), index), SHPDestroyObject);
        if (back)
            geometry = geometryOf(back.get(), mShpType, mShpPath, index);
        geometry.bounds = boundsOf(geometry.parts);
    }
    shp.close();
    dbf.close();
    cutToDeclaredLength(mShpPath);
    if (appending) {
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
        if (mGeos->converted)
            mGeos->geometries.emplace_back();
        mGeos->boundsDirty = true;
        mGeos->extentKnown = false;
    }
    if (object.object)
        setGeometry(index, std::move(geometry));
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
    if (mFeatureIdField >= 0 && values.contains(mFeatureIdField))
        throw MapError(QStringLiteral("The field featureid cannot be set"));
}

int DataSet::addFeature(const Shape &shape, const QHash<int, QVariant> &values)
{
    if (mFeatureIdField < 0) {
        writeRecord(featureCount(), &shape, values, true);
        return featureCount() - 1;
    }
    refuseFeatureIdValue(values);
    (void)column(mFeatureIdField);  // the ids of the records read so far
    // A new feature's id follows every whole number the field holds, ids or not, so that it
    // repeats none of them. A field of dates or True/False holds no ids and stays Null.
    QHash<int, QVariant> withId = values;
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
    mStoredIds.push_back(id);
    if (id > 0) {
        mIndexOfStoredId.insert(id, index);
        mLargestStoredNumber = id;
    }
    return index;
}

void DataSet::updateFeature(int index, const std::optional<Shape> &shape, const QHash<int, QVariant> &values)
{
    if (index < 0 || index >= featureCount() || isDeleted(index))
        throw MapError(QStringLiteral("Feature %1 of %2 does not exist").arg(recordNumberOf(index)).arg(mName));
    refuseFeatureIdValue(values);
    writeRecord(index, shape ? &*shape : nullptr, values, false);
}

void DataSet::deleteFeature(int index)
{
    if (index < 0 || index >= featureCount() || isDeleted(index))
        throw MapError(QStringLiteral("Feature %1 of %2 does not exist").arg(recordNumberOf(index)).arg(mName));
    if (!DataSetChange::activeFor(this)) {
        editInChange([&] { deleteFeature(index); });
        return;
    }
    readAllColumns();
    shapefile::clearError();
    {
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
    mDeleted[size_t(index)] = 1;
    --mLiveCount;
    setGeometry(index, FeatureGeometry());
    ++mChangeCount;
    rememberFileStamps();
}

std::shared_ptr<DataSet> DataSet::createEmpty(const QString &shpPath, int shapeType)
{
    const int shpType = shapeType == ShapeTypePoint ? SHPT_POINT : shapeType == ShapeTypeLine ? SHPT_ARC : SHPT_POLYGON;
    QString base = shpPath;
    if (base.endsWith(QStringLiteral(".shp"), Qt::CaseInsensitive))
        base.chop(4);
    const QByteArray encoded = QFile::encodeName(base);
    SHPHandle shp = SHPCreateLL(encoded.constData(), shpType, shapefile::hooks());
    DBFHandle dbf = DBFCreateLL(encoded.constData(), "LDID/87", shapefile::hooks());
    const bool written = shp && dbf && DBFAddField(dbf, "ID", FTInteger, 10, 0) >= 0;
    if (shp)
        SHPClose(shp);
    if (dbf)
        DBFClose(dbf);
    if (!written)
        throw MapError(QStringLiteral("The data set \"%1\" could not be written.").arg(QDir::toNativeSeparators(shpPath)));
    return open(base + QStringLiteral(".shp"));
}

void DataSet::restoreFeature(int index, const Shape &shape)
{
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
    mDeleted[size_t(index)] = 0;
    ++mLiveCount;
    ++mChangeCount;
    writeRecord(index, &shape, {}, false);
}

QString DataSet::unwritableFile() const
{
    for (const QString &path : {mShpPath, mShxPath, mDbfPath}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return fileName(path);
    }
    return {};
}

} // namespace korvis::map
