// The folder's lock between programs and users: whoever may change the data sets may take it,
// whoever made its file first; removing or replacing its file lets no second program in; and where
// the system has only process-owned locks, it stays held as long as any thread holds it.

#include "fixtures.h"

#include "platform/data/folderlock.h"
#include "platform/map/dataset.h"
#include "platform/map/datasetchange.h"
#include "platform/map/maperror.h"
#include "tests/common/testdir.h"

#include <shapefil.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvis::map;
using korvis::data::FolderLock;
using korvis::test::ScopedTestDir;

namespace {

/// Runs `work` in a child process, as another program; its result, or -1 when it did not end
/// by returning one.
int inChild(const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int result = 99;
        try {
            result = work();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

/// Adds a feature through a change; the change's message, or empty when it is stored.
QString addOne(const QString &shp, const QString &name)
{
    try {
        auto data = DataSet::open(shp);
        DataSetChange change({data});
        data->addFeature(Shape(Polygon({test::square(20, 0, 5)})), {{0, name}});
        change.commit();
        return {};
    } catch (const MapError &error) {
        return error.message();
    }
}

struct FolderLockTest : ::testing::Test
{
    ScopedTestDir dir;
    QString folder;
    QString shp;
    QByteArray lockPath;
    void SetUp() override
    {
        folder = QString::fromStdString(dir.path().string());
        test::writeFixture(folder, QStringLiteral("parcels"), SHPT_POLYGON, {{QStringLiteral("name"), 'C', 12}},
                           {{{test::square(0, 0, 10)}, {QStringLiteral("FIRST")}}});
        shp = folder + QStringLiteral("/parcels.shp");
        lockPath = QFile::encodeName(folder + QLatin1Char('/') + FolderLock::fileName());
    }
    ~FolderLockTest() override
    {
        FolderLock::setWithoutOfdLocks(false);
        FolderLock::setFaultHook({});
        DataSetChange::setLockWaitMs(10000);
    }
    /// 1 when another program gets the lock at once, 0 when it is kept out as busy.
    int otherProgramTakes(FolderLock::Mode mode) const
    {
        return inChild([&] {
            const FolderLock lock(folder, mode, 0);
            return lock.held() ? 1 : lock.busy() ? 0 : 2;
        });
    }
    void chmodData(mode_t mode) const
    {
        for (const char *name : {"parcels.shp", "parcels.shx", "parcels.dbf"})
            ASSERT_EQ(::chmod(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name)).constData(), mode), 0);
    }
};

} // namespace

TEST_F(FolderLockTest, ALockFileMadeHereHasTheAccessOfTheDataFilesWhateverTheUmask)
{
    struct Case
    {
        const char *name;
        mode_t data;   // the data files' mode, or 0 for a folder without them
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"group-writable layers, umask 022", 0664, 022, 0664},
        {"group-writable layers, umask 077", 0664, 077, 0664},
        {"layers only their owner writes", 0644, 0, 0644},
        {"no data files: the folder's own", 0, 077, 0664},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(lockPath.constData());
        if (c.data != 0) {
            chmodData(c.data);
        } else {
            for (const char *name : {"parcels.shp", "parcels.shx", "parcels.dbf"})
                ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + QLatin1String(name)));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
        }
        EXPECT_EQ(inChild([&] {
                      ::umask(c.umask);
                      return FolderLock(folder, FolderLock::Mode::Shared, 0).held() ? 0 : 1;
                  }),
                  0);
        struct stat status {};
        ASSERT_EQ(::lstat(lockPath.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expected);
    }
}

