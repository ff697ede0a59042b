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

#include <sys/stat.h>

namespace korvis::map {

using detail::fileName;
using shapefile::shapeTypeCode;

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
    // The files are read here and every record is checked, so a damaged record is reported when
    // the data set is opened; only building the parts waits until a feature is drawn.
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
    mCodePageKnown = fresh->mCodePageKnown;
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

} // namespace korvis::map
