#include "folderlock.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvis::data {

namespace {

using Clock = std::chrono::steady_clock;
using Key = std::pair<unsigned long long, unsigned long long>;

std::function<int(FolderLock::Mode)> &faultHook()
{
    static std::function<int(FolderLock::Mode)> hook;
    return hook;
}

std::atomic<bool> &withoutOfdLocks()
{
    static std::atomic<bool> without{false};
    return without;
}

// What this process holds of one folder's lock, by the folder's identity: one descriptor of the
// lock file, however many holders share it. It is closed only when the last holder lets go: where
// the system has only process-owned locks, closing any descriptor of the file ends the lock of the
// whole process.
struct Holders
{
    int readers = 0;
    int writers = 0;  // > 1 only when the owner took it again
    std::thread::id owner;
    bool taking = false;  // the first holder is taking it from the system
    int fd = -1;          // the lock file, locked
    int folderFd = -1;    // the folder, marked as held by this process (-1 where it cannot be)
};

std::mutex &holdersMutex()
{
    static std::mutex m;
    return m;
}

std::condition_variable &holdersChanged()
{
    static std::condition_variable c;
    return c;
}

/// This process's holders; called with the mutex held. A forked child holds nothing of its
/// parent's: the entries it inherits are forgotten (their descriptors stay, unused).
std::map<Key, Holders> &holders()
{
    static std::map<Key, Holders> h;
    static pid_t owner = ::getpid();
    if (owner != ::getpid()) {
        h.clear();
        owner = ::getpid();
    }
    return h;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool ofdLocks()
{
#ifdef F_OFD_SETLK
    return !withoutOfdLocks();
#else
    return false;
#endif
}

/// One attempt at the byte-range lock on the whole file; 0 or the error number.
int tryLock(int fd, FolderLock::Mode mode)
{
    if (const auto &hook = faultHook()) {
        if (const int fault = hook(mode))
            return fault;
    }
    struct flock range {};
    range.l_type = mode == FolderLock::Mode::Exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
#ifdef F_OFD_SETLK
    if (ofdLocks()) {
        if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
            return 0;
        if (errno != EINVAL)
            return errno;
        range = {};
        range.l_type = mode == FolderLock::Mode::Exclusive ? F_WRLCK : F_RDLCK;
        range.l_whence = SEEK_SET;
    }
#endif
    // A system without open-file-description locks: the process's own byte-range lock. The kernel
    // ends it when the process closes any descriptor of the file, which is why the process keeps
    // one descriptor per folder open for as long as any of its holders holds the lock.
    return ::fcntl(fd, F_SETLK, &range) == 0 ? 0 : errno;
}

/// Gives a lock file just made the access of the folder's data files (their mode, and their group
/// where they share one and the system allows it), whatever the maker's umask: everyone who may
/// change the data sets may then take the lock. A folder without data files lends its own.
void giveAccessOfDataFiles(int fd, const QByteArray &folder)
{
    mode_t mode = 0;
    gid_t group = gid_t(-1);
    bool oneGroup = true;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name = QByteArray(entry->d_name).toLower();
            if (!name.endsWith(".shp") && !name.endsWith(".shx") && !name.endsWith(".dbf"))
                continue;
            struct stat status {};
            if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
                continue;
            mode |= status.st_mode & 0666;
            if (group == gid_t(-1))
                group = status.st_gid;
            else if (group != status.st_gid)
                oneGroup = false;
        }
        ::closedir(dir);
    }
    if (mode == 0) {
        struct stat status {};
        if (::stat(folder.constData(), &status) != 0)
            return;
        mode = status.st_mode & 0666;
        group = gid_t(-1);
    }
    // The group first: changing it may clear bits that the mode then sets again. Where the maker
    // may not give it (not a member), the folder's setgid group or the maker's stays.
    struct stat status {};
    if (oneGroup && group != gid_t(-1) && ::fstat(fd, &status) == 0 && status.st_gid != group)
        (void)::fchown(fd, uid_t(-1), group);
    (void)::fchmod(fd, mode | S_IRUSR | S_IWUSR);
}

