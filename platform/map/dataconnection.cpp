#include "dataconnection.h"

#include "maperror.h"
#include "shapefileio.h"

#include <QDir>
#include <QFileInfo>

namespace korvis::map {

void DataConnection::setDatabase(const QString &folder)
{
    if (folder != mDatabase)
        mCache.clear();
    mDatabase = folder;
    mConnected = false;
}

bool DataConnection::Connect()
{
    mConnected = false;
    mLastError.clear();
    const QFileInfo info(mDatabase);
    if (mDatabase.isEmpty() || !info.isDir() || !info.isReadable()) {
        mLastError = QStringLiteral("The folder \"%1\" cannot be read").arg(mDatabase);
        return false;
    }
    const QStringList shapeFiles = QDir(mDatabase).entryList({QStringLiteral("*.shp")}, QDir::Files);
    if (shapeFiles.isEmpty()) {
        mLastError = QStringLiteral("The folder \"%1\" holds no shape data set").arg(mDatabase);
        return false;
    }
    mConnected = true;
    return true;
}

std::shared_ptr<DataSet> DataConnection::FindGeoDataset(const QString &name)
{
    mLastError.clear();
    mMissing = false;
    if (!mConnected) {
        mLastError = QStringLiteral("Not connected to a folder of data sets");
        return nullptr;
    }
    const QString key = name.toLower();
    if (auto cached = mCache.value(key); cached && !cached->changedOnDisk())
        return cached;
    mCache.remove(key);
    // A name with a path separator or a wildcard is no data set of this folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        mLastError = QStringLiteral("There is no data set \"%1\"").arg(name);
        mMissing = true;
        return nullptr;
    }
    const QString shp = shapefile::findSibling(mDatabase, name, QStringLiteral(".shp"));
    if (shp.isEmpty()) {
        mLastError = QStringLiteral("There is no data set \"%1\"").arg(name);
        mMissing = true;
        return nullptr;
    }
    try {
        auto data = DataSet::open(shp);
        mCache.insert(key, data);
        return data;
    } catch (const MapError &error) {
        mLastError = error.message();
        return nullptr;
    }
}

} // namespace korvis::map

