/*
 * Checks the builder's button that lists a field's possible values, for catalogue fields, the
 * spatial reference field and a map layer's fields. Each test opens the builder through the
 * spatial form's target list, picks a field by its listed text and presses the button. It then
 * reads the value box, the status panel and the recorded messages. The fixture copies the sample
 * basin into a scratch directory and loads the splash form before the spatial form. The town tests
 * rewrite the towns layer's STATUS values first, so the listed values are known.
 */
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/map/featureset.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "viewer/catalogue/frmquery.h"
#include "shared/frmsplash.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvis;
using viewer::frmQuery;
using viewer::frmSpatial;

namespace {

// Used both as the position in the spatial form's target list and as the index into the map's
// layers.
constexpr int kTownsTarget = 4;

// Item texts in list order, so a whole list can be compared in one expectation.
QStringList entries(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

struct PossibleValues : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *spatial = nullptr;

    PossibleValues()
    {
        test::copySampleBasinHere();
        ui::Forms::get<shared::frmSplash>();
        spatial = ui::Forms::get<frmSpatial>();
    }
    ~PossibleValues() override { test::resetViewerState(); }

    // The target is set on the spatial form before the builder is fetched, so the builder opens on
    // it; target 0 is the catalogue.
    frmQuery *open(int target = 0)
    {
        spatial->setCombo2ListIndex(target);
        return ui::Forms::get<frmQuery>();
    }

    // On a missing field, ASSERT_GE returns from this helper only, and the test goes on with the
    // old field.
    static void chooseField(frmQuery *q, const QString &field)
    {
        const int index = q->cboField->findText(field);
        ASSERT_GE(index, 0) << field.toStdString();
        q->setcboFieldListIndex(index);
    }

    /// Gives the first features of the towns layer these STATUS values and deletes the others.
    map::FeatureSetPtr setTownStatuses(const QStringList &values)
    {
        // The n-th given value goes to the n-th feature in row order, each through an Edit and
        // Update pair.
        map::FeatureSetPtr towns = spatial->Map1->Layers().Item(kTownsTarget)->Records();
        towns->MoveFirst();
        for (const QString &value : values) {
            towns->Edit();
            towns->Fields(QStringLiteral("STATUS")).setValue(value);
            towns->Update();
            towns->MoveNext();
        }
        // The loop relies on Delete leaving the cursor on the next row; every feature after the
        // given values is removed.
        while (!towns->Eof())
            towns->Delete();
        // A fresh record set from the layer, so callers start at the first of the rows left.
        return spatial->Map1->Layers().Item(kTownsTarget)->Records();
    }
};

TEST_F(PossibleValues, CatalogueFieldListsItsDistinctValuesAndThePickedValueMakesACriterion)
{
    frmQuery *q = open();
    chooseField(q, "Edition");
    // Cleared so the search below finds the statement issued by this press only.
    viewer::CatalogueDb->statementLog().clear();
    q->cmdGetValues->click();

    // Only distinct values are listed, and the first one becomes the current text.
    EXPECT_EQ(entries(q->cboValue), (QStringList{"2nd ed.", "Revised"}));
    EXPECT_EQ(q->cboValue->currentText(), "2nd ed.");
    EXPECT_EQ(q->statusPanel()->text(), "Ready");
    EXPECT_EQ(services.screen.MousePointer(), ui::Pointer::Default);
    const auto sql = viewer::CatalogueDb->statementLog().originalStatements();
    EXPECT_NE(std::find(sql.begin(), sql.end(), QStringLiteral("SELECT DISTINCT Edition FROM master;")), sql.end());

    q->cmdAnd->click();
    EXPECT_EQ(q->txtCriteria[0]->Text(), "Edition = '2nd ed.'");
    // The second box holds the readable form of the criterion, without quotes.
    EXPECT_EQ(q->txtCriteria[1]->Text(), "Edition = 2nd ed.");

    // A new field empties the list.
    chooseField(q, "Volume ID");
    EXPECT_EQ(q->cboValue->count(), 0);
    q->cmdGetValues->click();
    EXPECT_GT(q->cboValue->count(), 0);
    EXPECT_FALSE(q->cboValue->itemText(0).isEmpty());
}

TEST_F(PossibleValues, MemoFieldsAndTheShapeFieldAreRefused)
{
    frmQuery *q = open();
    chooseField(q, "Title");
    q->cmdGetValues->click();
    EXPECT_EQ(services.messages.texts(),
              QStringList{"The field Title is a memo field which cannot have individual values listed"});
    EXPECT_EQ(services.messages.messages().back().pointer, ui::Pointer::Default);
    EXPECT_EQ(q->cboValue->count(), 0);
    // After a refusal the panel keeps the wait text; it does not return to Ready.
    EXPECT_EQ(q->statusPanel()->text(), "Getting Possible Values, please wait...");
    q->Unload();
    // Unloaded forms are deleted so the next open builds a fresh builder on the towns target.
    ui::Forms::deleteUnloaded();

    q = open(kTownsTarget);
    chooseField(q, "Shape");
    q->cmdGetValues->click();
    EXPECT_EQ(services.messages.texts().back(), "Cannot perform a text query on a Shape field");
    EXPECT_EQ(q->cboValue->count(), 0);
}

TEST_F(PossibleValues, SpatialReferenceValuesComeFromTheReferencesOrTheSelection)
{
    frmQuery *q = open();
    chooseField(q, "Spatial Reference");
    q->cmdGetValues->click();
    EXPECT_TRUE(entries(q->cboValue).contains("Lakes: VANISHED LAKE"));
    q->Unload();
    ui::Forms::deleteUnloaded();

    // From a selection whose records have no spatial reference: an empty list, and "Ready".
    viewer::CatalogueDb->Execute("INSERT INTO catseltable SELECT * FROM master WHERE ciid = 'X00000'");
    // A catalogue selection with the catalogue as target enables From, so values come from the
    // selected records only.
    viewer::CatalogueSelection = viewer::CatalogueDb->OpenRecordset("catseltable");
    viewer::SelectionTarget = "Catalogue";
    q = ui::Forms::get<frmQuery>();
    ASSERT_TRUE(q->opFROM->isEnabled());
    q->opFROM->setChecked(true);
    chooseField(q, "Spatial Reference");
    q->cmdGetValues->click();
    EXPECT_EQ(q->cboValue->count(), 0);
    EXPECT_EQ(q->cboValue->currentText(), "");
    EXPECT_EQ(q->statusPanel()->text(), "Ready");
}

TEST_F(PossibleValues, LayerValuesSkipEmptiesAndRepeatsInRowOrderAndListSorted)
{
    struct Case
    {
        QStringList statuses;
        QStringList listed;
    };
    // Each case gives the STATUS values in row order and the expected list; an empty value is
    // never listed, and all-empty rows give an empty list.
    const Case cases[] = {
        {{"Lake", "Lake", "", "River", "Lake"}, {"Lake", "Lake", "River"}},
        // The first value "Junk" is taken as already listed; a later one is not.
        {{"Junk", "lake", "Junk", "", "River"}, {"Junk", "lake", "River"}},
        {{"", "", ""}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statuses.join(',').toStdString());
        setTownStatuses(c.statuses);
        frmQuery *q = open(kTownsTarget);
        chooseField(q, "STATUS");
        q->cmdGetValues->click();
        EXPECT_EQ(entries(q->cboValue), c.listed);
        // QStringList::value(0) gives an empty string for an empty list, matching the empty value
        // box.
        EXPECT_EQ(q->cboValue->currentText(), c.listed.value(0));
        EXPECT_EQ(q->CurrentField, "STATUS");
        q->Unload();
        ui::Forms::deleteUnloaded();
    }
}

TEST_F(PossibleValues, LayerModeFromListsTheCurrentLayerSelection)
{
    map::FeatureSetPtr towns = setTownStatuses({"Lake", "Lake", "Town", "River", "Lake"});
    spatial->setCombo2ListIndex(kTownsTarget);
    viewer::SelectionTarget = spatial->Combo2->currentText();
    // Positions 2 and 3, counted from zero, hold Town and River; the expected list is sorted.
    viewer::ResultFeatures = map::FeatureSet::create(towns->dataSet(), {2, 3});

    frmQuery *q = ui::Forms::get<frmQuery>();
    ASSERT_TRUE(q->opFROM->isEnabled());
    q->opFROM->setChecked(true);
    chooseField(q, "STATUS");
    q->cmdGetValues->click();
    EXPECT_EQ(entries(q->cboValue), (QStringList{"River", "Town"}));

    // Numbers are listed in their text form.
    chooseField(q, "featureid");
    q->cmdGetValues->click();
    // Two selected features give two entries.
    EXPECT_EQ(entries(q->cboValue).size(), 2);
    bool number = false;
    q->cboValue->itemText(0).toInt(&number);
    EXPECT_TRUE(number);

    // No layer selection: nothing to list.
    viewer::ResultFeatures.reset();
    q->cmdGetValues->click();
    EXPECT_EQ(q->cboValue->count(), 0);
    EXPECT_EQ(q->statusPanel()->text(), "Ready");
}

} // namespace
