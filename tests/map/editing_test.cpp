/*
 * Exercises in-place editing of a shapefile layer, checking each change by reading the files back
 * afterwards. Each test writes a small polygon fixture with a .dbf table, then edits it through
 * feature sets, through a layer, or directly on the data set. Results are checked either with
 * shapelib's DBF and SHP readers or with a freshly opened DataSet. The fixture builds a two-record
 * layer with uniques 40 and 50 in a scoped temporary folder, connects to it and binds a MapLayer.
 * Record positions passed to value() start at 0, while feature ids start at 1.
 */
#include "fixtures.h"

#include "platform/map/dataconnection.h"
#include "platform/map/layer.h"
#include "platform/map/maperror.h"
#include "tests/common/testdir.h"

#include <shapefil.h>

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

using namespace korvis::map;
using korvis::test::ScopedTestDir;

namespace {

/// A reference layer like the catalogue's: unique N(6), link C(20), AREA and PERIMETER N(19,3).
class EditingTest : public ::testing::Test
{
protected:
    // A fatal ASSERT here skips the test body, so no test ever runs against an unconnected folder
    // or an unbound layer.
    void SetUp() override
    {
        mFolder = QString::fromStdString(mDir.path().string());
        // Two 10 by 10 squares, at x 0 and x 20, each with AREA 100 and PERIMETER 40. Their
        // uniques are 40 and 50, so a new record takes 51.
        test::writeFixture(mFolder, QStringLiteral("georef"), SHPT_POLYGON,
                           {{QStringLiteral("unique"), 'N', 6},
                            {QStringLiteral("link"), 'C', 20},
                            {QStringLiteral("AREA"), 'N', 19, 3},
                            {QStringLiteral("PERIMETER"), 'N', 19, 3}},
                           {{{test::square(0, 0, 10)}, {40, QStringLiteral("NORTH ARM_6"), 100, 40}},
                            {{test::square(20, 0, 10)}, {50, QStringLiteral("SOUTH BAY_6"), 100, 40}}});
        mConnection.setDatabase(mFolder);
        ASSERT_TRUE(mConnection.Connect());
        mLayer.setDataSet(mConnection.FindGeoDataset(QStringLiteral("georef")));
        ASSERT_TRUE(mLayer.dataSet());
    }

    /// What another reader sees in the files right now.
    std::vector<QString> linksOnDisk() const
    {
        std::vector<QString> links;
        // Opens its own read-only handle, separate from mConnection, so only bytes already written
        // to the .dbf are seen.
        DBFHandle dbf = DBFOpen(QFile::encodeName(mFolder + QStringLiteral("/georef.dbf")).constData(), "rb");
        EXPECT_TRUE(dbf);
        if (!dbf)
            return links;
        // Attribute index 1 is link, the second fixture field. Records flagged as deleted are
        // skipped, so a deletion shows up as a shorter list.
        for (int i = 0; i < DBFGetRecordCount(dbf); ++i) {
            if (!DBFIsRecordDeleted(dbf, i))
                links.push_back(QString::fromLatin1(DBFReadStringAttribute(dbf, i, 1)));
        }
        // Closed before returning, so every call reads the file afresh.
        DBFClose(dbf);
        return links;
    }

    // Declared first, so the folder is created before the connection and layer that use it and is
    // removed only after they are destroyed.
    ScopedTestDir mDir;
    QString mFolder;
    DataConnection mConnection;
    MapLayer mLayer;
};

} // namespace

