#pragma once

#include <QString>

namespace korvis::update {

// The update program's files and account; every file is looked for in the current directory.

/// The workgroup information file holding the account.
inline const QString kWorkgroupFile = QStringLiteral("zoa-wkg.mdw");
/// The catalogue database shared with the viewer.
inline const QString kCatalogueFile = QStringLiteral("zoa-kel database - secure.mdb");
/// The update database that receives a copy of every addition.
inline const QString kUpdateFile = QStringLiteral("update.mdb");
/// The account that opens both databases.
inline const QString kAccountUser = QStringLiteral("zoaadmin");
inline const QString kAccountPassword = QStringLiteral("tinsel");

} // namespace korvis::update
