#pragma once

#include "querydef.h"
#include "recordset.h"
#include "statementlog.h"
#include "tabledef.h"
#include "workgroup.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <memory>

namespace korvis::engine {

class FileUseLock;
class SqliteConnection;
class SqliteStatement;
struct TranslatedSql;

/// A statement prepared once and run many times with bound values (fast bulk loading).
class BoundStatement
{
public:
    BoundStatement(BoundStatement &&) noexcept;
    BoundStatement &operator=(BoundStatement &&) noexcept;
    ~BoundStatement();
    /// Binds the values to the statement's ? parameters in order, runs it and returns the number
    /// of rows it changed.
    int execute(const QVariantList &values);

private:
    friend class Database; // made by Database::prepare only
    BoundStatement(std::shared_ptr<Database> database, std::unique_ptr<SqliteStatement> statement);

    std::shared_ptr<Database> mDatabase;
    std::unique_ptr<SqliteStatement> mStatement;
};

/// Whether a table of the session's temporary store is as it was when the mark was set
/// (Database::markSessionTable). The connection ends the mark before any statement that writes,
/// empties, drops or renames the table runs, at every rollback (which may undo what the table
/// held when it was marked) and when the database closes or goes; so a mark never outlives a
/// change, whoever made it, and none of them need know of it.
class TableMark
{
public:
    bool unchanged() const { return !mEnded && !mDatabase.expired(); }

private:
    friend class Database;
    std::weak_ptr<const Database> mDatabase;
    QString mTable;
    bool mEnded = false;
};

/// An open database: an SQLite file of our own layout (or a folder of dBASE tables). Statements
/// of the dialect are translated (see SqlTranslator); every failure is an EngineError.
///
/// Two files in one transaction: attach("second.mdb", "sec") makes the second file's tables
/// reachable as sec.<table>; BeginTrans/CommitTrans then cover both files in one atomic commit.
class Database : public std::enable_shared_from_this<Database>
{
public:
    /// Databases are opened through Workspace::OpenDatabase or DBEngine only: they alone can make
    /// the key (the constructors are public for std::make_shared).
    class OpenKey
    {
        OpenKey() = default;
        friend class Workspace;
        friend class DBEngine;
    };
    Database(OpenKey, QString path, bool readOnly, bool exclusive, Workgroup::Rights rights, bool create);
    /// A folder of dBASE tables ("dBASE IV;" connect string), opened read-only.
    struct FolderTag {};
    Database(OpenKey, FolderTag, QString folder, QString connect);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    /// The file (or folder) name the database was opened with.
    QString Name() const { return mPath; }
    QString Connect() const { return mConnect; }

    /// Runs one action statement of the dialect: SELECT … INTO, INSERT INTO … SELECT,
    /// INSERT INTO … VALUES, DELETE * FROM, UPDATE, CREATE TABLE, CREATE INDEX, DROP, ALTER.
    void Execute(const QString &sql, int options = 0);
    /// Rows changed by the last Execute.
    int RecordsAffected() const;

    /// Opens a recordset over a table name, a saved query's name or an SQL SELECT text.
    std::shared_ptr<Recordset> OpenRecordset(const QString &source, int type = dbOpenDynaset, int options = 0);

    TableDefCollection &TableDefs() { return mTableDefs; }
    std::shared_ptr<TableDef> CreateTableDef(const QString &name = QString());
    QueryDefCollection &QueryDefs() { return mQueryDefs; }
    /// Stores a saved query at once (a view over the translated text, plus the original text).
    /// The text may name a table that does not exist yet. An empty name makes a query that is not stored.
    std::shared_ptr<QueryDef> CreateQueryDef(const QString &name, const QString &sql);

    /// Whether the database can be written (not opened read-only, file writable).
    bool Updatable() const;
    /// Closes the file; every later use throws "Object invalid or no longer set."
    void Close();
    bool isOpen() const;

    /// Transactions; nested ones are savepoints. Rollback undoes to the matching BeginTrans.
    /// When a write fails (full disk, I/O error) SQLite may roll back the whole transaction
    /// itself: the failing call throws the write's error, a CommitTrans that failed so has ended
    /// its level, and each Rollback of the levels still open ends one without touching the file.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    /// As BeginTrans, but the outermost level takes the write lock of every file at once
    /// (waiting for another program's, see lockwait.h). For work that reads and then writes the
    /// shared files: a transaction that has read cannot wait for a write lock without the risk of
    /// two programs waiting for each other, so SQLite refuses it at once.
    void BeginWriteTrans();
    int transactionDepth() const { return mTransactionDepth; }

    /// Attaches a second, existing database file under an alias so statements reach its tables as
    /// alias.table and one transaction covers both files. Not allowed inside a transaction.
    void attach(const QString &path, const QString &alias);
    void detach(const QString &alias);

