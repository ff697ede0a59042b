// A session's own temporary folder: made and locked, removed at its end, and removed by a later
// session when the one that made it was killed; never another's, a running one's, or through a link.
#include "platform/common/sessionfolder.h"

#include "tests/common/heldfolder.h"
#include "tests/common/scopedenv.h"
#include "tests/common/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvis::test {
namespace {

const QString kPrefix = QStringLiteral("app-session-");

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(SessionFolder, IsMadeForTheSessionAloneAndGoesWithAllItHolds)
{
    ScopedTestDir dir;
    const QString parent = QDir::currentPath();
    QString path;
    {
        QString error;
        const auto folder = SessionFolder::make(parent, kPrefix, &error);
        ASSERT_TRUE(folder) << error.toStdString();
        path = folder->path();
        EXPECT_EQ(QFileInfo(path).absolutePath(), parent);
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(kPrefix));
        struct stat made {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &made), 0);
        EXPECT_EQ(made.st_mode & 0777, 0700u);
        EXPECT_TRUE(folder->isIntact());
        // A running session's folder stays, whoever looks.
        EXPECT_EQ(removeAbandonedSessionFolders(parent, kPrefix), 0);
        writeFile(path + QStringLiteral("/list.txt"));
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner/deeper")));
        writeFile(path + QStringLiteral("/inner/deeper/data"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    // Removed from outside: the session sees it; a folder that cannot be made says where.
    {
        const auto folder = SessionFolder::make(parent, kPrefix);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(QDir(folder->path()).removeRecursively());
        EXPECT_FALSE(folder->isIntact());
    }
    QString error;
    EXPECT_FALSE(SessionFolder::make(parent + QStringLiteral("/missing"), kPrefix, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("A temporary folder cannot be made in %1/missing: ").arg(parent)))
        << error.toStdString();
}

// The folders a later start removes: those of this account that no running session holds (a
// killed session's); a running session's, another account's, a link and a name of another form
// stay, and nothing is followed out of a folder removed.
TEST(SessionFolder, ALaterStartRemovesTheFoldersOfKilledSessionsOnly)
{
    ScopedTestDir dir;
    const QString parent = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    const QString outside = QDir::current().absoluteFilePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(parent));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(outside + QStringLiteral("/keep.txt"), "kept");
    const auto folder = [&](const char *name) {
        const QString path = parent + QLatin1Char('/') + kPrefix + QString::fromLatin1(name);
        EXPECT_TRUE(QDir().mkpath(path));
        writeFile(path + QStringLiteral("/list.txt"));
        return path;
    };

    const QString killed = folder("Kd0001");
    HeldFolder killedSession(killed);
    ASSERT_TRUE(killedSession.held());
    const QString running = folder("Rn0001");
    HeldFolder runningSession(running);
    ASSERT_TRUE(runningSession.held());
    const QString unlocked = folder("Ul0001"); // a session killed before it held its lock
    // Links inside reach out of the folder: they go, what they name stays.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(killed + QStringLiteral("/out")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(outside + QStringLiteral("/keep.txt")).constData(),
                     QFile::encodeName(killed + QStringLiteral("/hard")).constData()),
              0);
    // A link of a session folder's name, to a folder nobody holds.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(parent + QLatin1Char('/') + kPrefix + QStringLiteral("Ln0001")).constData()),
              0);
    const QString otherName = folder("toolong1");
    const QString otherForm = parent + QStringLiteral("/app-sessions-Ab0001");
    ASSERT_TRUE(QDir().mkpath(otherForm));
    QString otherAccount;
    if (::geteuid() == 0) {
        otherAccount = folder("Ot0001");
        ASSERT_EQ(::chown(QFile::encodeName(otherAccount).constData(), 65534, 65534), 0);
    }
    killedSession.kill();

    EXPECT_EQ(removeAbandonedSessionFolders(parent, kPrefix), 2);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(unlocked));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/list.txt")));
    EXPECT_TRUE(QFileInfo(parent + QLatin1Char('/') + kPrefix + QStringLiteral("Ln0001")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(otherName));
    EXPECT_TRUE(QFileInfo::exists(otherForm));
    if (!otherAccount.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(otherAccount + QStringLiteral("/list.txt")));
    }
    QFile kept(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");

    // Once the running session is killed too, its folder goes at the next start.
    runningSession.kill();
    EXPECT_EQ(removeAbandonedSessionFolders(parent, kPrefix), 1);
    EXPECT_FALSE(QFileInfo::exists(running));
}

// The temporary folder is the one TMPDIR names while this account can write in it; otherwise the
// system's own, never the current folder.
TEST(SessionFolder, TheTemporaryFolderFallsBackToTheSystemsOwn)
{
    ScopedTestDir dir;
    const QString system = QDir(QStringLiteral("/tmp")).canonicalPath();
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("temp dir;x"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(QStringLiteral("a file"));
    // A name that is no text in the system's encoding could not be handed on whole.
    const QByteArray notText = QFile::encodeName(QDir::currentPath()) + "/\xff\xfe";
    ASSERT_EQ(::mkdir(notText.constData(), 0700), 0);
    struct Case
    {
        const char *name;
        QByteArray tmpdir;
        QString expected;
    };
    const Case cases[] = {
        {"a folder", QFile::encodeName(folder), folder},
        {"missing", QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("missing"))), system},
        {"a file", QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("a file"))), system},
        {"empty", QByteArray(), system},
        {"not text", notText, system},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(temporaryFolder(), c.expected);
    }
}

} // namespace
} // namespace korvis::test
