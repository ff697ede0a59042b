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
    const QStringList texts = {"The Tarrow River", "river", "RIVERS", "rive r", "", "Kelvin \u212A", "Zoë's river",
                               "100% sure", "a_b", "TARROW_7", "LAKE_2_17", "Ölfluss"};
    const QStringList patterns = {"*river*", "*RIVER*", "river*", "*_7", "*100%*", "a?b", "*k*", "*zoË*",
                                  "[!a-m]*", "*[", "*#*", "*ÖL*", "*"};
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
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM texts WHERE t Like '*' OR t Is Null")), QStringList{"13"});
}

} // namespace
} // namespace korvis::engine::test
