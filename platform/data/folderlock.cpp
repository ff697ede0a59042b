#include "folderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvis::data {

namespace {

std::function<int(FolderLock::Mode)> &faultHook()
{
    static std::function<int(FolderLock::Mode)> hook;
    return hook;
}

// The holders of each lock file within this process, by the file's identity.
struct Holders
{
    int readers = 0;
    int writers = 0;  // > 1 only when the owner took it again
    std::thread::id owner;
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

std::map<std::pair<unsigned long long, unsigned long long>, Holders> &holders()
{
    static std::map<std::pair<unsigned long long, unsigned long long>, Holders> h;
    return h;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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
    if (::fcntl(fd, F_OFD_SETLK, &range) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    range = {};
    range.l_type = mode == FolderLock::Mode::Exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
#endif
    // A system without open-file-description locks: the process's own byte-range lock, which the
    // in-process holders above keep from being shared between threads wrongly.
    return ::fcntl(fd, F_SETLK, &range) == 0 ? 0 : errno;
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

FolderLock::FolderLock(const QString &folder, Mode mode, int waitMs)
    : mMode(mode)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName()));
    // Read and write where it can be (a write lock needs it, and so do a share's emulated locks);
    // a read-only folder may still hold a lock file for its readers.
    mFd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (mFd < 0 && mode == Mode::Shared && (errno == EACCES || errno == EROFS || errno == EPERM))
        mFd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mFd < 0) {
        const int error = errno;
        mError = error == ELOOP ? QStringLiteral("The folder %1 cannot be locked: its %2 is a link").arg(shown, fileName())
                                : QStringLiteral("The folder %1 cannot be locked: %2 cannot be opened: %3")
                                      .arg(shown, fileName(), errorText(error));
        return;
    }
    struct stat status {};
    if (::fstat(mFd, &status) != 0 || !S_ISREG(status.st_mode)) {
        mError = QStringLiteral("The folder %1 cannot be locked: its %2 is not a regular file").arg(shown, fileName());
        letGo();
        return;
    }
    mDevice = status.st_dev;
    mInode = status.st_ino;

    // This process's other threads first, for as long as they hold it.
    {
        // The entry is looked up afresh after every wait: the last holder to let go removes it.
        const std::pair<unsigned long long, unsigned long long> key{mDevice, mInode};
        std::unique_lock<std::mutex> guard(holdersMutex());
        const auto self = std::this_thread::get_id();
        if (Holders &h = holders()[key]; h.writers > 0 && h.owner == self) {
            // Taken again inside this thread's own exclusive hold.
            if (mode == Mode::Exclusive)
                ++h.writers;
            else
                ++h.readers;
            mInProcess = mHeld = true;
            ::close(mFd);
            mFd = -1;
            return;
        }
        holdersChanged().wait(guard, [&] {
            const Holders &h = holders()[key];
            return h.writers == 0 && (mode == Mode::Shared || h.readers == 0);
        });
        Holders &h = holders()[key];
        if (mode == Mode::Exclusive) {
            h.writers = 1;
            h.owner = self;
        } else {
            ++h.readers;
        }
        mInProcess = true;
    }

    // Then other programs, up to the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int error = tryLock(mFd, mode);
        if (error == 0) {
            mHeld = true;
            return;
        }
        if (error == EINTR)
            continue;
        const bool contended = error == EAGAIN || error == EACCES;
        if (!contended || std::chrono::steady_clock::now() >= deadline) {
            mBusy = contended;
            mError = mBusy ? QStringLiteral("The data sets in %1 are being changed or read by another program; "
                                            "try again in a moment")
                                 .arg(shown)
                           : QStringLiteral("The folder %1 cannot be locked: %2").arg(shown, errorText(error));
            letGo();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FolderLock::~FolderLock()
{
    letGo();
}

void FolderLock::letGo()
{
    // The file's lock goes with its descriptor, before the other threads are let in.
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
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
            if (h.writers == 0 && h.readers == 0)
                holders().erase(it);
        }
    }
    holdersChanged().notify_all();
}

} // namespace korvis::data
