/*
 * Exercises the search-expression language against StandardFixtureTest's five parcels.
 * Table-driven cases check which feature ids each condition selects, and that every comparison
 * works with the constant on either side. Bad texts must throw ExpressionError with a message
 * naming the problem. Further tests run very long or/and chains and check that very deep nesting
 * ends in an error. They also check that quoteExpressionText yields a literal the parser reads
 * back, and that random texts either parse and filter or fail with ExpressionError.
 */
#include "fixtures.h"

#include "platform/map/dataconnection.h"
#include "platform/map/expression.h"
#include "platform/map/layer.h"
#include "tests/common/testdir.h"

#include <gtest/gtest.h>

#include <random>

using namespace korvis::map;
using korvis::test::ScopedTestDir;

namespace {

class ExpressionTest : public test::StandardFixtureTest
{
protected:
    // Parses anew on each call and reduces the result to feature ids, so cases compare as plain
    // vectors.
    std::vector<int> search(const QString &expression) { return test::idsOf(mParcels.SearchExpression(expression)); }
};

} // namespace

// parcels: 1 Alpha 10 100.5 1990-05-01 T | 2 Beta 20 200.25 2001-01-31 F | 3 gamma 30 Null Null T
//          4 Delta's 40 400 1985-12-24 F | 5 O'Hara 50 -5 2020-02-29 Null
TEST_F(ExpressionTest, Conditions)
{
    // The table pins down several rules. = is case-sensitive, while LIKE is not: '*A' matches
    // Alpha, Beta, gamma and O'Hara. LIKE uses * and ?, and '' inside quotes stands for one quote.
    // A null never matches, even with <>. Dates are accepted as ISO, m/d/y or yyyymmdd. and binds
    // tighter than or, so "code = 10 or code = 20 and active = false" gives {1, 2}.
    const struct
    {
        const char *expression;
        std::vector<int> ids;
    } cases[] = {
        {"", {1, 2, 3, 4, 5}},
        {"   ", {1, 2, 3, 4, 5}},
        {"featureid = 3", {3}},
        {"FEATUREID = 3 or featureid = 5", {3, 5}},
        {"code > 20", {3, 4, 5}},
        {"Code >= 20 AND code < 40", {2, 3}},
        {"10 < code", {2, 3, 4, 5}},
        {"code = '20'", {2}},
        {"name = 'Alpha'", {1}},
        {"name = 'alpha'", {}},
        {"name <> 'Alpha'", {2, 3, 4, 5}},
        {"[name] = 'Beta'", {2}},
        {"name = 'Delta''s'", {4}},
        {"name = 'O''Hara' Or name = 'Beta'", {2, 5}},
        {"name Like 'a*'", {1}},
        {"name LIKE '*A'", {1, 2, 3, 5}},
        {"name like 'O''*'", {5}},
        {"name like '?eta'", {2}},
        {"code like '1*'", {1}},
        {"name = 20", {}},
        {"area < 300", {1, 2, 5}},
        {"area <> 100.5", {2, 4, 5}},
        {"AREA < -4.5", {5}},
        {"area = - 5", {5}},
        {"area > .5e2 and area <= 2.0025E2", {1, 2}},
        {"built > '1990'", {1, 2, 5}},
        {"built = '1990-05-01'", {1}},
        {"built < '12/31/1989'", {4}},
        {"built = '20200229'", {5}},
        {"active = True", {1, 3}},
        {"active = 'F'", {2, 4}},
        {"active <> true", {2, 4}},
        {"(code = 10 or code = 20) and active = true", {1}},
        {"code = 10 or code = 20 and active = false", {1, 2}},
        {"((code = 10)) Or (((name = 'gamma')))", {1, 3}},
        {"code = code", {1, 2, 3, 4, 5}},
        {"area >= code", {1, 2, 4}},
        {"1 = 1", {1, 2, 3, 4, 5}},
        {"1 = 2", {}},
        {"featureid = 2 or featureid = 3 or featureid = 4 or featureid = 5 or code = 10", {1, 2, 3, 4, 5}},
        {"name = 'Alpha' or name = 'Beta' or name = 'gamma' or name = 'nobody'", {1, 2, 3}},
        {"featureid = 1 or featureid = 2 or featureid = 3 or featureid = 99 and code = 0", {1, 2, 3}},
    };
    // Texts are read as UTF-8, and each failure names its expression.
    for (const auto &c : cases)
        EXPECT_EQ(search(QString::fromUtf8(c.expression)), c.ids) << c.expression;
}

