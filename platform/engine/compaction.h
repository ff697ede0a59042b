#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace korvis::engine {

/// How a compaction of a database in place ended.
enum class CompactionOutcome {
    Compacted, ///< the compacted copy replaced the file
    InUse,     ///< another program has the file open: it was left as it was
    Skipped,   ///< the file may not be replaced by this account (see the reason): left as it was
    Failed,    ///< the copy could not be made, checked or put in place: the file was left as it was
};

struct CompactionResult
{
    CompactionOutcome outcome = CompactionOutcome::Failed;
    /// Why the compaction was skipped or failed, naming the file; empty otherwise.
    QString reason;
};

/// Called with the copy's name while a compaction holds the file exclusively, after the copy has
/// been written and checked and before it replaces the file. Tests use it to start programs at
/// that moment; nullptr (the default) for none.
void setCompactionHook(std::function<void(const QString &copy)> hook);

} // namespace korvis::engine
