#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvis::test {

/**
 * A child process that holds the lock of a session's folder as a running session does, until it
 * is killed; then the lock is left as a killed session leaves it. The child runs system calls
 * only (it is forked from a process with threads).
 */
class HeldFolder
{
public:
    explicit HeldFolder(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        mChild = ::fork();
        if (mChild == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char held = '0';
        if (mChild > 0 && ::read(ready[0], &held, 1) == 1)
            mHeld = held == '1';
        ::close(ready[0]);
    }
    ~HeldFolder() { kill(); }
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    /// Whether the child took the lock.
    bool held() const { return mHeld; }
    /// Kills the child (as a session is killed) and waits for its end.
    void kill()
    {
        if (mChild <= 0)
            return;
        ::kill(mChild, SIGKILL);
        ::waitpid(mChild, nullptr, 0);
        mChild = -1;
    }

private:
    pid_t mChild = -1;
    bool mHeld = false;
};

} // namespace korvis::test