TEST_F(FolderLockTest, TwoUsersOfOneGroupBothChangeTheLayersWhoeverOpenedThemFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users of one group needs root";
    constexpr gid_t kGroup = 47321;
    constexpr uid_t kReader = 47322, kWriter = 47323;
    const QString shared = folder + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    test::writeFixture(shared, QStringLiteral("parcels"), SHPT_POLYGON, {{QStringLiteral("name"), 'C', 12}},
                       {{{test::square(0, 0, 10)}, {QStringLiteral("FIRST")}}});
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02775), 0);
    for (const char *name : {"parcels.shp", "parcels.shx", "parcels.dbf"}) {
        const QByteArray file = QFile::encodeName(shared + QLatin1Char('/') + QLatin1String(name));
        ASSERT_EQ(::chown(file.constData(), 0, kGroup), 0);
        ASSERT_EQ(::chmod(file.constData(), 0664), 0);
    }
    const QString sharedShp = shared + QStringLiteral("/parcels.shp");
    const QByteArray sharedLock = QFile::encodeName(shared + QLatin1Char('/') + FolderLock::fileName());
    const auto as = [&](uid_t user, const std::function<int()> &work) {
        return inChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(user) != 0)
                return 98;
            ::umask(022);
            return work();
        });
    };
    const auto reads = [&] { return DataSet::open(sharedShp)->liveCount(); };

    // The reader first, with umask 022: the lock file it makes is the group's, as the layers are.
    EXPECT_EQ(as(kReader, reads), 1);
    struct stat status {};
    ASSERT_EQ(::lstat(sharedLock.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0664u);
    EXPECT_EQ(status.st_gid, kGroup);
    EXPECT_EQ(as(kWriter, [&] { return addOne(sharedShp, QStringLiteral("WRITER")).isEmpty() ? 0 : 1; }), 0);
    EXPECT_EQ(DataSet::open(sharedShp)->liveCount(), 2);

    // A lock file its maker kept to itself (as one made before): the others still read under it,
    // and a change is refused with a message saying what to do.
    ASSERT_EQ(::chown(sharedLock.constData(), kReader, kGroup), 0);
    ASSERT_EQ(::chmod(sharedLock.constData(), 0644), 0);
    EXPECT_EQ(as(kWriter, [&] { return FolderLock(shared, FolderLock::Mode::Shared, 0).held() ? 0 : 1; }), 0);
    EXPECT_EQ(as(kWriter, reads), 2);
    EXPECT_EQ(as(kWriter,
                  [&] {
                      const QString refused = addOne(sharedShp, QStringLiteral("REFUSED"));
                      return refused.contains(QStringLiteral("you may not write its datasets.lock"))
                                     && refused.contains(QStringLiteral("Its owner can let everyone"))
                                 ? 0
                                 : 1;
                  }),
              0);
    EXPECT_EQ(DataSet::open(sharedShp)->liveCount(), 2);
}

TEST_F(FolderLockTest, RemovingOrReplacingTheLockFileDuringAChangeLetsNoOtherProgramIn)
{
    struct Case
    {
        const char *name;
        std::function<void()> meddle;
    };
    const Case cases[] = {
        {"removed", [&] { ASSERT_EQ(::unlink(lockPath.constData()), 0); }},
        {"replaced",
         [&] {
             ASSERT_EQ(::unlink(lockPath.constData()), 0);
             QFile file(QString::fromLocal8Bit(lockPath));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"moved away", [&] { ASSERT_EQ(::rename(lockPath.constData(), (lockPath + ".old").constData()), 0); }},
    };
    int stored = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto data = DataSet::open(shp);
            DataSetChange change({data});
            data->addFeature(Shape(Polygon({test::square(20, 0, 5)})), {{0, QStringLiteral("HERE")}});
            c.meddle();
            EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Exclusive), 0);
            EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Shared), 0);
            change.commit();
        }
        // Once it is let go, the other program's change comes after it, and both are kept.
        EXPECT_EQ(inChild([&] { return addOne(shp, QStringLiteral("THERE")).isEmpty() ? 0 : 1; }), 0);
        stored += 2;
        EXPECT_EQ(DataSet::open(shp)->liveCount(), stored);
    }
}

