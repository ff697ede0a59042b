// The catalogue database's start-up: logon, indexes, names, attached table, saved queries and the
// viewer's working tables.

#include "viewer/workspace/frmspatial.h"

#include "shared/frmsplash.h"
#include "shared/startindexes.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/cataloguefiles.h"
#include "viewer/workspace/spatialsearch.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"
#include "platform/engine/tabledef.h"
#include "platform/engine/workspace.h"

#include <QDir>

#include <algorithm>

namespace korvis::viewer {

namespace {

const QString kOldDocumentTypeName = QStringLiteral("Entity type Lookup Tables");
const QString kDocumentTypeName = QStringLiteral("DocumentTypeTable");

const QString kShapeConnect = QStringLiteral("dBASE IV;DATABASE=.");
const QString kShapeSource = QStringLiteral("georef");

const QString kQry1Sql = QStringLiteral(
    "SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = tempshape.[unique];");
const QString kQry2Sql = QStringLiteral(
    "SELECT [Auth], [AuRo], [Affl], [Titl], [CiId], [MdDt], [Cons], [Titlj], [Edition],[PlPu], [Publ], [Date], "
    "[Copy], [VoID], [IsID], [Loc], [Size], [Scal], [SrTi], [DcTy], [CoPh], [Aval], [AdWk], [Note], [Abst], "
    "[Desc] FROM master INNER JOIN qry1 ON qry1.[citid] = master.[ciid];");

/// Names of stored objects compare as the engine compares them: without regard to case.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// The reading of `table` that the start began; none when it began none (or began it on another
/// file).
engine::KeyRead *startKeyRead(const QString &table)
{
    for (const auto &read : StartKeyReads) {
        if (read && sameName(read->table(), table))
            return read->path() == kCatalogueFile ? read.get() : nullptr;
    }
    return nullptr;
}

/// The index built or kept, with the reading of its table that the start began.
void prepareIndex(engine::Database &db, const shared::StartIndex &wanted)
{
    shared::rebuildIndex(db, wanted, startKeyRead(wanted.table));
}

void deleteTableIfPresent(engine::Database &db, const QString &name)
{
    for (const QString &stored : db.TableDefs().names()) {
        if (sameName(stored, name)) {
            db.TableDefs().Delete(stored);
            return;
        }
    }
}

bool hasTable(engine::Database &db, const QString &name)
{
    const QStringList tables = db.TableDefs().names();
    return std::any_of(tables.begin(), tables.end(), [&name](const QString &t) { return sameName(t, name); });
}

/// The document types get their working name once; a file that has both names keeps both.
bool documentTypesNamed(engine::Database &db)
{
    return hasTable(db, kDocumentTypeName) || !hasTable(db, kOldDocumentTypeName);
}

void nameDocumentTypes(engine::Database &db)
{
    if (documentTypesNamed(db))
        return;
    for (const auto &tableDef : db.TableDefs().items()) {
        if (sameName(tableDef->Name(), kOldDocumentTypeName))
            tableDef->setName(kDocumentTypeName);
    }
}

/// The georef table attached as shape: kept as it is when it is attached so already.
bool shapeAttached(engine::Database &db)
{
    const auto stored = db.TableDefs().find(QStringLiteral("shape"));
    return stored && stored->Connect() == kShapeConnect
           && stored->SourceTableName().compare(kShapeSource, Qt::CaseInsensitive) == 0;
}

void attachShape(engine::Database &db)
{
    if (shapeAttached(db))
        return;
    auto shape = db.CreateTableDef(QStringLiteral("shape"));
    shape->setConnect(kShapeConnect);
    shape->setSourceTableName(kShapeSource);
    deleteTableIfPresent(db, QStringLiteral("shape"));
    db.TableDefs().Append(shape);
}

/// Whether the start finds nothing to write in the catalogue file: the indexes stored as it builds
/// them, the document types named, shape attached.
bool cataloguePrepared(engine::Database &db)
{
    for (const shared::StartIndex *index : {&shared::citIndex(), &shared::uniqueIndex(), &shared::referenceCitIndex(),
                                            &shared::studyDetailIndex()}) {
        if (!shared::indexStored(db, *index))
            return false;
    }
    return documentTypesNamed(db) && shapeAttached(db);
}

/// An empty copy of master's columns under `name`.
void remakeSelectionTable(engine::Database &db, const QString &name)
{
    deleteTableIfPresent(db, name);
    db.Execute(QStringLiteral("SELECT * INTO %1 FROM master WHERE [ciid] = '0'").arg(name));
    db.Execute(QStringLiteral("DELETE * FROM %1").arg(name));
}

} // namespace

void frmSpatial::startReading()
{
    StartKeyReads.clear();
    // One reading of each table, of the fields of all its indexes.
    const shared::StartIndex &master = shared::citIndex();
    StartKeyReads.push_back(std::make_unique<engine::KeyRead>(kCatalogueFile, master.table, QStringList{master.field}));
    const shared::StartIndex &byUnique = shared::uniqueIndex();
    StartKeyReads.push_back(std::make_unique<engine::KeyRead>(
        kCatalogueFile, byUnique.table, QStringList{byUnique.field, shared::referenceCitIndex().field}));
    StartMapData = std::make_unique<map::DataConnection>();
    StartMapData->setDatabase(QDir::currentPath());
    if (StartMapData->Connect())
        StartMapData->prefetch(layerKeys());
}

void frmSpatial::initialize_db()
{
    // Whatever happens below, the readings the start began end with the preparation.
    const struct ForgetStartReads
    {
        ~ForgetStartReads() { StartKeyReads.clear(); }
    } forget;
    engine::DBEngine &dbEngine = engine::DBEngine::instance();
    dbEngine.setSystemDB(kWorkgroupFile);
    CatalogueWorkspace = dbEngine.CreateWorkspace(shared::kWorkspaceName, shared::kAccountUser,
                                                  shared::kAccountPassword, engine::dbUseJet);
    dbEngine.Workspaces().Append(CatalogueWorkspace);
    CatalogueDb = dbEngine.Workspaces().Item(shared::kWorkspaceName)->OpenDatabase(kCatalogueFile);
    engine::Database &db = *CatalogueDb;
    // The working tables live with the session, not in the shared file: two viewers on one
    // catalogue each keep their own selection and history, and a search's rows never go through
    // the file's journal.
    // So are the reference list a place search attaches, the tables a layer query works in and
    // the queries that read them: a search, a query and a quiet start write nothing to the file.
    // The stored objects of those names in an older catalogue stay as they are, for the programs
    // that still read them.
    db.setSessionTables(workingTableNames()
                        << kTempShapeTable << QStringLiteral("featureqrytable") << QStringLiteral("featureresulttable"));
    db.setSessionQueries({QStringLiteral("qry1"), QStringLiteral("qry2"), QStringLiteral("qry3")});

    try {
        // All or nothing: a refused index (two records with one catalogue id) must leave the file
        // as it was, not half prepared.
        // A start that finds the catalogue prepared writes nothing and takes no write lock, so
        // viewers starting together never wait for each other. One that must prepare it takes
        // the write lock before it reads what it changes (waiting for another program's, as every
        // write does): a transaction that has read cannot wait to write, SQLite refuses that at
        // once. A program that prepared it meanwhile has then left nothing to write.
        if (cataloguePrepared(db))
            db.BeginTrans();
        else
            db.BeginWriteTrans();
        prepareIndex(db, shared::citIndex());
        nameDocumentTypes(db);
        shared::SetSplashProgress(0.2);

        prepareIndex(db, shared::uniqueIndex());
        prepareIndex(db, shared::referenceCitIndex());
        shared::SetSplashProgress(0.3);

        prepareIndex(db, shared::studyDetailIndex());
        shared::SetSplashProgress(0.4);

        attachShape(db);

        Qry1Def = db.CreateQueryDef(QStringLiteral("qry1"), kQry1Sql);
        Qry2Def = db.CreateQueryDef(QStringLiteral("qry2"), kQry2Sql);

        remakeSelectionTable(db, QStringLiteral("catseltable"));
        deleteTableIfPresent(db, QStringLiteral("temptable"));
        deleteTableIfPresent(db, QStringLiteral("g_seltable"));
        db.Execute(QStringLiteral("CREATE TABLE g_seltable (featureid INTEGER)"));
        shared::SetSplashProgress(0.5);

        // The history levels list the ids of their records.
        for (int level = 0; level < 3; ++level)
            makeHistoryLevelTable(db, level);
        shared::SetSplashProgress(0.6);

        for (int level = 3; level < kHistoryLevels; ++level)
            makeHistoryLevelTable(db, level);
        db.TableDefs().Refresh();

        db.CommitTrans();
    } catch (...) {
        if (db.isOpen() && db.transactionDepth() > 0)
            db.Rollback();
        if (db.isOpen())
            db.Close();
        throw;
    }
    shared::SetSplashProgress(0.7);
}

} // namespace korvis::viewer
