#pragma once

#include "workgroup.h"

#include <QString>
#include <memory>
#include <vector>

namespace korvis::engine {

class Database;

/// A logged-on session of one account. Databases opened in it carry the account's table rights.
class Workspace : public std::enable_shared_from_this<Workspace>
{
public:
    Workspace(QString name, QString user, Workgroup::Rights rights);

    QString Name() const { return mName; }
    QString UserName() const { return mUser; }

    /// Opens a database file shared for reading and writing (read-only when asked). A connect
    /// string "dBASE IV;" opens the folder name instead, each .dbf of it a table.
    /// Throws "Could not find file '…'." when the file does not exist.
    std::shared_ptr<Database> OpenDatabase(const QString &name, bool exclusive = false, bool readOnly = false,
                                           const QString &connect = QString());
    /// Creates a new empty database file and opens it.
    std::shared_ptr<Database> CreateDatabase(const QString &name);
    /// The databases opened in this workspace that are still open.
    std::vector<std::shared_ptr<Database>> Databases() const;

    /// Transactions over every open database of the workspace. Each file commits on its own; for
    /// one commit covering two files, attach the second to the first (Database::attach).
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    /// Closes every database of the workspace.
    void Close();

    const Workgroup::Rights &rights() const { return mRights; }

private:
    std::shared_ptr<Database> remember(std::shared_ptr<Database> db);

    QString mName;
    QString mUser;
    Workgroup::Rights mRights;
    std::vector<std::weak_ptr<Database>> mDatabases;
};

} // namespace korvis::engine
