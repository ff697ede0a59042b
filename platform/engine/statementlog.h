#pragma once

#include <QString>
#include <vector>

namespace korvis::engine {

/// The statements a database ran: the caller's text and the SQL that SQLite executed for it.
/// Kept for tests and diagnostics in a bounded ring, so a long session does not grow it without
/// end and adding an entry costs no allocation once the ring is full (the two texts are shared,
/// not copied).
class StatementLog
{
public:
    struct Entry
    {
        QString original;
        QString executed;
    };

    void add(const QString &original, const QString &executed);
    void clear();
    /// The kept entries, oldest first.
    std::vector<Entry> entries() const;
    /// The executed SQL of every kept entry, in order.
    std::vector<QString> executedStatements() const;
    /// The original text of every kept entry, in order.
    std::vector<QString> originalStatements() const;
    size_t size() const { return mEntries.size(); }

    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }
    /// How many entries are kept (at least one); the oldest are dropped first.
    void setCapacity(size_t capacity);
    size_t capacity() const { return mCapacity; }

private:
    /// The entry `age` places after the oldest one kept.
    const Entry &at(size_t age) const { return mEntries[(mOldest + age) % mEntries.size()]; }

    std::vector<Entry> mEntries; // grows to mCapacity, then wraps around
    size_t mOldest = 0;          // index of the oldest entry once the ring is full
    size_t mCapacity = 2000;
    bool mEnabled = true;
};

} // namespace korvis::engine
