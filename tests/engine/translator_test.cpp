// The dialect as the programs write it: every statement text they send, run against a small
// catalogue, with the rows each must give.
#include "enginefixture.h"

namespace korvis::engine::test {
namespace {

// One row of the dialect table: setup steps run in order, then the statement, then either the
// statement's own rows or the check query's rows are compared with the expected list.
struct DialectCase
{
    // Printed in every failure message and used as the SCOPED_TRACE label, so each case needs a
    // name of its own to be found in the output.
    const char *name;
    /// Run first: statements, or "QUERY name=text" to store a saved query.
    QStringList setup;
    /// The statement under test: a SELECT is opened, anything else executed.
    QString statement;
    /// After an action statement: the query whose rows are compared.
    QString check;
    // Compared as a whole QStringList, so order counts. Cases without ORDER BY rely on the order
    // the engine returns. A row of several columns is one string joined by '|', as in "1|b".
    QStringList expected;
    /// When set, only this column of each row is compared.
    int column = -1;
};

// Selects the citid of every reference row whose [unique] is one of the tempshape values. It is
// run directly in the first case and stored as qry1 by the shared setup.
const QString kQry1 = "SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape ON reference.[unique] = tempshape.[unique];";
// Stacked on the saved qry1: it joins master to qry1, so it can only be stored after qry1. Its
// bracketed, mixed-case column names must all resolve against master.
const QString kQry2 = "SELECT [Auth], [AuRo], [Affl], [Titl], [CiId], [MdDt], [Cons], [Titlj], [Edition],[PlPu], [Publ], "
                      "[Date], [Copy], [VoID], [IsID], [Loc], [Size], [Scal], [SrTi], [DcTy], [CoPh], [Aval], [AdWk], "
                      "[Note], [Abst], [Desc] FROM master INNER JOIN qry1 ON qry1.[citid] = master.[ciid];";
// Shared setup that fills the selection. tempshape holds 10 and 12, and both saved queries are
// stored. catseltable is made from master's structure by a SELECT INTO with a WHERE meant to match
// nothing, then emptied and filled from qry2, so it holds the master rows reached through qry1.
// The steps depend on this order: qry2 needs qry1, and the INSERT needs both catseltable and qry2.
const QStringList kSelection = {
    "CREATE TABLE tempshape ([unique] LONG)",
    "INSERT INTO tempshape VALUES (10)",
    "INSERT INTO tempshape VALUES (12)",
    "QUERY qry1=" + kQry1,
    "QUERY qry2=" + kQry2,
    "SELECT * INTO catseltable FROM master WHERE [ciid] = '0'",
    "DELETE * FROM catseltable",
    "INSERT INTO catseltable SELECT * FROM qry2",
    "CREATE TABLE g_seltable (featureid INTEGER)",
};

// Cases grouped by the part of the programs that sends each statement. Each case runs on a fresh
// database, so a case can only see the sample catalogue and its own setup.
std::vector<DialectCase> dialectCases()
{
    // Field order: name, setup, statement, check, expected, column. An empty check means the
    // statement is a SELECT read directly. The mixed case in expected ids follows the table the
    // value is read from: qry1 gives reference's "s00003" and qry2 gives master's "S00003".
    // "selection reopened" passes column 4, so only the fifth '|' field of each catseltable row is
    // compared.
    std::vector<DialectCase> cases = {
        // Catalogue start-up: saved queries and working tables.
        {"qry1 joins through tempshape", kSelection, kQry1, {}, {"B00001", "G00001", "s00003"}},
        {"qry2 names the master rows", kSelection, "SELECT CiId FROM qry2 ORDER BY CiId", {}, {"B00001", "G00001", "S00003"}},
        {"working table starts empty", {"INSERT INTO master (CiId) VALUES ('0')"},
         "SELECT * INTO catseltable FROM master WHERE [ciid] = '0'", "SELECT CiId FROM catseltable", {"0"}},
        {"DELETE star empties the table", kSelection, "DELETE * FROM catseltable", "SELECT CiId FROM catseltable", {}},
        {"g_seltable is created", {}, "CREATE TABLE g_seltable (featureid INTEGER)", "SELECT * FROM g_seltable", {}},
        // Selection and history.
        {"DELETE g_seltable", kSelection + QStringList{"INSERT INTO g_seltable (featureid) VALUES (7)"},
         "DELETE * FROM g_seltable", "SELECT * FROM g_seltable", {}},
        {"selection reopened", kSelection, "SELECT * FROM catseltable", {}, {"B00001", "G00001", "S00003"}, 4},
        {"history push", kSelection + QStringList{"SELECT * INTO zero_prevtable FROM master WHERE [ciid] = '0'"},
         "INSERT INTO zero_prevtable SELECT * FROM catseltable", "SELECT CiId FROM zero_prevtable ORDER BY CiId",
         {"B00001", "G00001", "S00003"}},
        {"history shift",
         kSelection + QStringList{"SELECT * INTO zero_prevtable FROM catseltable", "SELECT * INTO one_prevtable FROM master WHERE [ciid] = '0'"},
         "INSERT INTO one_prevtable SELECT * FROM zero_prevtable", "SELECT CiId FROM one_prevtable ORDER BY CiId",
         {"B00001", "G00001", "S00003"}},
        {"history restore", kSelection + QStringList{"SELECT * INTO two_prevtable FROM master WHERE [ciid] = 'T00007'", "DELETE * FROM catseltable"},
         "INSERT INTO catseltable SELECT * FROM two_prevtable", "SELECT CiId FROM catseltable", {"T00007"}},
        // Spatial search.
        {"feature id inserted", kSelection, "INSERT INTO g_seltable (featureid) VALUES (42)", "SELECT * FROM g_seltable", {"42"}},
        {"theme filter with two blanks", kSelection,
         "SELECT *  INTO temptable FROM catseltable WHERE CiId LIKE 'b*' OR CiId LIKE 's*'",
         "SELECT CiId FROM temptable ORDER BY CiId", {"B00001", "S00003"}},
        {"theme filter back into the selection", kSelection + QStringList{"SELECT *  INTO temptable FROM catseltable WHERE CiId LIKE 'g*'", "DELETE * FROM catseltable"},
         "INSERT INTO catseltable SELECT * FROM temptable", "SELECT CiId FROM catseltable", {"G00001"}},
        // Query builder, possible values and query run.
        {"place type by value", {}, "SELECT DISTINCT citid FROM reference WHERE PlaceTypeCode = 'rivers: tarrow'", {}, {"B00001", "G00001"}},
        {"place type by pattern", {}, "SELECT DISTINCT citid FROM reference WHERE PlaceTypeCode Like '*NORTH*'", {}, {"b00002"}},
        {"possible places of the selection", kSelection,
         "SELECT DISTINCT reference.[PlaceTypeCode] FROM reference INNER JOIN catseltable ON reference.[citid] = catseltable.[ciid];",
         {}, {"Rivers: TARROW", "Townships: X"}},
        {"possible places", {}, "SELECT DISTINCT PlaceTypeCode FROM reference;", {}, {"Lakes: NORTH ARM", "Rivers: TARROW", "Townships: X"}},
        {"possible values of the selection", kSelection, "SELECT DISTINCT Auth FROM catseltable;", {}, {"Jones", "O'Brien", "Smith"}},
        {"possible values", {"DELETE * FROM master WHERE CiId = 'b00002'"}, "SELECT DISTINCT Auth FROM master;", {}, {"Jones", "O'Brien", "Smith", "Zoë"}},
        {"criteria grouped", {}, "SELECT CiId FROM master Where (auth = 'Smith' ) And (Titl Like '*river*' Or Date > '1990' )",
         {}, {"B00001", "b00002"}},
        {"id list", {}, "SELECT CiId FROM master Where (Ciid  IN ('B00012','S00003') )", {}, {"S00003"}},
        {"qry3 of a new search", {"QUERY qry3=SELECT * FROM master Where (auth = 'Smith' )"},
         "SELECT CiId FROM qry3 ORDER BY CiId", {}, {"B00001", "b00002"}},
        {"add to the selection", kSelection + QStringList{"QUERY qry3=SELECT * FROM master  Where (Titl Like '*lake*' )"},
         "INSERT INTO catseltable SELECT * FROM qry3", "SELECT CiId FROM catseltable ORDER BY CiId",
         {"B00001", "b00002", "G00001", "S00003"}},
        {"select from the selection", kSelection + QStringList{"QUERY qry3=SELECT * FROM catseltable  Where (Date > '1988' )"},
         "SELECT * INTO temptable FROM qry3", "SELECT CiId FROM temptable ORDER BY CiId", {"B00001", "S00003"}},
        {"selection with trailing blank", kSelection, "SELECT CiId FROM catseltable ", {}, {"B00001", "G00001", "S00003"}},
        {"feature query table", {}, "CREATE TABLE featureqrytable ([featureid] INTEGER)", "SELECT * FROM featureqrytable", {}},
        {"feature result", kSelection + QStringList{"CREATE TABLE featureqrytable ([featureid] INTEGER)",
                                                   "INSERT INTO g_seltable (featureid) VALUES (5)", "INSERT INTO g_seltable (featureid) VALUES (3)",
                                                   "INSERT INTO g_seltable (featureid) VALUES (3)", "INSERT INTO featureqrytable (featureid) VALUES (3)",
                                                   "INSERT INTO featureqrytable (featureid) VALUES (9)"},
         "SELECT DISTINCT g_seltable.[featureid] INTO featureresulttable FROM g_seltable INNER JOIN featureqrytable ON g_seltable.[featureid] = featureqrytable.[featureid];",
         "SELECT * FROM featureresulttable", {"3"}},
        {"feature result back", kSelection + QStringList{"SELECT * INTO featureresulttable FROM g_seltable", "INSERT INTO featureresulttable VALUES (8)"},
         "INSERT INTO g_seltable SELECT * FROM featureresulttable", "SELECT * FROM g_seltable", {"8"}},
        // Browsers and viewers.
        {"document type", {}, "SELECT Description FROM DocumentTypeTable WHERE DocumentTypeTable.[code] = 3", {}, {"Book"}},
        {"document type by the update program's name", {}, "SELECT code FROM documenttypetable", {}, {"1", "2", "3"}},
        {"references of a record", {}, "SELECT PlaceTypeCode FROM reference WHERE CitId = 'S00003'", {}, {"Townships: X"}},
        {"references, lower-case column", {}, "SELECT citid FROM reference WHERE citid = 'b00001'", {}, {"B00001"}},
        {"contact address", {}, "SELECT cont_pe FROM addsort WHERE addsort.con_id = '2'", {}, {"Bob"}},
        {"study detail", {}, "SELECT Notes FROM StudyDetail WHERE CitId = 's00003'", {}, {"Sampled twice"}},
        {"study record", {"QUERY qry3=SELECT * FROM master where ciid = 'S00003'"}, "SELECT Auth FROM qry3", {}, {"O'Brien"}},
        {"link citations", {}, "SELECT citation FROM flowtext WHERE linkid = 'L1'", {}, {"First citation", "Second citation"}},
        {"citation by number", {}, "SELECT citation FROM flowtext WHERE recordno = 2", {}, {"Second citation"}},
        // Update program.
        {"references of category 7", {}, "SELECT link FROM georef WHERE link like '*_7' ORDER BY link", {}, {"B_7", "TARROW_7"}},
        {"references of category 1", {}, "SELECT link FROM georef WHERE link like '*_1'", {}, {"C_1"}},
        {"reference lookup by link", {}, "SELECT [unique] FROM georef WHERE link = 'tarrow_7'", {}, {"10"}},
        {"reference test", {}, "SELECT [unique] FROM reference", {}, {"10", "11", "10", "12"}},
        {"catalogue ids", {}, "SELECT CiId FROM master WHERE ciid like 'b*' ORDER BY CiId", {}, {"B00001", "b00002"}},
    };
    return cases;
}

// Each case pins one rule of the dialect. Like takes *, #, [set] and [!set], while % and _ match
// only themselves. Comparisons, IN and DISTINCT ignore case. Null and empty text stay apart. Dates
// are written between #. & joins text, TOP limits rows, and -- starts no comment. Worked example:
// "DcTy = 1--2" reads as 1 minus -2, which is 3, so it must return the same two rows as the "Desc"
// case that filters DcTy = 3.
std::vector<DialectCase> cornerCases()
{
    // "DISTINCT folds case and sorts" expects B00001, b00002, G00001, s00003. That is the order
    // with case ignored, with each spelling kept as stored.
    return {
        {"trailing semicolon", {}, "DELETE * FROM keywords;", "SELECT * FROM keywords", {}},
        {"DELETE table star", {}, "DELETE keywords.* FROM keywords", "SELECT * FROM keywords", {}},
        {"apostrophe in a literal", {}, "SELECT CiId FROM master WHERE Auth = 'O''Brien'", {}, {"S00003"}},
        {"double-quoted text", {}, "SELECT CiId FROM master WHERE Auth = \"Jones\"", {}, {"G00001"}},
        {"bare keyword column unique", {}, "SELECT unique FROM reference WHERE citid = 'G00001'", {}, {"10"}},
        {"qualified keyword column", {}, "SELECT reference.unique FROM reference WHERE citid = 'G00001'", {}, {"10"}},
        {"bare Desc as a column", {}, "SELECT Desc FROM master WHERE CiId = 'G00001'", {}, {"rocks"}},
        {"Desc as a column and a direction", {}, "SELECT CiId FROM master WHERE DcTy = 3 ORDER BY Desc Desc", {}, {"S00003", "B00001"}},
        {"True and False", {"CREATE TABLE flags (name TEXT(10), f YESNO)", "INSERT INTO flags VALUES ('a', True)", "INSERT INTO flags VALUES ('b', False)"},
         "SELECT name FROM flags WHERE f = True", {}, {"a"}},
        {"percent is a plain character", {}, "SELECT CiId FROM master WHERE Titl Like '*100%'", {}, {"T00007"}},
        {"underscore is a plain character", {}, "SELECT link FROM georef WHERE link Like 'B_7'", {}, {"B_7"}},
        {"percent alone matches only itself", {}, "SELECT CiId FROM master WHERE Titl Like '%'", {}, {}},
        {"digit wildcard", {}, "SELECT CiId FROM master WHERE CiId Like 'B0000#' ORDER BY CiId", {}, {"B00001", "b00002"}},
        {"character set", {}, "SELECT CiId FROM master WHERE CiId Like '[bg]*' ORDER BY CiId", {}, {"B00001", "b00002", "G00001"}},
        {"negated set", {}, "SELECT CiId FROM master WHERE CiId Like '[!bg]*' ORDER BY CiId", {}, {"S00003", "T00007"}},
        {"Like folds non-ASCII case", {}, "SELECT CiId FROM master WHERE Auth Like 'ZOË'", {}, {"T00007"}},
        {"Not Like", {}, "SELECT CiId FROM master WHERE CiId Not Like '[bgs]*'", {}, {"T00007"}},
        {"empty text is not Null", {}, "SELECT CiId FROM master WHERE Abst = ''", {}, {"T00007"}},
        {"Null is not empty text", {}, "SELECT CiId FROM master WHERE Abst Is Null", {}, {"G00001"}},
        {"text order without case", {}, "SELECT CiId FROM master WHERE CiId > 'r' ORDER BY CiId", {}, {"S00003", "T00007"}},
        {"IN without case", {}, "SELECT CiId FROM master WHERE CiId IN ('b00001', 'g00001') ORDER BY CiId", {}, {"B00001", "G00001"}},
        {"DISTINCT folds case and sorts", {}, "SELECT DISTINCT citid FROM reference", {}, {"B00001", "b00002", "G00001", "s00003"}},
        {"DISTINCT star is ordered", {"CREATE TABLE pairs (a LONG, b TEXT(5))", "INSERT INTO pairs VALUES (2, 'x')",
                                      "INSERT INTO pairs VALUES (1, 'y')", "INSERT INTO pairs VALUES (2, 'x')", "INSERT INTO pairs VALUES (1, 'b')"},
         "SELECT DISTINCT * FROM pairs", {}, {"1|b", "1|y", "2|x"}},
        {"ampersand joins texts", {}, "SELECT Auth & '/' & CiId FROM master WHERE CiId = 'G00001'", {}, {"Jones/G00001"}},
        {"date literal", {}, "SELECT CiId FROM master WHERE MdDt = #1998/07/04#", {}, {"B00001"}},
        {"double minus is no comment", {}, "SELECT CiId FROM master WHERE DcTy = 1--2 ORDER BY CiId", {}, {"B00001", "S00003"}},
        {"TOP becomes a limit", {}, "SELECT TOP 2 CiId FROM master ORDER BY CiId", {}, {"B00001", "b00002"}},
        {"keywords inside a literal stay", {"INSERT INTO keywords VALUES ('a [unique] * desc; -- DELETE * FROM x')"},
         "SELECT keywords FROM keywords WHERE keywords Like '*desc; --*'", {}, {"a [unique] * desc; -- DELETE * FROM x"}},
        {"Jet column types", {}, "CREATE TABLE t (a TEXT(50), b MEMO, c LONG, d DOUBLE, e DATETIME, f YESNO)",
         "SELECT count(*) FROM t", {"0"}},
    };
}

// Runs one case on the database it is given. The fixture argument is not used, and rows() is
// passed in as a callable so both tests read rows through their own fixture.
void runCase(EngineTest &test, Database &db, const DialectCase &c, const std::function<QStringList(const QString &)> &rows)
{
    (void)test;
    // Written before any setup step, so every case starts from the same sample rows and setup can
    // alter them, for example by deleting b00002.
    writeSampleCatalogue(db);
    for (const QString &step : c.setup) {
        // A "QUERY " step stores a saved query. The name lies between offset 6 and the first '=',
        // and the text is everything after it. For "QUERY qry1=SELECT ..." the '=' is at index 10,
        // giving name mid(6, 4) = "qry1". The query text may hold further '=' signs, but the name
        // may not hold one.
        if (step.startsWith(QLatin1String("QUERY "))) {
            const int eq = step.indexOf(QLatin1Char('='));
            db.CreateQueryDef(step.mid(6, eq - 6), step.mid(eq + 1));
        } else {
            db.Execute(step);
        }
    }
    QStringList actual;
    // A SELECT without " INTO " is read straight through rows(). Anything else, including SELECT
    // ... INTO, goes through Execute, and its effect is read back with the check query. The test
    // is a plain substring match on the statement text, ignoring case.
    const bool isSelect = c.statement.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        && !c.statement.contains(QLatin1String(" INTO "), Qt::CaseInsensitive);
    if (isSelect) {
        actual = rows(c.statement);
    } else {
        db.Execute(c.statement);
        actual = rows(c.check);
    }
    // Narrows each row to one '|' field. With column 1, "a|b|c" becomes "b".
    if (c.column >= 0) {
        for (QString &row : actual)
            row = row.section(QLatin1Char('|'), c.column, c.column);
    }
    // The message carries the statement text as well as the name, because several cases share a
    // name pattern but differ in the statement.
    EXPECT_EQ(actual, c.expected) << c.name << ": " << c.statement.toStdString();
}

class DialectTest : public EngineTest
{
};

// Stops at the first case that throws, because ASSERT_NO_THROW ends the test. Wrong rows only
// record a failure, and the loop goes on.
TEST_F(DialectTest, StatementsOfTheProgramsGiveTheirRows)
{
    int index = 0;
    for (const DialectCase &c : dialectCases()) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh file.
        db->Close();
        db = DBEngine::CreateDatabase(QStringLiteral("case%1.mdb").arg(index++));
        ASSERT_NO_THROW(runCase(*this, *db, c, [this](const QString &sql) { return rows(sql); }));
    }
}

TEST_F(DialectTest, CornerCasesOfTheDialect)
{
    int index = 0;
    for (const DialectCase &c : cornerCases()) {
        SCOPED_TRACE(c.name);
        db->Close();
        db = DBEngine::CreateDatabase(QStringLiteral("corner%1.mdb").arg(index++));
        // Unlike the dialect test, an engine error is recorded as a failure for that case only,
        // and the loop moves on, so every corner case reports.
        try {
            runCase(*this, *db, c, [this](const QString &sql) { return rows(sql); });
        } catch (const EngineError &e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// translate must throw EngineError for two statements, an unterminated literal, bracket or
// parenthesis, empty text, a lone ';', and a misspelt keyword. Two statements are refused even
// with a trailing ';', while a single statement with one trailing ';' is accepted (the "trailing
// semicolon" corner case).
TEST(SqlTranslator, RefusesWhatIsNotOneStatement)
{
    const char *bad[] = {
        "SELECT * FROM master; DROP TABLE master",
        "DELETE * FROM catseltable; DELETE * FROM g_seltable;",
        "SELECT * FROM master WHERE Auth = 'unterminated",
        "SELECT [Auth FROM master",
        "",
        ";",
        "SELEC * FROM master",
        "SELECT * FROM master WHERE (Auth = 'x'",
    };
    for (const char *sql : bad)
        EXPECT_THROW(SqlTranslator::translate(QString::fromUtf8(sql)), EngineError) << sql;
}

TEST(SqlTranslator, ReadsDateLiteralsMonthFirstOrYearFirst)
{
    // Four digits first is year-month-day; anything else is month-day-year, as the dialect writes
    // dates. Each separator is taken in either order, and a time follows the date as written.
    const struct
    {
        const char *literal;
        // The date as it must appear inside quotes in the translated text: YYYY-MM-DD, then a
        // single space and the time when one is given, even after a tab. For example, "#7/4/98#"
        // gives 1998-07-04, and "#1/12/2001#" is read month first as 2001-01-12.
        const char *iso;
    } cases[] = {
        {"#7/4/1998#", "1998-07-04"},
        {"#07/04/1998#", "1998-07-04"},
        {"#12/1/2001#", "2001-12-01"},
        {"#1/12/2001#", "2001-01-12"},
        {"#7-4-1998#", "1998-07-04"},
        {"#7.4.1998#", "1998-07-04"},
        {"#7/4/98#", "1998-07-04"},
        {"# 7/4/1998 #", "1998-07-04"},
        {"#1998/07/04#", "1998-07-04"},
        {"#1998/7/4#", "1998-07-04"},
        {"#1998-07-04#", "1998-07-04"},
        {"#1998.12.01#", "1998-12-01"},
        {"#2001/1/12#", "2001-01-12"},
        {"#2/29/2000#", "2000-02-29"},
        {"#7/4/1998 13:05:00#", "1998-07-04 13:05:00"},
        {"#1998/07/04 08:00#", "1998-07-04 08:00"},
        {"#7/4/1998\t13:05#", "1998-07-04 13:05"},
    };
    // The whole translated statement is compared, so the # literal must become a quoted text and
    // nothing else in the statement may change.
    for (const auto &c : cases) {
        const QString sql = QStringLiteral("SELECT CiId FROM master WHERE MdDt = ") + QString::fromUtf8(c.literal);
        EXPECT_EQ(SqlTranslator::translate(sql).sql,
                  QStringLiteral("SELECT CiId FROM master WHERE MdDt = '%1'").arg(QString::fromUtf8(c.iso)))
            << c.literal;
    }
    // A day the calendar does not have is refused, in either order.
    for (const char *bad : {"#13/1/1998#", "#2/30/2001#", "#1998/13/01#", "#2/29/2001#", "#7/4#", "#x#", "#7/4/19x8#",
                            "#7/4/+1998#", "#7//1998#", "#7/4/1998/#"})
        EXPECT_THROW(SqlTranslator::translate(QStringLiteral("SELECT ") + QString::fromUtf8(bad)), EngineError)
            << bad;
}

TEST(SqlTranslator, LeavesLiteralsAndKeepsWhatItNeeds)
{
    // The result of a SELECT INTO is split: kind is SelectInto, the target goes to intoTable, and
    // sql keeps the SELECT with the INTO clause, the doubled blank and the trailing ';' gone.
    const TranslatedSql into = SqlTranslator::translate(u"SELECT *  INTO temptable FROM catseltable WHERE CiId LIKE 'b*';");
    EXPECT_EQ(into.kind, TranslatedSql::Kind::SelectInto);
    EXPECT_EQ(into.intoTable, QStringLiteral("temptable"));
    EXPECT_EQ(into.sql, QStringLiteral("SELECT * FROM catseltable WHERE CiId LIKE 'b*'"));

    // The literal holds every token the translator rewrites elsewhere ('' , [unique], ;, DELETE *,
    // --, double quotes). The translated text must still contain it unchanged.
    const QString literal = QStringLiteral("'it''s [unique]; DELETE * FROM x -- \"q\"'");
    const TranslatedSql select = SqlTranslator::translate(QStringLiteral("SELECT [Desc] FROM master WHERE Note = ") + literal);
    EXPECT_TRUE(select.sql.contains(literal)) << select.sql.toStdString();
    // singleTable names the one table of a plain SELECT. It is empty for a join or a DISTINCT and
    // keeps a qualified name such as "upd.keywords" whole.
    EXPECT_EQ(select.singleTable, QStringLiteral("master"));

    // "DELETE *" loses the star and becomes a plain DELETE FROM.
    EXPECT_EQ(SqlTranslator::translate(u"DELETE * FROM catseltable").sql, QStringLiteral("DELETE FROM catseltable"));
    EXPECT_TRUE(SqlTranslator::translate(u"SELECT a FROM t INNER JOIN u ON t.x = u.x").singleTable.isEmpty());
    EXPECT_TRUE(SqlTranslator::translate(u"SELECT DISTINCT a FROM t").singleTable.isEmpty());
    EXPECT_EQ(SqlTranslator::translate(u"SELECT * FROM upd.keywords").singleTable, QStringLiteral("upd.keywords"));
}

} // namespace
} // namespace korvis::engine::test
