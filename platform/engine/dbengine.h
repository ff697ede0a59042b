#pragma once

#include "compaction.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace korvis::engine {

class Database;
class Workspace;

/// Workspace type: the desktop engine's own (the only one there is here).
constexpr int dbUseJet = 2;

/// The engine's list of workspaces, looked up by name without regard to case.
class WorkspaceCollection
{
public:
    /// Adds a workspace; one of the same name is replaced, so a program may log on again.
    void Append(const std::shared_ptr<Workspace> &workspace);
    /// The workspace of that name; throws "Item not found in this collection." when there is none.
    std::shared_ptr<Workspace> Item(const QString &name) const;
    std::shared_ptr<Workspace> Item(int index) const;
    /// The workspace of that name or nullptr.
    std::shared_ptr<Workspace> find(const QString &name) const;
    void Delete(const QString &name);
    int Count() const { return int(mItems.size()); }
    const std::vector<std::shared_ptr<Workspace>> &items() const { return mItems; }

private:
    std::vector<std::shared_ptr<Workspace>> mItems;
};

/// The database engine: the workgroup file, workspaces (logons), compaction and new files.
/// The programs share DBEngine::instance(); tests may make their own.
class DBEngine
{
public:
    static DBEngine &instance();

    /// The workgroup information file that CreateWorkspace checks accounts against.
    QString SystemDB() const { return mSystemDB; }
    void setSystemDB(const QString &path) { mSystemDB = path; }

    /// Logs the user on with the password against SystemDB. Throws EngineError
    /// "Not a valid account name or password." on a wrong user or password. Type must be dbUseJet.
    std::shared_ptr<Workspace> CreateWorkspace(const QString &name, const QString &user, const QString &password,
                                               int type = dbUseJet);
    WorkspaceCollection &Workspaces() { return mWorkspaces; }

    /// Writes a compacted copy of source to target, checks it and keeps source as it was. Fails when
    /// source is missing or target exists; a failed copy leaves no target behind.
    static void CompactDatabase(const QString &source, const QString &target);

    /// Whether another program has the database file open: it holds the file's use lock (any
    /// account, any machine that passes locks on), holds an SQLite lock on it, or (for programs
    /// that do not go through the engine) is seen holding it open in this machine's process list.
    static bool DatabaseInUse(const QString &path);

    /// Compacts the closed database `path` in place without ever leaving its name without a whole
    /// database. Holds the file exclusively from the in-use test until the copy is in place, so a
    /// program starting meanwhile waits and then opens the compacted file. The copy is written in
    /// the folder of the file itself (a linked name keeps its link): under `copyName` there, or,
    /// when `path` is a link, under the linked file's own name with "-compacted" added. It must pass its
    /// check and hold exactly the tables stored in the file, read under the hold (never a session's
    /// own, which live in its connection's temporary store), among them each of `expectedTables`;
    /// it gets the file's mode, owner and group, and replaces the file in one rename. Nothing is
    /// touched when the file is in use, when this account could not keep its owner, or on any
    /// failure; no copy is left behind. A journal or super-journal a killed program left beside
    /// the file that SQLite never plays is removed first (see journalleftovers.h).
    /// `emptiedTables` (working tables whose rows the program never reads again) are emptied in
    /// the file under the same hold, in one transaction before the copy is written, so their rows
    /// do not go into it; a later failure leaves the file whole with those tables empty. Names
    /// that are not stored tables of the file are passed over.
    static CompactionResult CompactInPlace(const QString &path, const QString &copyName,
                                           const QStringList &expectedTables = {},
                                           const QStringList &emptiedTables = {});

    /// Creates a new empty database file (which must not exist) and opens it without an account
    /// (every table writable). For tools that write data sets.
    static std::shared_ptr<Database> CreateDatabase(const QString &path);
    /// Opens an existing database without an account.
    static std::shared_ptr<Database> OpenDatabase(const QString &path, bool exclusive = false, bool readOnly = false,
                                                  const QString &connect = QString());

private:
    QString mSystemDB;
    WorkspaceCollection mWorkspaces;
};

} // namespace korvis::engine