    /// Runs a statement of the dialect with ? parameters bound to the values; returns rows changed.
    int executeBound(const QString &sql, const QVariantList &values);
    /// Prepares a statement of the dialect with ? parameters for repeated bound runs.
    BoundStatement prepare(const QString &sql);

    /// Moves each table of `names` to the next name of the list and the last one to the first, in
    /// one step: the rows go with the table, none is copied. Saved queries keep naming the names,
    /// so they read whichever table holds a name afterwards. Every name must be a stored table of
    /// the file (not an attached one) that the account may write, or every name a session table.
    void renameTablesRound(const QStringList &names);

    /// Names of the session's own working tables (without regard to case). SELECT … INTO, CREATE
    /// TABLE and TableDefs.Append make a table of such a name in this connection's temporary
    /// store: no other program sees it, it hides a stored table of the same name, its pages never
    /// reach the file or its journal (so emptying and filling it costs no disk flush), and it is
    /// gone when the database closes. A saved query that reads one is kept for the session too.
    /// An attached table (TableDefs.Append with a Connect) of such a name is the session's as
    /// well: a virtual table of the temporary store, its Connect kept in memory, not in the file.
    /// A stored table of such a name is hidden from the session and left as it is.
    void setSessionTables(const QStringList &names);
    bool isSessionTable(const QString &name) const;
    /// Names of the session's own saved queries (without regard to case): CreateQueryDef of such a
    /// name makes a view of the temporary store whose text the session keeps, whatever it reads,
    /// so storing and dropping it writes nothing to the file. A stored query of such a name is
    /// hidden from the session and left as it is.
    void setSessionQueries(const QStringList &names);
    bool isSessionQuery(const QString &name) const;
    /// A session table emptied inside a transaction (`DELETE * FROM t`) keeps its rows under
    /// another name until the transaction is over, so filling it again in the same transaction
    /// takes free pages rather than the ones just freed. This frees them: outside a transaction
    /// only (BeginTrans calls it first); the programs call it when idle.
    void dropSessionTrash();
    /// A mark on a session table of the temporary store that stays unchanged until the table
    /// next changes (see TableMark). A table of the file, which other programs may change too,
    /// gets a mark that is ended already.
    std::shared_ptr<const TableMark> markSessionTable(const QString &name);

    /// The statements run on this database: the caller's text and the SQL executed.
    StatementLog &statementLog() { return mLog; }

private:
    // The engine's own classes reach the file, the translation and the stored objects through
    // these; nothing outside the engine does (tests reach the connection by DatabaseTestAccess).
    friend class BoundStatement;
    friend class Recordset;
    friend class FieldCollection;
    friend class IndexCollection;
    friend class TableDef;
    friend class TableDefCollection;
    friend class QueryDef;
    friend class QueryDefCollection;
    friend struct DatabaseTestAccess;

    /// Opens a recordset over SQLite SQL that needs no translation.
    std::shared_ptr<Recordset> openSql(const QString &original, const QString &sql, const QString &baseTable, int type,
                                       int options);
    /// The SQLite connection.
    SqliteConnection &connection() const;
    /// Translates a statement of the dialect for this database (options of SqlTranslator).
    TranslatedSql translate(const QString &sql, int options = 0) const;
    /// Whether the account may write the table (schema "main" or an attachment alias).
    bool mayWrite(const QString &schema, const QString &table) const;
    /// The kind of a stored object: "table", "view", "virtual" (an attached table) or empty.
    QString objectKind(const QString &name) const;
    /// The stored name of a table or view found without regard to case, or empty.
    QString storedName(const QString &name) const;
    /// A table or view found without regard to case: its stored name, schema ("main" or "temp")
    /// and kind; all empty when there is none. A session name is looked for in "temp" only.
    struct StoredObject
    {
        QString name;
        QString schema;
        QString kind;
    };
    StoredObject findObject(const QString &name) const;
    /// Forgets the session's records of queries and attached tables that a statement dropped.
    void forgetGoneSessionObjects();

    // Used by the collections.
    void createTable(TableDef &tableDef);
    void attachTable(TableDef &tableDef);
    void dropTable(const QString &name);
    void renameTable(const QString &from, const QString &to);
    void addColumn(const QString &table, const Field &field);
    void createIndex(const QString &table, const Index &index);
    /// Whether `table` has an index stored exactly as createIndex would build `index`.
    bool holdsIndex(const QString &table, const Index &index) const;
    /// Reads the key of every row of `table` for `index`, as building it would, without building
    /// it; a large table in row ranges side by side.
    void readIndexKeys(const QString &table, const Index &index) const;
    void dropIndex(const QString &table, const QString &name);
    void dropQuery(const QString &name);
    /// The statement that builds `index` on `table`.
    QString indexSql(const QString &table, const Index &index) const;
    /// Drops a stored table or view and its row in the engine's metadata table, all or nothing.
    void dropStored(const QString &operation, const QString &dropVerb, const StoredObject &stored,
                    const QString &metaTable);
    void storeQuery(const QString &name, const QString &sql);
    /// The Connect and SourceTableName of an attached table, or empty strings.
    std::pair<QString, QString> attachment(const QString &table) const;
    QString querySql(const QString &name) const;
    void log(const QString &original, const QString &executed) { mLog.add(original, executed); }
    bool isFolder() const { return mFolder; }
    void refreshFolderTables();

