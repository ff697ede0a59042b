/*
 * Carries a failure's message, SQLite code and statement, sorts codes into file faults, and
 * supplies the not-found message.
 */
#include "engineerror.h"

#include <sqlite3.h>

namespace korvis::engine {

EngineError::EngineError(const QString &message, int code, const QString &sql)
    : std::runtime_error(message.toStdString())
    , mMessage(message)
    , mCode(code)
    , mSql(sql)
{
}

bool EngineError::isFileFault() const
{
    // The low byte is SQLite's primary code, so extended codes like SQLITE_IOERR_READ count too.
    switch (mCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

QString notFound()
{
    return QStringLiteral("Item not found in this collection.");
}

} // namespace korvis::engine
