#pragma once

#include <QString>

namespace korvis::data {

/// An advisory lock on a folder (`flock` on the folder itself), shared or exclusive, so that the
/// data files in it are never read while another program rewrites them. A program that changes
/// several files of the folder together holds it exclusively for the change; a reader holds it
/// shared while it reads. A file system without locks is used without them.
class FolderLock
{
public:
    enum class Mode { Shared, Exclusive };

    /// Takes the lock on `folder`, waiting up to `waitMs` for another holder to let go. On failure
    /// `held()` is false and `error()` says why, naming the folder.
    FolderLock(const QString &folder, Mode mode, int waitMs);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool held() const { return mFd >= 0; }
    /// True when the lock was not had because another holder kept it past the wait (not because
    /// the folder could not be opened or locked at all).
    bool busy() const { return mBusy; }
    const QString &error() const { return mError; }

    /// Gives the open descriptor that holds the lock to the caller, who closes it to let go.
    int release();

    /// How long readers of dBASE tables wait for a change in progress: ten seconds.
    static constexpr int kReadWaitMs = 10000;

private:
    int mFd = -1;
    bool mBusy = false;
    QString mError;
};

} // namespace korvis::data
