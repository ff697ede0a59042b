#pragma once

// Reading the files of a folder of data sets: under the folder's lock held shared, after a journal
// of a change left in the folder is settled (rolled back, or found to be left as it is).

#include <QString>

#include <functional>
#include <memory>

namespace korvis::data {

class FolderLock;

/// Holds a folder for reading while it lives. The journal a change of several data sets leaves is
/// kept by whoever makes such changes (the map component), which settles it here through the
/// settler it registers; without one, the folder's lock is only taken shared. A folder that cannot
/// be locked at all is read without the lock; another program's change that outlasts the wait
/// refuses, with `error()` saying so.
class FolderRead
{
public:
    FolderRead(const QString &folder, int waitMs);
    ~FolderRead();
    FolderRead(const FolderRead &) = delete;
    FolderRead &operator=(const FolderRead &) = delete;

    /// Why the folder may not be read now; empty when it may.
    const QString &error() const { return mError; }

    /// Takes the folder for reading as the keeper of its journal does: a holder that lets go when
    /// dropped, or null with `error` set.
    using Settler = std::function<std::shared_ptr<void>(const QString &folder, QString *error)>;
    /// Registers the settler of every folder's journal (one per process; empty removes it).
    static void setSettler(Settler settler);

private:
    std::shared_ptr<void> mHold;
    std::unique_ptr<FolderLock> mLock;
    QString mError;
};

} // namespace korvis::data
