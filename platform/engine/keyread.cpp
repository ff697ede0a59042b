#include "keyread.h"

#include "sqlquote.h"
#include "sqliteconnection.h"

#include <algorithm>

namespace korvis::engine {

namespace {

/// Below this many rows one connection reads the table; above it, up to six side by side.
constexpr qint64 kRowsWorthSplitting = 20000;

void readRange(const QString &path, const QString &sql, std::optional<qint64> from, std::optional<qint64> to,
               std::optional<EngineError> &fault)
{
    try {
        SqliteConnection reader(path, SqliteConnection::Mode::ReadOnly);
        // One pass over the pages needs few of them at a time; a small cache keeps the readers
        // from growing memory, whose growth they would queue on too.
        reader.exec(QStringLiteral("PRAGMA cache_size = 64"));
        SqliteStatement stmt = reader.prepare(from ? sql + QStringLiteral(" WHERE rowid BETWEEN ? AND ?") : sql);
        if (from)
            stmt.bindAll({*from, *to});
        stmt.step();
    } catch (const EngineError &error) {
        fault = error;
    } catch (const std::exception &error) {
        fault = EngineError(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

QString KeyRead::statement(const QString &table, const QStringList &fields)
{
    QStringList counts;
    for (const QString &field : fields)
        counts << QStringLiteral("count(%1)").arg(quoteSqlIdentifier(field));
    // NOT INDEXED: the rows themselves, as building the index reads them, not an index's copy.
    return QStringLiteral("SELECT %1 FROM %2 NOT INDEXED").arg(counts.join(QStringLiteral(", ")), quoteSqlIdentifier(table));
}

KeyRead::KeyRead(const QString &path, const QString &table, const QStringList &fields)
    : mPath(path)
    , mTable(table)
    , mFields(fields)
{
    // Two of the pool's threads are left to the caller's other work, which goes on meanwhile.
    const int workers = std::clamp(TaskGroup::threads() - 2, 1, 6);
    mFaults.resize(size_t(workers));
    if (fields.isEmpty()) {
        mFaults[0] = EngineError(QStringLiteral("An index on the table '%1' has no fields.").arg(table));
        return;
    }
    // The row ranges are found on a thread too, so that the caller does not wait for the file's
    // opening either.
    mTasks.start([this, workers] {
        const QString sql = statement(mTable, mFields);
        qint64 first = 0, last = -1;
        try {
            SqliteConnection probe(mPath, SqliteConnection::Mode::ReadOnly);
            // Apart, so that each is one step down the table's tree rather than a scan of it.
            SqliteStatement range = probe.prepare(QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)")
                                                      .arg(quoteSqlIdentifier(mTable)));
            if (range.step() && !range.columnValue(0).isNull()) {
                first = range.columnValue(0).toLongLong();
                last = range.columnValue(1).toLongLong();
            }
        } catch (const EngineError &error) {
            mFaults[0] = error;
            return;
        } catch (const std::exception &error) {
            mFaults[0] = EngineError(QString::fromLocal8Bit(error.what()));
            return;
        }
        if (workers == 1 || last - first < kRowsWorthSplitting) {
            readRange(mPath, sql, std::nullopt, std::nullopt, mFaults[0]);
            return;
        }
        const qint64 span = (last - first) / workers + 1;
        for (int w = 0; w < workers; ++w) {
            const qint64 from = first + w * span;
            const qint64 to = w == workers - 1 ? last : from + span - 1;
            mTasks.start([this, sql, from, to, w] { readRange(mPath, sql, from, to, mFaults[size_t(w)]); });
        }
    });
}

KeyRead::~KeyRead()
{
    try {
        wait();
    } catch (const EngineError &) {
        // Nobody asked for the outcome.
    }
}

void KeyRead::wait()
{
    mTasks.wait();
    for (const auto &fault : mFaults) {
        if (fault)
            throw *fault;
    }
}

} // namespace korvis::engine
