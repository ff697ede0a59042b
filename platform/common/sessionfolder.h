#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace korvis {

/// The temporary folder a program uses: the one TMPDIR names when it is a folder this account can
/// write in, else the system's own (/tmp); never the current folder, which may be a folder shared
/// with other programs.
QString temporaryFolder();

/**
 * A folder of one session of a program in a temporary folder, made for this session alone
 * (mode 0700) and removed, with everything in it, when the object goes. The session holds a lock
 * on the folder for as long as it lives (a lock of the open folder, which the system lets go when
 * the process ends however it ends), so that a later session can tell the folder of a session
 * that was killed from one in use: removeAbandonedSessionFolders.
 */
class SessionFolder
{
public:
    /// Makes a folder named `prefix` and six letters and digits in `parent` and takes its lock.
    /// Null when it cannot be made; `error` then says why, naming `parent`.
    static std::unique_ptr<SessionFolder> make(const QString &parent, const QString &prefix, QString *error = nullptr);
    ~SessionFolder();
    SessionFolder(const SessionFolder &) = delete;
    SessionFolder &operator=(const SessionFolder &) = delete;

    QString path() const;
    /// Whether the folder is still there under its name (not removed or replaced from outside).
    bool isIntact() const;

private:
    SessionFolder(QByteArray path, int fd);

    QByteArray mPath; // as the system names it
    int mFd = -1;     // the open folder, which holds the lock
};

/**
 * Removes the folders of sessions that ended without removing them: the folders in `parent`
 * named `prefix` and six letters and digits that belong to this account and whose lock no
 * session holds. A folder of another account, one a running session holds, and any entry that is
 * not a plain folder (a link to one included) are left alone; within a folder removed, a link is
 * removed, never followed. Returns the number of folders removed.
 */
int removeAbandonedSessionFolders(const QString &parent, const QString &prefix);

} // namespace korvis
