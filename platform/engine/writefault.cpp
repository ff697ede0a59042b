/*
 * Wraps SQLite's default file system so that a failed write, truncate, sync, size hint or creating
 * open is recorded for the thread that made it, with the file's name and the system error number.
 * install registers the wrapper once as the default. xOpen places each RecordingFile header in
 * front of the real file's structure, and every method forwards through realOf. Each record
 * overwrites the thread's single Fault, so the last failure since forgetWriteFault is the one
 * takeWriteFault returns. failWritesForTesting sets a name, shared across threads under a mutex,
 * that xWrite checks before touching the disk.
 */
#include "writefault.h"

#include "tempstore.h"
#include "writefaultfile.h"

#include "platform/common/systemerror.h"

#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>

namespace korvis::engine {

namespace {

// The last failure of one thread; `file` is copied because the name SQLite passed stops being
// valid once the file closes.
struct Fault
{
    bool recorded = false;
    bool temporary = false;
    std::string file;
    int systemError = 0;
};

// Each thread has its own copy, so a fault met by one connection's thread is never reported to
// another.
thread_local Fault tFault;

// Read without the mutex so that ordinary writes skip locking while no test failure is set.
std::atomic<bool> gFailingWrites{false};
std::mutex gFailingMutex;
std::string gFailingFile;

} // namespace

bool failsForTesting(const char *name)
{
    if (!gFailingWrites.load(std::memory_order_relaxed) || !name)
        return false;
    const std::lock_guard lock(gFailingMutex);
    return gFailingFile == name;
}

sqlite3_file *realOf(sqlite3_file *file)
{
    // The cast relies on `base` being the first member, so the sqlite3_file SQLite hands back is
    // the start of the RecordingFile.
    return reinterpret_cast<RecordingFile *>(file)->real;
}

/// A short write is reported as a full disk; under a file-size limit it is the limit that was met.
int shortWriteCause(sqlite3_int64 end)
{
    // For example, with a limit of 1000000 bytes, a 4096-byte write at offset 999000 ends at
    // 1003096, which is past the limit, so the cause is EFBIG.
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && end > sqlite3_int64(limit.rlim_cur))
        return EFBIG;
    return ENOSPC;
}

int record(sqlite3_file *file, int rc, int systemError)
{
    // Success records nothing, so callers can pass every result through and get it back unchanged.
    if (rc == SQLITE_OK)
        return rc;
    const char *name = reinterpret_cast<RecordingFile *>(file)->name;
    tFault.recorded = true;
    tFault.temporary = reinterpret_cast<RecordingFile *>(file)->temporary;
    tFault.file = name ? name : "";
    tFault.systemError = systemError;
    return rc;
}

namespace {

sqlite3_vfs gRecordingVfs;
sqlite3_vfs *gRealVfs = nullptr;
sqlite3_io_methods gMethods;

int xClose(sqlite3_file *file)
{
    sqlite3_file *real = realOf(file);
    // The real file has no methods when its open failed, and then there is nothing to close.
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}

int xRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}

int xWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (failsForTesting(reinterpret_cast<RecordingFile *>(file)->name))
        return record(file, SQLITE_FULL, ENOSPC);
    // Clearing errno first keeps an error left by an earlier call from being blamed on this one.
    errno = 0;
    const int rc = realOf(file)->pMethods->xWrite(realOf(file), buffer, amount, offset);
    if (rc == SQLITE_OK)
        return rc;
    // Masking with 0xff turns an extended code into its primary one, e.g. SQLITE_IOERR_WRITE (778)
    // into SQLITE_IOERR (10). A short write leaves no errno, so its cause comes from the file-size
    // limit instead.
    const int cause = (rc & 0xff) == SQLITE_FULL ? shortWriteCause(offset + amount) : errno;
    return record(file, rc, cause);
}

int xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    errno = 0;
    const int rc = realOf(file)->pMethods->xTruncate(realOf(file), size);
    return record(file, rc, errno);
}

int xSync(sqlite3_file *file, int flags)
{
    errno = 0;
    const int rc = realOf(file)->pMethods->xSync(realOf(file), flags);
    return record(file, rc, errno);
}

int xFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int xLock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int xUnlock(sqlite3_file *file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int xCheckReservedLock(sqlite3_file *file, int *out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}

int xFileControl(sqlite3_file *file, int op, void *arg)
{
    errno = 0;
    const int rc = realOf(file)->pMethods->xFileControl(realOf(file), op, arg);
    // Growing a file ahead of its writes can meet the full disk first.
    if (op == SQLITE_FCNTL_SIZE_HINT && rc != SQLITE_NOTFOUND)
        return record(file, rc, (rc & 0xff) == SQLITE_FULL ? ENOSPC : errno);
    // Other controls pass through unrecorded, since their results are not failed writes.
    return rc;
}

int xSectorSize(sqlite3_file *file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int xDeviceCharacteristics(sqlite3_file *file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

int xShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    const sqlite3_io_methods *m = realOf(file)->pMethods;
    // Real methods older than version 2 have no shared-memory members, so mapping reports an I/O
    // error rather than calling through a missing pointer.
    return m->iVersion >= 2 && m->xShmMap ? m->xShmMap(realOf(file), region, size, extend, out) : SQLITE_IOERR;
}

int xShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    const sqlite3_io_methods *m = realOf(file)->pMethods;
    return m->iVersion >= 2 && m->xShmLock ? m->xShmLock(realOf(file), offset, n, flags) : SQLITE_IOERR;
}

void xShmBarrier(sqlite3_file *file)
{
    const sqlite3_io_methods *m = realOf(file)->pMethods;
    if (m->iVersion >= 2 && m->xShmBarrier)
        m->xShmBarrier(realOf(file));
}

int xShmUnmap(sqlite3_file *file, int deleteFlag)
{
    const sqlite3_io_methods *m = realOf(file)->pMethods;
    return m->iVersion >= 2 && m->xShmUnmap ? m->xShmUnmap(realOf(file), deleteFlag) : SQLITE_OK;
}

int xFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    const sqlite3_io_methods *m = realOf(file)->pMethods;
    if (m->iVersion >= 3 && m->xFetch)
        return m->xFetch(realOf(file), offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
}

int xUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    const sqlite3_io_methods *m = realOf(file)->pMethods;
    return m->iVersion >= 3 && m->xUnfetch ? m->xUnfetch(realOf(file), offset, page) : SQLITE_OK;
}

int xOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *wrapper = reinterpret_cast<RecordingFile *>(file);
    // SQLite allocates szOsFile bytes per file (set in install), so the real file's structure
    // lives directly after the header.
    wrapper->real = reinterpret_cast<sqlite3_file *>(wrapper + 1);
    wrapper->name = name;
    wrapper->temporary = false;
    wrapper->base.pMethods = nullptr;
    if (!name) {
        // SQLite's nameless files (the temporary store, its journal, sorting space) live in the
        // temporary folder: a failure there names that folder.
        wrapper->name = temporaryFolder();
        wrapper->temporary = true;
        // The special temporary store is used only when a TempStore fits in the space reserved for
        // the real file.
        if ((flags & SQLITE_OPEN_TEMP_DB) && (flags & SQLITE_OPEN_DELETEONCLOSE)
            && gRealVfs->szOsFile >= int(sizeof(TempStore)))
            return openTempStore(wrapper, flags, outFlags);
    }
    errno = 0;
    const int rc = gRealVfs->xOpen(gRealVfs, name, wrapper->real, flags, outFlags);
    // SQLite calls xClose on a file whose methods are set, even when the open failed.
    if (wrapper->real->pMethods)
        wrapper->base.pMethods = &gMethods;
    // A journal that cannot be made is a write that failed; a file opened for reading is not.
    return (flags & SQLITE_OPEN_CREATE) ? record(file, rc, errno) : rc;
}

int xDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return gRealVfs->xDelete(gRealVfs, name, syncDir);
}

int xAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return gRealVfs->xAccess(gRealVfs, name, flags, out);
}

int xFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return gRealVfs->xFullPathname(gRealVfs, name, size, out);
}

void *xDlOpen(sqlite3_vfs *, const char *name)
{
    return gRealVfs->xDlOpen(gRealVfs, name);
}

void xDlError(sqlite3_vfs *, int size, char *out)
{
    gRealVfs->xDlError(gRealVfs, size, out);
}

void (*xDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return gRealVfs->xDlSym(gRealVfs, handle, symbol);
}

void xDlClose(sqlite3_vfs *, void *handle)
{
    gRealVfs->xDlClose(gRealVfs, handle);
}

int xRandomness(sqlite3_vfs *, int size, char *out)
{
    return gRealVfs->xRandomness(gRealVfs, size, out);
}

int xSleep(sqlite3_vfs *, int microseconds)
{
    return gRealVfs->xSleep(gRealVfs, microseconds);
}

int xCurrentTime(sqlite3_vfs *, double *out)
{
    return gRealVfs->xCurrentTime(gRealVfs, out);
}

int xGetLastError(sqlite3_vfs *, int size, char *out)
{
    return gRealVfs->xGetLastError ? gRealVfs->xGetLastError(gRealVfs, size, out) : 0;
}

