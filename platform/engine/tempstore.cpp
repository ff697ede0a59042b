/*
 * Implements the SQLite file methods of a connection's temporary store on a plain POSIX
 * descriptor. openTempStore opens an unnamed file in the folder temporaryFolder chose. It keeps
 * the descriptor in the TempStore held in the wrapper's real-file space and points the wrapper at
 * gTempMethods, so every method reaches the descriptor through fdOf. Reads and writes loop until
 * the whole amount has moved and retry on EINTR, and failures go through record together with
 * their errno. Sync and locking do nothing, because only one connection reaches the file.
 */
#include "tempstore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace korvis::engine {

namespace {

int fdOf(sqlite3_file *file)
{
    return reinterpret_cast<TempStore *>(realOf(file))->fd;
}

// Clears pMethods so the file counts as closed. The descriptor is closed on a detached thread, or
// right here when no thread can be started.
int tClose(sqlite3_file *file)
{
    const int fd = fdOf(file);
    file->pMethods = nullptr;
    // Giving a large file's space back to the system takes a while, and nothing waits for it.
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error &) {
        ::close(fd);
    }
    return SQLITE_OK;
}

int tRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    auto *bytes = static_cast<char *>(buffer);
    int got = 0;
    while (got < amount) {
        // pread may return fewer bytes than asked, so the loop advances by what arrived, and zero
        // means the end of the file.
        const ssize_t n = ::pread(fdOf(file), bytes + got, size_t(amount - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return record(file, SQLITE_IOERR_READ, errno);
        if (n == 0)
            break;
        got += int(n);
    }
    if (got == amount)
        return SQLITE_OK;
    // SQLite expects the unread tail of a short read to be zero-filled. For example, 4096 bytes
    // asked at a file's last 1000 bytes leaves 3096 zeros.
    std::memset(bytes + got, 0, size_t(amount - got));
    return SQLITE_IOERR_SHORT_READ;
}

int tWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (failsForTesting(reinterpret_cast<RecordingFile *>(file)->name))
        return record(file, SQLITE_FULL, ENOSPC);
    const auto *bytes = static_cast<const char *>(buffer);
    int put = 0;
    while (put < amount) {
        const ssize_t n = ::pwrite(fdOf(file), bytes + put, size_t(amount - put), off_t(offset + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            // Lack of space or an exhausted quota reports SQLITE_FULL, and other errors report
            // SQLITE_IOERR_WRITE. For EFBIG the cause passed on comes from shortWriteCause with
            // the write's end offset.
            return record(file, error == ENOSPC || error == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE,
                          error == EFBIG ? shortWriteCause(offset + amount) : error);
        }
        // A write that moves nothing cannot make progress, so it is reported as a full store
        // rather than retried.
        if (n == 0)
            return record(file, SQLITE_FULL, shortWriteCause(offset + amount));
        put += int(n);
    }
    return SQLITE_OK;
}

int tTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    while (::ftruncate(fdOf(file), off_t(size)) != 0) {
        if (errno != EINTR)
            return record(file, SQLITE_IOERR_TRUNCATE, errno);
    }
    return SQLITE_OK;
}

int tSync(sqlite3_file *, int)
{
    return SQLITE_OK; // gone with the connection: nothing to keep across a crash
}

int tFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    struct stat info {};
    if (::fstat(fdOf(file), &info) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = info.st_size;
    return SQLITE_OK;
}

int tLock(sqlite3_file *, int)
{
    return SQLITE_OK; // no other connection can reach it
}

int tCheckReservedLock(sqlite3_file *, int *out)
{
    *out = 0;
    return SQLITE_OK;
}

int tFileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}

int tSectorSize(sqlite3_file *)
{
    return 4096;
}

int tDeviceCharacteristics(sqlite3_file *)
{
    return 0;
}

// Version 1, so SQLite reads no member past the device characteristics. Lock and unlock share
// tLock.
sqlite3_io_methods gTempMethods{1,     tClose, tRead, tWrite, tTruncate, tSync, tFileSize, tLock, tLock,
                                tCheckReservedLock, tFileControl, tSectorSize, tDeviceCharacteristics,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

} // namespace

const char *temporaryFolder()
{
    static std::mutex mutex;
    static std::set<std::string> folders;
    // The current folder is the fallback when no candidate is an existing directory that can be
    // written and entered. Candidates are tried in order: with SQLITE_TMPDIR unset and
    // TMPDIR=/scratch, /scratch is chosen.
    std::string chosen = ".";
    const char *const candidates[] = {std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp", "/usr/tmp", "/tmp"};
    for (const char *candidate : candidates) {
        struct stat info {};
        if (candidate && *candidate && ::stat(candidate, &info) == 0 && S_ISDIR(info.st_mode)
            && ::access(candidate, W_OK | X_OK) == 0) {
            chosen = candidate;
            break;
        }
    }
    const std::lock_guard lock(mutex);
    // The set keeps one copy of each chosen text for the life of the process, so the returned
    // pointer stays valid. Only the set needs the lock.
    return folders.insert(chosen).first->c_str();
}

int openTempStore(RecordingFile *wrapper, int flags, int *outFlags)
{
    const char *folder = wrapper->name;
    // The folder arrives as the wrapper's name, as temporaryFolder gave it.
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string name = std::string(folder) + "/korvis-store-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        return record(&wrapper->base, SQLITE_CANTOPEN, errno);
    // The descriptor is kept and the methods installed only after an open succeeds.
    reinterpret_cast<TempStore *>(wrapper->real)->fd = fd;
    wrapper->base.pMethods = &gTempMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

} // namespace korvis::engine
