/*
 * Tests shared::applyLayerDrawRules and its helpers for layers built on small shape files written
 * into a per-test folder. Labelled layers get a LabelRenderer that follows labelRules. A layer
 * named "lakes" gets a ValueMapRenderer whose visible drawcode classes depend on the scale. A
 * rivers layer switches between the "m_river" and "rivers" data sets at scale 20000 through the
 * fixture's DataConnection. Hidden layers, and names that differ from a rule even only by case,
 * keep their renderer and data set, and the call returns LayerDrawRule::None for them.
 */
#include "shapefixture.h"

#include "shared/maprules.h"
#include "tests/common/testdir.h"

#include "platform/map/dataconnection.h"
#include "platform/map/renderer.h"

#include <gtest/gtest.h>

using namespace korvis;
using korvis::test::pointFeature;

namespace {

/// A layer named after a data set of one point, written in the test folder.
map::MapLayerPtr namedLayer(const QString &name, bool visible = true)
{
    // Shape type 21 is a point data set; every named layer holds one point at (10, 10), so only
    // its name decides which rule applies.
    auto layer = test::visibleLayer(test::writeShapes(name, 21, {pointFeature(10, 10)}));
    layer->setVisible(visible);
    return layer;
}

// Yields an empty pointer when the layer has no renderer or one of another kind, and the callers
// assert on that.
std::shared_ptr<map::LabelRenderer> labelsOf(const map::MapLayer &layer)
{
    return std::dynamic_pointer_cast<map::LabelRenderer>(layer.renderer());
}

class MapRulesTest : public ::testing::Test
{
protected:
    // Declared before the connection, so the test folder is made before the connection and removed
    // after it.
    test::ScopedTestDir dir;
    map::DataConnection connection;
};

TEST_F(MapRulesTest, EachLabelledLayerGetsItsBoldFaceFieldAndFlags)
{
    struct Expected
    {
        const char *layer;
        const char *face;
        const char *field;
        const char *yOffsetField;
        bool duplicates;
        double heightAt8000;
    };
    // One row per label rule; the size check below fails if a rule is added without a row here. At
    // scale 8000 most heights come out as 800, while townships, tertiary and parks give 1000 and
    // wmu gives 1600.
    const Expected rows[] = {
        {"towns", "Courier", "Name", "yoffset", true, 800},
        {"forestmills", "Courier", "desc", "yoffset", false, 800},
        {"l_names", "Times", "Name", "", false, 800},
        {"townships", "Times", "descriptio", "", false, 1000},
        {"tertiary", "Times", "tertiary", "", false, 1000},
        {"quarternary", "Times", "quaternary", "", false, 800},
        {"parks", "Times", "name", "", false, 1000},
        {"fma", "Times", "mu_name", "", false, 800},
        {"wmu", "Times", "wmu_number", "", false, 1600},
        {"mnrdist", "Times", "district", "", false, 800},
    };
    ASSERT_EQ(shared::labelRules().size(), std::size(rows));
    for (const Expected &row : rows) {
        SCOPED_TRACE(row.layer);
        auto layer = namedLayer(QString::fromLatin1(row.layer));
        // Each call builds the label renderer at this scale, so the expected heights depend on the
        // 8000 passed here.
        ASSERT_EQ(shared::applyLayerDrawRules(*layer, 8000, &connection), shared::LayerDrawRule::Labels);
        const auto labels = labelsOf(*layer);
        ASSERT_TRUE(labels);
        EXPECT_EQ(labels->Field(), QString::fromLatin1(row.field));
        EXPECT_EQ(labels->YOffsetField(), QString::fromLatin1(row.yOffsetField));
        EXPECT_EQ(labels->AllowDuplicates(), row.duplicates);
        const map::TextSymbol &text = labels->Symbol(0);
        EXPECT_EQ(text.Color(), QColor(0, 0, 0));
        // An exact comparison is enough here because every expected height is a whole number.
        EXPECT_EQ(text.Height(), row.heightAt8000);
        EXPECT_EQ(text.Font().family(), QString::fromLatin1(row.face));
        EXPECT_TRUE(text.Font().bold());
    }
}

TEST_F(MapRulesTest, CappedLabelHeightsAtTheirThresholds)
{
    struct Case
    {
        const char *layer;
        double scale;
        double height;
    };
    // Worked values: townships gives 999.75 at 3999 and 1000 from 4000 on, i.e. a quarter of the
    // scale up to 1000. Parks gives 25 at 100. l_names jumps from 700 at 3500 to 800 at 3501 and
    // stays at 800 up to 1000000. Towns follows a tenth of the scale, giving 2500.1 at 25001, and
    // scale 0 gives 0.
    const Case cases[] = {
        {"l_names", 3500, 700},     {"l_names", 3501, 800},     {"l_names", 1000000, 800},
        {"townships", 4000, 1000},  {"townships", 4001, 1000},  {"townships", 3999, 999.75},
        {"parks", 4000, 1000},      {"parks", 4001, 1000},      {"parks", 100, 25},
        {"towns", 25001, 2500.1},   {"tertiary", 4, 0.5},       {"mnrdist", 0, 0},
    };
    for (const Case &c : cases) {
        const shared::LabelRule *rule = shared::findLabelRule(QString::fromLatin1(c.layer));
        ASSERT_NE(rule, nullptr) << c.layer;
        // DOUBLE_EQ absorbs rounding in fractional results such as 2500.1 and 999.75.
        EXPECT_DOUBLE_EQ(shared::labelHeight(*rule, c.scale), c.height) << c.layer << " at " << c.scale;
    }
}

TEST_F(MapRulesTest, NamesAreComparedWithCaseAndUnknownLayersAreLeftAlone)
{
    auto other = std::make_shared<map::LabelRenderer>();
    // Three names differ from "towns", "lakes" and "m_river" only by case; "kel" has no rule at
    // all. All four must come back as None.
    for (const char *name : {"Towns", "LAKES", "M_River", "kel"}) {
        auto layer = namedLayer(QString::fromLatin1(name));
        const auto data = layer->dataSet();
        // A known renderer object, so the test can prove by identity that nothing replaced it.
        layer->setRenderer(other);
        EXPECT_EQ(shared::applyLayerDrawRules(*layer, 5000, &connection), shared::LayerDrawRule::None) << name;
        EXPECT_EQ(layer->renderer(), other) << name;
        // The data set is checked too, so the rivers switch must not fire for "M_River" either.
        EXPECT_EQ(layer->dataSet(), data) << name;
    }
}

TEST_F(MapRulesTest, HiddenLayerKeepsItsRendererUntilShownAgain)
{
    auto towns = namedLayer(QStringLiteral("towns"), false);
    auto before = std::make_shared<map::ValueMapRenderer>();
    towns->setRenderer(before);
    // A hidden layer is skipped entirely: no rule result and no new renderer.
    EXPECT_EQ(shared::applyLayerDrawRules(*towns, 5000, &connection), shared::LayerDrawRule::None);
    EXPECT_EQ(towns->renderer(), before);

    towns->setVisible(true);
    EXPECT_EQ(shared::applyLayerDrawRules(*towns, 5000, &connection), shared::LayerDrawRule::Labels);
    ASSERT_TRUE(labelsOf(*towns));
    // Towns at 5000 gives 500, a tenth of the scale; at 20000 below it gives 2000.
    EXPECT_EQ(labelsOf(*towns)->Symbol(0).Height(), 500);

    // Every draw builds a fresh renderer at the scale of that moment.
    const auto first = towns->renderer();
    shared::applyLayerDrawRules(*towns, 20000, &connection);
    EXPECT_NE(towns->renderer(), first);
    EXPECT_EQ(labelsOf(*towns)->Symbol(0).Height(), 2000);

    // The lakes rule is skipped for a hidden layer in the same way.
    auto lakes = namedLayer(QStringLiteral("lakes"), false);
    lakes->setRenderer(before);
    shared::applyLayerDrawRules(*lakes, 5000, &connection);
    EXPECT_EQ(lakes->renderer(), before);
}

TEST_F(MapRulesTest, LakeClassesFollowTheScale)
{
    struct Case
    {
        double scale;
        std::vector<QString> shown;
    };
    // The "80" class shows from 80000 up; "40" joins below 80000; "0" joins below 20000.
    // ValueCount stays 3 throughout, and hidden classes keep their slot with a null value.
    const Case cases[] = {
        {1000000, {"80"}}, {80000, {"80"}}, {79999, {"80", "40"}}, {20000, {"80", "40"}}, {19999, {"80", "40", "0"}},
    };
    const std::vector<QString> all{"80", "40", "0"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        auto lakes = namedLayer(QStringLiteral("lakes"));
        ASSERT_EQ(shared::applyLayerDrawRules(*lakes, c.scale, &connection), shared::LayerDrawRule::Lakes);
        const auto classes = std::dynamic_pointer_cast<map::ValueMapRenderer>(lakes->renderer());
        ASSERT_TRUE(classes);
        EXPECT_EQ(classes->Field(), QStringLiteral("drawcode"));
        EXPECT_EQ(classes->SymbolType(), 2);
        EXPECT_EQ(classes->ValueCount(), 3);
        EXPECT_TRUE(classes->UseDefault());
        EXPECT_EQ(classes->DefaultSymbol().Style(), 1);
        EXPECT_FALSE(classes->DefaultSymbol().Outline());
        for (size_t i = 0; i < all.size(); ++i) {
            const bool shown = i < c.shown.size();
            // Classes keep their index whether or not earlier ones are shown, and classOf gives -1
            // for a value that is not shown.
            EXPECT_EQ(classes->classOf(all[i]), shown ? int(i) : -1) << all[i].toStdString();
            if (shown) {
                EXPECT_EQ(classes->Value(int(i)), all[i]);
                EXPECT_EQ(classes->Symbol(int(i)).Color(), QColor(0, 255, 255));
                EXPECT_EQ(classes->Symbol(int(i)).OutlineColor(), QColor(0, 64, 128));
                EXPECT_EQ(classes->Symbol(int(i)).Style(), 0);
            } else {
                EXPECT_TRUE(classes->Value(int(i)).isNull());
            }
        }
    }
}

TEST_F(MapRulesTest, RiversSwitchDataSetAtTwentyThousand)
{
    // Both sets are written into the test folder, so connecting to "." can find either of them by
    // name.
    test::writeShapes(QStringLiteral("rivers"), 22, {test::lineFeature(QPolygonF{{0, 0}, {5, 5}})});
    auto general = test::writeShapes(QStringLiteral("m_river"), 22, {test::lineFeature(QPolygonF{{0, 0}, {9, 9}})});
    connection.setDatabase(QStringLiteral("."));
    ASSERT_TRUE(connection.Connect());
    auto rivers = test::visibleLayer(connection.FindGeoDataset(QStringLiteral("m_river")));

    // The boundary belongs to the detailed set: 20000 gives "rivers", while anything above it
    // gives "m_river".
    EXPECT_EQ(shared::riverDataSetName(20001), QStringLiteral("m_river"));
    EXPECT_EQ(shared::riverDataSetName(20000), QStringLiteral("rivers"));

    ASSERT_EQ(shared::applyLayerDrawRules(*rivers, 20001, &connection), shared::LayerDrawRule::Rivers);
    EXPECT_EQ(rivers->Name(), QStringLiteral("m_river"));
    shared::applyLayerDrawRules(*rivers, 20000, &connection);
    EXPECT_EQ(rivers->Name(), QStringLiteral("rivers"));
    // The layer now goes by the detailed set's name and still switches back.
    ASSERT_EQ(shared::applyLayerDrawRules(*rivers, 20001, &connection), shared::LayerDrawRule::Rivers);
    EXPECT_EQ(rivers->Name(), QStringLiteral("m_river"));

    rivers->setVisible(false);
    // A hidden layer is not switched, even at a scale far below 20000.
    shared::applyLayerDrawRules(*rivers, 100, &connection);
    EXPECT_EQ(rivers->Name(), QStringLiteral("m_river"));
}

TEST_F(MapRulesTest, RiversKeepTheirDataSetWhenTheDetailedOneIsMissing)
{
    test::writeShapes(QStringLiteral("m_river"), 22, {test::lineFeature(QPolygonF{{0, 0}, {9, 9}})});
    connection.setDatabase(QStringLiteral("."));
    ASSERT_TRUE(connection.Connect());
    auto general = connection.FindGeoDataset(QStringLiteral("m_river"));
    auto rivers = test::visibleLayer(general);
    // Scale 5000 asks for "rivers", which was never written, so the layer must keep the general
    // set rather than lose its data.
    shared::applyLayerDrawRules(*rivers, 5000, &connection);
    EXPECT_EQ(rivers->dataSet(), general);
}

} // namespace
