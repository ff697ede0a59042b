#include "dataconnection.h"

#include "datasetchange.h"
#include "maperror.h"
#include "shapefileio.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace korvis::map {

DataConnection::~DataConnection()
{
    waitForPrefetch();
}

void DataConnection::waitForPrefetch()
{
    mOpeners.wait();
}

void DataConnection::setDatabase(const QString &folder)
{
    // The same folder again keeps what was read and what is being read.
    if (folder != mDatabase) {
        waitForPrefetch();
        mPending.clear();
        mCache.clear();
    }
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
    // A prefetched opening is taken once; a later lookup opens the data set as usual.
    const std::shared_future<Opened> pending = mPending.take(key);
    Opened opened = pending.valid() ? pending.get() : open(mDatabase, name);
    // Files changed since the prefetch read them (or were being written while it did) are read now.
    if (pending.valid() && (opened.data ? opened.data->changedOnDisk() : !opened.missing))
        opened = open(mDatabase, name);
    mLastError = opened.error;
    mMissing = opened.missing;
    if (opened.data)
        mCache.insert(key, opened.data);
    return opened.data;
}

QString DataConnection::takeJournalNotice() const
{
    return mDatabase.isEmpty() ? QString() : DataSetChange::takeJournalNotice(mDatabase);
}

DataConnection::Opened DataConnection::open(const QString &folder, const QString &name)
{
    Opened out;
    // A name with a path separator or a wildcard is no data set of this folder.
    const QString shp = name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
                                || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))
                            ? QString()
                            : shapefile::findSibling(folder, name, QStringLiteral(".shp"));
    if (shp.isEmpty()) {
        out.error = QStringLiteral("There is no data set \"%1\"").arg(name);
        out.missing = true;
        return out;
    }
    try {
        out.data = DataSet::open(shp);
    } catch (const MapError &error) {
        out.error = error.message();
    }
    return out;
}

void DataConnection::prefetch(const QStringList &names)
{
    if (!mConnected)
        return;
    const QString folder = mDatabase;
    struct Job
    {
        QString name;
        qint64 size = 0;
        std::promise<Opened> result;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    for (const QString &name : names) {
        const QString key = name.toLower();
        if (mPending.contains(key) || mCache.contains(key))
            continue;
        Job job{name, QFileInfo(shapefile::findSibling(folder, name, QStringLiteral(".shp"))).size(), {}};
        mPending.insert(key, job.result.get_future().share());
        jobs->push_back(std::move(job));
    }
    if (jobs->empty())
        return;
    // The largest first, so that the last one to finish is a small one.
    std::stable_sort(jobs->begin(), jobs->end(), [](const Job &a, const Job &b) { return a.size > b.size; });
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    // The largest data set bounds the time whatever the number of openers; a few suffice, and the
    // rest of the pool stays free for the caller's other readers.
    const int openers = std::clamp(TaskGroup::threads() / 2, 1, 4);
    for (int t = 0; t < std::min<int>(openers, int(jobs->size())); ++t) {
        mOpeners.start([jobs, next, folder] {
            for (std::size_t at = (*next)++; at < jobs->size(); at = (*next)++) {
                Job &job = (*jobs)[at];
                try {
                    job.result.set_value(open(folder, job.name));
                } catch (...) {
                    job.result.set_exception(std::current_exception());
                }
            }
        });
    }
}

} // namespace korvis::map

