#pragma once

#include "dataset.h"

#include <QHash>
#include <QString>

#include <memory>

namespace korvis::map {

/// A folder of shape data sets. Data sets are loaded on first lookup and kept, so looking one up
/// again (even at every redraw) costs a map lookup; a data set whose files were changed on disk by
/// another program is read again.
class DataConnection
{
public:
    DataConnection() = default;

    QString Database() const { return mDatabase; }
    /// Sets the folder; the connection is dropped until Connect.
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

private:
    QString mDatabase;
    bool mConnected = false;
    QString mLastError;
    bool mMissing = false;
    QHash<QString, std::shared_ptr<DataSet>> mCache;  // lower-case name -> data set
};

} // namespace korvis::map