    /// Whether SQLite ended the transaction itself (a write failed) while levels are still open.
    bool transactionEndedBySqlite() const;
    /// Counts the outermost transactions begun; the current one's number.
    std::uint64_t transactionSerial() const { return mTransactionSerial; }
    /// SQLite rolled the transaction back by itself: every recordset reading rows by id that the
    /// rollback took is marked lost; the others read the same rows as before.
    void rolledBackBySqlite();
    void begin(bool writeLock);
    /// Closes one level of a transaction SQLite has already rolled back.
    void endLevelAlreadyUndone();
    /// Reads every file of the connection once, so that a journal left after a failure is rolled back.
    void readEveryFile() noexcept;

    void selectInto(const TranslatedSql &translated, const QString &original);
    /// RecordsAffected of the statement that just ran.
    void noteChanges();
    /// Empties a whole session table by replacing it (see dropSessionTrash); false when the
    /// statement is not such an emptying, which then runs as it is.
    bool emptySessionTable(const QString &sql, const QString &original);
    /// "CREATE TABLE" or, for a session table's unqualified name, "CREATE TEMP TABLE".
    QString createTableVerb(const QString &name) const;
    /// Sets the temporary store up once it exists: no zeroing of freed pages, the main file's cache.
    void sessionStoreMade();
    /// "temp" for a table of the temporary store, else "main".
    QString schemaOf(const QString &name) const;
    /// Before a statement changes temp tables: every recordset still reading one of them from the
    /// table reads its rows whole (all of them for a rollback or a close), except one adding a row
    /// of its own.
    void keepRowsOfTempTables(const QStringList &tables, bool every);
    /// Whether any recordset still reads its rows from a temp table (and forgets the gone ones).
    bool readsFromTempTables();
    /// Whether the connection is to tell of changes to temp tables: a recordset reads rows from
    /// one, or a mark on one is still unchanged.
    bool watchesTempTables();
    /// Ends the marks on these tables (on every table for a rollback or a close).
    void endTableMarks(const QStringList &tables, bool every);
    void ensureMetadata();
    void runDdl(const QString &original, const QString &sql);

    QString mPath;
    QString mConnect;
    bool mReadOnly = false;
    bool mFolder = false;
    QStringList mFolderProblems; // why files of the folder were left out, at the last refresh
    Workgroup::Rights mRights;
    QHash<QString, QString> mAttachedFiles; // alias (lower case) -> file name
    QSet<QString> mSessionTables;           // lower case
    QSet<QString> mSessionQueryNames;       // lower case
    QHash<QString, QString> mSessionQueries; // the text of the session's saved queries, by lower-case name
    /// The Connect and SourceTableName of the session's attached tables, by lower-case name.
    QHash<QString, std::pair<QString, QString>> mSessionAttached;
    /// What the session kept of its queries and attached tables when each open transaction level
    /// began: a rollback of the level puts it back, as SQLite puts back the objects themselves.
    struct SessionRecords
    {
        QHash<QString, QString> queries;
        QHash<QString, std::pair<QString, QString>> attached;
    };
    std::vector<SessionRecords> mSessionAtLevel;
    /// Ends the newest level's record: put back (rolled back) or let go (committed).
    void endSessionLevel(bool rolledBack);
    bool mSessionStoreReady = false;
    /// Held while the file is open, so that no compaction replaces it under this program (declared
    /// before the connection: it is let go only after the connection has closed).
    std::shared_ptr<FileUseLock> mUseLock;
    std::unique_ptr<SqliteConnection> mConnection;
    TableDefCollection mTableDefs;
    QueryDefCollection mQueryDefs;
    StatementLog mLog;
    mutable int mRecordsAffected = 0;
    mutable QString mAffectedTrash; // the table whose rows the last Execute emptied, to count on demand
    int mTrashCount = 0;
    /// Recordsets that read their rows from a temp table as they are asked for.
    std::vector<std::weak_ptr<Recordset>> mKeyed;
    /// Marks on session tables not yet ended.
    std::vector<std::weak_ptr<TableMark>> mMarks;
    int mTransactionDepth = 0;
    /// Whether the outermost BeginTrans started the file's transaction (rather than nesting in one).
    bool mOwnsTransaction = false;
    /// Whether the outermost level began with BEGIN IMMEDIATE (its end is a COMMIT or ROLLBACK).
    bool mBegunForWriting = false;
    std::uint64_t mTransactionSerial = 0;
};

} // namespace korvis::engine
