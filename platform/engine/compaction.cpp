// Compaction of a database in place, and the test whether another program uses the file.

#include "compaction.h"

#include "database.h"
#include "dbengine.h"
#include "engineerror.h"
#include "filelock.h"
#include "journalleftovers.h"
#include "sqliteconnection.h"
#include "sqlquote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <future>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvis::engine {

namespace {

std::function<void(const QString &)> &compactionHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

/// True when a process other than this one holds the file (device and inode) open. Sees only the
/// processes this account may look into; the use lock is what finds the others. Reads /proc with
/// the plain calls, each descriptor checked where it is, without building its path.
bool openByAnotherProcess(const QString &path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const pid_t self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        const dirent *process = ::readdir(proc);
        if (!process)
            break;
        char *end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (*process->d_name < '0' || *process->d_name > '9' || *end != '\0' || pid == self)
            continue;
        char fdPath[64];
        std::snprintf(fdPath, sizeof fdPath, "%ld/fd", pid);
        const int fdFolder = ::openat(::dirfd(proc), fdPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdFolder < 0)
            continue;
        DIR *fds = ::fdopendir(fdFolder);
        if (!fds) {
            ::close(fdFolder);
            continue;
        }
        while (const dirent *fd = ::readdir(fds)) {
            struct stat open {};
            if (*fd->d_name != '.' && ::fstatat(fdFolder, fd->d_name, &open, 0) == 0
                && open.st_dev == target.st_dev && open.st_ino == target.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

/// True when some connection holds an SQLite lock on the file: a write lock for this probe is
/// refused at once instead of waiting.
bool lockedByAnotherConnection(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false; // not a database we can open: the compaction will say why
    }
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    const bool locked = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    if (rc == SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return locked;
}

QStringList sortedNames(QStringList names)
{
    for (QString &name : names)
        name = name.toLower();
    std::sort(names.begin(), names.end());
    return names;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Writes the file's data and then its folder entry to the disk, so that a rename that follows
/// never puts a name on data still only in memory.
bool syncFile(const QString &path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

/// Empties the stored tables of `tables` that the file has, in one transaction. Freed pages are
/// not overwritten: the copy that follows leaves them all behind.
void emptyTables(SqliteConnection &db, const QStringList &tables)
{
    QStringList present;
    {
        SqliteStatement stored = db.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE "
            "AND sql NOT LIKE 'CREATE VIRTUAL%'"));
        for (const QString &table : tables) {
            stored.bind(1, table);
            if (stored.step())
                present << stored.columnValue(0).toString();
            stored.reset();
        }
    }
    if (present.isEmpty())
        return;
    db.exec(QStringLiteral("PRAGMA secure_delete = OFF"));
    SqliteSavepoint step(db, "korvis_empty");
    for (const QString &table : present)
        db.exec(QStringLiteral("DELETE FROM ") + quoteSqlIdentifier(table));
    step.commit();
}

/// The tables stored in the file of the connection's main schema, as TableDefs lists them: never
/// the tables a session keeps in its temporary store, which no other connection sees.
QStringList storedTables(SqliteConnection &db)
{
    SqliteStatement stored = db.prepare(QStringLiteral(
        "SELECT name FROM main.sqlite_master WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_' "
        "AND substr(name, 1, 12) <> 'korvis_meta_'"));
    QStringList names;
    while (stored.step())
        names << stored.columnValue(0).toString();
    return names;
}

/// The checked, compacted copy of `source` at `copy`; throws EngineError with a message naming
/// what failed. The copy is removed by the caller on failure.
void writeCheckedCopy(const QString &source, const QString &copy, const QStringList &expectedTables,
                      const QStringList &emptiedTables, const struct stat &original)
{
    QStringList tables;
    {
        // Read-write, so that a journal left by a program that crashed mid-write is rolled back
        // before the copy is read; a file this account cannot write opens read-only.
        SqliteConnection db(source, SqliteConnection::Mode::ReadWrite);
        emptyTables(db, emptiedTables);
        // What the copy must hold is what the file holds, read under the same hold.
        tables = storedTables(db);
        SqliteStatement vacuum = db.prepare(QStringLiteral("VACUUM INTO ?"));
        vacuum.bind(1, copy);
        vacuum.run();
    }
    const QByteArray name = QFile::encodeName(copy);
    // Owner first: changing it clears the set-id bits that the mode then puts back. Both before the
    // flush, so that one flush puts the data and the owner and mode on the disk.
    if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid())
        && ::chown(name.constData(), original.st_uid, original.st_gid) != 0)
        throw EngineError(QStringLiteral("The compacted copy '%1' could not get the owner and group of '%2' (%3).")
                              .arg(copy, source, systemError(errno)));
    if (::chmod(name.constData(), original.st_mode & 07777) != 0)
        throw EngineError(QStringLiteral("The compacted copy '%1' could not get the mode of '%2' (%3).")
                              .arg(copy, source, systemError(errno)));
    // The copy goes to the disk while it is checked (the check reads it from memory); a failed
    // check waits for the flush as the future is left.
    std::future<int> flushed = std::async(std::launch::async, [copy] { return syncFile(copy, false) ? 0 : errno; });
    {
        SqliteConnection check(copy, SqliteConnection::Mode::ReadOnly);
        SqliteStatement quick = check.prepare(QStringLiteral("PRAGMA quick_check"));
        if (!quick.step() || quick.columnValue(0).toString() != QLatin1String("ok"))
            throw EngineError(QStringLiteral("The compacted copy '%1' failed its check.").arg(copy));
        const QStringList found = sortedNames(storedTables(check));
        const bool holdsExpected =
            std::all_of(expectedTables.begin(), expectedTables.end(), [&found](const QString &name) {
                return std::binary_search(found.begin(), found.end(), name.toLower());
            });
        if (found != sortedNames(tables) || !holdsExpected)
            throw EngineError(QStringLiteral("The compacted copy '%1' does not hold the tables of '%2'.").arg(copy, source));
    }
    if (const int error = flushed.get(); error != 0)
        throw EngineError(QStringLiteral("The compacted copy '%1' could not be written to the disk (%2).")
                              .arg(copy, systemError(error)));
}

} // namespace

void setCompactionHook(std::function<void(const QString &)> hook)
{
    compactionHook() = std::move(hook);
}

bool DBEngine::DatabaseInUse(const QString &path)
{
    std::unique_ptr<FileUseLock> lock;
    if (FileUseLock::exclusive(path, lock) == FileUseLock::Exclusive::InUse)
        return true;
    return openByAnotherProcess(path) || lockedByAnotherConnection(path);
}

CompactionResult DBEngine::CompactInPlace(const QString &path, const QString &copyName, const QStringList &expectedTables,
                                          const QStringList &emptiedTables)
{
    const QFileInfo named(path);
    if (!named.exists())
        return {CompactionOutcome::Failed, QStringLiteral("Could not find file '%1'.").arg(named.absoluteFilePath())};
    // A linked name is compacted where its file lives, so the rename stays in one folder and the
    // link goes on naming the compacted file.
    const QString file = named.canonicalFilePath();
    const QFileInfo real(file);
    // The linked file's folder may be a store of many files: its copy is named after the file
    // itself, so an old copy removed there can never be another file's.
    const QString copy = named.isSymLink() ? file + QStringLiteral("-compacted")
                                           : real.dir().filePath(QFileInfo(copyName).fileName());

    struct stat original {};
    if (::stat(QFile::encodeName(file).constData(), &original) != 0 || !S_ISREG(original.st_mode))
        return {CompactionOutcome::Failed, QStringLiteral("'%1' is not a database file.").arg(file)};
    if (original.st_size == 0)
        return {CompactionOutcome::Failed, QStringLiteral("The file '%1' is empty; it is not a database.").arg(file)};
    if (::geteuid() != 0 && original.st_uid != ::geteuid())
        return {CompactionOutcome::Skipped,
                QStringLiteral("The file '%1' belongs to another account; a compacted copy made by this account "
                               "could not keep that owner.")
                    .arg(file)};

    std::unique_ptr<FileUseLock> lock;
    switch (FileUseLock::exclusive(file, lock)) {
    case FileUseLock::Exclusive::Taken:
        break;
    case FileUseLock::Exclusive::InUse:
        return {CompactionOutcome::InUse, {}};
    case FileUseLock::Exclusive::NotWritable:
        return {CompactionOutcome::Skipped,
                QStringLiteral("The file '%1' cannot be written by this account.").arg(file)};
    }
    // Programs that hold the file without the engine (or hold an SQLite lock on it) count too.
    if (openByAnotherProcess(file) || lockedByAnotherConnection(file))
        return {CompactionOutcome::InUse, {}};
    // A journal a killed program left that SQLite never plays would stop the compaction below at
    // every exit: it goes first, under SQLite's own exclusive lock.
    removeJournalLeftovers(file);

    // A copy left over from an earlier run is not the database: it may go.
    if (QFileInfo(copy).isSymLink() || QFileInfo::exists(copy)) {
        if (!QFile::remove(copy))
            return {CompactionOutcome::Failed, QStringLiteral("Cannot remove the old copy '%1'.").arg(copy)};
    }

    try {
        writeCheckedCopy(file, copy, expectedTables, emptiedTables, original);
        if (auto &hook = compactionHook())
            hook(copy);
        if (!lock->holds(file))
            throw EngineError(QStringLiteral("The file '%1' was replaced by another program during the compaction.").arg(file));
        // A journal beside the file belongs to it by name: after the rename it would be played
        // into the compacted copy.
        if (QFileInfo::exists(file + QStringLiteral("-journal")))
            throw EngineError(QStringLiteral("The file '%1' has an unfinished journal beside it.").arg(file));
    } catch (const std::exception &error) {
        QFile::remove(copy);
        const auto *engineError = dynamic_cast<const EngineError *>(&error);
        const QString message = engineError ? engineError->message() : QString::fromLocal8Bit(error.what());
        return {CompactionOutcome::Failed, QStringLiteral("'%1' could not be compacted into '%2': %3").arg(file, copy, message)};
    }

    // rename() replaces the file in one step: its name always holds a whole database.
    if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) != 0) {
        const int error = errno;
        QFile::remove(copy);
        return {CompactionOutcome::Failed,
                QStringLiteral("The compacted copy '%1' could not replace '%2' (%3).").arg(copy, file, systemError(error))};
    }
    syncFile(real.absolutePath(), true);
    return {CompactionOutcome::Compacted, {}};
}

} // namespace korvis::engine
