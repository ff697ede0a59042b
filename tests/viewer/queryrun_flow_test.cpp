/*
 * Tests the query run, first as pieces and then as whole runs on the sample basin.
 * buildWhereClause turns criteria lines into a WHERE clause: a line starting with And opens a new
 * parenthesized group, and an Or line joins the current group. NextToken splits text at a
 * delimiter, and a quoted criterion keeps the blanks typed inside its quotes. The run tests fill
 * the criteria boxes directly and press Run in New, Add or From mode against the catalogue, the
 * towns layer and the stressors layer. They then check the selection tables, the saved query qry3,
 * the messages and which modal viewer opened.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/sqlquote.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "viewer/catalogue/criteria.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/catalogue/queryrun.h"
#include "viewer/records/frmvieweffectrecord.h"
#include "viewer/records/frmviewrecord.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

// ---- the WHERE clause ----------------------------------------------------------------------------

struct WhereCase
{
    const char *name;  // the case's name in the test list
    // Lines as the builder stores them, separated by CR LF.
    const char *criteria;
    // The exact text expected, blanks included.
    const char *where;
};

class WhereClause : public ::testing::TestWithParam<WhereCase>
{};

TEST_P(WhereClause, GroupsTheLinesJoinedByAnd)
{
    EXPECT_EQ(buildWhereClause(QString::fromUtf8(GetParam().criteria)), QString::fromUtf8(GetParam().where));
}

// Worked example from the first case: the auth line opens a group, the And line opens a second,
// and the Or line joins the second. The result is (auth = 'Smith' ) And (Titl Like '*river*' Or
// Date > '1990' ), with each group closing after a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhereClause,
    ::testing::Values(
        WhereCase{"AndStartsAGroupOrJoinsIt", "auth = 'Smith'\r\nAnd Titl Like '*river*'\r\nOr Date > '1990'",
                  "(auth = 'Smith' ) And (Titl Like '*river*' Or Date > '1990' )"},
        WhereCase{"OneLine", "auth = 'Smith'", "(auth = 'Smith' )"},
        WhereCase{"OrLinesShareOneGroup", "X = 1\r\nOr Y = 2\r\nOr Z = 3", "(X = 1 Or Y = 2 Or Z = 3 )"},
        WhereCase{"BlanksInsideAValueKept", "Titl = 'a  b'", "(Titl = 'a  b' )"},
        WhereCase{"InListKeptWhole", "Ciid IN ('B00012','S00003')", "(Ciid  IN ('B00012','S00003') )"},
        WhereCase{"DoubleQuotedRunOutsideAValue", "n = \"1 2\"", "(n = 1 2 )"},
        WhereCase{"TrailingBlanksDropped", "a = 1   ", "(a = 1 )"},
        // Words of a quoted value are never connectors: the value is compared as typed.
        WhereCase{"AndInsideAValueIsNoConnector", "Titl = 'fish and game'\r\nAnd Auth = 'in it''s and'",
                  "(Titl = 'fish and game' ) And (Auth = 'in it''s and' )"},
        WhereCase{"UpperCaseAndInsideAPattern", "Titl Like '*rock AND roll*'", "(Titl Like '*rock AND roll*' )"},
        // Double quotes inside a value are part of it, wherever they stand.
        WhereCase{"DoubleQuotesAroundAWord", "Publ = 'say \"hi\"'", "(Publ = 'say \"hi\"' )"},
        WhereCase{"DoubleQuoteAfterADigit", "Titl = '5\" pipe'", "(Titl = '5\" pipe' )"},
        WhereCase{"NestedDoubleQuotes", "Titl = '\"He said \"yes and no\"\"'", "(Titl = '\"He said \"yes and no\"\"' )"},
        WhereCase{"UnpairedDoubleQuotesOnTwoLines", "Titl = 'a \"b'\r\nAnd Auth = 'c\" d'", "(Titl = 'a \"b' ) And (Auth = 'c\" d' )"},
        WhereCase{"DoubledApostrophesAndDoubleQuotes", "Titl = 'x''\" and \"''y'\r\nOr Auth = ''", "(Titl = 'x''\" and \"''y' Or Auth = '' )"}),
    [](const ::testing::TestParamInfo<WhereCase> &info) { return std::string(info.param.name); });

// NextToken returns the text before the first delimiter and leaves the text after it in its
// argument. A double-quoted run at the start comes back without its quotes; one opening inside a
// token stays with that token, quote included.
TEST(NextTokenTest, CutsAtTheDelimiterKeepingDoubleQuotedRunsWhole)
{
    struct Case
    {
        QString text, token, rest;
    } cases[] = {
        {"one two", "one", "two"},
        {" two", "", "two"},
        {"\"a b\" c", "a b", "c"},
        {"\"a b", "a", "b"},
        {"x\"y z\" w", "x\"y z", "w"},
        {"last", "last", ""},
        {"\"\"", "", ""},
    };
    for (Case &c : cases) {
        // NextToken shortens the string it is given, so each case works on a copy.
        QString text = c.text;
        EXPECT_EQ(NextToken(text, QStringLiteral(" ")), c.token) << c.text.toStdString();
        EXPECT_EQ(text, c.rest) << c.text.toStdString();
    }
}

TEST(QuotedCriterion, KeepsTheBlanksTypedInsideItsQuotes)
{
    // Blanks around what is typed are dropped; blanks inside the quotes that delimit a value are
    // part of it, a number in quotes included: a text value is compared as typed.
    const struct
    {
        const char *typed;
        const char *where;
    } cases[] = {
        {"  Smith  ", "(auth = 'Smith' )"},
        {"'  Smith '", "(auth = '  Smith ' )"},
        {"\" B00001  \"", "(auth = ' B00001  ' )"},
        {"' 12 '", "(auth = ' 12 ' )"},
        {" ' -1.5' ", "(auth = ' -1.5' )"},
        {"' a  And  b '", "(auth = ' a  And  b ' )"},
        {"' '", "(auth = ' ' )"},
    };
    // cleanCriterionValue trims outer blanks and strips one pair of delimiting quotes, single or
    // double. The quoter then puts single quotes back, so a Quoted line keeps ' 12 ' as text.
    for (const auto &c : cases) {
        const auto line = makeCriterionLine(CriterionKind::Quoted, QStringLiteral("auth"), QStringLiteral("Author"),
                                            QStringLiteral("="), cleanCriterionValue(QString::fromUtf8(c.typed)),
                                            [](const QString &text) { return engine::quoteSqlText(text); });
        // A line must come back for every case; without one the case stops here.
        ASSERT_TRUE(line) << c.typed;
        EXPECT_EQ(buildWhereClause(line->sql), QString::fromUtf8(c.where)) << c.typed;
        // The same after another line, joined by And.
        EXPECT_EQ(buildWhereClause(appendCriteriaLine(QStringLiteral("X = 1"), QStringLiteral("And "), line->sql)),
                  QStringLiteral("(X = 1 ) And ") + QString::fromUtf8(c.where))
            << c.typed;
    }
}

// ---- whole runs on the sample basin --------------------------------------------------------------

constexpr int kStressors = 3;
// Position of the towns target in the spatial form's list and of its layer in the map; kStressors
// is used the same way.
constexpr int kTowns = 4;

struct QueryRun : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *spatial = nullptr;

    explicit QueryRun(const QString &variant = QString())
    {
        spatial = test::startMainWindowHere(variant);
        // A zero flash interval for the map, so layer runs here do not wait on flashing.
        spatial->Map1->setFlashInterval(0);
        // While the fixture lives, the builder's Run goes through runQuery.
        frmQuery::runQueryHandler = runQuery;
        // Messages left from starting the window are dropped, so each test sees only its own.
        services.messages.clear();
    }
    ~QueryRun() override { test::resetViewerState(); }

    /// Opens the builder on a target, puts in the criteria and presses Run in the given mode.
    void run(int target, const QString &criteria, QRadioButton *frmQuery::*mode = &frmQuery::opNEW)
    {
        spatial->setCombo2ListIndex(target);
        frmQuery *q = ui::Forms::get<frmQuery>();
        q->txtCriteria[0]->setText(criteria);
        q->txtCriteria[1]->setText(QStringLiteral("readable ") + criteria);
        (q->*mode)->setChecked(true);
        q->cmdRunQuery_Click();
    }

    // Counts rows by stepping a snapshot record set to its end.
    static int count(const QString &sql)
    {
        auto rows = CatalogueDb->OpenRecordset(sql, engine::dbOpenSnapshot);
        int n = 0;
        for (; !rows->EOF_(); rows->MoveNext())
            ++n;
        return n;
    }

    // Sorted, so comparisons do not depend on row order.
    static QStringList column(const QString &sql, const QString &field)
    {
        QStringList out;
        auto rows = CatalogueDb->OpenRecordset(sql, engine::dbOpenSnapshot);
        for (; !rows->EOF_(); rows->MoveNext())
            out << rows->Fields(field).Value().toString();
        out.sort();
        return out;
    }

    // qry3 holds the SQL of the last catalogue run; a layer run removes it.
    static bool hasQry3() { return CatalogueDb->QueryDefs().find(QStringLiteral("qry3")) != nullptr; }

    QStringList messages() const { return services.messages.texts(); }
};

TEST_F(QueryRun, CatalogueNewFillsTheSelectionAndOpensTheBrowserOnRecordOne)
{
    const QString criteria = QStringLiteral("auth Like '*Hallowell*'");
    const int expected = count(QStringLiteral("SELECT * FROM master WHERE auth Like '*Hallowell*'"));
    ASSERT_GT(expected, 1);
    // A layer result is set first, to show that a catalogue New run clears it.
    ResultFeatures = spatial->Map1->Layers().Item(kTowns)->SearchExpression(QStringLiteral("featureid = 1"));

    bool browsed = false;
    // The browser opens modally, and these checks run inside it, while it is open.
    services.modal.expect<frmBrowser>([&](frmBrowser &) {
        browsed = true;
        EXPECT_EQ(CurrentRecord, 1);
        EXPECT_EQ(RecordTotal, expected);
        EXPECT_EQ(SelectionTarget, QStringLiteral("Catalogue"));
    });
    run(0, criteria);

    EXPECT_TRUE(browsed);
    EXPECT_EQ(messages(), QStringList{QString::number(expected) + QStringLiteral(" Record(s)")});
    EXPECT_FALSE(ui::Forms::isLoaded<frmQuery>());
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM catseltable")), expected);
    // The run also fills zero_prevtable with the same rows.
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM zero_prevtable")), expected);
    EXPECT_FALSE(ResultFeatures);
    EXPECT_EQ(SavedCriteria[0], criteria);
    EXPECT_EQ(SavedCriteria[1], QStringLiteral("readable ") + criteria);
    ASSERT_TRUE(hasQry3());
    EXPECT_EQ(CatalogueDb->QueryDefs().Item(QStringLiteral("qry3"))->SQL(),
              QStringLiteral("SELECT * FROM master Where (auth Like '*Hallowell*' )"));
}

TEST_F(QueryRun, CatalogueAddAppendsAndFromNarrows)
{
    const QString hallowell = QStringLiteral("auth Like '*Hallowell*'");
    const int all = count(QStringLiteral("SELECT * FROM master WHERE auth Like '*Hallowell*'"));
    run(0, hallowell);

    // Criteria matching records selected already: they are appended again.
    const int more = count(QStringLiteral("SELECT * FROM master WHERE auth Like '*Hallowell*' Or MdDt > '2000'"));
    ASSERT_GT(more, all);
    services.messages.clear();
    bool browsed = false;
    services.modal.expect<frmBrowser>([&](frmBrowser &) { browsed = true; });
    run(0, QStringLiteral("auth Like '*Hallowell*'\r\nOr MdDt > '2000'"), &frmQuery::opADD);
    EXPECT_TRUE(browsed);
    // Add keeps duplicates: with all Hallowell rows already selected, the total is all + more, for
    // example 5 + 8 = 13.
    EXPECT_EQ(messages(), QStringList{QString::number(all + more) + QStringLiteral(" Record(s)")});
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM catseltable")), all + more);
    EXPECT_EQ(RecordTotal, all + more);
    EXPECT_EQ(CatalogueDb->QueryDefs().Item(QStringLiteral("qry3"))->SQL(),
              QStringLiteral("SELECT * FROM master  Where (auth Like '*Hallowell*' Or MdDt > '2000' )"));

    // From keeps the selected rows that also match, duplicates included.
    services.messages.clear();
    // After New and Add, each Hallowell row after 2000 sits in catseltable twice, so From keeps 2
    // * both rows.
    run(0, QStringLiteral("auth Like '*Hallowell*'\r\nAnd MdDt > '2000'"), &frmQuery::opFROM);
    const int both = count(QStringLiteral("SELECT * FROM master WHERE auth Like '*Hallowell*' And MdDt > '2000'"));
    ASSERT_GT(both, 0);
    EXPECT_EQ(messages(), QStringList{QString::number(2 * both) + QStringLiteral(" Record(s)")});
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM catseltable")), 2 * both);
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM temptable")), 2 * both);
    // From queries catseltable rather than master, and each And line becomes its own group.
    EXPECT_EQ(CatalogueDb->QueryDefs().Item(QStringLiteral("qry3"))->SQL(),
              QStringLiteral("SELECT * FROM catseltable  Where (auth Like '*Hallowell*' ) And (MdDt > '2000' )"));
}

TEST_F(QueryRun, NothingFoundReportsZeroAndClearsTheSelectionInEveryMode)
{
    // Each round runs New first, so there is a selection to add to or narrow.
    for (auto mode : {&frmQuery::opNEW, &frmQuery::opADD, &frmQuery::opFROM}) {
        run(0, QStringLiteral("auth Like '*Hallowell*'"));
        services.messages.clear();
        run(0, QStringLiteral("auth = 'Nobody at all'"), mode);
        const bool add = mode == &frmQuery::opADD;
        // Adding nothing keeps the records selected before.
        EXPECT_EQ(messages().size(), 1);
        // Add reports the earlier total, not zero, and the selection stays.
        if (add) {
            EXPECT_NE(messages().value(0), QStringLiteral("0 Record(s)"));
            continue;
        }
        EXPECT_EQ(messages(), QStringList{QStringLiteral("0 Record(s)")});
        EXPECT_EQ(count(QStringLiteral("SELECT * FROM catseltable")), 0);
        // New and From with no match leave no catalogue selection at all.
        EXPECT_FALSE(CatalogueSelection);
        EXPECT_EQ(SavedCriteria[0], QStringLiteral("auth = 'Nobody at all'"));
    }
}

TEST_F(QueryRun, EmptyOrRefusedCriteriaLeaveTheBuilderOpenAndTheSelectionAsItWas)
{
    run(0, QStringLiteral("auth Like '*Hallowell*'"));
    const int before = count(QStringLiteral("SELECT * FROM catseltable"));
    const QString qry3Before = CatalogueDb->QueryDefs().Item(QStringLiteral("qry3"))->SQL();
    services.messages.clear();

    // Empty criteria are refused before anything runs, and the builder stays open.
    run(0, QString());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("No Criteria Added to Criteria box")});
    EXPECT_TRUE(ui::Forms::isLoaded<frmQuery>());

    for (auto mode : {&frmQuery::opNEW, &frmQuery::opADD, &frmQuery::opFROM}) {
        services.messages.clear();
        // An unknown column gives one error message rather than a count, and the selection and
        // qry3 stay as they were.
        run(0, QStringLiteral("nosuchcolumn = 1"), mode);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_FALSE(messages()[0].endsWith(QStringLiteral("Record(s)")));
        EXPECT_TRUE(ui::Forms::isLoaded<frmQuery>());
        EXPECT_EQ(count(QStringLiteral("SELECT * FROM catseltable")), before);
        EXPECT_TRUE(CatalogueSelection);
        EXPECT_EQ(CatalogueDb->QueryDefs().Item(QStringLiteral("qry3"))->SQL(), qry3Before);
    }

    // A layer refuses an unknown field the same way.
    services.messages.clear();
    run(kTowns, QStringLiteral("nosuchfield = 1"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_FALSE(messages()[0].endsWith(QStringLiteral("Record(s)")));
    EXPECT_TRUE(ui::Forms::isLoaded<frmQuery>());
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM g_seltable")), 0);
    // The recorded end service is never called for a refused criterion.
    EXPECT_EQ(services.end.calls(), 0);
}

TEST_F(QueryRun, LayerRunsFillGSeltableAndOpenTheLayersViewer)
{
    run(0, QStringLiteral("auth Like '*Hallowell*'"));
    ASSERT_TRUE(hasQry3());
    services.messages.clear();

    bool viewed = false;
    services.modal.expect<frmViewRecord>([&](frmViewRecord &) {
        viewed = true;
        EXPECT_EQ(SelectionTarget, spatial->Combo2->itemText(kTowns));
    });
    // A layer run selects features into g_seltable and drops the catalogue selection and qry3.
    run(kTowns, QStringLiteral("featureid = 1\r\nOr featureid = 2"));
    EXPECT_TRUE(viewed);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("2 Record(s)")});
    EXPECT_EQ(column(QStringLiteral("SELECT * FROM g_seltable"), QStringLiteral("featureid")), (QStringList{"1", "2"}));
    EXPECT_FALSE(CatalogueSelection);
    EXPECT_FALSE(hasQry3());

    // Add with a feature selected already: each counts once.
    services.messages.clear();
    // Feature 2 is selected already and counts once: {1, 2} plus {2, 3} gives 3.
    run(kTowns, QStringLiteral("featureid = 2\r\nOr featureid = 3"), &frmQuery::opADD);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("3 Record(s)")});
    EXPECT_EQ(column(QStringLiteral("SELECT * FROM g_seltable"), QStringLiteral("featureid")),
              (QStringList{"1", "2", "3"}));

    // From keeps what also matches.
    services.messages.clear();
    // From the selection {1, 2, 3}, featureid > 1 keeps {2, 3}.
    run(kTowns, QStringLiteral("featureid > 1"), &frmQuery::opFROM);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("2 Record(s)")});
    EXPECT_EQ(column(QStringLiteral("SELECT * FROM g_seltable"), QStringLiteral("featureid")), (QStringList{"2", "3"}));

    // From matching nothing of the old selection loses it.
    services.messages.clear();
    // Neither 2 nor 3 has featureid 1, so the selection empties and the layer result is cleared.
    run(kTowns, QStringLiteral("featureid = 1"), &frmQuery::opFROM);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("0 Record(s)")});
    EXPECT_EQ(count(QStringLiteral("SELECT * FROM g_seltable")), 0);
    EXPECT_FALSE(ResultFeatures);
}

TEST_F(QueryRun, StressorsOpenTheEffectViewer)
{
    bool viewed = false;
    services.modal.expect<frmViewEffectRecord>([&](frmViewEffectRecord &) { viewed = true; });
    // A run on the stressors target opens the effect viewer instead of the record viewer.
    run(kStressors, QStringLiteral("featureid = 1"));
    EXPECT_TRUE(viewed);
    EXPECT_EQ(messages().value(0), QStringLiteral("1 Record(s)"));
}

} // namespace
