#pragma once

#include <QString>

namespace korvis::engine {

/// The connect string of an attached table or a folder database, read:
/// "dBASE IV;DATABASE=." -> driver "dBASE IV", folder "." (also when no folder is named).
struct ConnectString
{
    QString driver;
    QString folder;
};

ConnectString parseConnect(const QString &connect);

/// The attached-table module (attachedtables.h) that reads the driver's files; an EngineError for
/// a driver the engine has none for.
QString moduleFor(const QString &driver);

} // namespace korvis::engine