TEST_F(EditingTest, NewReferenceIsOnDiskAtOnce)
{
    // A 40 by 30 rectangle, giving area 1200 and perimeter 2*(40+30) = 140, which are checked
    // after rereading.
    const Polygon drawn(QPolygonF{QPointF(100, 100), QPointF(100, 130), QPointF(140, 130), QPointF(140, 100)});
    // The creation flow: records, find the last unique, add, store.
    FeatureSetPtr records = mLayer.Records();
    for (records->MoveFirst(); !records->Eof(); records->MoveNext()) {
    }
    records->MoveLast();
    const int next = records->Fields(QStringLiteral("unique")).Value().toInt() + 1;
    records->AddNew();
    records->Fields(QStringLiteral("Shape")).setValue(QVariant::fromValue(Shape(drawn)));
    records->Fields(QStringLiteral("unique")).setValue(next);
    records->Fields(QStringLiteral("link")).setValue(QStringLiteral("EAST END_7"));
    // Field names are found regardless of case here: "Shape" was set and "shape", "Area" and
    // "Perimeter" are then used for the same fields.
    const Shape stored = records->Fields(QStringLiteral("shape")).Value().value<Shape>();
    records->Fields(QStringLiteral("Area")).setValue(stored.asPolygon()->Area());
    records->Fields(QStringLiteral("Perimeter")).setValue(stored.asPolygon()->Perimeter());
    records->Update();
    records->setAutoFlush(true);

    // The new link is appended after the two fixture records and is visible through the
    // independent .dbf handle.
    EXPECT_EQ(linksOnDisk(), (std::vector<QString>{QStringLiteral("NORTH ARM_6"), QStringLiteral("SOUTH BAY_6"),
                                                   QStringLiteral("EAST END_7")}));
    // The set now ends with the new record; a fresh reader of the files sees it whole.
    records->MoveNext();
    EXPECT_TRUE(records->Eof());
    records->MoveLast();
    // Third record overall, so feature id 3, which sits at position 2 in the reread data set.
    EXPECT_EQ(records->Fields(QStringLiteral("featureid")).Value().toInt(), 3);
    auto reread = DataSet::open(mFolder + QStringLiteral("/georef.shp"));
    ASSERT_EQ(reread->liveCount(), 3);
    EXPECT_EQ(reread->value(2, 0), QVariant(51));
    EXPECT_DOUBLE_EQ(reread->value(2, 2).toDouble(), 1200);
    EXPECT_DOUBLE_EQ(reread->value(2, 3).toDouble(), 140);
    EXPECT_DOUBLE_EQ(shapeArea(reread->shape(2)), 1200);
    // And the layer finds it by shape and by expression.
    EXPECT_EQ(test::idsOf(mLayer.SearchShape(Point(120, 120), 12, QString())), (std::vector<int>{3}));
    EXPECT_EQ(test::idsOf(mLayer.SearchExpression(QStringLiteral("LINK = 'EAST END_7'"))), (std::vector<int>{3}));

    // Second store into the last record, as the update program's own layer gets its measures.
    records->Edit();
    records->Fields(QStringLiteral("AREA")).setValue(1234.5);
    records->Update();
    EXPECT_DOUBLE_EQ(DataSet::open(mFolder + QStringLiteral("/georef.shp"))->value(2, 2).toDouble(), 1234.5);
}

TEST_F(EditingTest, ValuesThatDoNotFitAreRefusedAndNothingIsWritten)
{
    FeatureSetPtr records = mLayer.Records();
    records->AddNew();
    records->Fields(QStringLiteral("Shape")).setValue(QVariant::fromValue(Shape(Polygon(test::square(5, 5, 1)))));
    // While AddNew is pending, every entry must make setValue throw MapError; the field name
    // labels any failure.
    const struct
    {
        const char *field;
        QVariant value;
    } refused[] = {
        {"link", QStringLiteral("A LINK OF TWENTY-ONE!")},  // 21 characters, the field holds 20
        {"unique", 1234567},                              // seven digits in six
        {"unique", QStringLiteral("12a")},
        {"unique", QStringLiteral("1,000")},  // no group separators: the .dbf reader would refuse it
        {"AREA", QStringLiteral("1e")},
        {"AREA", QStringLiteral("inf")},
        {"AREA", std::numeric_limits<double>::infinity()},
        {"AREA", 1e17},                                   // 17 digits + ".000" > 19
        {"featureid", 5},
    };
    for (const auto &r : refused)
        EXPECT_THROW(records->Fields(QString::fromLatin1(r.field)).setValue(r.value), MapError) << r.field;
    // A point shape is refused on a polygon layer, just like the attribute values above.
    EXPECT_THROW(records->Fields(QStringLiteral("Shape")).setValue(QVariant::fromValue(Shape(Point(1, 1)))), MapError)
        << "a point does not go into polygons";
    // Values right at the limits are accepted: 20 characters for C(20), and -99999 fills all six
    // places of N(6), the sign included.
    records->Fields(QStringLiteral("link")).setValue(QStringLiteral("EXACTLY TWENTY CHARS"));
    records->Fields(QStringLiteral("unique")).setValue(-99999);
    // Discards the pending record, so the .dbf still holds only the two fixture links.
    records->CancelUpdate();
    EXPECT_EQ(linksOnDisk().size(), 2u);

    // Outside AddNew/Edit nothing can be set.
    EXPECT_THROW(records->Fields(QStringLiteral("link")).setValue(QStringLiteral("X")), MapError);
}

