#include "statementlog.h"

namespace korvis::engine {

void StatementLog::add(const QString &original, const QString &executed)
{
    if (!mEnabled)
        return;
    mEntries.push_back({original, executed});
    while (mEntries.size() > mCapacity)
        mEntries.pop_front();
}

std::vector<QString> StatementLog::executedStatements() const
{
    std::vector<QString> out;
    out.reserve(mEntries.size());
    for (const auto &e : mEntries)
        out.push_back(e.executed);
    return out;
}

std::vector<QString> StatementLog::originalStatements() const
{
    std::vector<QString> out;
    out.reserve(mEntries.size());
    for (const auto &e : mEntries)
        out.push_back(e.original);
    return out;
}

} // namespace korvis::engine
