#include "taskgroup.h"

#include <QThreadPool>

#include <algorithm>

namespace korvis {

TaskGroup::TaskGroup() : mState(std::make_shared<State>()) {}

TaskGroup::~TaskGroup()
{
    wait();
}

void TaskGroup::start(std::function<void()> task)
{
    {
        const std::lock_guard lock(mState->mutex);
        ++mState->running;
    }
    // The task holds the state, not the group: the group may be gone by the time the last task
    // has said it ended and is leaving.
    QThreadPool::globalInstance()->start([state = mState, task = std::move(task)] {
        task();
        const std::lock_guard lock(state->mutex);
        if (--state->running == 0)
            state->idle.notify_all();
    });
}

void TaskGroup::wait()
{
    std::unique_lock lock(mState->mutex);
    mState->idle.wait(lock, [this] { return mState->running == 0; });
}

int TaskGroup::threads()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

} // namespace korvis