TEST_F(EditingTest, TextsWithoutACodePageReadBackAsWritten)
{
    // Without a .cpg each text is read as UTF-8 when its bytes are valid UTF-8, else as Latin-1;
    // whatever is written must come back equal through a fresh reading and a search.
    const QString texts[] = {
        QStringLiteral("\u00c3\u00a9_1"),      // Latin-1 bytes C3 A9 are valid UTF-8 for one letter
        QStringLiteral("Sainte-\u00c9lise_3"),  // Latin-1 bytes that are no UTF-8
        QStringLiteral("\u4e2d_2"),             // beyond Latin-1
        QStringLiteral("PLAIN_4"),
    };
    // Each pass appends one record, so the four texts get feature ids 3 to 6.
    FeatureSetPtr records = mLayer.Records();
    for (const QString &text : texts) {
        records->AddNew();
        records->Fields(QStringLiteral("Shape")).setValue(QVariant::fromValue(Shape(Polygon(test::square(50, 50, 5)))));
        records->Fields(QStringLiteral("link")).setValue(text);
        records->Update();
    }
    auto reread = DataSet::open(mFolder + QStringLiteral("/georef.shp"));
    MapLayer fresh;
    fresh.setDataSet(reread);
    // Positions 2+i and ids 3+i, because the two fixture records come first.
    for (int i = 0; i < int(std::size(texts)); ++i) {
        EXPECT_EQ(reread->valueText(2 + i, 1), texts[i]);
        const QString condition = QStringLiteral("LINK = '%1'").arg(texts[i]);
        // The search runs on a layer bound to the reread data set, so it matches the decoded text
        // rather than strings kept from writing.
        EXPECT_EQ(test::idsOf(fresh.SearchExpression(condition)), (std::vector<int>{3 + i})) << condition.toStdString();
    }
    // A text that cannot be mistaken keeps the file's Latin-1, as another program reads it.
    EXPECT_EQ(linksOnDisk()[3], QStringLiteral("Sainte-\u00c9lise_3"));
}

