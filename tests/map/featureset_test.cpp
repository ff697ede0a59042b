/*
 * Tests the feature set a layer returns from Records or SearchExpression, over the standard
 * parcels fixture written fresh for each test. The fixture writes the shapefiles into its own
 * scoped folder, connects to that folder and puts the parcels layer on its data set, so every test
 * starts at the first of the five parcels. The tests drive the set's cursor and check that copies
 * of one FeatureSetPtr share it, how fields are found by position and name, and how an empty
 * result behaves.
 */
#include "fixtures.h"

#include "platform/map/dataconnection.h"
#include "platform/map/layer.h"
#include "platform/map/maperror.h"
#include "tests/common/testdir.h"

#include <gtest/gtest.h>

using namespace korvis::map;
using korvis::test::ScopedTestDir;

namespace {

class FeatureSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::writeStandardFixtures(QString::fromStdString(mDir.path().string()));
        mConnection.setDatabase(QString::fromStdString(mDir.path().string()));
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(mConnection.Connect());
        mParcels.setDataSet(mConnection.FindGeoDataset(QStringLiteral("parcels")));
        ASSERT_TRUE(mParcels.dataSet());
    }

    ScopedTestDir mDir;
    DataConnection mConnection;
    MapLayer mParcels;
};

} // namespace

TEST_F(FeatureSetTest, OneCursorForEveryHolder)
{
    FeatureSetPtr history = mParcels.Records();
    FeatureSetPtr global = history;  // a history slot and a global hold the same set
    EXPECT_EQ(global->Fields(QStringLiteral("featureid")).Value().toInt(), 1);
    history->MoveNext();
    history->MoveNext();
    // Two steps on one holder move the other too: from record 1 it now stands on record 3.
    EXPECT_EQ(global->Fields(QStringLiteral("featureid")).Value().toInt(), 3);

    // A field object reads the feature the set stands on when it is asked.
    Field name = global->Fields(QStringLiteral("name"));
    EXPECT_EQ(name.Value().toString(), QStringLiteral("gamma"));
    global->MoveFirst();
    // The same Field object, unchanged, now gives the first record's value.
    EXPECT_EQ(name.Value().toString(), QStringLiteral("Alpha"));

    // idsOf walks from MoveFirst to the end, so the shared cursor is left past the last feature.
    EXPECT_EQ(test::idsOf(history), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(global->Eof()) << "the walk through one holder ends the other's too";
    EXPECT_THROW(name.Value(), MapError) << "no current feature past the end";
    // MoveLast brings the cursor back from Eof onto record 5.
    global->MoveLast();
    EXPECT_EQ(name.valueText(), QStringLiteral("O'Hara"));
}

TEST_F(FeatureSetTest, FieldsByNameOrPositionWithTypes)
{
    FeatureSetPtr set = mParcels.Records();
    // Seven columns: Shape, featureid, then the five .dbf fields in their stored order.
    ASSERT_EQ(set->FieldCount(), 7);
    const struct
    {
        const char *name;
        int type;
        const char *text;
    } expected[] = {{"Shape", ShapeTypePolygon, "Polygon"}, {"featureid", FieldTypeLong, "1"},
                    {"NAME", FieldTypeText, "Alpha"},       {"CODE", FieldTypeLong, "10"},
                    {"AREA", FieldTypeDouble, "100.5"},     {"BUILT", FieldTypeDate, "1990-05-01"},
                    {"ACTIVE", FieldTypeBoolean, "True"}};
    for (int i = 0; i < 7; ++i) {
        Field byPosition = set->Fields(i);
        EXPECT_EQ(byPosition.Name(), QLatin1String(expected[i].name));
        EXPECT_EQ(byPosition.Type(), expected[i].type) << expected[i].name;
        EXPECT_EQ(byPosition.valueText(), QLatin1String(expected[i].text)) << expected[i].name;
        // By name without regard to case.
        EXPECT_EQ(set->Fields(QString::fromLatin1(expected[i].name).toLower()).column(), i);
        EXPECT_EQ(set->Fields(QString::fromLatin1(expected[i].name).toUpper()).column(), i);
    }
    const Shape shape = set->Fields(QStringLiteral("shape")).Value().value<Shape>();
    ASSERT_TRUE(shape.asPolygon());
    // The first parcel is square(0, 0, 10), so its extent spans 0 to 10 on both axes.
    EXPECT_EQ(shape.Extent(), Rectangle(0, 10, 10, 0));

    EXPECT_THROW(set->Fields(QStringLiteral("nosuch")), MapError);
    // Position 7 is one past the last column.
    EXPECT_THROW(set->Fields(7), MapError);
    EXPECT_THROW(set->Fields(-1), MapError);
}

TEST_F(FeatureSetTest, EmptySetIsAtItsEnd)
{
    // The largest CODE is 50, so this matches no parcel.
    FeatureSetPtr none = mParcels.SearchExpression(QStringLiteral("CODE > 1000"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Eof());
    EXPECT_EQ(none->Count(), 0);
    // Moving on an empty set throws nothing and leaves it at Eof.
    none->MoveFirst();
    none->MoveNext();
    none->MoveLast();
    EXPECT_TRUE(none->Eof());
    EXPECT_THROW(none->Fields(QStringLiteral("name")).Value(), MapError);
    // With no current feature, shape() gives a null shape, while Value() above throws.
    EXPECT_TRUE(none->shape().isNull());
}
