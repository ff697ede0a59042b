/*
 * Lends the prepared statements of one connection for reuse. On a borrow miss the caller prepares
 * the statement itself and offers it to keepAndBorrow, and it gives each lent slot to giveBack
 * when done. The shared pointer lets a slot that is evicted or cleared while lent live on until
 * its borrower drops it.
 */
#include "statementcache.h"

#include <sqlite3.h>

namespace korvis::engine {

StatementCache::Slot::~Slot()
{
    sqlite3_finalize(stmt);
}

std::shared_ptr<StatementCache::Slot> StatementCache::borrow(const QString &sql)
{
    const auto it = mSlots.constFind(sql);
    if (it == mSlots.cend() || it.value()->lent)
        return nullptr;
    Slot &slot = *it.value();
    slot.lent = true;
    slot.lastUse = ++mClock;
    return it.value();
}

std::shared_ptr<StatementCache::Slot> StatementCache::keepAndBorrow(const QString &sql, sqlite3_stmt *stmt)
{
    if (mSlots.contains(sql))
        return nullptr; // the kept one is lent out; this one stays the caller's
    if (mSlots.size() >= mCapacity) {
        auto oldest = mSlots.end();
        for (auto it = mSlots.begin(); it != mSlots.end(); ++it) {
            // Picks the unlent slot with the smallest lastUse for eviction. When every slot is
            // lent, nothing is evicted and the new statement stays uncached.
            if (!it.value()->lent && (oldest == mSlots.end() || it.value()->lastUse < oldest.value()->lastUse))
                oldest = it;
        }
        if (oldest == mSlots.end())
            return nullptr;
        mSlots.erase(oldest);
    }
    auto slot = std::make_shared<Slot>(stmt);
    slot->lent = true;
    slot->lastUse = ++mClock;
    mSlots.insert(sql, slot);
    return slot;
}

void StatementCache::giveBack(Slot &slot)
{
    sqlite3_reset(slot.stmt);
    sqlite3_clear_bindings(slot.stmt);
    slot.lent = false;
}

} // namespace korvis::engine