TEST_F(EditingTest, ALatin1CodePageRefusesWhatItCannotStore)
{
    QFile cpg(mFolder + QStringLiteral("/georef.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
    // With the .cpg naming code page 1252, the file's encoding is fixed and the UTF-8 guess of the
    // previous test no longer applies.
    cpg.write("1252");
    cpg.close();
    auto data = DataSet::open(mFolder + QStringLiteral("/georef.shp"));
    // Built on a DataSet opened after the .cpg exists rather than on mLayer's, which was loaded
    // before it.
    FeatureSetPtr records = FeatureSet::create(data, data->allFeatures());
    // Edits the first record, NORTH ARM_6, as front() confirms below.
    records->Edit();
    // Refused, not replaced by '?'.
    EXPECT_THROW(records->Fields(QStringLiteral("link")).setValue(QStringLiteral("\u4e2d")), MapError);
    // U+00C3 and U+00A9 both exist in 1252, so this text is accepted; it is stored as those
    // characters, not read as one UTF-8 letter.
    records->Fields(QStringLiteral("link")).setValue(QStringLiteral("\u00c3\u00a9_1"));
    records->Update();
    EXPECT_EQ(linksOnDisk().front(), QStringLiteral("\u00c3\u00a9_1")) << "the code page alone decides";
    EXPECT_EQ(DataSet::open(mFolder + QStringLiteral("/georef.shp"))->valueText(0, 1), QStringLiteral("\u00c3\u00a9_1"));
}

TEST_F(EditingTest, DeleteKeepsOtherIdsAndHidesTheRecordFromEveryReader)
{
    FeatureSetPtr current = mLayer.SearchExpression(QStringLiteral("LINK = 'NORTH ARM_6'"));
    // Created before the delete, so it shows how a set opened earlier reacts to it.
    FeatureSetPtr all = mLayer.Records();  // another holder of the same feature
    ASSERT_EQ(current->Count(), 1);
    current->Edit();
    // The set held one record, so after the delete it stands at Eof.
    current->Delete();
    EXPECT_TRUE(current->Eof());
    EXPECT_EQ(linksOnDisk(), (std::vector<QString>{QStringLiteral("SOUTH BAY_6")}));

    EXPECT_EQ(test::idsOf(all), (std::vector<int>{2})) << "other sets skip the deleted feature";
    EXPECT_EQ(test::idsOf(mLayer.Records()), (std::vector<int>{2}));
    // The point (5, 5) lies inside the first square; an empty search shows the deleted shape is no
    // longer found either.
    EXPECT_TRUE(mLayer.SearchShape(Point(5, 5), 12, QString())->Eof());

    // Read again from disk: the id of the remaining record has not moved, the shape is gone too.
    auto reread = DataSet::open(mFolder + QStringLiteral("/georef.shp"));
    EXPECT_EQ(reread->liveCount(), 1);
    // Id 2 is still at position 1, because the deleted slot stays in the file.
    EXPECT_EQ(reread->indexOfFeatureId(2), 1);
    EXPECT_EQ(reread->indexOfFeatureId(1), -1);
    SHPHandle shp = SHPOpen(QFile::encodeName(mFolder + QStringLiteral("/georef")).constData(), "rb");
    ASSERT_TRUE(shp);
    SHPObject *first = SHPReadObject(shp, 0);
    ASSERT_TRUE(first);
    // The deleted record's shape becomes a null shape instead of being removed, which keeps the
    // numbering of later records.
    EXPECT_EQ(first->nSHPType, SHPT_NULL);
    SHPDestroyObject(first);
    SHPClose(shp);

    // Adding after a delete appends: the ids stay stable.
    FeatureSetPtr records = mLayer.Records();
    records->AddNew();
    records->Fields(QStringLiteral("link")).setValue(QStringLiteral("NEW_1"));
    records->Update();
    // Id 3, not 1: a new record is appended after the deleted slot instead of reusing it.
    EXPECT_EQ(records->Fields(QStringLiteral("featureid")).Value().toInt(), 3);
    // current stands at Eof after its own delete, so a second Delete has no record to act on.
    EXPECT_THROW(current->Delete(), MapError) << "nothing left to delete where it stands";
}

TEST(Editing, TypedFieldsRoundTripThroughTheFiles)
{
    ScopedTestDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    test::writeStandardFixtures(folder);
    auto parcels = DataSet::open(folder + QStringLiteral("/parcels.shp"));
    FeatureSetPtr set = FeatureSet::create(parcels, parcels->allFeatures());
    // Moves from record 0 to record 1, Beta.
    set->MoveNext();  // Beta
    set->Edit();
    set->Fields(QStringLiteral("BUILT")).setValue(QDate(1999, 12, 31));
    set->Fields(QStringLiteral("ACTIVE")).setValue(true);
    set->Fields(QStringLiteral("CODE")).setValue(QStringLiteral("21"));
    set->Fields(QStringLiteral("AREA")).setValue(12.3456);  // kept to the field's 3 decimals
    // An empty QVariant clears NAME, which reads back as an empty text.
    set->Fields(QStringLiteral("NAME")).setValue(QVariant());
    // Before Update, valueText already returns the pending date in ISO form.
    EXPECT_EQ(set->Fields(QStringLiteral("BUILT")).valueText(), QStringLiteral("1999-12-31")) << "pending value";
    set->Update();

    auto reread = DataSet::open(folder + QStringLiteral("/parcels.shp"));
    EXPECT_EQ(reread->value(1, 3), QVariant(QDate(1999, 12, 31)));
    EXPECT_EQ(reread->value(1, 4), QVariant(true));
    EXPECT_EQ(reread->value(1, 1), QVariant(21));
    EXPECT_DOUBLE_EQ(reread->value(1, 2).toDouble(), 12.346);
    EXPECT_EQ(reread->valueText(1, 0), QString());
    EXPECT_EQ(reread->value(0, 0), QVariant(QStringLiteral("Alpha"))) << "other records untouched";
    // parcels, the data set that was edited, returns the same rounded 12.346 as the reread one, so
    // memory holds the stored value, not 12.3456.
    EXPECT_EQ(parcels->value(1, 2), reread->value(1, 2)) << "memory holds what the file holds";
}

TEST_F(EditingTest, ADeletionTakenBackRestoresTheRecordAndTheLastRecordLeavesNoTail)
{
    // Works on the DataSet itself, below feature sets and the layer.
    DataSet &data = *mLayer.dataSet();
    // The shape is saved before deleting, because restoreFeature takes it as an argument.
    const Shape shape = data.shape(1);
    // Deleting the last record rewrites it smaller in place: the file ends where its header says.
    data.deleteFeature(1);
    QFile shp(mFolder + QStringLiteral("/georef.shp"));
    ASSERT_TRUE(shp.open(QIODevice::ReadOnly));
    const QByteArray header = shp.read(28);
    // Shapefile header bytes 24 to 27 hold the file length as a big-endian count of 16-bit words;
    // doubling it gives bytes.
    const qint64 declared = 2 * (qint64(quint8(header[24])) << 24 | qint64(quint8(header[25])) << 16
                                 | qint64(quint8(header[26])) << 8 | qint64(quint8(header[27])));
    // Equal sizes mean no bytes are left past the end the header declares.
    EXPECT_EQ(declared, shp.size());
    shp.close();

    // Brings back record 1; its attributes, unique 50 and SOUTH BAY_6, return with it.
    data.restoreFeature(1, shape);
    EXPECT_EQ(linksOnDisk(), (std::vector<QString>{QStringLiteral("NORTH ARM_6"), QStringLiteral("SOUTH BAY_6")}));
    auto reread = DataSet::open(mFolder + QStringLiteral("/georef.shp"));
    EXPECT_EQ(reread->liveCount(), 2);
    EXPECT_DOUBLE_EQ(shapeArea(reread->shape(1)), 100);
    EXPECT_EQ(reread->value(1, 0), QVariant(50));
    EXPECT_EQ(test::idsOf(mLayer.SearchShape(Point(25, 5), 12, QString())), (std::vector<int>{2}));
    // The record is live again, so restoring it a second time throws.
    EXPECT_THROW(data.restoreFeature(1, shape), MapError) << "only a deleted record comes back";
    EXPECT_EQ(data.unwritableFile(), QString());
}

TEST_F(EditingTest, LeadingBlanksOfATextAreKeptAsTheDatabaseEngineKeepsThem)
{
    FeatureSetPtr records = mLayer.Records();
    records->AddNew();
    records->Fields(QStringLiteral("Shape")).setValue(QVariant::fromValue(Shape(Polygon(test::square(50, 50, 5)))));
    // Two leading blanks, which must survive both rereading and an exact-match search.
    records->Fields(QStringLiteral("link")).setValue(QStringLiteral("  _3"));
    records->Update();
    auto reread = DataSet::open(mFolder + QStringLiteral("/georef.shp"));
    EXPECT_EQ(reread->valueText(2, 1), QStringLiteral("  _3"));
    MapLayer fresh;
    fresh.setDataSet(reread);
    EXPECT_EQ(fresh.SearchExpression(QStringLiteral("LINK = '  _3'"))->Count(), 1);
}
