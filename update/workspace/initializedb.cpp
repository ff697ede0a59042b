// The update program's database start-up: logon, the two databases, the catalogue's indexes and the
// category list.

#include "update/workspace/frmspatial.h"

#include "platform/engine/transaction.h"

#include "update/start/general.h"
#include "update/start/updatefiles.h"
#include "update/workspace/categories.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/tabledef.h"
#include "platform/engine/workspace.h"
#include "shared/frmsplash.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace korvis::update {

namespace {

/// Drops the index `name` of `table` if there is one and builds it anew on one field. Index names
/// compare as the engine compares them: without regard to case.
void rebuildIndex(engine::Database &db, const QString &table, const QString &name, const QString &field, bool unique)
{
    auto tableDef = db.TableDefs().Item(table);
    auto index = tableDef->CreateIndex(name);
    index->setUnique(unique);
    index->Fields().Append(index->CreateField(field));
    for (const auto &existing : tableDef->Indexes().items()) {
        if (existing->Name().compare(name, Qt::CaseInsensitive) == 0)
            tableDef->Indexes().Delete(existing->Name());
    }
    tableDef->Indexes().Append(index);
}

} // namespace

void frmSpatial::initialize_db()
{
    engine::DBEngine &dbEngine = engine::DBEngine::instance();
    dbEngine.setSystemDB(kWorkgroupFile);
    CatalogueWorkspace = dbEngine.CreateWorkspace(QStringLiteral("new"), kAccountUser, kAccountPassword,
                                                  engine::dbUseJet);
    dbEngine.Workspaces().Append(CatalogueWorkspace);
    CatalogueDb = dbEngine.Workspaces().Item(QStringLiteral("new"))->OpenDatabase(kCatalogueFile);

    UpdateWorkspace = dbEngine.CreateWorkspace(QStringLiteral("upd_ws"), kAccountUser, kAccountPassword,
                                               engine::dbUseJet);
    dbEngine.Workspaces().Append(UpdateWorkspace);
    UpdateDb = dbEngine.Workspaces().Item(QStringLiteral("upd_ws"))->OpenDatabase(kUpdateFile);
    shared::SetSplashProgress(0.2);

    // Both indexes or neither: a refused CitIndex (two records with one catalogue id) must not
    // leave the catalogue with its old index dropped.
    engine::Database &db = *CatalogueDb;
    engine::inTransaction(db, [&db] {
        rebuildIndex(db, QStringLiteral("master"), QStringLiteral("CitIndex"), QStringLiteral("ciid"), true);
        shared::SetSplashProgress(0.3);
        rebuildIndex(db, QStringLiteral("reference"), QStringLiteral("uniqueidx"), QStringLiteral("unique"), false);
    });
    shared::SetSplashProgress(0.4);

    {
        // Filling the list chooses nothing; the load chooses the first category.
        const QSignalBlocker blocker(CAT_lst);
        for (const QString &caption : referenceCategories())
            CAT_lst->addItem(caption);
        CAT_lst->setCurrentIndex(-1);
    }
    shared::SetSplashProgress(0.5);

    db.TableDefs().Refresh();
    shared::SetSplashProgress(0.6);
}

} // namespace korvis::update
