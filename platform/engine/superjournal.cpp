#include "superjournal.h"

#include "writefault.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <sqlite3.h>
#include <vector>

namespace korvis::engine {

namespace {

/// A super-journal lists a few journal paths; anything larger is not one of SQLite's.
constexpr qint64 kMaxSuperJournalSize = 64 * 1024;
/// Older than this, no commit can still be writing it.
constexpr qint64 kSettledAfterSeconds = 10;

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

/// The journals the super-journal's contents list.
QStringList listedJournals(const QByteArray &contents)
{
    QStringList journals;
    for (const QByteArray &name : contents.split('\0')) {
        if (!name.isEmpty())
            journals << QFile::decodeName(name);
    }
    return journals;
}

bool anyExists(const QStringList &files)
{
    return std::any_of(files.begin(), files.end(), [](const QString &file) { return QFileInfo::exists(file); });
}

/// SQLite's exclusive lock on every database whose journal a super-journal lists, taken without
/// waiting, for as long as the object lives. Rolling back a hot journal and committing both hold
/// a database's lock, so while all are held no program can be reading the super-journal.
class ExclusiveLocks
{
public:
    explicit ExclusiveLocks(const QStringList &journals)
    {
        for (const QString &journal : journals) {
            const QString database = databaseOfJournal(journal);
            if (database == journal || !QFileInfo(database).isFile())
                continue; // no such database: nobody can be rolling it back
            sqlite3 *db = nullptr;
            const QByteArray path = QFile::encodeName(database);
            if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                sqlite3_close_v2(db);
                mHeld = false;
                return;
            }
            mConnections.push_back(db);
            if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
                mHeld = false;
                return;
            }
        }
    }
    ~ExclusiveLocks()
    {
        for (sqlite3 *db : mConnections) {
            if (sqlite3_get_autocommit(db) == 0)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close_v2(db);
        }
    }
    ExclusiveLocks(const ExclusiveLocks &) = delete;
    ExclusiveLocks &operator=(const ExclusiveLocks &) = delete;
    bool held() const { return mHeld; }

private:
    std::vector<sqlite3 *> mConnections;
    bool mHeld = true;
};

} // namespace

void removeOrphanedSuperJournals(const QString &database)
{
    const QFileInfo info(database);
    const QString name = info.fileName();
    if (name.isEmpty())
        return;
    const QDir folder = info.absoluteDir();
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-kSettledAfterSeconds);
    const QStringList candidates =
        folder.entryList({QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &candidate : candidates) {
        if (!isSuperJournalOf(candidate, name))
            continue;
        const QString path = folder.filePath(candidate);
        const QFileInfo superJournal(path);
        if (superJournal.size() > kMaxSuperJournalSize || superJournal.lastModified().toUTC() > settled)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray contents = file.read(kMaxSuperJournalSize);
        file.close();
        const QStringList journals = listedJournals(contents);
        if (anyExists(journals))
            continue;
        // Another program may have rolled back the last journal a moment ago and be reading the
        // super-journal still: it goes only while no program can.
        const ExclusiveLocks locks(journals);
        if (locks.held() && !anyExists(journals))
            QFile::remove(path);
    }
}

} // namespace korvis::engine
