#pragma once

#include "engineerror.h"

#include "platform/common/taskgroup.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korvis::engine {

/// Reads the key of every row of a stored table for an index on `fields`, as building that index
/// would, without building it: a damaged page of the table fails the read as it would fail the
/// build. The read runs on read-only connections of its own (a large table in row ranges side by
/// side) while the caller goes on, and sees what is committed in the file.
class KeyRead
{
public:
    /// Starts the read of `table` in the database file at `path`.
    KeyRead(const QString &path, const QString &table, const QStringList &fields);
    /// Waits for the read.
    ~KeyRead();
    KeyRead(const KeyRead &) = delete;
    KeyRead &operator=(const KeyRead &) = delete;

    /// Waits for the read; throws the EngineError it met (the file named when the file is at
    /// fault). Throws the same again when called again.
    void wait();

    QString path() const { return mPath; }
    QString table() const { return mTable; }
    QStringList fields() const { return mFields; }

    /// The statement that reads the keys of `table`'s rows for `fields` ("SELECT count(...), ..."),
    /// table and fields quoted.
    static QString statement(const QString &table, const QStringList &fields);

private:
    QString mPath, mTable;
    QStringList mFields;
    std::vector<std::optional<EngineError>> mFaults;
    /// Last, so that it is destroyed (waited for) first, while what the readers write is there.
    TaskGroup mTasks;
};

} // namespace korvis::engine