TEST_F(ExpressionTest, EachComparisonWithTheConstantOnEitherSide)
{
    // Names in code-unit order: Alpha (1) Beta (2) Delta's (4) O'Hara (5) gamma (3).
    const std::vector<int> all = {1, 2, 3, 4, 5};
    // Each column swaps the sides of the same test, so results mirror each other. For example,
    // code > 30 gives {4, 5} while 30 > code gives {1, 2}. Because of code-unit order, gamma sorts
    // after Delta's.
    const struct
    {
        const char *op;
        std::vector<int> code30, thirtyCode, nameDelta, deltaName, twentyThirty;
    } cases[] = {
        // op    code op 30     30 op code     name op 'Delta''s'  'Delta''s' op name  20 op 30
        {"=", {3}, {3}, {4}, {4}, {}},
        {"<>", {1, 2, 4, 5}, {1, 2, 4, 5}, {1, 2, 3, 5}, {1, 2, 3, 5}, all},
        {">", {4, 5}, {1, 2}, {3, 5}, {1, 2}, {}},
        {">=", {3, 4, 5}, {1, 2, 3}, {3, 4, 5}, {1, 2, 4}, {}},
        {"<", {1, 2}, {4, 5}, {1, 2}, {3, 5}, all},
        {"<=", {1, 2, 3}, {3, 4, 5}, {1, 2, 4}, {3, 4, 5}, all},
    };
    // The "20 op 30" column involves no field, so a constant-only comparison selects either all
    // records or none.
    for (const auto &c : cases) {
        const QString op = QString::fromLatin1(c.op);
        EXPECT_EQ(search("code " + op + " 30"), c.code30) << c.op;
        EXPECT_EQ(search("30 " + op + " code"), c.thirtyCode) << c.op;
        EXPECT_EQ(search("name " + op + " 'Delta''s'"), c.nameDelta) << c.op;
        EXPECT_EQ(search("'Delta''s' " + op + " name"), c.deltaName) << c.op;
        EXPECT_EQ(search("20 " + op + " 30"), c.twentyThirty) << c.op;
    }
}

TEST_F(ExpressionTest, ErrorsAreClear)
{
    // Each message must contain the given fragment. Positions count from 1: in "code = 5)" the
    // stray ')' is character 9.
    const struct
    {
        const char *expression;
        const char *says;
    } cases[] = {
        {"code =", "position"},
        {"= 5", "position 1"},
        {"code = 5 and", "position"},
        {"(code = 5", "expected )"},
        {"code = 5)", "position 9"},
        {"code 5", "comparison"},
        {"code == 5", "position"},
        {"code = 5 5", "position"},
        {"nosuch = 1", "Unknown field \"nosuch\""},
        {"shape = 1", "Shape"},
        {"code = 'abc'", "Type mismatch"},
        {"built = 5", "Type mismatch"},
        {"active = 'maybe'", "Type mismatch"},
        {"name = 'unterminated", "not closed"},
        {"name like '[z-a]'", "Like pattern"},
        {"name like code", "pattern"},
        {"[name = 'x'", "not closed"},
        {"code = #5", "unexpected character"},
        {"and", "position 1"},
        {"or code = 1", "position 1"},
        {"code = 12abc", "runs into a name"},
        {"code = -", "after the sign"},
    };
    // A text that parses without throwing is reported as a failure. Any exception other than
    // ExpressionError escapes the catch and fails the test.
    for (const auto &c : cases) {
        try {
            mParcels.SearchExpression(QString::fromUtf8(c.expression));
            ADD_FAILURE() << c.expression << ": no error";
        } catch (const ExpressionError &error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.says))) << c.expression << ": " << error.what();
        }
    }
}

