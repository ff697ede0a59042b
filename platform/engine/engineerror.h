#pragma once

#include <QString>
#include <stdexcept>

namespace korvis::engine {

/// Every failure of the engine: a missing file, a refused logon, a duplicate key, a syntax error,
/// a closed object used again. The message is the one the engine (or SQLite under it) gave.
class EngineError : public std::runtime_error
{
public:
    explicit EngineError(const QString &message, int code = 0, const QString &sql = QString());

    QString message() const { return mMessage; }
    /// The SQLite result code when SQLite raised the error, 0 otherwise.
    int code() const { return mCode; }
    /// True when the fault lies in a database file rather than in the request: the file is damaged
    /// or no database, cannot be read or written, or another program holds it. The message then
    /// names the file.
    bool isFileFault() const;
    /// The statement that failed, when there was one.
    QString sql() const { return mSql; }

private:
    QString mMessage;
    int mCode = 0;
    QString mSql;
};

/// The message of a collection asked for an item it does not hold.
QString notFound();

} // namespace korvis::engine
