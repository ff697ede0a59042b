#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace korvis {

/// Work run beside the caller on the process's one thread pool (Qt's global pool, sized once to
/// the processors), so that readers started by different parts of the program share its threads
/// instead of each sizing a set of its own. A task may start further tasks of its group.
class TaskGroup
{
public:
    TaskGroup();
    /// Waits for the tasks.
    ~TaskGroup();
    TaskGroup(const TaskGroup &) = delete;
    TaskGroup &operator=(const TaskGroup &) = delete;

    /// Queues `task` on the pool. It must not throw, and must not wait for another task of the
    /// pool (a full pool would then wait for itself).
    void start(std::function<void()> task);
    /// Until every task started so far, and every task they started, has ended. Not from a task.
    void wait();

    /// The number of tasks the pool runs at once.
    static int threads();

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };
    std::shared_ptr<State> mState;
};

} // namespace korvis
