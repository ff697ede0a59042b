#pragma once

#include "platform/engine/database.h"

namespace korvis::engine {

/// Runs `work` inside one transaction of `db`: committed when it returns, rolled back when it or
/// the commit throws (the exception goes on to the caller), so its writes stand or fall together.
template <class Work>
void inTransaction(Database &db, Work &&work, bool writeLock = false)
{
    const int outer = db.transactionDepth();
    if (writeLock)
        db.BeginWriteTrans();
    else
        db.BeginTrans();
    try {
        work();
        db.CommitTrans();
    } catch (...) {
        if (db.isOpen() && db.transactionDepth() > outer) {
            try {
                db.Rollback();
            } catch (...) {
                // The first failure is the one the caller needs to hear about.
            }
        }
        throw;
    }
}

/// As inTransaction, for work that writes the shared files after reading them: the write lock of
/// every file is taken (waited for) first, see Database::BeginWriteTrans.
template <class Work>
void inWriteTransaction(Database &db, Work &&work)
{
    inTransaction(db, std::forward<Work>(work), true);
}

} // namespace korvis::engine
