#include "journalleftovers.h"

#include "writefault.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace korvis::engine {

namespace {

/// A super-journal lists a few journal paths; anything larger is not one of SQLite's.
constexpr qint64 kMaxSuperJournalSize = 64 * 1024;
/// Older than this, no commit can still be writing a super-journal's list.
constexpr qint64 kSettledAfterSeconds = 10;

const QString kJournalSuffix = QStringLiteral("-journal");

bool isSuperJournalOf(const QString &file, const QString &database)
{
    const QString prefix = database + QStringLiteral("-mj");
    if (!file.startsWith(prefix) || file.size() == prefix.size())
        return false;
    for (qsizetype i = prefix.size(); i < file.size(); ++i) {
        const char16_t c = file.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

/// Whether a name is there at all, a link that leads nowhere included.
bool present(const QString &file)
{
    const QFileInfo info(file);
    return info.exists() || info.isSymLink();
}

/// SQLite's exclusive lock of one database, taken without waiting on a connection of its own and
/// held for as long as the object lives. Taking it reads the file, so SQLite first rolls back a
/// journal it finds hot; a hot journal it cannot roll back leaves the lock untaken.
class ExclusiveLock
{
public:
    explicit ExclusiveLock(const QString &database)
    {
        const QByteArray path = QFile::encodeName(database);
        if (sqlite3_open_v2(path.constData(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return;
        // No busy handler: a lock another program holds is not waited for.
        mHeld = sqlite3_exec(mDb, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ExclusiveLock()
    {
        if (mDb && sqlite3_get_autocommit(mDb) == 0)
            sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(mDb);
    }
    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;
    bool held() const { return mHeld; }

private:
    sqlite3 *mDb = nullptr;
    bool mHeld = false;
};

/// Removes the super-journal `path` of `database` (whose exclusive lock the caller holds) and the
/// journals it lists, once SQLite's exclusive lock of every other database it lists is held too.
/// Only journals of databases in the super-journal's own folder are considered: a list naming any
/// other file leaves it as it is.
void removeOrphanedSuperJournal(const QString &path, const QString &database)
{
    const QFileInfo superJournal(path);
    if (superJournal.isSymLink() || !superJournal.isFile() || superJournal.size() > kMaxSuperJournalSize)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray contents = file.read(kMaxSuperJournalSize);
    file.close();
    // A commit writes the list one whole name at a time, each ended by a zero byte.
    const bool whole = !contents.isEmpty() && contents.endsWith('\0');
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-kSettledAfterSeconds);
    if (!whole && superJournal.lastModified().toUTC() > settled)
        return;

    const QString folder = QFileInfo(superJournal.absolutePath()).canonicalFilePath();
    QList<QByteArray> names = contents.split('\0');
    // A name the commit was writing when it was killed was never whole: nothing can name it.
    names.removeLast();
    QStringList journals;
    std::vector<std::unique_ptr<ExclusiveLock>> locks;
    for (const QByteArray &name : names) {
        if (name.isEmpty())
            continue;
        const QString journal = QFile::decodeName(name);
        const QFileInfo journalInfo(journal);
        if (!journal.endsWith(kJournalSuffix) || !journalInfo.isAbsolute()
            || QFileInfo(journalInfo.absolutePath()).canonicalFilePath() != folder)
            return;
        journals << journal;
        const QString listed = databaseOfJournal(journal);
        const QFileInfo listedInfo(listed);
        if (listedInfo.isSymLink())
            return;
        if (listedInfo.canonicalFilePath() == database)
            continue; // held by the caller
        if (!listedInfo.isFile()) {
            // Nobody can roll back the journal of a database that is gone: it is not judged here.
            if (present(journal))
                return;
            continue;
        }
        locks.push_back(std::make_unique<ExclusiveLock>(listed));
        if (!locks.back()->held())
            return;
    }
    // Every database is held and SQLite has rolled back each hot journal of them: a journal still
    // there is one it never plays.
    for (const QString &journal : journals) {
        if (present(journal) && !QFile::remove(journal))
            return;
    }
    QFile::remove(path);
}

} // namespace

void removeJournalLeftovers(const QString &database)
{
    // SQLite names the journals after the file a link leads to, in that file's folder.
    const QFileInfo named(database);
    const QString file = named.canonicalFilePath();
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    const QString journal = file + kJournalSuffix;
    QStringList superJournals;
    const QDir folder = info.absoluteDir();
    for (const QString &candidate :
         folder.entryList({QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (isSuperJournalOf(candidate, info.fileName()))
            superJournals << folder.filePath(candidate);
    }
    if (!present(journal) && superJournals.isEmpty())
        return;

    const ExclusiveLock lock(file);
    if (!lock.held())
        return;
    // No program writes the file while the lock is held, and SQLite has rolled back a hot journal
    // on taking it: a journal still there is one it never plays.
    if (present(journal) && !QFile::remove(journal))
        return;
    for (const QString &superJournal : superJournals)
        removeOrphanedSuperJournal(superJournal, file);
}

} // namespace korvis::engine
