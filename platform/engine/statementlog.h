#pragma once

#include <QString>
#include <deque>
#include <vector>

namespace korvis::engine {

/// The statements a database ran: the caller's text and the SQL that SQLite executed for it.
/// Kept for tests and diagnostics; bounded so a long session does not grow it without end.
class StatementLog
{
public:
    struct Entry
    {
        QString original;
        QString executed;
    };

    void add(const QString &original, const QString &executed);
    void clear() { mEntries.clear(); }
    std::vector<Entry> entries() const { return {mEntries.begin(), mEntries.end()}; }
    /// The executed SQL of every entry, in order.
    std::vector<QString> executedStatements() const;
    /// The original text of every entry, in order.
    std::vector<QString> originalStatements() const;
    size_t size() const { return mEntries.size(); }

    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }
    void setCapacity(size_t capacity) { mCapacity = capacity; }

private:
    std::deque<Entry> mEntries;
    size_t mCapacity = 20000;
    bool mEnabled = true;
};

} // namespace korvis::engine
