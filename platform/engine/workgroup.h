#pragma once

#include <QHash>
#include <QString>

namespace korvis::engine {

/// The workgroup information file: our own account store, an SQLite file holding for each user a
/// random salt and a PBKDF2-SHA256 hash of the password (never the password itself), and rights per
/// table so that a table can be made non-updatable for an account.
///
/// Tables: korvis_users(name, salt, hash, iterations) and
/// korvis_rights(user, database, table_name, writable) where database is a file name ("data.mdb",
/// compared without regard to case) or "*" for every database.
class Workgroup
{
public:
    /// Rights of one account, keyed by lower-case database file name then lower-case table name.
    struct Rights
    {
        QHash<QString, QHash<QString, bool>> tables;
        /// Whether the account may write the table of the database file (by file name).
        bool mayWrite(const QString &databaseFile, const QString &table) const;
    };

    /// Checks the user and password against the file; returns the account's rights. Throws
    /// EngineError "Not a valid account name or password." on a wrong user or password, and a
    /// clear error when the file is missing or not a workgroup file.
    static Rights logon(const QString &workgroupPath, const QString &user, const QString &password);
};

/// Writes a new workgroup file with one account (replacing an account of the same name when the
/// file exists). The password is stored as salt + slow hash only.
void createWorkgroupFile(const QString &path, const QString &user, const QString &password,
                         int iterations = 20000);

/// Adds or changes an account of an existing workgroup file.
void setWorkgroupUser(const QString &path, const QString &user, const QString &password,
                      int iterations = 20000);

/// Gives or takes the account's right to write a table. databaseFile is a file name such as
/// "data.mdb" or "*" for every database; tables are writable unless a right says otherwise.
void setTableWritable(const QString &workgroupPath, const QString &user, const QString &databaseFile,
                      const QString &table, bool writable);

} // namespace korvis::engine
