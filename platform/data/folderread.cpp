/*
 * Holds a folder for reading, either through the process's registered settler or, without one,
 * through a shared FolderLock; a mutex guards the settler against registration racing a read.
 */
#include "folderread.h"

#include "folderlock.h"

#include <mutex>

namespace korvis::data {

namespace {

std::mutex &settlerMutex()
{
    static std::mutex m;
    return m;
}

FolderRead::Settler &settlerOf()
{
    static FolderRead::Settler settler;
    return settler;
}

} // namespace

void FolderRead::setSettler(Settler settler)
{
    const std::lock_guard<std::mutex> guard(settlerMutex());
    settlerOf() = std::move(settler);
}

FolderRead::FolderRead(const QString &folder, int waitMs)
{
    Settler settler;
    {
        const std::lock_guard<std::mutex> guard(settlerMutex());
        // The settler is copied under the mutex and called once the mutex is released, so a slow
        // settler never holds up setSettler.
        settler = settlerOf();
    }
    if (settler) {
        mHold = settler(folder, &mError);
        return;
    }
    mLock = std::make_unique<FolderLock>(folder, FolderLock::Mode::Shared, waitMs);
    // Only a busy lock refuses; a folder that cannot be locked at all leaves mError empty.
    if (mLock->busy())
        mError = mLock->error();
}

FolderRead::~FolderRead() = default;

} // namespace korvis::data
