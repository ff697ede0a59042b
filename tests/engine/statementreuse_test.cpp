// Statements run again: literal values bound as parameters, prepared statements kept and reused.
// Whatever is reused must give exactly what a freshly prepared literal statement gives.
#include "enginefixture.h"

#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"

#include <sqlite3.h>

namespace korvis::engine::test {
namespace {

QString describe(const QVariantList &values)
{
    QStringList out;
    for (const QVariant &v : values)
        out << (v.typeId() == QMetaType::LongLong ? QStringLiteral("int:") : QStringLiteral("text:")) + v.toString();
    return out.join(QLatin1Char(' '));
}

TEST(SqlTranslator, ParameterisesOnlyWhatIsPlainlyAValue)
{
    struct Case
    {
        const char *dialect;
        const char *parameterised; // empty: nothing is bound
        const char *values;
    };
    const Case cases[] = {
        {"INSERT INTO g_seltable (featureid) VALUES (42)", "INSERT INTO g_seltable (featureid) VALUES (?1)", "int:42"},
        // Texts, dates and negative integers are bound; reals, exponents, True and Null stay.
        {"INSERT INTO t VALUES ('O''Brien', \"d\"\"q\", #1998/07/04#, -3, 2.5, 1e3, True, Null)",
         "INSERT INTO t VALUES (?1, ?2, ?3, -?4, 2.5, 1e3, 1, NULL)", "text:O'Brien text:d\"q text:1998-07-04 int:3"},
        // Only what SQLite reads as a 64-bit integer is bound as one; 0x1F is SQLite's to read.
        {"INSERT INTO t VALUES (9223372036854775807, 9223372036854775808, 0x1F, 007)",
         "INSERT INTO t VALUES (?1, 9223372036854775808, 0x1F, ?2)", "int:9223372036854775807 int:7"},
        {"INSERT INTO t ('a', [b]) VALUES ('a', 'b'), ('c', 'd')", "INSERT INTO t ('a', \"b\") VALUES (?1, ?2), (?3, ?4)",
         "text:a text:b text:c text:d"},
        {"UPDATE t SET a = 'x', b = 5 WHERE c IN (1, 2) AND d Like '*river*'",
         "UPDATE t SET a = ?1, b = ?2 WHERE c IN (?3, ?4) AND d LIKE ?5", "text:x int:5 int:1 int:2 text:*river*"},
        // A nested SELECT keeps its literals (ORDER BY 1 is a column number), the rest is bound.
        {"DELETE * FROM t WHERE a = 'x' AND b IN (SELECT b FROM u WHERE c = 'y' ORDER BY 1) AND e = 2",
         "DELETE FROM t WHERE a = ?1 AND b IN (SELECT b FROM u WHERE c = 'y' ORDER BY 1) AND e = ?2", "text:x int:2"},
        {"DELETE FROM t WHERE 'u'.c = 1", "DELETE FROM t WHERE 'u'.c = ?1", "int:1"},
        // A blob's X'…' is one literal to SQLite, kept as written.
        {"UPDATE t SET a = X'00FF', b = x'ab' WHERE c = 'x'", "UPDATE t SET a = X'00FF', b = x'ab' WHERE c = ?1",
         "text:x"},
        {"DELETE FROM t WHERE 1 = 1 ORDER BY 2", "DELETE FROM t WHERE ?1 = ?2 ORDER BY 2", "int:1 int:1"},
        // INSERT … SELECT names its columns by its text; a statement with parameters of its own is
        // numbered by its caller; queries and definitions are never touched.
        {"INSERT INTO t SELECT 'a', 1 FROM u WHERE v = 2", "", ""},
        {"DELETE FROM t WHERE a = ? AND b = 'x'", "", ""},
        {"DELETE FROM t WHERE a = :a AND b = 'x'", "", ""},
        {"SELECT a FROM t WHERE b = 'x'", "", ""},
        {"SELECT 'a' INTO t FROM u WHERE b = 1", "", ""},
        {"CREATE TABLE t (a TEXT(10), b LONG)", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialect);
        const QString dialect = QString::fromUtf8(c.dialect);
        const TranslatedSql plain = SqlTranslator::translate(dialect);
        const TranslatedSql bound = SqlTranslator::translate(dialect, {}, SqlTranslator::ParameteriseLiterals);
        EXPECT_EQ(bound.sql, plain.sql); // the text that is logged stays the literal one
        EXPECT_TRUE(plain.parameterisedSql.isEmpty());
        EXPECT_EQ(bound.parameterisedSql, QString::fromUtf8(c.parameterised));
        EXPECT_EQ(describe(bound.parameters), QString::fromUtf8(c.values));
    }
}

class StatementReuseTest : public EngineTest
{
protected:
    /// Rows of a query run on SQLite directly, each value as typeof:quote.
    static QStringList typedRows(sqlite3 *handle, const char *sql)
    {
        QStringList out;
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
            out << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return out;
    }
};

TEST_F(StatementReuseTest, BoundLiteralsStoreExactlyWhatTheLiteralsStore)
{
    // Every affinity: none, text, integer, real. The same statements run through the engine
    // (values bound) and as literal SQL on a plain connection must store the same types and values.
    const char *create = "CREATE TABLE vals (n INTEGER, v, t TEXT COLLATE NOCASE, l LONG INTEGER, d DOUBLE)";
    DatabaseTestAccess::connection(*db).exec(QString::fromLatin1(create));
    sqlite3 *reference = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &reference), SQLITE_OK);
    sqlite3_exec(reference, create, nullptr, nullptr, nullptr);
    registerDialectFunctions(reference);

