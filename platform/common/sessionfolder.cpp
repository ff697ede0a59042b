#include "sessionfolder.h"

#include "systemerror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvis {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
/// Folders nested deeper than this in a session folder are not the session's own making; they
/// are left (and with them the folder), so a removal never runs away.
constexpr int kDeepest = 16;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// The names in an open folder, "." and ".." aside.
std::vector<std::string> entriesOf(int folder)
{
    std::vector<std::string> names;
    // A descriptor of its own, so the listing's position is not the folder's.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

/// Removes what an open folder holds, through the folder's descriptor alone: a link is removed
/// as a name, never followed.
void removeContents(int folder, int depth)
{
    for (const std::string &name : entriesOf(folder)) {
        struct stat entry {};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        if (depth >= kDeepest)
            continue;
        const int inner = ::openat(folder, name.c_str(), kOpenFolder);
        if (inner < 0)
            continue;
        removeContents(inner, depth + 1);
        ::close(inner);
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

/// Whether a name is `prefix` and six letters and digits, as mkdtemp makes them.
bool isSessionFolderName(const std::string &name, const QByteArray &prefix)
{
    if (name.size() != size_t(prefix.size()) + 6 || name.compare(0, size_t(prefix.size()), prefix.constData()) != 0)
        return false;
    for (size_t i = size_t(prefix.size()); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

/// Whether an account can make files in a folder the system names so.
bool isWritableFolder(const QByteArray &path)
{
    struct stat folder {};
    return !path.isEmpty() && ::stat(path.constData(), &folder) == 0 && S_ISDIR(folder.st_mode)
           && ::access(path.constData(), W_OK | X_OK) == 0;
}

} // namespace

QString temporaryFolder()
{
    const QByteArray named = qgetenv("TMPDIR");
    // A name that does not read back as the same bytes could not be handed on whole.
    if (isWritableFolder(named) && QFile::encodeName(QFile::decodeName(named)) == named) {
        const QString canonical = QDir(QFile::decodeName(named)).canonicalPath();
        if (!canonical.isEmpty())
            return canonical;
    }
    const QString system = QDir(QStringLiteral("/tmp")).canonicalPath();
    return system.isEmpty() ? QStringLiteral("/tmp") : system;
}

SessionFolder::SessionFolder(QByteArray path, int fd)
    : mPath(std::move(path))
    , mFd(fd)
{
}

std::unique_ptr<SessionFolder> SessionFolder::make(const QString &parent, const QString &prefix, QString *error)
{
    const QByteArray pattern = QFile::encodeName(QDir(parent).filePath(prefix + QStringLiteral("XXXXXX")));
    int failure = 0;
    // Each try takes a new name: a start removing abandoned folders may take a folder made here
    // for one before its lock is held, and removes it.
    for (int attempt = 0; attempt < 8 && failure == 0; ++attempt) {
        QByteArray name = pattern;
        if (!::mkdtemp(name.data())) {
            failure = errno;
            break;
        }
        const int fd = ::open(name.constData(), kOpenFolder);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd); // a start is removing it
            continue;
        }
        // Held now (or on a file system without such locks, where no start can take it either).
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || ::lstat(name.constData(), &named) != 0 || !sameFile(held, named)) {
            ::close(fd);
            continue;
        }
        return std::unique_ptr<SessionFolder>(new SessionFolder(name, fd));
    }
    if (error) {
        *error = QStringLiteral("A temporary folder cannot be made in %1: %2")
                     .arg(QDir::toNativeSeparators(parent),
                          failure != 0 ? systemErrorText(failure)
                                       : QStringLiteral("each one made was removed at once by another program"));
    }
    return nullptr;
}

SessionFolder::~SessionFolder()
{
    removeContents(mFd, 0);
    if (isIntact())
        ::rmdir(mPath.constData());
    ::close(mFd);
}

QString SessionFolder::path() const
{
    return QFile::decodeName(mPath);
}

bool SessionFolder::isIntact() const
{
    struct stat held {}, named {};
    return ::fstat(mFd, &held) == 0 && held.st_nlink > 0 && ::lstat(mPath.constData(), &named) == 0
           && sameFile(held, named);
}

int removeAbandonedSessionFolders(const QString &parent, const QString &prefix)
{
    const int folder = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    const QByteArray prefixName = QFile::encodeName(prefix);
    const uid_t account = ::geteuid();
    int removed = 0;
    for (const std::string &name : entriesOf(folder)) {
        if (!isSessionFolderName(name, prefixName))
            continue;
        struct stat listed {};
        if (::fstatat(folder, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(listed.st_mode)
            || listed.st_uid != account)
            continue;
        const int session = ::openat(folder, name.c_str(), kOpenFolder);
        if (session < 0)
            continue;
        struct stat held {};
        // Held by a running session, or not lockable at all: left as it is.
        if (::fstat(session, &held) != 0 || !sameFile(held, listed) || held.st_uid != account
            || ::flock(session, LOCK_EX | LOCK_NB) != 0) {
            ::close(session);
            continue;
        }
        removeContents(session, 0);
        struct stat now {};
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, held)
            && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0)
            ++removed;
        ::close(session);
    }
    ::close(folder);
    return removed;
}

} // namespace korvis
