// Like as SQL runs it: the fast path for "*word*" must agree with the dialect's matcher.
#include "enginefixture.h"

#include "platform/common/wildcard.h"

namespace korvis::engine::test {
namespace {

class LikeTest : public EngineTest
{
};

TEST_F(LikeTest, SqlLikeAgreesWithTheWildcardMatcher)
{
    // Short texts, and long ones that put matches, near misses and non-ASCII letters on either
    // side of the sixteen-byte blocks the fast search reads (and past the widening buffer).
    const QString longTail = QString(40, QLatin1Char('r')) + QStringLiteral("ive ");
    QStringList texts = {"The Tarrow River", "river", "RIVERS", "rive r", "", "Kelvin \u212A", "Zoë's river",
                         "100% sure", "a_b", "TARROW_7", "LAKE_2_17", "Ölfluss",
                         longTail + QStringLiteral("riVer"), longTail + QStringLiteral("rivE"),
                         QStringLiteral("Sampling report of the northern basin: water quality, RIVER flow"),
                         QStringLiteral("Survey of the northern wetland and the ") + QChar(0x212A) + QStringLiteral("ELVIN station"),
                         QString(700, QLatin1Char('x')) + QStringLiteral(" the river_7"),
                         QStringLiteral("zoë ") + QString(30, QLatin1Char('a')) + QStringLiteral(" rıver ") + QStringLiteral("RİVER")};
    const QStringList patterns = {"*river*", "*RIVER*", "river*", "*_7", "*100%*", "a?b", "*k*", "*zoË*",
                                  "[!a-m]*", "*[", "*#*", "*ÖL*", "*", "*kelvin*", "*r*", "*ive r*", "s*flow",
                                  "*x the river_#"};
    db->Execute(QStringLiteral("CREATE TABLE texts (t MEMO)"));
    auto insert = db->prepare(QStringLiteral("INSERT INTO texts VALUES (?)"));
    for (const QString &t : texts)
        insert.execute({t});
    insert.execute({QVariant()});
    for (const QString &pattern : patterns) {
        QStringList expected;
        for (const QString &t : texts) {
            if (korvis::wildcardMatch(t, pattern))
                expected << t;
        }
        QStringList actual = rows(QStringLiteral("SELECT t FROM texts WHERE t Like ") + quoteSqlText(pattern));
        EXPECT_EQ(actual, expected) << pattern.toStdString();
        EXPECT_EQ(dialectLikeMatch(texts.first(), pattern), korvis::wildcardMatch(texts.first(), pattern));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM texts WHERE t Like '*' OR t Is Null")),
              QStringList{QString::number(texts.size() + 1)});
}

} // namespace
} // namespace korvis::engine::test
