/*
 * Keeps workgroup accounts and per-table write rights in an SQLite file of two tables. Each
 * account holds a random salt, a PBKDF2-SHA256 hash and its round count. logon recomputes the hash
 * from the given password, compares it, and then loads the user's rights into a Rights map keyed
 * by lower-cased database file name and table. mayWrite looks under the database's own key, then
 * under "*", and otherwise allows writing. The writer functions create both tables when they are
 * absent before storing anything.
 */
#include "workgroup.h"

#include "engineerror.h"
#include "passwordhash.h"
#include "sqliteconnection.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <sqlite3.h>

#include <algorithm>

namespace korvis::engine {

namespace {

constexpr int kHashBytes = 32;
/// The most rounds an account may ask for. The count comes from the file, and a logon must end:
/// this many rounds take seconds, not hours.
constexpr int kMaxIterations = 10'000'000;

QByteArray deriveHash(const QString &password, const QByteArray &salt, int iterations)
{
    return pbkdf2Sha256(password.toUtf8(), salt, iterations, kHashBytes);
}

// Compares without an early exit, so the time taken tells nothing of where a hash differs.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Sizes are compared first, so only a length difference can end the comparison early.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void ensureSchema(SqliteConnection &db)
{
    // COLLATE NOCASE on the keys makes Ann and ann one account and one rights row.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS korvis_users (name TEXT PRIMARY KEY COLLATE NOCASE, "
                           "salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS korvis_rights (user TEXT NOT NULL COLLATE NOCASE, "
                           "database TEXT NOT NULL COLLATE NOCASE, table_name TEXT NOT NULL COLLATE NOCASE, "
                           "writable INTEGER NOT NULL, PRIMARY KEY (user, database, table_name))"));
}

QString databaseKey(const QString &databaseFile)
{
    // "*" stands for every database. Other paths reduce to the lower-cased file name, so
    // /data/Sales.DB becomes sales.db and the folder does not matter.
    if (databaseFile == QLatin1String("*"))
        return databaseFile;
    return QFileInfo(databaseFile).fileName().toLower();
}

void writeUser(SqliteConnection &db, const QString &user, const QString &password, int iterations)
{
    if (user.isEmpty())
        throw EngineError(QStringLiteral("An account needs a name."));
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    // Zero or a negative count asks for the default of 20000 rounds. Larger requests are capped at
    // kMaxIterations so that logon accepts the account.
    const int rounds = iterations > 0 ? std::min(iterations, kMaxIterations) : 20000;
    SqliteStatement stmt = db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO korvis_users (name, salt, hash, iterations) VALUES (?, ?, ?, ?)"));
    stmt.bindAll({user, salt, deriveHash(password, salt, rounds), rounds});
    stmt.run();
}

} // namespace

bool Workgroup::Rights::mayWrite(const QString &databaseFile, const QString &table) const
{
    const QString tableKey = table.toLower();
    // Lookup order: this database file's entry, then the "*" entry, then writable. For example,
    // with only (*, orders, 0) stored, Orders is read-only in every database.
    const auto specific = tables.constFind(databaseKey(databaseFile));
    if (specific != tables.constEnd()) {
        const auto it = specific->constFind(tableKey);
        if (it != specific->constEnd())
            return *it;
    }
    const auto any = tables.constFind(QStringLiteral("*"));
    if (any != tables.constEnd()) {
        const auto it = any->constFind(tableKey);
        if (it != any->constEnd())
            return *it;
    }
    return true;
}

Workgroup::Rights Workgroup::logon(const QString &workgroupPath, const QString &user, const QString &password)
{
    // The missing-file case is checked before any open so it gets its own message.
    if (workgroupPath.isEmpty() || !QFileInfo(workgroupPath).isFile())
        throw EngineError(QStringLiteral("The workgroup information file '%1' is missing or opened exclusively "
                                         "by another user.")
                              .arg(workgroupPath));
    SqliteConnection db(workgroupPath, SqliteConnection::Mode::ReadOnly);
    QByteArray salt, hash;
    int iterations = 0;
    try {
        SqliteStatement stmt =
            db.prepare(QStringLiteral("SELECT salt, hash, iterations FROM korvis_users WHERE name = ?"));
        stmt.bind(1, user);
        if (stmt.step()) {
            salt = stmt.columnValue(0).toByteArray();
            hash = stmt.columnValue(1).toByteArray();
            iterations = stmt.columnValue(2).toInt();
        }
    } catch (const EngineError &) {
        throw EngineError(QStringLiteral("'%1' is not a valid workgroup information file.").arg(workgroupPath));
    }
    // The count is rejected before hashing, so a file cannot make logon run for hours.
    if (iterations > kMaxIterations)
        throw EngineError(QStringLiteral("'%1' is not a valid workgroup information file.").arg(workgroupPath));
    // An unknown user costs the same hashing as a wrong password.
    const QByteArray computed = deriveHash(password, salt.isEmpty() ? QByteArray(16, '\0') : salt,
                                           iterations > 0 ? iterations : 20000);
    // An unknown user leaves hash empty and fails here, after the same hashing as a wrong
    // password.
    if (hash.isEmpty() || !constantTimeEquals(computed, hash))
        throw EngineError(QStringLiteral("Not a valid account name or password."));

    Rights rights;
    try {
        SqliteStatement stmt =
            db.prepare(QStringLiteral("SELECT database, table_name, writable FROM korvis_rights WHERE user = ?"));
        stmt.bind(1, user);
        while (stmt.step())
            rights.tables[stmt.columnValue(0).toString().toLower()][stmt.columnValue(1).toString().toLower()] =
                stmt.columnValue(2).toInt() != 0;
    } catch (const EngineError &) {
        throw EngineError(QStringLiteral("'%1' is not a valid workgroup information file.").arg(workgroupPath));
    }
    return rights;
}

void createWorkgroupFile(const QString &path, const QString &user, const QString &password, int iterations)
{
    SqliteConnection db(path, SqliteConnection::Mode::Create);
    // The savepoint makes the schema and the first account appear together or not at all.
    SqliteSavepoint step(db);
    ensureSchema(db);
    writeUser(db, user, password, iterations);
    step.commit();
}

void setWorkgroupUser(const QString &path, const QString &user, const QString &password, int iterations)
{
    if (!QFileInfo(path).isFile())
        throw EngineError(QStringLiteral("Could not find file '%1'.").arg(path));
    SqliteConnection db(path, SqliteConnection::Mode::ReadWrite);
    SqliteSavepoint step(db);
    ensureSchema(db);
    writeUser(db, user, password, iterations);
    step.commit();
}

void setTableWritable(const QString &workgroupPath, const QString &user, const QString &databaseFile,
                      const QString &table, bool writable)
{
    if (!QFileInfo(workgroupPath).isFile())
        throw EngineError(QStringLiteral("Could not find file '%1'.").arg(workgroupPath));
    SqliteConnection db(workgroupPath, SqliteConnection::Mode::ReadWrite);
    // Runs without a savepoint, because the table creation is a no-op when the tables exist and
    // the write is a single statement. The table name is stored as given, and logon lower-cases
    // it.
    ensureSchema(db);
    SqliteStatement stmt = db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO korvis_rights (user, database, table_name, writable) VALUES (?, ?, ?, ?)"));
    stmt.bindAll({user, databaseKey(databaseFile), table, writable ? 1 : 0});
    stmt.run();
}

} // namespace korvis::engine
