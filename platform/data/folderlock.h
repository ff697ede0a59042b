#pragma once

#include <QString>

#include <functional>

namespace korvis::data {

/// The lock of a folder of data sets, shared or exclusive, so that the data files in it are never
/// read while another program rewrites them. A program that changes several files of the folder
/// together holds it exclusively for the change; a reader holds it shared while it reads.
///
/// It is a byte-range lock (an open-file-description lock where the system has them, as SQLite
/// takes on its database) on the file `datasets.lock` inside the folder, opened for reading and
/// writing, so it works on network shares too. A lock file made here gets the mode and group of the
/// folder's data files, whatever the maker's umask, so whoever may change the data sets may take
/// it; a reader who may not write it takes its shared lock on a read-only descriptor. The lock is
/// held only once the file locked is checked to be the one at the name: one removed or replaced
/// meanwhile is let go and the file now there locked instead. Where open-file-description locks
/// exist, each holding program also marks the folder itself (a shared byte-range lock on the
/// directory), so a program holding the lock on a file since removed still keeps the others out.
///
/// A process holds the lock of a folder through one descriptor, whatever the number of its
/// holders, and keeps it open until the last of them lets go: where only process-owned locks
/// exist, closing any descriptor of the file would end the lock of every holder. Between the
/// threads of one process the lock is taken in memory first: a thread waits for the others of its
/// process as long as they hold it, and only then for other programs, up to the wait given. A lock
/// belongs to the thread that took it (it is let go on that thread too); a thread that holds the
/// lock exclusively may take it again, shared or exclusive. A child the process forks is another
/// program: it holds nothing of its parent's.
///
/// A folder where no lock can be had (read-only without a lock file, a file system without locks)
/// leaves `held()` false with `error()` saying why; readers may go on without it, a change may not.
class FolderLock
{
public:
    enum class Mode { Shared, Exclusive };

    /// Takes the lock on `folder`, waiting up to `waitMs` for another program to let go.
    FolderLock(const QString &folder, Mode mode, int waitMs);
    /// Lets go.
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool held() const { return mHeld; }
    /// True when the lock was not had because another program kept it past the wait (not because
    /// the folder cannot be locked at all).
    bool busy() const { return mBusy; }
    /// Why the lock is not held, naming the folder; empty when it is.
    const QString &error() const { return mError; }

    /// The lock file's name in the folder.
    static QString fileName();

    /// How long readers of dBASE tables wait for a change in progress: ten seconds.
    static constexpr int kReadWaitMs = 10000;

    /// Test seam: called before each attempt to lock a folder's lock file; returns 0 to go on or an
    /// error number the attempt then fails with (as the system would, EBADF, ENOLCK…). An empty
    /// function removes the hook.
    static void setFaultHook(std::function<int(Mode)> hook);
    /// Test seam: while set, locks are taken as where the system has no open-file-description
    /// locks (they fail with EINVAL), that is as process-owned byte-range locks only.
    static void setWithoutOfdLocks(bool without);

private:
    void letGo();

    bool mHeld = false;
    bool mBusy = false;
    bool mInProcess = false;  // counted among this process's holders of the folder's lock
    Mode mMode;
    unsigned long long mDevice = 0, mInode = 0;  // the folder's
    QString mError;
};

} // namespace korvis::data
