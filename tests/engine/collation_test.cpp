/*
 * Checks that the engine compares text by Unicode case folding, not by SQLite's ASCII-only NOCASE.
 * The expected answers come from QString::toCaseFolded, computed without the engine. The CaseRule
 * fixture fills two tables with the same tricky names and tests =, Like, IN, <>, joins, DISTINCT,
 * GROUP BY, ORDER BY and a unique index. The second group writes files with plain SQLite under its
 * own NOCASE and checks opening them. Opening for writing rebuilds the indexes once and moves
 * user_version from 0 to 1. Read-only opening leaves the bytes unchanged. A key that the new rule
 * finds twice leaves the file at version 0, and an attached old file is rebuilt too.
 */
#include "tests/engine/enginefixture.h"

#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <sqlite3.h>

namespace korvis::engine::test {
namespace {

// Letters whose cases ASCII folding does not join, next to ASCII look-alikes that must stay apart.
const QStringList kNames = {
    "Åsa", "åsa", "ÅSA", "Asa", "ΣΟΦΟΣ", "σοφος", "σοφοσ", "Straße", "STRASSE", "straẞe", "ZOË", "zoë",
    "Zoe", "東京", "😀x", "😀X", "K", QString(QChar(0x212A)), "k", "Ärger", "ärger", "arger",
};

// This is the reference rule for every expectation. Final sigma folds to σ, so "ΣΟΦΟΣ", "σοφος"
// and "σοφοσ" are one value. The Kelvin sign folds to "k".
QString folded(const QString &text)
{
    return text.toCaseFolded();
}

class CaseRule : public EngineTest
{
protected:
    // Ids are positions in kNames. The names go into both a TEXT and a MEMO column so both kinds
    // are checked, and table u repeats them for the join test.
    void SetUp() override
    {
        EngineTest::SetUp();
        db->Execute("CREATE TABLE t (id LONG, name TEXT(50), note MEMO)");
        db->Execute("CREATE TABLE u (name TEXT(50))");
        db->BeginTrans();
        for (int i = 0; i < kNames.size(); ++i) {
            db->executeBound("INSERT INTO t (id, name, note) VALUES (?, ?, ?)", {i, kNames[i], kNames[i]});
            db->executeBound("INSERT INTO u (name) VALUES (?)", {kNames[i]});
        }
        db->CommitTrans();
    }