TEST_F(ExpressionTest, LongOrChainsAndDeepNesting)
{
    // The list of selected ids as a query run writes it: thousands of terms.
    QStringList terms;
    // 15000 terms for the odd ids up to 29999. Among the five parcels only 1, 3 and 5 match.
    for (int id = 1; id <= 30000; id += 2)
        terms << QStringLiteral("featureid = %1").arg(id);
    EXPECT_EQ(search(terms.join(QStringLiteral(" or "))), (std::vector<int>{1, 3, 5}));

    // A chain that no set lookup can shorten is evaluated without recursion too.
    QStringList mixed;
    // Odd i compares code with values of 1001 and above, and even i names parcels that do not
    // exist. Only the trailing code = 30 matches, giving {3}.
    for (int i = 0; i < 20000; ++i)
        mixed << (i % 2 ? QStringLiteral("code > %1").arg(1000 + i) : QStringLiteral("name = 'n%1'").arg(i));
    mixed << QStringLiteral("code = 30");
    EXPECT_EQ(search(mixed.join(QStringLiteral(" Or "))), (std::vector<int>{3}));
    // 20000 identical terms, each true for the codes 10 to 50, so all five parcels remain.
    QStringList ands(20000, QStringLiteral("code >= 10"));
    EXPECT_EQ(search(ands.join(QStringLiteral(" And "))).size(), 5u);

    const auto nested = [](int depth) {
        return QString(depth, QLatin1Char('(')) + QStringLiteral("code = 10") + QString(depth, QLatin1Char(')'));
    };
    // 150 levels of parentheses parse; 100000 levels must end in ExpressionError.
    EXPECT_EQ(search(nested(150)), (std::vector<int>{1}));
    EXPECT_THROW(search(nested(100000)), ExpressionError);
}

TEST_F(ExpressionTest, QuotingHelperRoundTrips)
{
    // The inner quote is doubled and the whole text is wrapped in quotes.
    EXPECT_EQ(quoteExpressionText(QStringLiteral("O'Hara")), QStringLiteral("'O''Hara'"));
    EXPECT_EQ(search(QStringLiteral("name = ") + quoteExpressionText(QStringLiteral("Delta's"))), (std::vector<int>{4}));
}

TEST_F(ExpressionTest, FuzzedTextsGiveResultsOrCleanErrors)
{
    const QStringList pieces{QStringLiteral("code"), QStringLiteral("name"),  QStringLiteral("featureid"),
                             QStringLiteral("AREA"), QStringLiteral("built"), QStringLiteral("active"),
                             QStringLiteral("'"),    QStringLiteral("''"),    QStringLiteral("'x'"),
                             QStringLiteral("("),    QStringLiteral(")"),     QStringLiteral("="),
                             QStringLiteral("<>"),   QStringLiteral("<"),     QStringLiteral(">="),
                             QStringLiteral(" and "), QStringLiteral(" Or "), QStringLiteral(" like "),
                             QStringLiteral("1"),    QStringLiteral("2.5"),   QStringLiteral("-"),
                             QStringLiteral("e9"),   QStringLiteral("*"),     QStringLiteral("["),
                             QStringLiteral("]"),    QStringLiteral("!"),     QStringLiteral(" "),
                             QStringLiteral("true"), QStringLiteral("#"),     QStringLiteral("\u00e9"),
                             QStringLiteral("'[a-'"), QStringLiteral("1e400"), QStringLiteral("\t")};
    // A fixed seed makes every run produce the same 20000 texts.
    std::mt19937 random(20240517);
    const DataSet &data = *mParcels.dataSet();
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Between 0 and 11 pieces. A count of 0 gives the empty text, which selects all records,
        // so about one round in twelve, roughly 1667, parses for certain.
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i) {
            // One time in eight, a random code unit from U+0001 to U+0300 is appended instead of a
            // piece.
            if (random() % 8 == 0)
                text += QChar(char16_t(random() % 0x300 + 1));
            else
                text += pieces[int(random() % pieces.size())];
        }
        try {
            // Only ExpressionError is caught, so any other exception thrown by parsing or
            // filtering fails the test.
            const Expression expression(text, data);
            expression.filter(data, data.allFeatures());
            ++parsed;
        } catch (const ExpressionError &) {
            // a clean error is the expected outcome for most of them
        }
    }
    EXPECT_GT(parsed, 100) << "the generator should hit valid expressions too";
}
