// The shape data sets as the map component reads them: every layer with its fields, measures that
// agree with the map's own, lake classes, nested watersheds, the two river data sets and the
// relations of the aquatic-impact layers.

#include "basinfixture.h"

#include "platform/map/dataconnection.h"
#include "platform/map/dataset.h"
#include "sampledata/basin.h"

#include "shared/layertable.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace korvis;
using korvis::test::sampleBasinFolder;
using korvis::test::basinLayerKeys;

namespace {

// Opens one DataConnection on the sample basin folder the first time any test asks, and keeps it
// for every later lookup in the run. If connecting fails, it is tried again on the next call. A
// missing key is reported together with the connection's last error, and the null pointer is still
// returned, so callers must check it before use.
std::shared_ptr<map::DataSet> dataSet(const QString &key)
{
    static map::DataConnection connection;
    if (!connection.Connected()) {
        connection.setDatabase(sampleBasinFolder());
        EXPECT_TRUE(connection.Connect());
    }
    auto set = connection.FindGeoDataset(key);
    EXPECT_TRUE(set) << qPrintable(key) << ": " << qPrintable(connection.lastError());
    return set;
}

// The georef check below expects -1 from this for a field the set lacks.
int field(const map::DataSet &set, const char *name)
{
    return set.fieldIndex(QString::fromLatin1(name));
}

TEST(SampleBasin, EveryLayerHasItsKindFeatureIdsAndLabelFields)
{
    // Fields that the label rules, the lake classes and the windows read by name.
    const std::map<QString, QStringList> named = {
        {QStringLiteral("towns"), {QStringLiteral("Name"), QStringLiteral("yoffset")}},
        {QStringLiteral("forestmills"), {QStringLiteral("desc"), QStringLiteral("yoffset")}},
        {QStringLiteral("l_names"), {QStringLiteral("Name")}},
        {QStringLiteral("townships"), {QStringLiteral("descriptio")}},
        {QStringLiteral("tertiary"), {QStringLiteral("tertiary")}},
        {QStringLiteral("quarternary"), {QStringLiteral("quaternary")}},
        {QStringLiteral("parks"), {QStringLiteral("name")}},
        {QStringLiteral("fma"), {QStringLiteral("mu_name")}},
        {QStringLiteral("wmu"), {QStringLiteral("wmu_number")}},
        {QStringLiteral("mnrdist"), {QStringLiteral("district")}},
        {QStringLiteral("lakes"), {QStringLiteral("drawcode")}},
        {QStringLiteral("georef"), {QStringLiteral("unique"), QStringLiteral("link"), QStringLiteral("AREA"), QStringLiteral("PERIMETER")}},
        {QStringLiteral("upd_georef"), {QStringLiteral("unique"), QStringLiteral("link"), QStringLiteral("AREA"), QStringLiteral("PERIMETER")}},
        {QStringLiteral("stations"), {QStringLiteral("NAME"), QStringLiteral("UNIQUE"), QStringLiteral("CITID"), QStringLiteral("stressor"), QStringLiteral("study")}},
        {QStringLiteral("studys"), {QStringLiteral("NAME"), QStringLiteral("UNIQUE"), QStringLiteral("CITID"), QStringLiteral("stressor")}},
        {QStringLiteral("stressors"), {QStringLiteral("NAME"), QStringLiteral("UNIQUE"), QStringLiteral("CITID")}}};
    // For every key, the set must open and hold features. Every set except the two reference
    // layers must also carry a Long featureid that is also its id field.
    for (const QString &key : basinLayerKeys()) {
        SCOPED_TRACE(key.toStdString());
        auto set = dataSet(key);
        ASSERT_TRUE(set);
        EXPECT_GT(set->featureCount(), 0);
        const int id = field(*set, "featureid");
        if (key == QStringLiteral("georef") || key == QStringLiteral("upd_georef")) {
            // The two reference layers have no featureid field at all.
            EXPECT_EQ(id, -1);
        } else {
            ASSERT_GE(id, 0);
            EXPECT_EQ(set->fields()[id].type, map::FieldTypeLong);
            // The stored featureid is the feature's own number in the data set, and the map
            // component takes it as the feature's id.
            EXPECT_EQ(set->featureIdField(), id);
            // Checks every record, not a sample: both the stored value and featureId(i) must equal
            // recordNumberOf(i). The ASSERTs stop the layer at its first mismatch.
            for (int i = 0; i < set->featureCount(); ++i) {
                ASSERT_EQ(qint64(set->number(i, id)), map::DataSet::recordNumberOf(i));
                ASSERT_EQ(set->featureId(i), map::DataSet::recordNumberOf(i));
            }
        }
        // Layers without an entry in named get only the checks above.
        if (auto it = named.find(key); it != named.end()) {
            for (const QString &name : it->second)
                EXPECT_GE(set->fieldIndex(name), 0) << qPrintable(name);
        }
        // Exact spelling where the rules compare names exactly.
        if (key == QStringLiteral("quarternary")) {
            // The layer key is spelled quarternary while its field is quaternary; this compares
            // the stored name itself, not only that a lookup finds it.
            EXPECT_EQ(set->fields()[field(*set, "quaternary")].name, QStringLiteral("quaternary"));
        }
    }
    // The shape kind of each layer table row must match the set's shape type; rivers has no row,
    // so it is checked as a line layer on its own.
    for (const shared::LayerRow &row : shared::updateLayerTable())
        EXPECT_EQ(dataSet(row.key)->shapeType(), int(row.shapeKind)) << qPrintable(row.key);
    EXPECT_EQ(dataSet(QStringLiteral("rivers"))->shapeType(), map::ShapeTypeLine);
}

TEST(SampleBasin, AreaAndPerimeterAreWhatTheMapComputesInTheLayersUnits)
{
    // References in square map units (what the update program stores for a new one); every other
    // layer in square kilometres and kilometres, the units the feature viewers print.
    struct Case
    {
        const char *key;
        double areaUnit, lengthUnit;
    };
    for (const Case &c : {Case{"georef", 1, 1}, Case{"upd_georef", 1, 1}, Case{"lakes", 1e6, 1e3}, Case{"kel", 1e6, 1e3},
                          Case{"tertiary", 1e6, 1e3}, Case{"quarternary", 1e6, 1e3}, Case{"parks", 1e6, 1e3},
                          Case{"townships", 1e6, 1e3}, Case{"stressors", 1e6, 1e3}, Case{"studys", 1e6, 1e3}}) {
        SCOPED_TRACE(c.key);
        auto set = dataSet(QString::fromLatin1(c.key));
        ASSERT_TRUE(set);
        const int area = field(*set, "AREA"), perimeter = field(*set, "PERIMETER");
        ASSERT_GE(area, 0);
        ASSERT_GE(perimeter, 0);
        for (int i = 0; i < set->featureCount(); ++i) {
            const map::Shape shape = set->shape(i);
            // For example, a lake that the map measures at 2.5e6 square units and 7000 units round
            // must store AREA 2.5 and PERIMETER 7.
            const double a = map::shapeArea(shape) / c.areaUnit, p = map::shapePerimeter(shape) / c.lengthUnit;
            // Every feature must have a positive area.
            ASSERT_GT(a, 0.0) << "feature " << i;
            // Equal to the six decimals the field holds (and the last bits of a double).
            ASSERT_NEAR(set->number(i, area), a, 1e-6 + 1e-15 * a) << "feature " << i;
            ASSERT_NEAR(set->number(i, perimeter), p, 1e-6 + 1e-15 * p) << "feature " << i;
        }
    }
    // Line layers store only LENGTH, compared with shapePerimeter divided by 1e3.
    for (const char *key : {"m_roads", "rail", "powerln", "m_river", "rivers"}) {
        SCOPED_TRACE(key);
        auto set = dataSet(QString::fromLatin1(key));
        const int length = field(*set, "LENGTH");
        ASSERT_GE(length, 0);
        for (int i = 0; i < set->featureCount(); ++i) {
            const double l = map::shapePerimeter(set->shape(i)) / 1e3;
            ASSERT_NEAR(set->number(i, length), l, 1e-6 + 1e-15 * l) << "feature " << i;
        }
    }
}

TEST(SampleBasin, ReferencePolygonsRangeFromTinyToLargerThanTheBasin)
{
    auto georef = dataSet(QStringLiteral("georef"));
    auto kel = dataSet(QStringLiteral("kel"));
    // The basin outline is the first feature of kel; its area and extent set the scale that the
    // reference areas are measured against.
    const double basinArea = map::shapeArea(kel->shape(0));
    EXPECT_GT(basinArea, 1.0e11); // several hundred kilometres across
    // smallest starts far above any real area and largest at zero, so the first record sets both.
    double smallest = 1e300, largest = 0;
    const int area = field(*georef, "AREA");
    for (int i = 0; i < georef->featureCount(); ++i) {
        smallest = std::min(smallest, georef->number(i, area));
        largest = std::max(largest, georef->number(i, area));
    }
    EXPECT_LT(smallest, 1.0e6);
    // At least one reference covers more than the whole basin, and at least one is below 1e6
    // square units.
    EXPECT_GT(largest, basinArea);
    const map::Rectangle extent = kel->Extent();
    EXPECT_GT(extent.Width(), 400000.0);
    EXPECT_LT(extent.Width(), 600000.0);
}

// Counts are taken on the shown text, so the drawcodes are grouped as the strings "0", "40", "80"
// and exactly one other, and their counts must rise from 80 to 40 to 0.
TEST(SampleBasin, LakesComeInThreeDrawnClassesAndOneOther)
{
    auto lakes = dataSet(QStringLiteral("lakes"));
    const int code = field(*lakes, "drawcode");
    std::map<QString, int> perCode;
    for (int i = 0; i < lakes->featureCount(); ++i)
        ++perCode[lakes->valueText(i, code)];
    ASSERT_EQ(perCode.size(), 4u);
    EXPECT_GT(perCode[QStringLiteral("80")], 0);
    EXPECT_GT(perCode[QStringLiteral("40")], perCode[QStringLiteral("80")]);
    EXPECT_GT(perCode[QStringLiteral("0")], perCode[QStringLiteral("40")]);
}

TEST(SampleBasin, NoTwoLakesMeet)
{
    // The placement check keeps lakes of every size apart; a lake meeting another would mean it
    // missed a neighbour of another size class.
    auto lakes = dataSet(QStringLiteral("lakes"));
    ASSERT_GT(lakes->featureCount(), 100);
    for (int i = 0; i < lakes->featureCount(); ++i) {
        // Searching with method 6 and the lake's own shape must return only that lake's index.
        const std::vector<int> met = lakes->searchShape(lakes->shape(i), 6);
        EXPECT_EQ(met, std::vector<int>{i}) << "lake " << i;
    }
}

TEST(SampleBasin, FeaturesInFindsEveryFeatureWhoseBoundsMeetTheArea)
{
    // Layers of hundreds of features and of a few, over boxes from a point to the whole extent:
    // the drawing index must find exactly what a pass over every feature's bounds finds.
    for (const char *key : {"lakes", "rivers", "parks", "l_names"}) {
        auto set = dataSet(QString::fromLatin1(key));
        const QRectF e = set->Extent().toBounds();
        for (double size : {0.0, 0.01, 0.1, 0.3, 1.0}) {
            for (double fx : {0.1, 0.45, 0.8}) {
                // The box's left edge is at fx of the width and its top at (1 - fx) * 0.9 of the
                // height, and each side is size times the extent's. For fx 0.45 and size 0.1, it
                // starts 45% across and 49.5% down, a tenth of each side; size 0 gives a point.
                const QRectF box(e.left() + e.width() * fx, e.top() + e.height() * (1 - fx) * 0.9, e.width() * size, e.height() * size);
                std::vector<int> expected;
                for (int i = 0; i < set->featureCount(); ++i) {
                    const QRectF &b = set->geometry(i).bounds;
                    // The reference pass skips deleted and null records, and it counts bounds that
                    // only touch the box as meeting, since every comparison includes equality.
                    if (!set->isDeleted(i) && !set->geometry(i).isNull() && b.left() <= box.right() && b.right() >= box.left()
                        && b.top() <= box.bottom() && b.bottom() >= box.top())
                        expected.push_back(i);
                }
                // The indices are gathered in ascending order, so featuresIn must return the same
                // indices in the same order.
                EXPECT_EQ(set->featuresIn(map::Rectangle::fromBounds(box)), expected) << key << " " << size << " " << fx;
            }
        }
    }
}

TEST(SampleBasin, QuaternaryWatershedsLieInTheirTertiaryWatershed)
{
    auto tertiary = dataSet(QStringLiteral("tertiary"));
    auto quaternary = dataSet(QStringLiteral("quarternary"));
    const int tCode = field(*tertiary, "tertiary"), qParent = field(*quaternary, "tertiary");
    int placed = 0;
    for (int t = 0; t < tertiary->featureCount(); ++t) {
        // Method 9: the shape contains the feature.
        for (int q : tertiary->shape(t).isNull() ? std::vector<int>{} : quaternary->searchShape(tertiary->shape(t), 9)) {
            // Each quaternary found inside a tertiary must name that tertiary's code in its own
            // tertiary field, compared as text.
            EXPECT_EQ(quaternary->text(q, qParent), tertiary->text(t, tCode));
            ++placed;
        }
    }
    // The placements over all tertiaries must add up to the quaternary count.
    EXPECT_EQ(placed, quaternary->featureCount());
    double tertiaryArea = 0;
    for (int t = 0; t < tertiary->featureCount(); ++t)
        tertiaryArea += map::shapeArea(tertiary->shape(t));
    // The tertiary areas must sum to the basin's area within one square unit.
    EXPECT_NEAR(tertiaryArea, map::shapeArea(dataSet(QStringLiteral("kel"))->shape(0)), 1.0);
}

TEST(SampleBasin, DetailedAndGeneralRiversDiffer)
{
    auto detailed = dataSet(QStringLiteral("rivers"));
    auto general = dataSet(QStringLiteral("m_river"));
    // Counts the points of every part of every feature, in a long long.
    auto vertices = [](const map::DataSet &set) {
        long long n = 0;
        for (int i = 0; i < set.featureCount(); ++i)
            for (const QPolygonF &part : set.geometry(i).parts)
                n += part.size();
        return n;
    };
    EXPECT_GT(detailed->featureCount(), general->featureCount());
    // The detailed set must have more features and more than three times the points.
    EXPECT_GT(vertices(*detailed), 3 * vertices(*general));
    // Both carry the main river by name.
    for (auto set : {detailed, general}) {
        const int name = field(*set, "NAME");
        bool found = false;
        for (int i = 0; i < set->featureCount(); ++i)
            found = found || set->text(i, name) == QStringLiteral("Tarrow River");
        EXPECT_TRUE(found);
    }
}

TEST(SampleBasin, AquaticImpactRelationsGiveEveryCombinationOfButtons)
{
    auto stations = dataSet(QStringLiteral("stations"));
    auto studys = dataSet(QStringLiteral("studys"));
    auto stressors = dataSet(QStringLiteral("stressors"));
    // Collects the non-null UNIQUE values; a Null one is left out rather than read as a number.
    auto uniques = [](const map::DataSet &set) {
        QSet<qint64> out;
        const int u = set.fieldIndex(QStringLiteral("UNIQUE"));
        for (int i = 0; i < set.featureCount(); ++i)
            if (!set.isNull(i, u))
                out.insert(qint64(set.number(i, u)));
        return out;
    };
    const QSet<qint64> stressorIds = uniques(*stressors), studyIds = uniques(*studys);
    // Buttons Stressor(s), Study(s), Station(s) and Study Source of each layer (Study Detail is
    // checked against the catalogue in the catalogue tests).
    QSet<int> stationCombos, studyCombos, stressorCombos;
    std::map<qint64, int> stationsPerStressor, studiesPerStressor, stationsPerStudy;
    const int sStressor = field(*stations, "stressor"), sStudy = field(*stations, "study"), sCit = field(*stations, "CITID");
    for (int i = 0; i < stations->featureCount(); ++i) {
        const qint64 stressor = qint64(stations->number(i, sStressor)), study = qint64(stations->number(i, sStudy));
        ++stationsPerStressor[stressor];
        ++stationsPerStudy[study];
        // Packs three flags into one of eight codes. Bit 0 marks a stressor the stressors layer
        // holds, bit 1 a study the studys layer holds, and bit 2 a non-empty CITID. A station with
        // a known stressor, an unknown study and a CITID gives 1 | 0 | 4 = 5.
        stationCombos.insert(int(stressorIds.contains(stressor)) | int(studyIds.contains(study)) << 1
                             | int(!stations->text(i, sCit).isEmpty()) << 2);
    }
    const int yStressor = field(*studys, "stressor"), yUnique = field(*studys, "UNIQUE"), yCit = field(*studys, "CITID");
    for (int i = 0; i < studys->featureCount(); ++i) {
        const qint64 stressor = qint64(studys->number(i, yStressor));
        ++studiesPerStressor[stressor];
        // For a study, bit 1 is set when some station names its UNIQUE; count is used here so that
        // the lookup adds no entry to stationsPerStudy.
        studyCombos.insert(int(stressorIds.contains(stressor)) | int(stationsPerStudy.count(qint64(studys->number(i, yUnique))) > 0) << 1
                           | int(!studys->text(i, yCit).isEmpty()) << 2);
    }
    const int rUnique = field(*stressors, "UNIQUE"), rCit = field(*stressors, "CITID");
    bool threeStations = false;
    for (int i = 0; i < stressors->featureCount(); ++i) {
        const qint64 u = qint64(stressors->number(i, rUnique));
        // operator[] adds a zero entry for a stressor that no station or study names, and that
        // zero leaves the flag clear.
        threeStations = threeStations || stationsPerStressor[u] == 3;
        stressorCombos.insert(int(studiesPerStressor[u] > 0) | int(stationsPerStressor[u] > 0) << 1
                              | int(!stressors->text(i, rCit).isEmpty()) << 2);
    }
    // Each of the three layers must produce all eight codes, 0 to 7.
    EXPECT_EQ(stationCombos.size(), 8);
    EXPECT_EQ(studyCombos.size(), 8);
    EXPECT_EQ(stressorCombos.size(), 8);
    EXPECT_TRUE(threeStations) << "a stressor with exactly three stations gives \"3 Record(s)\"";
    // A station without its unique number.
    EXPECT_LT(uniques(*stations).size(), stations->featureCount());
}

TEST(SampleBasin, ReferenceLinksFollowTheLinkRule)
{
    auto georef = dataSet(QStringLiteral("georef"));
    const int link = field(*georef, "link"), unique = field(*georef, "unique");
    const QStringList &categories = sampledata::referenceCategories();
    ASSERT_EQ(categories.size(), 22);
    QSet<int> used;
    QSet<QString> links;
    bool duplicate = false, smallLetters = false, apostrophe = false, underscoreEntry = false;
    qint64 largest = 0;
    for (int i = 0; i < georef->featureCount(); ++i) {
        const QString l = georef->text(i, link);
        // The category is the number after the last underscore, so a link such as X_Y_7 gives 7;
        // its two underscores also set underscoreEntry.
        const int category = l.section(QLatin1Char('_'), -1).toInt();
        ASSERT_TRUE(category >= 1 && category <= 22) << qPrintable(l);
        used.insert(category);
        duplicate = duplicate || links.contains(l);
        links.insert(l);
        // A link differs from its upper-case form only when it holds small letters.
        smallLetters = smallLetters || l != l.toUpper();
        apostrophe = apostrophe || l.contains(QLatin1Char('\''));
        underscoreEntry = underscoreEntry || l.count(QLatin1Char('_')) > 1;
        largest = std::max(largest, qint64(georef->number(i, unique)));
    }
    // Each of the four oddities must occur somewhere in the layer.
    EXPECT_TRUE(duplicate && smallLetters && apostrophe && underscoreEntry);
    EXPECT_EQ(used.size(), 21) << "one category is left without references";
    // Categories 1 and 22, the ends of the range, and 7 and 17 must be among the 21 used.
    EXPECT_TRUE(used.contains(7) && used.contains(17) && used.contains(1) && used.contains(22));
    // The last record does not hold the largest number.
    EXPECT_LT(qint64(georef->number(georef->featureCount() - 1, unique)), largest);
}

} // namespace