TEST_F(FolderLockTest, AFileReplacedBeforeItIsLockedIsLetGoForTheOneAtTheName)
{
    // Whether or not the folder can be marked as well: the lock file alone must be right.
    for (const bool withoutOfd : {false, true}) {
        SCOPED_TRACE(withoutOfd ? "process-owned locks" : "open-file-description locks");
        FolderLock::setWithoutOfdLocks(withoutOfd);
        ASSERT_TRUE(FolderLock(folder, FolderLock::Mode::Shared, 0).held());  // the file exists
        int attempts = 0;
        FolderLock::setFaultHook([&](FolderLock::Mode) {
            // Between opening the file and locking it, another program replaces it.
            if (attempts++ == 0) {
                EXPECT_EQ(::rename(lockPath.constData(), (lockPath + ".old").constData()), 0);
                QFile file(QString::fromLocal8Bit(lockPath));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            }
            return 0;
        });
        {
            const FolderLock lock(folder, FolderLock::Mode::Exclusive, 0);
            FolderLock::setFaultHook({});
            ASSERT_TRUE(lock.held());
            EXPECT_EQ(attempts, 2);
            EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Shared), 0);
        }
        EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Exclusive), 1);
    }
}

TEST_F(FolderLockTest, AProcessOwnedLockStaysWhileAnyThreadOfTheProgramHoldsIt)
{
    FolderLock::setWithoutOfdLocks(true);

    // Readers on two threads; the first to let go leaves the other's lock in place.
    std::promise<bool> taken;
    std::promise<void> release;
    std::thread reader([&] {
        const FolderLock lock(folder, FolderLock::Mode::Shared, 1000);
        taken.set_value(lock.held());
        release.get_future().wait();
    });
    ASSERT_TRUE(taken.get_future().get());
    {
        const FolderLock second(folder, FolderLock::Mode::Shared, 1000);
        ASSERT_TRUE(second.held());
        EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Exclusive), 0);
    }
    EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Exclusive), 0);
    release.set_value();
    reader.join();
    EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Exclusive), 1);

    // A change taken again inside itself, shared and exclusive, keeps the others out until it ends.
    {
        const FolderLock change(folder, FolderLock::Mode::Exclusive, 1000);
        ASSERT_TRUE(change.held());
        for (const auto mode : {FolderLock::Mode::Shared, FolderLock::Mode::Exclusive}) {
            const FolderLock nested(folder, mode, 0);
            EXPECT_TRUE(nested.held());
        }
        EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Shared), 0);
    }
    EXPECT_EQ(otherProgramTakes(FolderLock::Mode::Exclusive), 1);
}

TEST_F(FolderLockTest, NoTwoProgramsAreInAtOnceWhileTheLockFileKeepsBeingRemoved)
{
    // A writer inside makes the file "inside" and removes it before it lets go; nobody else may
    // ever see it. A take that gives up (the file removed too often in a row) is no fault here.
    const QByteArray inside = QFile::encodeName(folder + QStringLiteral("/inside"));
    const pid_t remover = ::fork();
    ASSERT_GE(remover, 0);
    if (remover == 0) {
        for (;;)
            ::unlink(lockPath.constData());
    }
    const auto program = [&](FolderLock::Mode mode) {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        for (int round = 0; round < 200; ++round) {
            const FolderLock lock(folder, mode, 5000);
            if (!lock.held())
                continue;
            if (mode == FolderLock::Mode::Shared) {
                if (::access(inside.constData(), F_OK) == 0)
                    ::_exit(3);
                continue;
            }
            const int fd = ::open(inside.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                ::_exit(3);
            ::close(fd);
            std::this_thread::yield();
            ::unlink(inside.constData());
        }
        ::_exit(0);
    };
    const pid_t programs[] = {program(FolderLock::Mode::Exclusive), program(FolderLock::Mode::Exclusive),
                              program(FolderLock::Mode::Shared)};
    for (const pid_t child : programs) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    }
    ::kill(remover, SIGKILL);
    ::waitpid(remover, nullptr, 0);
}