int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    if (gRealVfs->iVersion >= 2 && gRealVfs->xCurrentTimeInt64)
        return gRealVfs->xCurrentTimeInt64(gRealVfs, out);
    double days = 0;
    const int rc = gRealVfs->xCurrentTime(gRealVfs, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

int xSetSystemCall(sqlite3_vfs *, const char *name, sqlite3_syscall_ptr call)
{
    // SQLITE_NOTFOUND is SQLite's answer for a system call the file system does not know, which
    // here covers a real file system without this member.
    return gRealVfs->iVersion >= 3 && gRealVfs->xSetSystemCall ? gRealVfs->xSetSystemCall(gRealVfs, name, call)
                                                                : SQLITE_NOTFOUND;
}

sqlite3_syscall_ptr xGetSystemCall(sqlite3_vfs *, const char *name)
{
    return gRealVfs->iVersion >= 3 && gRealVfs->xGetSystemCall ? gRealVfs->xGetSystemCall(gRealVfs, name) : nullptr;
}

const char *xNextSystemCall(sqlite3_vfs *, const char *name)
{
    return gRealVfs->iVersion >= 3 && gRealVfs->xNextSystemCall ? gRealVfs->xNextSystemCall(gRealVfs, name) : nullptr;
}

void install()
{
    gRealVfs = sqlite3_vfs_find(nullptr);
    // With no default file system, nothing is registered and SQLite runs unwrapped.
    if (!gRealVfs)
        return;
    // Version 3 with every member filled, each forwarding to the real methods when they exist at
    // their version.
    gMethods = sqlite3_io_methods{3,        xClose,      xRead,        xWrite,          xTruncate,
                                  xSync,    xFileSize,   xLock,        xUnlock,         xCheckReservedLock,
                                  xFileControl, xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock,
                                  xShmBarrier, xShmUnmap, xFetch,      xUnfetch};
    gRecordingVfs = sqlite3_vfs{};
    gRecordingVfs.iVersion = 3;
    // Room for the header and the real file's structure together; xOpen splits the block at
    // sizeof(RecordingFile).
    gRecordingVfs.szOsFile = int(sizeof(RecordingFile)) + gRealVfs->szOsFile;
    gRecordingVfs.mxPathname = gRealVfs->mxPathname;
    gRecordingVfs.zName = "korvis-recording";
    gRecordingVfs.xOpen = xOpen;
    gRecordingVfs.xDelete = xDelete;
    gRecordingVfs.xAccess = xAccess;
    gRecordingVfs.xFullPathname = xFullPathname;
    gRecordingVfs.xDlOpen = xDlOpen;
    gRecordingVfs.xDlError = xDlError;
    gRecordingVfs.xDlSym = xDlSym;
    gRecordingVfs.xDlClose = xDlClose;
    gRecordingVfs.xRandomness = xRandomness;
    gRecordingVfs.xSleep = xSleep;
    gRecordingVfs.xCurrentTime = xCurrentTime;
    gRecordingVfs.xGetLastError = xGetLastError;
    gRecordingVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    gRecordingVfs.xSetSystemCall = xSetSystemCall;
    gRecordingVfs.xGetSystemCall = xGetSystemCall;
    gRecordingVfs.xNextSystemCall = xNextSystemCall;
    // Registering as the default makes every later connection that names no file system go through
    // the wrapper; connections opened earlier keep the real one.
    if (sqlite3_vfs_register(&gRecordingVfs, 1) != SQLITE_OK)
        gRealVfs = nullptr;
}

} // namespace

QString WriteFault::reason() const
{
    // A short write of a full disk arrives as ENOSPC or EFBIG, not 0, so 0 is the case with no
    // system cause at all.
    return systemError == 0 ? QStringLiteral("the write failed") : systemErrorText(systemError);
}

void recordWriteFaults()
{
    static std::once_flag once;
    // call_once makes concurrent first calls install the wrapper only once.
    std::call_once(once, install);
}

void forgetWriteFault()
{
    // Only the flag is cleared; the other fields are overwritten by the next record.
    tFault.recorded = false;
}

std::optional<WriteFault> takeWriteFault()
{
    if (!tFault.recorded)
        return std::nullopt;
    tFault.recorded = false;
    // A temporary file's name is already its folder, so it is not mapped to a database.
    if (tFault.temporary)
        return WriteFault{QString::fromStdString(tFault.file), tFault.systemError, true};
    return WriteFault{databaseOfJournal(QString::fromStdString(tFault.file)), tFault.systemError};
}

void failWritesForTesting(const QString &file)
{
    const std::lock_guard lock(gFailingMutex);
    gFailingFile = file.toStdString();
    // Setting the name and the flag under the same lock keeps failsForTesting from seeing a new
    // flag with an old name.
    gFailingWrites = !file.isEmpty();
}

QString databaseOfJournal(const QString &file)
{
    // Anchored at the end, so only a trailing suffix is removed: "x.mdb-wal" becomes "x.mdb",
    // while "x-wal.mdb" is returned unchanged.
    static const QRegularExpression journal(QStringLiteral("-(journal|wal|mj[0-9A-Fa-f]+)$"));
    QString database = file;
    return database.remove(journal);
}

} // namespace korvis::engine