    const QStringList literals = {"42", "-7", "007", "0", "9223372036854775807", "-9223372036854775808",
                                  "9223372036854775808", "2.5", "1e3", ".5", "'42'", "' 42'", "'2.5'", "'abc'",
                                  "'O''Brien'", "\"dq\"", "#1998/07/04#", "True", "Null", "''", "'Zoë – ñ'", "'1e3'", "X'00FF'"};
    QStringList statements;
    int n = 0;
    for (const QString &literal : literals) {
        statements << QStringLiteral("INSERT INTO vals (n, v, t, l, d) VALUES (%1, %2, %2, %2, %2)").arg(++n).arg(literal);
    }
    // UPDATE and DELETE: bound WHERE values must pick the same rows.
    statements << QStringLiteral("UPDATE vals SET v = 'seen', l = -1 WHERE t = 'ABC' OR l = 42 OR d = 2.5 OR v = ''")
               << QStringLiteral("DELETE * FROM vals WHERE v = 'seen' AND n > 4")
               << QStringLiteral("DELETE * FROM vals WHERE t Like '*E*' OR v = 9223372036854775807");
    for (const QString &statement : statements) {
        SCOPED_TRACE(statement.toStdString());
        db->Execute(statement);
        const QByteArray literalSql = SqlTranslator::translate(statement).sql.toUtf8();
        ASSERT_EQ(sqlite3_exec(reference, literalSql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << literalSql.constData();
        EXPECT_EQ(db->RecordsAffected(), sqlite3_changes(reference));
    }
    const char *read = "SELECT n, typeof(v), quote(v), typeof(t), quote(t), typeof(l), quote(l), typeof(d), quote(d) "
                       "FROM vals ORDER BY n";
    const QStringList expected = typedRows(reference, read);
    sqlite3_close(reference);
    EXPECT_GT(expected.size(), 10);
    EXPECT_EQ(typedRows(DatabaseTestAccess::connection(*db).handle(), read), expected);
}

TEST_F(StatementReuseTest, StatementsDifferingOnlyInValuesShareOnePreparedStatement)
{
    db->Execute(QStringLiteral("CREATE TABLE g_seltable (featureid INTEGER)"));
    db->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (0)"));
    const qsizetype kept = DatabaseTestAccess::connection(*db).cachedStatementCount();
    db->BeginTrans();
    for (int i = 1; i < 50; ++i)
        db->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (%1)").arg(i));
    db->CommitTrans();
    EXPECT_EQ(DatabaseTestAccess::connection(*db).cachedStatementCount(), kept);
    // The log shows the literal text, as asked for and as it reads to SQLite.
    EXPECT_EQ(db->statementLog().entries().back().executed,
              QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (49)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*), sum(featureid), min(typeof(featureid)) FROM g_seltable")),
              QStringList{"50|1225|integer"});
}

TEST_F(StatementReuseTest, ACachedStatementFollowsSchemaChanges)
{
    const QString insert = QStringLiteral("INSERT INTO s (a, b) VALUES (%1, '%2')");
    db->Execute(QStringLiteral("CREATE TABLE s (a LONG, b TEXT(10))"));
    db->Execute(insert.arg(1).arg(QLatin1String("x")));

    // Dropped: the kept statement fails as a fresh one would.
    db->Execute(QStringLiteral("DROP TABLE s"));
    try {
        db->Execute(insert.arg(2).arg(QLatin1String("y")));
        ADD_FAILURE() << "inserted into a dropped table";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such table: s"));
    }

    // Made again with its columns in another order, then given a column more.
    db->Execute(QStringLiteral("CREATE TABLE s (b TEXT(10), c LONG, a LONG)"));
    db->Execute(insert.arg(2).arg(QLatin1String("y")));
    db->Execute(QStringLiteral("ALTER TABLE s ADD COLUMN d LONG"));
    db->Execute(insert.arg(3).arg(QLatin1String("z")));
    db->Execute(QStringLiteral("UPDATE s SET d = 7 WHERE a = 3"));
    EXPECT_EQ(rows(QStringLiteral("SELECT a, b, c, d FROM s ORDER BY a")), (QStringList{"2|y|<null>|<null>", "3|z|<null>|7"}));

    // A new unique index applies to the kept statement; a failed run leaves it usable.
    db->Execute(QStringLiteral("CREATE UNIQUE INDEX sa ON s (a)"));
    EXPECT_THROW(db->Execute(insert.arg(3).arg(QLatin1String("again"))), EngineError);
    db->Execute(insert.arg(4).arg(QLatin1String("w")));

    // One DELETE statement, two patterns: each run matches its own (no pattern kept from the last).
    db->Execute(QStringLiteral("DELETE * FROM s WHERE b Like 'Y*'"));
    EXPECT_EQ(db->RecordsAffected(), 1);
    db->Execute(QStringLiteral("DELETE * FROM s WHERE b Like 'w*'"));
    EXPECT_EQ(db->RecordsAffected(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT a FROM s")), QStringList{"3"});
}

TEST_F(StatementReuseTest, DetachingAndAttachingAgainIsSeenByKeptStatements)
{
    {
        auto update = DBEngine::CreateDatabase(QStringLiteral("update.mdb"));
        update->Execute(QStringLiteral("CREATE TABLE keywords (keywords TEXT(255))"));
    }
    db->attach(QStringLiteral("update.mdb"), QStringLiteral("upd"));
    db->Execute(QStringLiteral("INSERT INTO upd.keywords VALUES ('one')"));
    db->detach(QStringLiteral("upd"));
    EXPECT_THROW(db->Execute(QStringLiteral("INSERT INTO upd.keywords VALUES ('two')")), EngineError);
    db->attach(QStringLiteral("update.mdb"), QStringLiteral("upd"));
    db->Execute(QStringLiteral("INSERT INTO upd.keywords VALUES ('three')"));
    EXPECT_EQ(rows(QStringLiteral("SELECT keywords FROM upd.keywords")), (QStringList{"one", "three"}));
}

TEST(SqliteConnection, CachedStatementsAreLentOnceAndGivenBackClean)
{
    SqliteConnection connection(QString(), SqliteConnection::Mode::Memory);
    connection.exec(QStringLiteral("CREATE TABLE t (a)"));
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?1)");
    sqlite3_stmt *kept = nullptr;
    {
        SqliteStatement first = connection.prepareCached(insert);
        // Asked for again while the first is lent out: a statement of its own.
        SqliteStatement second = connection.prepareCached(insert);
        EXPECT_NE(first.handle(), second.handle());
        first.bind(1, 1);
        second.bind(1, 2);
        first.run();
        second.run();
        kept = first.handle();
    }
    {
        // Given back reset and without its values: run unbound, it stores Null.
        SqliteStatement again = connection.prepareCached(insert);
        EXPECT_EQ(again.handle(), kept);
        again.run();
    }
    EXPECT_EQ(connection.cachedStatementCount(), 1);
    SqliteStatement count = connection.prepare(QStringLiteral("SELECT count(a), count(*) FROM t"));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnValue(0).toInt(), 2);
    EXPECT_EQ(count.columnValue(1).toInt(), 3);

    // Closing while a statement is lent out: the borrower finishes safely afterwards.
    SqliteStatement lent = connection.prepareCached(insert);
    connection.close();
    EXPECT_EQ(connection.cachedStatementCount(), 0);
}

} // namespace
} // namespace korvis::engine::test
