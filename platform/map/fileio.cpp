/*
 * Wraps the POSIX positional read, write and sync calls so that each is retried after EINTR and
 * reports failure as an error number or false. The read and write helpers loop until every
 * requested byte is moved.
 */
#include "fileio.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace korvis::map::fileio {

int writeAll(int fd, const char *data, qint64 size, qint64 offset, qint64 *done)
{
    if (done)
        *done = 0;
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that moves nothing would loop for ever, so it is reported as EIO instead.
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
        offset += n;
        if (done)
            *done += n;
    }
    return 0;
}

bool readAll(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file: the file holds fewer than `size` bytes from `offset` on.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

int syncFd(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // EINVAL means the folder cannot be synced at all; that counts as success.
    const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return result;
}

FdCloser::~FdCloser()
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace korvis::map::fileio
