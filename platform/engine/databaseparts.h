#pragma once

// What the parts of Database (database.cpp, databaseobjects.cpp, databasesession.cpp,
// databasetransactions.cpp) share; internal to the engine.

#include "engineerror.h"
#include "sqliteconnection.h"
#include "sqlquote.h"

#include <QString>
#include <QStringList>

namespace korvis::engine {

inline const QString kAttachedMeta = QStringLiteral("korvis_meta_attached");
inline const QString kQueryMeta = QStringLiteral("korvis_meta_querydefs");

inline const QString kTrashPrefix = QStringLiteral("korvis_trash_");

} // namespace korvis::engine