    /// The ids of the names equal to `value` under the case rule, found without the engine.
    static QStringList expectedIds(const QString &value)
    {
        QStringList ids;
        for (int i = 0; i < kNames.size(); ++i) {
            // For example, value "k" gives ids 16, 17 and 18 (K, the Kelvin sign and k), and "Åsa"
            // gives 0, 1 and 2 but not 3, Asa.
            if (folded(kNames[i]) == folded(value))
                ids << QString::number(i);
        }
        return ids;
    }
};

TEST_F(CaseRule, EqualsInLikeAndJoinsFoldEveryLetterAlike)
{
    for (const QString &value : kNames) {
        const QString literal = quoteSqlText(value);
        const QStringList expected = expectedIds(value);
        for (const char *column : {"name", "note"}) {
            const QString c = QString::fromLatin1(column);
            SCOPED_TRACE((c + " " + value).toStdString());
            EXPECT_EQ(rows("SELECT id FROM t WHERE " + c + " = " + literal + " ORDER BY id"), expected);
            // A literal without wildcards must make Like behave as equality under the same rule.
            EXPECT_EQ(rows("SELECT id FROM t WHERE " + c + " Like " + literal + " ORDER BY id"), expected);
            EXPECT_EQ(rows("SELECT id FROM t WHERE " + c + " IN (" + literal + ", 'none') ORDER BY id"), expected);
            // Only the size is compared, because <> must return every row the = query left out.
            EXPECT_EQ(rows("SELECT id FROM t WHERE " + c + " <> " + literal + " ORDER BY id").size(),
                      kNames.size() - expected.size());
        }
        // A join pairs each name with every name of the other table it equals.
        EXPECT_EQ(rows("SELECT t.id FROM t INNER JOIN u ON t.name = u.name WHERE u.name = " + literal).size(),
                  expected.size() * expected.size());
    }
}

TEST_F(CaseRule, DistinctGroupAndOrderTreatCasesAsOneValue)
{
    // The number of distinct folded forms is the number of rows DISTINCT and GROUP BY must return.
    QSet<QString> groups;
    for (const QString &name : kNames)
        groups.insert(folded(name));
    EXPECT_EQ(rows("SELECT DISTINCT name FROM t").size(), groups.size());
    EXPECT_EQ(rows("SELECT name, Count(*) FROM t GROUP BY name").size(), groups.size());

    // Sorted: names the rule finds equal stand together, and the folded texts never go down.
    const QStringList sorted = rows("SELECT name FROM t ORDER BY name, id");
    ASSERT_EQ(sorted.size(), kNames.size());
    // The key is the folded text as UCS-4 code points, which std::vector compares one point at a
    // time. "Zoe" sorts before "zoë" because e U+0065 is below ë U+00EB.
    const auto key = [](const QString &text) {
        const QList<uint> points = folded(text).toUcs4();
        return std::vector<uint>(points.begin(), points.end());
    };
    for (qsizetype i = 1; i < sorted.size(); ++i)
        EXPECT_LE(key(sorted[i - 1]), key(sorted[i])) << sorted[i - 1].toStdString() << " / " << sorted[i].toStdString();
}

TEST_F(CaseRule, UniqueIndexRefusesAnotherCaseOfAStoredName)
{
    db->Execute("CREATE TABLE k (name TEXT(50))");
    db->Execute("CREATE UNIQUE INDEX kname ON k (name)");
    db->Execute("INSERT INTO k (name) VALUES ('Åsa')");
    EXPECT_THROW(db->Execute("INSERT INTO k (name) VALUES ('åsa')"), EngineError);
    EXPECT_THROW(db->Execute("INSERT INTO k (name) VALUES ('ÅSA')"), EngineError);
    // A and Å are not cases of one letter, so Asa is a separate key.
    EXPECT_NO_THROW(db->Execute("INSERT INTO k (name) VALUES ('Asa')"));
    // The lookup returns the stored spelling, not the spelling used in the query.
    EXPECT_EQ(rows("SELECT name FROM k WHERE name = 'åSA'"), QStringList{"Åsa"});
}

// ---- files written under SQLite's ASCII-only folding ----------------------------------------------

/// Writes a file with plain SQLite (its own NOCASE): an indexed text column whose non-ASCII values
/// the ASCII rule orders differently from the Unicode one ("Éz" before "éa").
void writeOldFile(const QString &path, const QStringList &values)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    // Both tables declare COLLATE NOCASE, so SQLite builds the index and the primary key under its
    // ASCII-only folding. The keys 'Ä1', 'ä2' and 'A3' differ in their digits and so stay distinct
    // under either rule.
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA application_id = 1263490646;"
                           "CREATE TABLE t (name TEXT(50) COLLATE NOCASE);"
                           "CREATE INDEX tname ON t (name);"
                           "CREATE TABLE k (code TEXT(10) COLLATE NOCASE PRIMARY KEY);"
                           "INSERT INTO k VALUES ('Ä1'), ('ä2'), ('A3');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt *insert = nullptr;
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(raw, "INSERT INTO t VALUES (?)", -1, &insert, nullptr);
    for (const QString &value : values) {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone after each turn of
        // the loop.
        sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
}

// Reads user_version through a separate read-only connection and returns -1 when no row comes
// back. The tests expect 0 for a file not yet rebuilt and 1 after the rebuild.
int userVersion(const QString &path)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &stmt, nullptr);
    const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return version;
}

// Gives every ordered pair of the 11 letters, 121 values such as "Éz" and "éz". Mixing the cases
// of non-ASCII letters makes the two rules order the index differently.
QStringList oldValues()
{
    QStringList values;
    const QString letters = QStringLiteral("ÉéÅåÖöΣσxyz");
    for (QChar a : letters)
        for (QChar b : letters)
            values << QString(a) + b;
    return values;
}

