// Opening a DataSet: reading and checking its files or making an empty one, and reading it again
// in place when its files changed on disk (another program's change), every record keeping its
// index.

#include "dataset.h"

#include "datasetchange.h"
#include "datasetgeosstore.h"
#include "datasetinternal.h"
#include "maperror.h"
#include "shapefileio.h"
#include "shaperecords.h"

#include "platform/data/dbasetable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace korvis::map {

using detail::fileName;
using shapefile::shapeTypeCode;

// Builds the object from the .shp path: the name is the file name without its last extension, and
// the .shx and .dbf are looked up beside it by that name. A missing .shp, .shx or .dbf is reported
// before anything is read; load then reads and checks all three files.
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

std::shared_ptr<DataSet> DataSet::createEmpty(const QString &shpPath, int shapeType)
{
    // Point becomes SHPT_POINT and line becomes SHPT_ARC; every other value, not only polygon,
    // becomes SHPT_POLYGON.
    const int shpType = shapeType == ShapeTypePoint ? SHPT_POINT : shapeType == ShapeTypeLine ? SHPT_ARC : SHPT_POLYGON;
    QString base = shpPath;
    // Both create calls take the base path without extension, so a trailing .shp is cut off in any
    // case.
    if (base.endsWith(QStringLiteral(".shp"), Qt::CaseInsensitive))
        base.chop(4);
    const QByteArray encoded = QFile::encodeName(base);
    SHPHandle shp = SHPCreateLL(encoded.constData(), shpType, shapefile::hooks());
    DBFHandle dbf = DBFCreateLL(encoded.constData(), "LDID/87", shapefile::hooks());
    // The files count as written only when both handles were made and the ID field (integer, width
    // 10, no decimals) was added. Both handles are closed whether or not that worked, so a failure
    // leaks neither.
    const bool written = shp && dbf && DBFAddField(dbf, "ID", FTInteger, 10, 0) >= 0;
    if (shp)
        SHPClose(shp);
    if (dbf)
        DBFClose(dbf);
    if (!written)
        throw MapError(QStringLiteral("The data set \"%1\" could not be written.").arg(QDir::toNativeSeparators(shpPath)));
    // The new, empty files are read back through open, so they pass the same checks as any other
    // data set.
    return open(base + QStringLiteral(".shp"));
}

// The folder's read lock is held until all three steps are done. Shapes come first because
// loadTable checks the .dbf's row count against featureCount and marks deleted rows in vectors
// that loadShapes sized. Stamps are taken last, so they are remembered only for a load that
// succeeded.
void DataSet::load()
{
    const DataSetReadLock lock(QFileInfo(mShpPath).absolutePath());
    std::vector<shapefile::RecordSpan> spans;
    qint64 shpLength = 0;
    // checkShpShx also returns each record's span and the .shp's length, which ShapeRecords::read
    // needs.
    if (QString error = shapefile::checkShpShx(mShpPath, mShxPath, &spans, &shpLength); !error.isEmpty())
        throw MapError(error);
    loadShapes(std::move(spans), shpLength);
    loadTable();
    rememberFileStamps();
}

void DataSet::loadShapes(std::vector<shapefile::RecordSpan> spans, qint64 shpLength)
{
    // The files are read here and every record is checked, so a damaged record is reported when
    // the data set is opened; only building the parts waits until a feature is drawn.
    mRecords = std::make_unique<shapefile::ShapeRecords>();
    if (QString error = mRecords->read(mShpPath, shpLength, std::move(spans)); !error.isEmpty())
        throw MapError(error);
    const int count = mRecords->count();
    mShpType = mRecords->fileType();
    mShapeType = shapeTypeCode(mShpType);
    // A type code of 0 together with records means an unsupported shape type. An empty file with
    // code 0 is taken as polygons instead.
    if (mShapeType == 0 && count > 0)
        throw MapError(QStringLiteral("%1 holds shapes of type %2, which is not supported").arg(fileName(mShpPath)).arg(mShpType));
    if (mShapeType == 0)
        mShapeType = ShapeTypePolygon;  // an empty file of no type: nothing to draw either way

    // The three per-record vectors are sized to the record count and indexed by record. A record
    // whose measure reports no shape stays ShapeNone; the others start as ShapeUnread until their
    // parts are built.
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

// Reads the .dbf's header into mFields, with lowercase names in mFieldByName. It checks the row
// count against the .shp and marks deleted rows. The values themselves are left for later reads of
// each column.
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
        // Keys are lowercase and the first field wins. With fields "Name" and "NAME", looking up
        // "name" gives the first one.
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
        // A deleted row loses its bounds and its shape state, so nothing of it is drawn. Only the
        // other rows are counted: 10 rows with 2 deleted give mLiveCount 8.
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
    // With no fields there is nothing to read later, so the table is dropped and mTable stays
    // null.
    mTable = fieldCount > 0 ? std::move(table) : nullptr;
    mFeatureIdField = fieldIndex(QStringLiteral("featureid"));
}

