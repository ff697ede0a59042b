#pragma once

// The names both programs and the sample data writer agree on: the catalogue's files, the account
// that opens them and the spatial-reference categories. Stored files depend on every one of them.

#include <QString>
#include <QStringList>

namespace korvis::shared {

// The files of the catalogue, all looked for in the program's current directory.

/// The workgroup information file holding the account.
inline const QString kWorkgroupFile = QStringLiteral("zoa-wkg.mdw");
/// The catalogue database both programs share.
inline const QString kCatalogueFile = QStringLiteral("zoa-kel database - secure.mdb");
/// Where the compacted copy is written before it replaces the catalogue.
inline const QString kCompactedFile = QStringLiteral("zoa-kel database - secure2.mdb");
/// The update database that receives a copy of every addition.
inline const QString kUpdateFile = QStringLiteral("update.mdb");
/// The flow charts' database.
inline const QString kFlowchartsFile = QStringLiteral("flowcharts.mdb");

/// The account that opens the databases, and the workspace it is opened in.
inline const QString kAccountUser = QStringLiteral("zoaadmin");
inline const QString kAccountPassword = QStringLiteral("tinsel");
inline const QString kWorkspaceName = QStringLiteral("new");

/// Number of spatial-reference categories.
inline constexpr int kCategoryCount = 22;

/// The captions of the 22 spatial-reference categories in list order: position + 1 is the
/// category number that ends every link. Stored links and place-type codes depend on both the
/// order and the wording, so neither may change.
const QStringList &referenceCategories();

} // namespace korvis::shared
