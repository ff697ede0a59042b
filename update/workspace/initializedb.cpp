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
#include "shared/startindexes.h"

#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>

#include <algorithm>

namespace korvis::update {

namespace {

/// Names of stored objects compare as the engine compares them: without regard to case.
bool hasTable(engine::Database &db, const QString &name)
{
    const QStringList tables = db.TableDefs().names();
    return std::any_of(tables.begin(), tables.end(),
                       [&name](const QString &t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
}

const QString kDocumentTypeName = QStringLiteral("DocumentTypeTable");
const QString kOldDocumentTypeName = QStringLiteral("Entity type Lookup Tables");

bool documentTypesNamed(engine::Database &db)
{
    return hasTable(db, kDocumentTypeName) || !hasTable(db, kOldDocumentTypeName);
}

/// Without the layer's table there is nothing to attach; the map's start reports the missing data.
/// Name filters ignore case, as the engine's dBASE driver finds files.
bool shapeWanted(engine::Database &db)
{
    return !hasTable(db, QStringLiteral("shape"))
           && !QDir::current().entryList({QStringLiteral("georef.dbf")}, QDir::Files).isEmpty();
}

/// Whether the start finds nothing to write in the catalogue file.
bool cataloguePrepared(engine::Database &db)
{
    return shared::indexStored(db, shared::citIndex()) && shared::indexStored(db, shared::uniqueIndex())
           && documentTypesNamed(db) && !shapeWanted(db);
}

/// What the entry form looks up, prepared as the viewer prepares it, so the program also works on
/// a catalogue the viewer has never opened: the document types under their working name, and the
/// reference layer's attribute table attached as `shape`. What is there already is left as it is,
/// since the viewer may be using it.
void prepareLookups(engine::Database &db)
{
    if (!documentTypesNamed(db)) {
        for (const auto &tableDef : db.TableDefs().items()) {
            if (tableDef->Name().compare(kOldDocumentTypeName, Qt::CaseInsensitive) == 0)
                tableDef->setName(kDocumentTypeName);
        }
    }
    if (shapeWanted(db)) {
        auto shape = db.CreateTableDef(QStringLiteral("shape"));
        shape->setConnect(QStringLiteral("dBASE IV;DATABASE=."));
        shape->setSourceTableName(QStringLiteral("georef"));
        db.TableDefs().Append(shape);
    }
}

} // namespace

void frmSpatial::initialize_db()
{
    engine::DBEngine &dbEngine = engine::DBEngine::instance();
    dbEngine.setSystemDB(kWorkgroupFile);
    CatalogueWorkspace = dbEngine.CreateWorkspace(shared::kWorkspaceName, kAccountUser, kAccountPassword,
                                                  engine::dbUseJet);
    dbEngine.Workspaces().Append(CatalogueWorkspace);
    CatalogueDb = dbEngine.Workspaces().Item(shared::kWorkspaceName)->OpenDatabase(kCatalogueFile);

    UpdateWorkspace = dbEngine.CreateWorkspace(QStringLiteral("upd_ws"), kAccountUser, kAccountPassword,
                                               engine::dbUseJet);
    dbEngine.Workspaces().Append(UpdateWorkspace);
    UpdateDb = dbEngine.Workspaces().Item(QStringLiteral("upd_ws"))->OpenDatabase(kUpdateFile);
    shared::SetSplashProgress(0.2);

    // Both indexes or neither: a refused CitIndex (two records with one catalogue id) must not
    // leave the catalogue with its old index dropped. A start that must prepare the catalogue
    // takes the write lock before it reads what it changes, as the viewer's start does; one that
    // finds it prepared writes nothing and takes none.
    engine::Database &db = *CatalogueDb;
    engine::inTransaction(db, [&db] {
        shared::rebuildIndex(db, shared::citIndex());
        shared::SetSplashProgress(0.3);
        shared::rebuildIndex(db, shared::uniqueIndex());
        prepareLookups(db);
    }, !cataloguePrepared(db));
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
