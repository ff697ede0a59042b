/*
 * Tests frmQuery, the query builder, on a copied sample basin. The target is the catalogue at
 * Combo2 index 0 or a layer at a higher index. The tests cover field lists, criteria lines built
 * by the And and Or buttons in a query form (txtCriteria[0]) and a readable form (txtCriteria[1]),
 * quoting and numeric checks, and spatial references turned into lists of citation ids. They also
 * cover clearing lines, saved criteria, dropping a selection on another target, and the hand-off
 * to runQueryHandler. open must set the target through spatial before the form is fetched, because
 * the form shows the fields of the current target. The destructor clears the static handler and
 * resets viewer globals such as SavedCriteria, so a test cannot leak them into the next.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "viewer/catalogue/criteria.h"
#include "viewer/catalogue/frmquery.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace korvis;
using viewer::frmQuery;
using viewer::frmSpatial;

namespace {

// The Combo2 index whose field list is Towns' fields, as the layer tests expect.
constexpr int kTownsTarget = 4;

struct QueryBuilder : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *spatial = nullptr;

    QueryBuilder()
    {
        test::copySampleBasinHere();
        ui::Forms::get<shared::frmSplash>();
        spatial = ui::Forms::get<frmSpatial>();
    }
    ~QueryBuilder() override
    {
        // runQueryHandler is static and may capture a finished test's locals by reference, so it
        // is cleared here.
        frmQuery::runQueryHandler = nullptr;
        test::resetViewerState();
    }

    frmQuery *open(int target = 0)
    {
        spatial->setCombo2ListIndex(target);
        return ui::Forms::get<frmQuery>();
    }

    static void choose(frmQuery *q, const QString &field, const QString &op, const QString &value)
    {
        // The field must be listed. setcboFieldListIndex is used instead of a plain index change
        // because it is what updates CurrentField.
        const int index = q->cboField->findText(field);
        ASSERT_GE(index, 0) << field.toStdString();
        q->setcboFieldListIndex(index);
        // findText gives -1 for an operator that is not listed, which leaves no operator chosen.
        q->cboOperator->setCurrentIndex(q->cboOperator->findText(op));
        // Types the value as free text rather than picking it from the list.
        q->cboValue->setEditText(value);
    }

    static int count(const QString &sql)
    {
        // Opens a snapshot and counts rows by stepping to EOF.
        auto rows = viewer::CatalogueDb->OpenRecordset(sql, engine::dbOpenSnapshot);
        int n = 0;
        for (; !rows->EOF_(); rows->MoveNext())
            ++n;
        return n;
    }
};

TEST_F(QueryBuilder, LoadsTheCatalogueFieldsOperatorsAndCaptions)
{
    frmQuery *q = open();
    EXPECT_EQ(q->Caption(), "Query Builder");
    ASSERT_EQ(q->cboField->count(), 26);
    for (int i = 0; i < 26; ++i) {
        // The list has 26 entries, one per kCatalogueFields entry in order, and FieldCodes mirrors
        // their codes. FieldCodes[26] must be empty, so the array has at least 27 slots.
        EXPECT_EQ(q->cboField->itemText(i), QString::fromLatin1(viewer::kCatalogueFields[std::size_t(i)].listText));
        EXPECT_EQ(viewer::FieldCodes[std::size_t(i)], QString::fromLatin1(viewer::kCatalogueFields[std::size_t(i)].code));
    }
    EXPECT_EQ(q->cboField->itemText(6), "Spatial Reference");
    EXPECT_EQ(viewer::FieldCodes[6], "placetypecode");
    EXPECT_TRUE(viewer::FieldCodes[26].isEmpty());
    EXPECT_EQ(q->CurrentField, "auth");
    EXPECT_EQ(q->cboOperator->currentText(), "=");
    EXPECT_EQ(q->cboOperator->count(), 7);
    EXPECT_EQ(q->cboOperator->itemText(6), "Like");
    EXPECT_EQ(q->cmdAnd->text(), "&And into Criteria");
    EXPECT_EQ(q->cmdGetValues->text(), "List &Possible Values");
    EXPECT_EQ(q->cmdClear->text(), "C&lear");
    EXPECT_EQ(q->lblLabels[0]->text(), "Field Name:");
    EXPECT_TRUE(q->opNEW->isChecked());
    EXPECT_FALSE(q->txtCriteria[0]->isVisibleTo(q));
    EXPECT_EQ(q->statusPanel()->text(), "Ready");
    // The client size is the fixed outer size minus the frame.
    EXPECT_EQ(q->Width(), frmQuery::kFixedOuterWidth - frmQuery::kFrameWidth);
    EXPECT_EQ(q->Height(), frmQuery::kFixedOuterHeight - frmQuery::kFrameHeight);
    // The user cannot shrink it below its design either.
    EXPECT_GE(q->minimumWidth(), 7395 / 15);
    EXPECT_GE(q->minimumHeight(), 3945 / 15);

    q->setcboFieldListIndex(16);
    EXPECT_EQ(q->CurrentField, "VoID");
}

TEST_F(QueryBuilder, LayerTargetListsTheLayersFieldsWithTheirTypes)
{
    frmQuery *q = open(kTownsTarget);
    QStringList names;
    std::vector<int> codes;
    for (int i = 0; i < q->cboField->count(); ++i) {
        names << q->cboField->itemText(i);
        codes.push_back(q->cboField->itemData(i).toInt());
    }
    // The component's order: the shape, the feature id (the layer's own stored featureid), then
    // the data set's other columns.
    EXPECT_EQ(names, (QStringList{"Shape", "featureid", "Name", "yoffset", "STATUS", "POPULATN"}));
    // Each item's data is a numeric type code, and these are compared only as numbers.
    EXPECT_EQ(codes, (std::vector<int>{0, 4, 10, 7, 10, 4}));
    EXPECT_EQ(q->CurrentField, "Shape");
}

TEST_F(QueryBuilder, EveryLayersFieldListNamesEachFieldOnce)
{
    const int targets = spatial->Combo2->count();
    ASSERT_GT(targets, 4);
    // Starts at 1, which skips the catalogue. Names are lower-cased, so a differently cased
    // featureid still counts as a repeat.
    for (int target = 1; target < targets; ++target) {
        frmQuery *q = open(target);
        SCOPED_TRACE(spatial->Combo2->currentText().toStdString());
        QStringList names;
        for (int i = 0; i < q->cboField->count(); ++i)
            names << q->cboField->itemText(i).toLower();
        EXPECT_EQ(names.count("featureid"), 1) << names.join(", ").toStdString();
        // removeDuplicates returns how many entries it dropped, so 0 means no name occurs twice.
        EXPECT_EQ(names.removeDuplicates(), 0) << names.join(", ").toStdString();
        q->Unload();
        ui::Forms::deleteUnloaded();
    }
}

struct LineCase
{
    int target;
    const char *field;
    const char *op;
    const char *value;
    const char *sql;
    const char *readable;
    // What the value box holds after the click, for example with the delimiting quotes taken off.
    const char *valueAfter;
};

TEST_F(QueryBuilder, CriteriaLinesInBothForms)
{
    // Text values are quoted, with each apostrophe doubled: "'O'Brien'" loses its outer quotes and
    // becomes 'O''Brien'. Numeric fields stay unquoted: " -1.5 " becomes -1.5 in both forms, but
    // the box keeps the spaces.
    const LineCase cases[] = {
        {0, "Author", "=", "Smith", "auth = 'Smith'", "Author = Smith", "Smith"},
        {0, "Title", "Like", "*river*", "Titl Like '*river*'", "Title Like *river*", "*river*"},
        // An apostrophe is doubled in the query and kept for the reader; quotes typed around the
        // whole value delimit it.
        {0, "Author", "=", "'O'Brien'", "auth = 'O''Brien'", "Author = O'Brien", "O'Brien"},
        {0, "Author", "Like", "O'Brien*", "auth Like 'O''Brien*'", "Author Like O'Brien*", "O'Brien*"},
        {0, "Citation ID", "<>", "\"B00001\"", "CiID <> 'B00001'", "Citation ID <> B00001", "B00001"},
        {0, "Publisher", ">=", "say \"hi\"", "Publ >= 'say \"hi\"'", "Publisher >= say \"hi\"", "say \"hi\""},
        {0, "Note", "Like", "x' Or '1'='1", "Note Like 'x'' Or ''1''=''1'", "Note Like x' Or '1'='1",
         "x' Or '1'='1"},
        {kTownsTarget, "POPULATN", ">", "5000", "POPULATN > 5000", "POPULATN > 5000", "5000"},
        {kTownsTarget, "yoffset", "<=", " -1.5 ", "yoffset <= -1.5", "yoffset <= -1.5", " -1.5 "},
        {kTownsTarget, "Name", "=", "Fort O'Hara", "Name = 'Fort O''Hara'", "Name = Fort O'Hara", "Fort O'Hara"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.op + " " + c.value);
        frmQuery *q = open(c.target);
        choose(q, c.field, c.op, c.value);
        // On empty criteria the first line gets no connector, whichever button is pressed.
        q->cmdOr->click();
        EXPECT_EQ(q->txtCriteria[0]->Text(), c.sql);
        EXPECT_EQ(q->txtCriteria[1]->Text(), c.readable);
        EXPECT_EQ(q->cboValue->currentText(), c.valueAfter);
        EXPECT_TRUE(services.messages.texts().isEmpty());
        q->Unload();
        ui::Forms::deleteUnloaded();
    }
}

TEST_F(QueryBuilder, ConnectorsJoinLinesAndTheQueryFindsAnApostrophe)
{
    frmQuery *q = open();
    choose(q, "Author", "Like", "O'Brien*");
    q->cmdOr->click();
    choose(q, "Title", "Like", "*river*");
    q->cmdOr->click();
    choose(q, "Citation ID", "<>", "X");
    q->cmdAnd->click();
    // Each later line starts on a new CR LF line with the connector of the button that added it.
    EXPECT_EQ(q->txtCriteria[0]->Text(), "auth Like 'O''Brien*'\r\nOr Titl Like '*river*'\r\nAnd CiID <> 'X'");
    EXPECT_EQ(q->txtCriteria[1]->Text(), "Author Like O'Brien*\r\nOr Title Like *river*\r\nAnd Citation ID <> X");

    // The query form is a sound WHERE clause: the record of O'Brien is found by it.
    q->cmdClear->click();
    choose(q, "Author", "=", "O'Brien, K.; Gélinas, A.");
    q->cmdAnd->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "auth = 'O''Brien, K.; Gélinas, A.'");
    // Exactly one master row matches, which shows the doubled apostrophe and the accented letter
    // reach the database intact.
    EXPECT_EQ(count("SELECT * FROM master WHERE " + q->txtCriteria[0]->Text()), 1);
}

TEST_F(QueryBuilder, NumericFieldsTakeNumbersOnlyAndUnqueryableFieldsAreRefused)
{
    frmQuery *q = open(kTownsTarget);
    choose(q, "POPULATN", "=", "1");
    q->cmdAnd->click();
    ASSERT_EQ(q->txtCriteria[0]->Text(), "POPULATN = 1");

    // Each of the five bad values, the empty one included, is refused with a message and adds no
    // line. Shape is then refused with a different message.
    for (const char *bad : {"5 Or 1=1", "'5'", "12abc", "", "1,5"}) {
        choose(q, "POPULATN", "=", bad);
        q->cmdOr->click();
    }
    choose(q, "Shape", "=", "x");
    q->cmdAnd->click();

    EXPECT_EQ(q->txtCriteria[0]->Text(), "POPULATN = 1");
    EXPECT_EQ(q->txtCriteria[1]->Text(), "POPULATN = 1");
    const QString notNumber = "The value must be a number for a field of this type";
    EXPECT_EQ(services.messages.texts(), (QStringList{notNumber, notNumber, notNumber, notNumber, notNumber,
                                                      "Cannot query a field of this type"}));
    // The refusal message has an empty title.
    EXPECT_EQ(services.messages.messages().back().title, QString());
}

TEST_F(QueryBuilder, SpatialReferenceBecomesTheListOfCitationIds)
{
    // Three reference rows name the same place but only two distinct citids, so B99901 must appear
    // once in the IN list.
    viewer::CatalogueDb->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('B99901', 1, 'Lakes: O''HARA POND')");
    viewer::CatalogueDb->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('B99902', 1, 'Lakes: O''HARA POND')");
    viewer::CatalogueDb->Execute("INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('B99901', 2, 'Lakes: O''HARA POND')");

    frmQuery *q = open();
    choose(q, "Author", "=", "Smith");
    q->cmdAnd->click();
    choose(q, "Spatial Reference", "=", "Lakes: O'HARA POND");
    q->cmdOr->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "auth = 'Smith'\r\nOr Ciid IN ('B99901','B99902')");
    EXPECT_EQ(q->txtCriteria[1]->Text(), "Author = Smith\r\nOr Spatial Reference = Lakes: O'HARA POND");
    EXPECT_EQ(q->statusPanel()->text(), "Ready");
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);

    // A place nobody refers to adds nothing and says nothing.
    choose(q, "Spatial Reference", "=", "Nowhere at all");
    q->cmdAnd->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "auth = 'Smith'\r\nOr Ciid IN ('B99901','B99902')");
    EXPECT_TRUE(services.messages.texts().isEmpty());
}

TEST_F(QueryBuilder, ClearLastLineClearAndRestoringTheSavedCriteria)
{
    // On open, the form loads SavedCriteria into its two boxes.
    viewer::SavedCriteria = {"auth = 'A'\r\nOr auth = 'B'\r\nAnd auth = 'C'", "Author = A\r\nOr Author = B\r\nAnd Author = C"};
    frmQuery *q = open();
    EXPECT_EQ(q->txtCriteria[0]->Text(), viewer::SavedCriteria[0]);
    EXPECT_EQ(q->txtCriteria[1]->Text(), viewer::SavedCriteria[1]);

    // Each click removes the last line from both boxes. Once the boxes are empty, further clicks
    // change nothing.
    q->CMDClearLine->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "auth = 'A'\r\nOr auth = 'B'");
    EXPECT_EQ(q->txtCriteria[1]->Text(), "Author = A\r\nOr Author = B");
    q->CMDClearLine->click();
    q->CMDClearLine->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "");
    EXPECT_EQ(q->txtCriteria[1]->Text(), "");
    q->CMDClearLine->click();
    EXPECT_EQ(q->txtCriteria[1]->Text(), "");

    // A readable box ending in a line break loses just that break.
    q->txtCriteria[0]->setText("auth = 'A'\r\nOr auth = 'B'");
    q->txtCriteria[1]->setText("Author = A\r\nOr Author = B\r\n");
    q->CMDClearLine->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "auth = 'A'");
    EXPECT_EQ(q->txtCriteria[1]->Text(), "Author = A\r\nOr Author = B");

    q->cmdClear->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "");
    EXPECT_EQ(q->txtCriteria[1]->Text(), "");
    q->Unload();
    ui::Forms::deleteUnloaded();

    // Nothing is saved by closing: the criteria of the last run come back.
    q = ui::Forms::get<frmQuery>();
    EXPECT_EQ(q->txtCriteria[1]->Text(), "Author = A\r\nOr Author = B\r\nAnd Author = C");
}

TEST_F(QueryBuilder, OpeningOnAnotherTargetDropsThePreviousSelection)
{
    // Sets up a catalogue selection with target Catalogue, under which adding to or selecting from
    // the selection is offered.
    viewer::CatalogueDb->Execute("INSERT INTO catseltable SELECT * FROM master WHERE ciid Like 'B*'");
    viewer::CatalogueDb->Execute("INSERT INTO g_seltable (featureid) VALUES (1)");
    spatial->setCombo2ListIndex(0);
    viewer::CatalogueSelection = viewer::CatalogueDb->OpenRecordset("catseltable");
    viewer::SelectionTarget = "Catalogue";

    frmQuery *q = ui::Forms::get<frmQuery>();
    EXPECT_TRUE(q->opADD->isEnabled());
    EXPECT_TRUE(q->opFROM->isEnabled());
    EXPECT_GT(count("SELECT * FROM catseltable"), 0);
    q->Unload();
    ui::Forms::deleteUnloaded();

    // Once the target changes, opening the form drops both selection recordsets and empties both
    // selection tables, so only a new selection is offered.
    viewer::SelectionTarget = "Towns";
    q = ui::Forms::get<frmQuery>();
    EXPECT_FALSE(viewer::CatalogueSelection);
    EXPECT_FALSE(viewer::ResultFeatures);
    EXPECT_EQ(count("SELECT * FROM catseltable"), 0);
    EXPECT_EQ(count("SELECT * FROM g_seltable"), 0);
    EXPECT_TRUE(q->opNEW->isEnabled());
    EXPECT_TRUE(q->opNEW->isChecked());
    EXPECT_FALSE(q->opADD->isEnabled());
    EXPECT_FALSE(q->opFROM->isEnabled());
}

TEST_F(QueryBuilder, RunHandsTheWindowToTheQueryRun)
{
    frmQuery *q = open();
    // With no handler set, the click has no effect. The handler then receives the form itself.
    q->cmdRunQuery->click(); // nothing to run yet: no effect
    frmQuery *ran = nullptr;
    frmQuery::runQueryHandler = [&](frmQuery &form) { ran = &form; };
    q->cmdRunQuery->click();
    EXPECT_EQ(ran, q);
}

} // namespace
