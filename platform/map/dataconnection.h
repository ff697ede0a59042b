#pragma once

#include "dataset.h"

#include "platform/common/taskgroup.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>

namespace korvis::map {

/// A folder of shape data sets. Data sets are loaded on first lookup and kept, so looking one up
/// again (even at every redraw) costs a map lookup; a data set whose files were changed on disk by
/// another program is read again.
class DataConnection
{
public:
    DataConnection() = default;
    /// Waits for the openings that prefetch started.
    ~DataConnection();
    DataConnection(const DataConnection &) = delete;
    DataConnection &operator=(const DataConnection &) = delete;

    QString Database() const { return mDatabase; }
    /// Sets the folder; the connection is dropped until Connect. Data sets read or being read
    /// (prefetch) are kept when the folder is the same.
    void setDatabase(const QString &folder);
    /// True when the folder can be read and holds at least one .shp file.
    bool Connect();
    bool Connected() const { return mConnected; }
    /// The data set of that name (base name of its .shp; exact case preferred, else any case), or
    /// null with lastError() saying why: not connected, no such data set, or a file that cannot be
    /// read (naming the file).
    std::shared_ptr<DataSet> FindGeoDataset(const QString &name);
    QString lastError() const { return mLastError; }
    /// True when the last FindGeoDataset found no data set of that name at all; false when it
    /// succeeded or the data set is there but cannot be read (lastError() names the damaged file).
    bool lastFindWasMissing() const { return mMissing; }
    /// The message about a journal of changes left in the folder as it is (refused, or not rolled
    /// back; see DataSetChange), the first time it is asked for in this process, else empty. The
    /// data sets are then read as they are: a program shows it once, after opening its layers.
    QString takeJournalNotice() const;

    /// Starts opening these data sets of the connected folder on the process's thread pool, several
    /// at once. FindGeoDataset of one of them then waits only for what is left of its opening and
    /// answers as it would have (the same data set, error or missing name). The caller goes on
    /// meanwhile, with the data sets' files read beside its own work.
    void prefetch(const QStringList &names);

private:
    struct Opened
    {
        std::shared_ptr<DataSet> data;
        QString error;
        bool missing = false;
    };
    /// Opens one data set of the folder, as FindGeoDataset does when it has none cached.
    static Opened open(const QString &folder, const QString &name);
    void waitForPrefetch();

    QString mDatabase;
    bool mConnected = false;
    QString mLastError;
    bool mMissing = false;
    QHash<QString, std::shared_ptr<DataSet>> mCache;  // lower-case name -> data set
    QHash<QString, std::shared_future<Opened>> mPending; // lower-case name -> opening under way
    TaskGroup mOpeners;
};

} // namespace korvis::map
