#pragma once

#include "platform/engine/database.h"

namespace korvis::engine {

/// Runs `work` inside one transaction of `db`: committed when it returns, rolled back when it
/// throws (the exception goes on to the caller), so its writes stand or fall together.
template <class Work>
void inTransaction(Database &db, Work &&work)
{
    db.BeginTrans();
    try {
        work();
    } catch (...) {
        if (db.isOpen() && db.transactionDepth() > 0)
            db.Rollback();
        throw;
    }
    db.CommitTrans();
}

} // namespace korvis::engine
