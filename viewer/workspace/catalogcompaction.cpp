#include "viewer/workspace/catalogcompaction.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/engineerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace korvis::viewer {

namespace {

/// True when a process other than this one holds the file (device and inode) open.
bool openByAnotherProcess(const QString &path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        // Processes of other users cannot be looked into; their folders list nothing.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : entries) {
            struct stat open {};
            const QByteArray link = QFile::encodeName(fds.filePath(fd));
            if (::stat(link.constData(), &open) == 0 && open.st_dev == target.st_dev && open.st_ino == target.st_ino)
                return true;
        }
    }
    return false;
}

/// True when some connection holds a lock on the database file: a write lock for this probe is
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

} // namespace

bool databaseInUse(const QString &path)
{
    return openByAnotherProcess(path) || lockedByAnotherConnection(path);
}

CompactionResult compactCatalogue(const QString &path, const QString &target, const QStringList &expectedTables)
{
    if (databaseInUse(path))
        return {CompactionOutcome::InUse, {}};

    // A copy left over from an earlier run is not the catalogue: it may go.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return {CompactionOutcome::Failed, QStringLiteral("Cannot remove the old copy '%1'.").arg(target)};

    try {
        engine::DBEngine::CompactDatabase(path, target);
        if (!expectedTables.isEmpty()) {
            QStringList found;
            {
                auto copy = engine::DBEngine::OpenDatabase(target, false, true);
                found = copy->TableDefs().names();
                copy->Close();
            }
            if (sortedNames(found) != sortedNames(expectedTables))
                throw engine::EngineError(QStringLiteral("The compacted copy '%1' does not hold the tables of '%2'.")
                                              .arg(target, path));
        }
    } catch (const engine::EngineError &error) {
        QFile::remove(target);
        return {CompactionOutcome::Failed, error.message()};
    } catch (const std::exception &error) {
        QFile::remove(target);
        return {CompactionOutcome::Failed, QString::fromLocal8Bit(error.what())};
    }

    // rename() replaces the original in one step: the name always holds a whole database.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(target).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        QFile::remove(target);
        return {CompactionOutcome::Failed, QString::fromStdString(error.message())};
    }
    return {CompactionOutcome::Compacted, {}};
}

} // namespace korvis::viewer
