/*
 * Keeps the engine's list of workspaces and implements the DBEngine entry points.
 * WorkspaceCollection matches names without regard to case, so Append replaces an existing
 * workspace instead of adding a second, and Item and Delete throw the shared not-found error on a
 * miss. CreateWorkspace logs on against the workgroup file in mSystemDB. CompactDatabase copies a
 * file with VACUUM INTO and checks the copy. CreateDatabase and OpenDatabase build Database
 * objects with empty rights.
 */
#include "dbengine.h"

#include "database.h"
#include "engineerror.h"
#include "sqliteconnection.h"
#include "workgroup.h"
#include "workspace.h"

#include <QFile>
#include <QFileInfo>

namespace korvis::engine {

void WorkspaceCollection::Append(const std::shared_ptr<Workspace> &workspace)
{
    if (!workspace)
        throw EngineError(QStringLiteral("Object invalid or no longer set."));
    for (auto &item : mItems) {
        if (item->Name().compare(workspace->Name(), Qt::CaseInsensitive) == 0) {
            // Replacing in place keeps the old entry's position, so indexes that Item(int) hands
            // out for the other workspaces stay the same.
            item = workspace;
            return;
        }
    }
    mItems.push_back(workspace);
}

std::shared_ptr<Workspace> WorkspaceCollection::find(const QString &name) const
{
    for (const auto &item : mItems) {
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

std::shared_ptr<Workspace> WorkspaceCollection::Item(const QString &name) const
{
    auto workspace = find(name);
    if (!workspace)
        throw EngineError(notFound());
    return workspace;
}

std::shared_ptr<Workspace> WorkspaceCollection::Item(int index) const
{
    // Valid indexes run from 0 to Count() - 1; an index equal to Count() also throws.
    if (index < 0 || index >= int(mItems.size()))
        throw EngineError(notFound());
    return mItems[size_t(index)];
}

void WorkspaceCollection::Delete(const QString &name)
{
    for (auto it = mItems.begin(); it != mItems.end(); ++it) {
        if ((*it)->Name().compare(name, Qt::CaseInsensitive) == 0) {
            mItems.erase(it);
            return;
        }
    }
    throw EngineError(notFound());
}

DBEngine &DBEngine::instance()
{
    // A function-local static is built once, on the first call, and lives until the program exits.
    static DBEngine engine;
    return engine;
}

std::shared_ptr<Workspace> DBEngine::CreateWorkspace(const QString &name, const QString &user, const QString &password,
                                                     int type)
{
    if (type != dbUseJet)
        throw EngineError(QStringLiteral("Workspace type %1 is not supported.").arg(type));
    Workgroup::Rights rights = Workgroup::logon(mSystemDB, user, password);
    return std::make_shared<Workspace>(name, user, std::move(rights));
}

void DBEngine::CompactDatabase(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        throw EngineError(QStringLiteral("Could not find file '%1'.").arg(QFileInfo(source).absoluteFilePath()));
    if (QFileInfo::exists(target))
        throw EngineError(QStringLiteral("Database '%1' already exists.").arg(target));
    try {
        {
            SqliteConnection db(source, SqliteConnection::Mode::ReadOnly);
            SqliteStatement vacuum = db.prepare(QStringLiteral("VACUUM INTO ?"));
            vacuum.bind(1, target);
            vacuum.run();
        }
        // The copy must be whole before anyone replaces the original with it.
        SqliteConnection copy(target, SqliteConnection::Mode::ReadWrite);
        SqliteStatement check = copy.prepare(QStringLiteral("PRAGMA quick_check"));
        // quick_check returns the single row "ok" for a sound file; any other first row, or none,
        // counts as a failed check.
        if (!check.step() || check.columnValue(0).toString() != QLatin1String("ok"))
            throw EngineError(QStringLiteral("The compacted copy '%1' failed its check.").arg(target));
    } catch (...) {
        // Any failure, including a failed check, deletes the partial copy before the original
        // error is rethrown.
        QFile::remove(target);
        throw;
    }
}

std::shared_ptr<Database> DBEngine::CreateDatabase(const QString &path)
{
    // This is the same constructor the plain branch of OpenDatabase uses, with readOnly and
    // exclusive false and a last argument of true.
    return std::make_shared<Database>(Database::OpenKey{}, path, false, false, Workgroup::Rights{}, true);
}

std::shared_ptr<Database> DBEngine::OpenDatabase(const QString &path, bool exclusive, bool readOnly, const QString &connect)
{
    // A connect string of only whitespace counts as none.
    if (!connect.trimmed().isEmpty())
        return std::make_shared<Database>(Database::OpenKey{}, Database::FolderTag{}, path, connect);
    return std::make_shared<Database>(Database::OpenKey{}, path, readOnly, exclusive, Workgroup::Rights{}, false);
}

} // namespace korvis::engine
