#include "superjournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

/// Whether a journal listed by the super-journal's contents still exists.
bool namesAnExistingJournal(const QByteArray &contents)
{
    for (const QByteArray &name : contents.split('\0')) {
        if (!name.isEmpty() && QFileInfo::exists(QFile::decodeName(name)))
            return true;
    }
    return false;
}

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
        if (!namesAnExistingJournal(contents))
            QFile::remove(path);
    }
}

} // namespace korvis::engine
