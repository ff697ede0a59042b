#include "folderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvis::data {

FolderLock::FolderLock(const QString &folder, Mode mode, int waitMs)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        mError = QStringLiteral("The folder %1 cannot be opened: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            mFd = fd;
            return;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        // A file system without locks (some network shares) is used without them.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
            mFd = fd;
            return;
        }
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            mBusy = error == EWOULDBLOCK;
            mError = mBusy
                         ? QStringLiteral("The data sets in %1 are being changed or read by another program; "
                                          "try again in a moment")
                               .arg(shown)
                         : QStringLiteral("The folder %1 cannot be locked: %2")
                               .arg(shown, QString::fromLocal8Bit(std::strerror(error)));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

FolderLock::~FolderLock()
{
    if (mFd >= 0)
        ::close(mFd);
}

int FolderLock::release()
{
    const int fd = mFd;
    mFd = -1;
    return fd;
}

} // namespace korvis::data