/// True when the descriptor is the file at `path` (not removed, not replaced by another).
bool atName(int fd, const QByteArray &path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && held.st_nlink >= 1
           && ::fstatat(AT_FDCWD, path.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

/// Marks the folder as held by this process (a shared lock on one byte of the directory: 0 for a
/// reader, 1 for a writer) and looks for another program's mark that conflicts: one that holds the
/// lock on a lock file since removed or replaced. The folder's descriptor, or -1 where no mark can
/// be made (only process-owned locks, a folder that cannot be opened or locked: the lock file
/// alone then decides); `*conflict` is set when another program's mark stands in the way.
int markFolder(const QByteArray &folder, FolderLock::Mode mode, bool *conflict)
{
    *conflict = false;
#ifdef F_OFD_SETLK
    // Only open-file-description locks: a process-owned mark would end whenever anything in the
    // process closes a descriptor of the folder (listing it, say).
    if (!ofdLocks())
        return -1;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const bool writer = mode == FolderLock::Mode::Exclusive;
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = writer ? 1 : 0;
    mark.l_len = 1;
    // The mark is made before looking, so of two programs taking it at once at least one sees the other.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = writer ? 0 : 1;
    probe.l_len = writer ? 2 : 1;
    if (::fcntl(fd, F_OFD_SETLK, &mark) != 0 || ::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        ::close(fd);
        return -1;
    }
    if (probe.l_type != F_UNLCK) {
        *conflict = true;
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    (void)mode;
    return -1;
#endif
}

/// The outcome of taking a folder's lock from the system.
struct Taken
{
    int fd = -1;
    int folderFd = -1;
    bool busy = false;
    QString error;
};

/// Opens the folder's lock file, making it with the access of the data files when there is none.
/// The descriptor, or -1 with `*error` set to the error number.
int openLockFile(const QByteArray &folder, const QByteArray &path, FolderLock::Mode mode, int *error)
{
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Read and write where it can be (a write lock needs it, and so do a share's emulated
        // locks); a reader who may not write it still locks it shared, read-only.
        int fd = ::open(path.constData(), O_RDWR | flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | flags, 0666);
            if (fd >= 0) {
                giveAccessOfDataFiles(fd, folder);
                return fd;
            }
            *error = errno;
            if (*error == EEXIST)
                continue;  // made by another program just now
        }
        if (fd < 0 && mode == FolderLock::Mode::Shared && (errno == EACCES || errno == EROFS || errno == EPERM))
            fd = ::open(path.constData(), O_RDONLY | flags);
        if (fd >= 0)
            return fd;
        *error = errno;
        if (*error != EACCES || mode != FolderLock::Mode::Exclusive)
            return -1;
        // One just made by another program is writable once its maker has given it its access.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

Taken takeFromSystem(const QString &folder, FolderLock::Mode mode, int waitMs)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QString name = FolderLock::fileName();
    const QByteArray folderPath = QFile::encodeName(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    Taken taken;
    const auto busy = [&] {
        taken.busy = true;
        taken.error = QStringLiteral("The data sets in %1 are being changed or read by another program; "
                                     "try again in a moment")
                          .arg(shown);
        return taken;
    };
    // Each round locks the file at the name; a round whose file was removed or replaced before it
    // was locked starts again on the one there now, a bounded number of times.
    constexpr int kReplacedAtMost = 100;
    for (int replaced = 0; replaced < kReplacedAtMost;) {
        int error = 0;
        const int fd = openLockFile(folderPath, path, mode, &error);
        if (fd < 0) {
            if (error == ELOOP)
                taken.error = QStringLiteral("The folder %1 cannot be locked: its %2 is a link").arg(shown, name);
            else if (struct stat there {}; error == EACCES && mode == FolderLock::Mode::Exclusive
                                           && ::lstat(path.constData(), &there) == 0)
                taken.error = QStringLiteral("The folder %1 cannot be locked for a change: you may not write its %2 "
                                             "(%3). Its owner can let everyone who changes the data sets write it, "
                                             "or remove it while no program uses the folder.")
                                  .arg(shown, name, errorText(error));
            else
                taken.error = QStringLiteral("The folder %1 cannot be locked: %2 cannot be opened: %3")
                                  .arg(shown, name, errorText(error));
            return taken;
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            taken.error = QStringLiteral("The folder %1 cannot be locked: its %2 is not a regular file").arg(shown, name);
            return taken;
        }
        for (;;) {
            const int lockError = tryLock(fd, mode);
            if (lockError == 0)
                break;
            if (lockError == EINTR)
                continue;
            const bool contended = lockError == EAGAIN || lockError == EACCES;
            if (!contended || Clock::now() >= deadline) {
                ::close(fd);
                if (contended)
                    return busy();
                taken.error = QStringLiteral("The folder %1 cannot be locked: %2").arg(shown, errorText(lockError));
                return taken;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Closing lets go of it: this process holds the file through no other descriptor.
        if (!atName(fd, path)) {
            ::close(fd);
            ++replaced;
            continue;
        }
        bool conflict = false;
        const int folderFd = markFolder(folderPath, mode, &conflict);
        if (conflict) {
            // Another program holds the lock on a lock file no longer at the name.
            ::close(fd);
            if (Clock::now() >= deadline)
                return busy();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        taken.fd = fd;
        taken.folderFd = folderFd;
        return taken;
    }
    taken.error = QStringLiteral("The folder %1 cannot be locked: its %2 keeps being removed or replaced").arg(shown, name);
    return taken;
}

} // namespace

QString FolderLock::fileName()
{
    return QStringLiteral("datasets.lock");
}

void FolderLock::setFaultHook(std::function<int(Mode)> hook)
{
    faultHook() = std::move(hook);
}

void FolderLock::setWithoutOfdLocks(bool without)
{
    withoutOfdLocks() = without;
}

FolderLock::FolderLock(const QString &folder, Mode mode, int waitMs)
    : mMode(mode)
{
    // The process's holders are found by the folder, without opening the lock file: a descriptor
    // opened and closed here would end a process-owned lock that another holder relies on.
    struct stat status {};
    const int error = ::stat(QFile::encodeName(folder).constData(), &status) != 0 ? errno
                      : S_ISDIR(status.st_mode)                                   ? 0
                                                                                  : ENOTDIR;
    if (error != 0) {
        mError = QStringLiteral("The folder %1 cannot be locked: %2 cannot be opened: %3")
                     .arg(QDir::toNativeSeparators(folder), fileName(), errorText(error));
        return;
    }
    mDevice = status.st_dev;
    mInode = status.st_ino;
    const Key key{mDevice, mInode};

    // This process's other threads first, for as long as they hold it.
    std::unique_lock<std::mutex> guard(holdersMutex());
    const auto self = std::this_thread::get_id();
    if (Holders &h = holders()[key]; h.writers > 0 && h.owner == self) {
        // Taken again inside this thread's own exclusive hold.
        if (mode == Mode::Exclusive)
            ++h.writers;
        else
            ++h.readers;
        mInProcess = mHeld = true;
        return;
    }
    // The entry is looked up afresh after every wait: the last holder to let go removes it.
    holdersChanged().wait(guard, [&] {
        const Holders &h = holders()[key];
        return !h.taking && h.writers == 0 && (mode == Mode::Shared || h.readers == 0);
    });
    Holders &h = holders()[key];
    mInProcess = true;
    if (h.readers > 0) {
        // Held shared by this process already, through its one descriptor.
        ++h.readers;
        mHeld = true;
        return;
    }
    if (mode == Mode::Exclusive) {
        h.writers = 1;
        h.owner = self;
    } else {
        h.readers = 1;
    }
    h.taking = true;
    guard.unlock();

    // Then other programs, up to the wait.
    const Taken taken = takeFromSystem(folder, mode, waitMs);
    guard.lock();
    Holders &entry = holders()[key];
    entry.taking = false;
    entry.fd = taken.fd;
    entry.folderFd = taken.folderFd;
    guard.unlock();
    holdersChanged().notify_all();
    if (taken.fd >= 0) {
        mHeld = true;
        return;
    }
    mBusy = taken.busy;
    mError = taken.error;
    letGo();
}

FolderLock::~FolderLock()
{
    letGo();
}

void FolderLock::letGo()
{
    mHeld = false;
    if (!mInProcess)
        return;
    mInProcess = false;
    {
        const std::lock_guard<std::mutex> guard(holdersMutex());
        auto it = holders().find({mDevice, mInode});
        if (it != holders().end()) {
            Holders &h = it->second;
            if (mMode == Mode::Exclusive)
                --h.writers;
            else
                --h.readers;
            if (h.writers == 0 && h.readers == 0 && !h.taking) {
                // The folder's mark first, then the lock with the process's one descriptor of the
                // file, before the other threads are let in.
                if (h.folderFd >= 0)
                    ::close(h.folderFd);
                if (h.fd >= 0)
                    ::close(h.fd);
                holders().erase(it);
            }
        }
    }
    holdersChanged().notify_all();
}

} // namespace korvis::data
