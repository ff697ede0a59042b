#include "engineerror.h"

namespace korvis::engine {

EngineError::EngineError(const QString &message, int code, const QString &sql)
    : std::runtime_error(message.toStdString())
    , mMessage(message)
    , mCode(code)
    , mSql(sql)
{
}

} // namespace korvis::engine
