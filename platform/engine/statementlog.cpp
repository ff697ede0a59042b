/*
 * Keeps the log as a vector that grows to its capacity and then works as a ring. Once full, add
 * overwrites the oldest entry and advances mOldest. Every reader walks from mOldest through at(),
 * so results come oldest first.
 */
#include "statementlog.h"

#include <algorithm>

namespace korvis::engine {

void StatementLog::add(const QString &original, const QString &executed)
{
    if (!mEnabled)
        return;
    if (mEntries.size() < mCapacity) {
        mEntries.push_back({original, executed});
        return;
    }
    // Full: the oldest entry makes room, its slot reused in place.
    Entry &slot = mEntries[mOldest];
    slot.original = original;
    slot.executed = executed;
    // Wraps the index: with three entries and mOldest 2, the next oldest is index 0.
    mOldest = (mOldest + 1) % mEntries.size();
}

void StatementLog::clear()
{
    mEntries.clear();
    mOldest = 0;
}

void StatementLog::setCapacity(size_t capacity)
{
    capacity = std::max<size_t>(capacity, 1);
    // Unrolls the ring oldest first before trimming, so the kept entries lie in order and mOldest
    // can restart at 0. Shrinking keeps the newest entries, e.g. five entries cut to capacity 2
    // leave the last two.
    std::vector<Entry> kept = entries();
    if (kept.size() > capacity)
        kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(capacity));
    mEntries = std::move(kept);
    mOldest = 0;
    mCapacity = capacity;
}

std::vector<StatementLog::Entry> StatementLog::entries() const
{
    std::vector<Entry> out;
    out.reserve(mEntries.size());
    for (size_t age = 0; age < mEntries.size(); ++age)
        out.push_back(at(age));
    return out;
}

std::vector<QString> StatementLog::executedStatements() const
{
    std::vector<QString> out;
    out.reserve(mEntries.size());
    for (size_t age = 0; age < mEntries.size(); ++age)
        out.push_back(at(age).executed);
    return out;
}

std::vector<QString> StatementLog::originalStatements() const
{
    std::vector<QString> out;
    out.reserve(mEntries.size());
    for (size_t age = 0; age < mEntries.size(); ++age)
        out.push_back(at(age).original);
    return out;
}

} // namespace korvis::engine
