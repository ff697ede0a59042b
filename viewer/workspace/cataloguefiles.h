#pragma once

#include <QString>

namespace korvis::viewer {

// The files of the catalogue, all looked for in the program's current directory.

/// The workgroup information file holding the account.
inline const QString kWorkgroupFile = QStringLiteral("zoa-wkg.mdw");
/// The catalogue database.
inline const QString kCatalogueFile = QStringLiteral("zoa-kel database - secure.mdb");
/// Where the compacted copy is written before it replaces the catalogue.
inline const QString kCompactedFile = QStringLiteral("zoa-kel database - secure2.mdb");

} // namespace korvis::viewer