// Takes the size, the modification and status-change times in nanoseconds, and the inode.
// Modification at 5 s plus 20 ns gives 5000000020. If stat fails, a default-constructed stamp is
// returned.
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
    // The stamps are kept in the order .shp, .shx, .dbf; changedOnDisk compares them in that same
    // order.
    mStamps.clear();
    for (const QString &path : {mShpPath, mShxPath, mDbfPath})
        mStamps.append(stampOf(path));
}

// Any difference in size, times or inode, or a negative size now, counts as a change. The loop is
// bounded by the stamps remembered, so with none remembered it reports no change.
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

// Swaps everything that load fills. The name, the paths and mChangeCount stay with each object, so
// the other object keeps the former contents under the same paths.
void DataSet::swapContents(DataSet &other)
{
    std::swap(mShapeType, other.mShapeType);
    std::swap(mShpType, other.mShpType);
    std::swap(mUtf8, other.mUtf8);
    std::swap(mCodePageKnown, other.mCodePageKnown);
    std::swap(mFields, other.mFields);
    std::swap(mFieldByName, other.mFieldByName);
    std::swap(mGeometries, other.mGeometries);
    std::swap(mShapeState, other.mShapeState);
    std::swap(mRecords, other.mRecords);
    std::swap(mDeleted, other.mDeleted);
    std::swap(mColumns, other.mColumns);
    std::swap(mColumnRead, other.mColumnRead);
    std::swap(mTable, other.mTable);
    std::swap(mFeatureIdField, other.mFeatureIdField);
    std::swap(mStoredIds, other.mStoredIds);
    std::swap(mIndexOfStoredId, other.mIndexOfStoredId);
    std::swap(mLargestStoredNumber, other.mLargestStoredNumber);
    std::swap(mLiveCount, other.mLiveCount);
    std::swap(mGeos, other.mGeos);
    std::swap(mIndexError, other.mIndexError);
    std::swap(mStamps, other.mStamps);
}

// Loads a fresh copy under the same paths, so a failure leaves this object's contents as they
// were. On failure every stamp size is set to -2, which a later stat's size of zero or more never
// equals, so changedOnDisk keeps reporting a change. The change count still rises before the error
// is passed on.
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
        // Sets every stamp size to -2 so that a later changedOnDisk still reports a change.
        for (auto &stamp : mStamps)
            stamp.size = -2;
        ++mChangeCount;
        throw;
    }
    swapContents(*fresh);
    ++mChangeCount;
}

// Returns null when no file changed. Otherwise it reads the files again and takes the new contents
// only if records were kept in place: at least as many records, the same shape type, and the same
// fields in the same order. For example, 100 records before and 98 now is refused. The object
// returned holds the former contents after the swap, so it can serve as the `before` of
// sameRecordAs. If load throws, nothing is swapped and the stamps stay, so the next call tries
// again.
std::shared_ptr<const DataSet> DataSet::followOtherProgram()
{
    if (!changedOnDisk())
        return nullptr;
    std::shared_ptr<DataSet> fresh(new DataSet());
    fresh->mName = mName;
    fresh->mShpPath = mShpPath;
    fresh->mShxPath = mShxPath;
    fresh->mDbfPath = mDbfPath;
    fresh->load();
    // Feature sets, lists and the change's caller hold record indexes of this object: they stay
    // true only while every record keeps its place, as appending and deleting leave them.
    const auto sameField = [](const FieldInfo &a, const FieldInfo &b) {
        return a.name == b.name && a.dbfType == b.dbfType && a.width == b.width && a.decimals == b.decimals;
    };
    const bool follows = fresh->featureCount() >= featureCount() && fresh->mShpType == mShpType
                         && fresh->mFields.size() == mFields.size()
                         && std::equal(mFields.begin(), mFields.end(), fresh->mFields.begin(), sameField);
    if (!follows) {
        throw MapError(QStringLiteral("%1 was rewritten by another program (its fields or records are no longer "
                                      "those read); open it again before editing")
                           .arg(mName));
    }
    swapContents(*fresh);
    ++mChangeCount;
    return fresh;
}

bool DataSet::sameRecordAs(const DataSet &before, int index) const
{
    // A record beyond the former count was appended meanwhile, so it is never the same.
    if (index >= before.featureCount())
        return false;
    if (isDeleted(index) != before.isDeleted(index) || hasShape(index) != before.hasShape(index)
        || geometry(index).parts != before.geometry(index).parts)
        return false;
    // Both objects have the same fields, since followOtherProgram refused any other list. A null
    // must be null in both; text fields compare as text and every other type by number.
    for (int field = 0; field < mFields.size(); ++field) {
        if (isNull(index, field) != before.isNull(index, field))
            return false;
        if (isNull(index, field))
            continue;
        const bool same = mFields[field].type == FieldTypeText ? text(index, field) == before.text(index, field)
                                                                : number(index, field) == before.number(index, field);
        if (!same)
            return false;
    }
    return true;
}

void DataSet::refuseRecordChangedMeanwhile(int index) const
{
    // Does nothing when no change is active for this data set.
    if (DataSetChange *change = DataSetChange::activeFor(this))
        change->refuseRecordChangedMeanwhile(*this, index);
}

} // namespace korvis::map
