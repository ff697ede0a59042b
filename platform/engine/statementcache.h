#pragma once

#include <QHash>
#include <QString>
#include <memory>

struct sqlite3_stmt;

namespace korvis::engine {

/// Prepared statements of one connection kept for reuse, keyed on their SQL text, so a statement
/// run again (with other bound values) skips SQLite's parser and planner.
///
/// A statement is lent out while it runs and given back reset, its bindings cleared; one that is
/// lent out is never lent twice. The least recently used statements make room once the cache is
/// full. Schema changes need no care here: statements prepared with sqlite3_prepare_v3 are
/// prepared again by SQLite when the schema they were built on has changed.
class StatementCache
{
public:
    /// One kept statement. Finalised when neither the cache nor a borrower holds it any more.
    struct Slot
    {
        explicit Slot(sqlite3_stmt *statement) : stmt(statement) {}
        ~Slot();
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;

        sqlite3_stmt *stmt = nullptr;
        bool lent = false;
        quint64 lastUse = 0;
    };

    explicit StatementCache(qsizetype capacity = 64) : mCapacity(capacity) {}

    /// Lends the kept statement for the SQL, or gives null when there is none or it is lent out.
    std::shared_ptr<Slot> borrow(const QString &sql);
    /// Whether a statement for the SQL is kept (lent out or not).
    bool contains(const QString &sql) const { return mSlots.contains(sql); }
    /// Keeps a freshly prepared statement and lends it at once. Gives null (and keeps nothing)
    /// when the cache is full of lent statements; the caller then owns the statement.
    std::shared_ptr<Slot> keepAndBorrow(const QString &sql, sqlite3_stmt *stmt);
    /// Gives a lent statement back: reset, bindings cleared.
    static void giveBack(Slot &slot);
    /// Drops every kept statement (lent ones are finalised when their borrower is done).
    void clear() { mSlots.clear(); }
    qsizetype size() const { return mSlots.size(); }

private:
    QHash<QString, std::shared_ptr<Slot>> mSlots;
    qsizetype mCapacity;
    quint64 mClock = 0;
};

} // namespace korvis::engine
