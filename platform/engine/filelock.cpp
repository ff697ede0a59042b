#include "filelock.h"

#include "engineerror.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace korvis::engine {

namespace {

// SQLite locks the bytes from 1 GiB up to 1 GiB + 514 and never reads or writes data there; the
// use lock sits just past them, so the two kinds of lock never meet.
constexpr off_t kSqliteLockStart = 0x40000000;
constexpr off_t kSqliteLockLength = 2 + 510;
constexpr off_t kUseLockByte = 0x40000000 + 0x300;

using FileKey = std::pair<dev_t, ino_t>;

int &waitLimit()
{
    static int ms = 120000;
    return ms;
}

std::function<void(const QString &)> &waitObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

bool keyOf(const QString &path, FileKey &key)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

bool keyOf(int fd, FileKey &key)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    key = {st.st_dev, st.st_ino};
    return true;
}

/// Sets (shared or exclusive) or clears the use lock without waiting; errno tells why it was refused.
bool setLock(int fd, short type)
{
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kUseLockByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    const int operation = type == F_UNLCK ? LOCK_UN : (type == F_WRLCK ? LOCK_EX : LOCK_SH);
    return ::flock(fd, operation | LOCK_NB) == 0;
#endif
}

bool refusedByAnotherHolder(int error)
{
    return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

/// Whether closing the descriptor leaves every SQLite lock of this process in place: the kernel
/// shows no lock in SQLite's range that could be this process's.
bool safeToClose(int fd)
{
#ifdef F_OFD_GETLK
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kSqliteLockStart;
    probe.l_len = kSqliteLockLength;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return true;
    return probe.l_type == F_UNLCK;
#else
    (void)fd;
    return true;
#endif
}

} // namespace

struct FileUseLock::Entry
{
    int fd = -1;
    FileKey key;
    bool writable = false;
    int sharedHolders = 0;
    bool exclusive = false;
    bool idle() const { return sharedHolders == 0 && !exclusive; }
};

namespace {

// Never destroyed: a database held by a global of the program is let go after function statics are
// gone, at the very end of the program.
std::recursive_mutex &registryMutex()
{
    static auto *mutex = new std::recursive_mutex;
    return *mutex;
}

/// The descriptors of this process, one a file; an idle one waits here until it may be closed.
std::map<FileKey, std::shared_ptr<FileUseLock::Entry>> &registry()
{
    static auto *entries = new std::map<FileKey, std::shared_ptr<FileUseLock::Entry>>;
    return *entries;
}

/// Closes the idle descriptors that no SQLite lock of this process needs any more.
void closeIdleDescriptors()
{
    auto &entries = registry();
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second->idle() && safeToClose(it->second->fd)) {
            const int fd = it->second->fd;
            struct stat status {};
            if (::fstat(fd, &status) == 0 && status.st_nlink == 0) {
                // The file was replaced (the compaction renames its copy over it) or removed: this
                // last descriptor's close frees the whole old file, which for a large database
                // takes a while that nobody needs to wait for.
                std::thread([fd] { ::close(fd); }).detach();
            } else {
                ::close(fd);
            }
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

/// This process's descriptor of the file `path` names now, opened when there is none (for writing
/// where this account may). nullptr when the file cannot be opened at all.
std::shared_ptr<FileUseLock::Entry> entryFor(const QString &path)
{
    FileKey key;
    if (!keyOf(path, key))
        return nullptr;
    auto &entries = registry();
    if (auto it = entries.find(key); it != entries.end())
        return it->second;
    const QByteArray name = QFile::encodeName(path);
    auto entry = std::make_shared<FileUseLock::Entry>();
    entry->fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    entry->writable = entry->fd >= 0;
    if (entry->fd < 0)
        entry->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (entry->fd < 0 || !keyOf(entry->fd, entry->key)) {
        if (entry->fd >= 0)
            ::close(entry->fd);
        return nullptr;
    }
    if (auto it = entries.find(entry->key); it != entries.end()) {
        // The name was pointed at a file this process holds already: no second descriptor.
        ::close(entry->fd);
        return it->second;
    }
    entries[entry->key] = entry;
    return entry;
}

} // namespace

FileUseLock::FileUseLock(std::shared_ptr<Entry> entry, bool exclusive)
    : mEntry(std::move(entry))
    , mExclusive(exclusive)
{
}

FileUseLock::~FileUseLock()
{
    std::lock_guard guard(registryMutex());
    if (mExclusive)
        mEntry->exclusive = false;
    else
        --mEntry->sharedHolders;
    if (mEntry->idle())
        setLock(mEntry->fd, F_UNLCK);
    closeIdleDescriptors();
}

std::shared_ptr<FileUseLock> FileUseLock::shared(const QString &path)
{
    std::lock_guard guard(registryMutex());
    closeIdleDescriptors();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimit());
    bool told = false;
    for (;;) {
        auto entry = entryFor(path);
        if (!entry)
            return nullptr;
        if (entry->sharedHolders > 0) {
            ++entry->sharedHolders;
            return std::make_shared<FileUseLock>(entry, false);
        }
        // A file system without locks still gets the descriptor held: other probes see it.
        if (!entry->exclusive && (setLock(entry->fd, F_RDLCK) || !refusedByAnotherHolder(errno))) {
            FileKey named;
            if (keyOf(path, named) && named == entry->key) {
                ++entry->sharedHolders;
                return std::make_shared<FileUseLock>(entry, false);
            }
            // The file was replaced (compacted) while this program waited: hold the new one.
            setLock(entry->fd, F_UNLCK);
            closeIdleDescriptors();
            continue;
        }
        if (!told) {
            told = true;
            if (waitObserver())
                waitObserver()(path);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw EngineError(QStringLiteral("The database '%1' is being compacted by another program and could not "
                                             "be opened; try again later.")
                                  .arg(QFileInfo(path).absoluteFilePath()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FileUseLock::Exclusive FileUseLock::exclusive(const QString &path, std::unique_ptr<FileUseLock> &lock)
{
    lock.reset();
    std::lock_guard guard(registryMutex());
    closeIdleDescriptors();
    auto entry = entryFor(path);
    if (!entry || !entry->writable)
        return Exclusive::NotWritable;
    if (!entry->idle())
        return Exclusive::InUse; // this very program has it open (or is compacting it)
    if (!setLock(entry->fd, F_WRLCK))
        return Exclusive::InUse;
    entry->exclusive = true;
    lock = std::make_unique<FileUseLock>(entry, true);
    return Exclusive::Taken;
}

bool FileUseLock::holds(const QString &path) const
{
    FileKey named;
    return keyOf(path, named) && named == mEntry->key;
}

int FileUseLock::waitLimitMs()
{
    return waitLimit();
}

void FileUseLock::setWaitLimitMs(int ms)
{
    waitLimit() = ms;
}

void FileUseLock::setWaitObserver(std::function<void(const QString &)> observer)
{
    waitObserver() = std::move(observer);
}

void reportFileSizeLimitAsError()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace korvis::engine
