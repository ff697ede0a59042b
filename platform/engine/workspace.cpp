/*
 * Keeps the databases opened in one logged-on session and runs transactions and closing over them.
 * The list holds only weak pointers, so callers own the databases. remember drops expired entries
 * at each open, and Databases locks the rest and skips closed ones.
 */
#include "workspace.h"

#include "database.h"
#include "engineerror.h"

namespace korvis::engine {

Workspace::Workspace(QString name, QString user, Workgroup::Rights rights)
    : mName(std::move(name))
    , mUser(std::move(user))
    , mRights(std::move(rights))
{
}

std::shared_ptr<Database> Workspace::remember(std::shared_ptr<Database> db)
{
    // Without pruning here, the list would grow with every database a caller has already released.
    std::erase_if(mDatabases, [](const std::weak_ptr<Database> &w) { return w.expired(); });
    mDatabases.push_back(db);
    return db;
}

std::shared_ptr<Database> Workspace::OpenDatabase(const QString &name, bool exclusive, bool readOnly, const QString &connect)
{
    // A non-blank connect string takes the folder path; readOnly, exclusive and the account's
    // rights are not passed on that path.
    if (!connect.trimmed().isEmpty())
        return remember(std::make_shared<Database>(Database::OpenKey{}, Database::FolderTag{}, name, connect));
    return remember(std::make_shared<Database>(Database::OpenKey{}, name, readOnly, exclusive, mRights, false));
}

std::shared_ptr<Database> Workspace::CreateDatabase(const QString &name)
{
    return remember(std::make_shared<Database>(Database::OpenKey{}, name, false, false, mRights, true));
}

std::vector<std::shared_ptr<Database>> Workspace::Databases() const
{
    std::vector<std::shared_ptr<Database>> out;
    for (const auto &weak : mDatabases) {
        if (auto db = weak.lock(); db && db->isOpen())
            out.push_back(db);
    }
    return out;
}

void Workspace::BeginTrans()
{
    for (const auto &db : Databases())
        db->BeginTrans();
}

void Workspace::CommitTrans()
{
    for (const auto &db : Databases())
        db->CommitTrans();
}

void Workspace::Rollback()
{
    for (const auto &db : Databases())
        db->Rollback();
}

void Workspace::Close()
{
    for (const auto &db : Databases())
        db->Close();
    // Clearing the list after closing means later transactions see no databases until one is
    // opened again.
    mDatabases.clear();
}

} // namespace korvis::engine