QString integrity(Database &db)
{
    SqliteStatement check = DatabaseTestAccess::connection(db).prepare(QStringLiteral("PRAGMA integrity_check"));
    return check.step() ? check.columnValue(0).toString() : QString();
}

TEST(CaseRuleOldFiles, OpeningForWritingRebuildsTheIndexesOnce)
{
    korvis::test::ScopedTestDir dir;
    const QStringList values = oldValues();
    writeOldFile(QStringLiteral("old.mdb"), values);
    ASSERT_EQ(userVersion(QStringLiteral("old.mdb")), 0);

    auto db = DBEngine::OpenDatabase(QStringLiteral("old.mdb"));
    EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
    // "éz" matches "Éz" and "éz", so 2. "σö" matches ΣÖ, Σö, σÖ and σö, so 4. No letter folds to
    // "a", so "ÉA" must count 0.
    for (const QString &probe : {QStringLiteral("éz"), QStringLiteral("ÉA"), QStringLiteral("σö")}) {
        const qsizetype expected = std::count_if(values.begin(), values.end(),
                                                 [&](const QString &v) { return folded(v) == folded(probe); });
        auto rs = db->OpenRecordset("SELECT Count(*) FROM t WHERE name = " + quoteSqlText(probe), dbOpenSnapshot);
        EXPECT_EQ(rs->Fields(0).Value().toInt(), expected) << probe.toStdString();
    }
    // The old primary key holds "Ä1" and "ä2", which stay distinct keys under the new rule too.
    auto keys = db->OpenRecordset("SELECT code FROM k WHERE code = 'ä1'", dbOpenSnapshot);
    EXPECT_FALSE(keys->EOF_());
    db->Close();
    // After the close, user_version 1 records that the rebuild was done.
    EXPECT_EQ(userVersion(QStringLiteral("old.mdb")), 1);
}

TEST(CaseRuleOldFiles, ReadOnlyOpeningLeavesTheFileAsItWas)
{
    korvis::test::ScopedTestDir dir;
    writeOldFile(QStringLiteral("old.mdb"), oldValues());
    QFile file(QStringLiteral("old.mdb"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is kept so that any rewrite by the read-only opening, whether a rebuild or a
    // version mark, shows as a difference.
    const QByteArray before = file.readAll();
    file.close();
    auto db = DBEngine::OpenDatabase(QStringLiteral("old.mdb"), false, true);
    db->Close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// Under ASCII NOCASE, 'Å' and 'å' are different keys. Under the new rule they are one value, so
// the test expects both rows to stay readable and user_version to stay 0.
TEST(CaseRuleOldFiles, AUniqueKeyTheNewRuleFindsTwiceKeepsTheOldOrderAndOpens)
{
    korvis::test::ScopedTestDir dir;
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open("old.mdb", &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE k (code TEXT(10) COLLATE NOCASE PRIMARY KEY);"
                           "INSERT INTO k VALUES ('Å'), ('å');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    auto db = DBEngine::OpenDatabase(QStringLiteral("old.mdb"));
    auto rs = db->OpenRecordset("SELECT Count(*) FROM k", dbOpenSnapshot);
    EXPECT_EQ(rs->Fields(0).Value().toInt(), 2);
    db->Close();
    EXPECT_EQ(userVersion(QStringLiteral("old.mdb")), 0);
}

// With no schema named, integrity_check covers attached databases as well, so it checks upd as
// seen through main.mdb's connection.
TEST(CaseRuleOldFiles, AnAttachedOldFileIsRebuiltToo)
{
    korvis::test::ScopedTestDir dir;
    writeOldFile(QStringLiteral("upd.mdb"), oldValues());
    auto db = DBEngine::CreateDatabase(QStringLiteral("main.mdb"));
    db->attach(QStringLiteral("upd.mdb"), QStringLiteral("upd"));
    EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
    db->Close();
    EXPECT_EQ(userVersion(QStringLiteral("upd.mdb")), 1);
}

} // namespace
} // namespace korvis::engine::test
