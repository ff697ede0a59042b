/*
 * Drives the effect record viewer through the shared record-viewer fixture: each test narrows a
 * layer of the sample basin to a result with search, opens the viewer modally with show, and
 * checks what it displays and enables. The viewer and the tests share global state, namely
 * ResultFeatures, ViewedFeatures, CatalogueSelection, SelectionTarget, Qry3Def and the catalogue's
 * selection tables, so each check reads those globals as the viewer left them. Relation buttons
 * are summed up as a five-character string so one comparison covers all five buttons. Following a
 * relation is checked to switch the search target, refill the selection table and reload the
 * viewer.
 */
#include "tests/common/trackingdrawlog.h"
#include "tests/viewer/recordviewerfixture.h"

#include "viewer/catalogue/frmbrowser.h"
#include "viewer/records/frmvieweffectrecord.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmviewtext.h"

#include "platform/engine/database.h"
#include "platform/engine/querydef.h"
#include "platform/engine/recordset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace korvis;
using namespace korvis::viewer;

namespace {

// Indexes into the map's layer list, used both as the search target's combo index and to pick the
// layer that is searched.
constexpr int kStations = 1;
constexpr int kStudies = 2;
constexpr int kStressors = 3;

using test::listTexts;

/// Which relation buttons are enabled, in their row order: Stressor(s), Study(s), Study Source,
/// Study Detail, Station(s).
QString enabledButtons(const frmViewEffectRecord &v)
{
    QString out;
    // Each button adds one character, 1 if enabled and 0 if not, so a station with stressor,
    // study, source and detail but no station link reads 11110.
    for (const QPushButton *b : {v.CMDstressor, v.CMDstudy, v.CMDbrowser, v.CMDDetail, v.CMDstation})
        out += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

QList<int> selectedFeatureIds()
{
    QList<int> ids;
    // Sorted so that the comparison with an expected list does not depend on insertion order.
    auto rs = CatalogueDb->OpenRecordset(QStringLiteral("SELECT featureid FROM g_seltable ORDER BY featureid"));
    for (; !rs->EOF_(); rs->MoveNext())
        ids << rs->Fields(QStringLiteral("featureid")).Value().toInt();
    return ids;
}

QStringList catalogueSelectionIds()
{
    QStringList ids;
    // Unsorted; the callers compare it only with an empty or a one-entry list.
    auto rs = CatalogueDb->OpenRecordset(QStringLiteral("SELECT CiId FROM catseltable"));
    for (; !rs->EOF_(); rs->MoveNext())
        ids << rs->Fields(QStringLiteral("CiId")).Value().toString();
    return ids;
}

/// The main window on a copy of the sample basin, whose aquatic-impact layers hold every kind of
/// relation: stressor 1 (unique 100) has stations 1 to 3 and studies 1 and 17; station 1 names
/// stressor 100 and study 500 and the source B00038 with study notes; station 51's source is not
/// in the catalogue; station 52 has no unique id.
struct EffectViewer : test::RecordViewerFixture<frmViewEffectRecord>
{
    /// As the searches do, also names the target as the selection's.
    void search(int index, const QString &expression)
    {
        RecordViewerFixture::search(index, expression);
        // The fixture's search only sets the combo index, so copying its text keeps
        // SelectionTarget matching the target; the relation test later checks that this value is
        // restored.
        SelectionTarget = spatial->Combo2->currentText();
    }

    // Reads the current record of ViewedFeatures, so it must only be called while a feature is
    // shown.
    static int shownId() { return ViewedFeatures->Fields(QStringLiteral("featureid")).Value().toInt(); }
};

} // namespace

TEST_F(EffectViewer, EnablesTheRelationsTheFeatureHas)
{
    struct Case
    {
        const char *name;
        int index;
        int featureId;
        const char *buttons;  // Stressor(s) Study(s) Study Source Study Detail Station(s)
    };
    // Each row pairs a feature with its expected button string. Station 51 shows that a source is
    // offered even when its other relations hold 0, and stressor 3 shows that a detail row with
    // Null notes still enables Study Detail.
    const std::vector<Case> cases = {
        {"station with stressor, study and notes", kStations, 1, "11110"},
        {"station whose relations hold 0", kStations, 51, "00100"},
        {"station without a source", kStations, 4, "11000"},
        {"station with a source but no detail row", kStations, 2, "10100"},
        {"stressor without source, with studies and stations", kStressors, 1, "01001"},
        {"stressor with studies only", kStressors, 9, "01000"},
        {"stressor whose detail row has Null notes", kStressors, 3, "01111"},
        {"study with stressor and stations", kStudies, 1, "10001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        search(c.index, QStringLiteral("featureid = %1").arg(c.featureId));
        show([&](frmViewEffectRecord &v) {
            EXPECT_EQ(shownId(), c.featureId);
            EXPECT_EQ(enabledButtons(v), QString::fromLatin1(c.buttons));
            EXPECT_TRUE(v.cmdPrint->isEnabled());
        });
        // After each show no message was raised and the pointer was put back to the default, so a
        // busy pointer left by the load fails here.
        EXPECT_TRUE(services.messages.texts().isEmpty());
        EXPECT_EQ(services.screen.changes().back(), ui::Pointer::Default);
    }
}

TEST_F(EffectViewer, ShowsTheAttributesAndKeepsTheMembers)
{
    // The ids are listed ascending whatever order the expression names them in, so row 1 is
    // feature 2.
    search(kStressors, QStringLiteral("featureid = 2 or featureid = 1"));
    show([&](frmViewEffectRecord &v) {
        EXPECT_EQ(v.Caption(), QStringLiteral("Aquatic Impact Stressors Browser"));
        EXPECT_EQ(listTexts(v.lstListBox), (QStringList{"1", "2"}));
        // Changing the row loads the second feature at once, so its name, unique id and citation
        // are read straight after.
        v.lstListBox->setCurrentRow(1);
        EXPECT_EQ(v.FeatureName, QStringLiteral("Caribou Shaft Sewage lagoon"));
        EXPECT_EQ(v.FeatureUnique, QStringLiteral("101"));
        EXPECT_EQ(v.StudyCitId, QStringLiteral("S00001"));
        const QString area = ViewedFeatures->Fields(QStringLiteral("AREA")).valueText();
        const QString perimeter = ViewedFeatures->Fields(QStringLiteral("PERIMETER")).valueText();
        // Measure fields carry their units, square kilometers for area and kilometers for
        // perimeter, and the perimeter line ends the text.
        EXPECT_TRUE(v.Text().endsWith(QStringLiteral("AREA: ") + area + QStringLiteral(" sq. kilometers.\r\nPERIMETER: ")
                                      + perimeter + QStringLiteral(" kilometers\r\n")));
        EXPECT_TRUE(v.Text().contains(QStringLiteral("\r\nNAME: Caribou Shaft Sewage lagoon\r\nUNIQUE: 101\r\nCITID: S00001\r\n")));
    });
}

TEST_F(EffectViewer, AFeatureWithoutUniqueIdOrNotFoundKeepsThePreviousTextAndOffersNoPrint)
{
    search(kStations, QStringLiteral("featureid = 1 or featureid = 52"));
    show([&](frmViewEffectRecord &v) {
        const QString first = v.Text();
        ASSERT_TRUE(first.contains(QStringLiteral("NAME: Station 1 - Ferguson")));

        // Feature 52 has no unique id. A message is raised while the hourglass still shows, the
        // text stays that of feature 1, and every relation button, print and the related
        // recordsets are cleared.
        v.lstListBox->setCurrentRow(1);
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No unique identifer for this record")});
        EXPECT_EQ(services.messages.messages().back().pointer, ui::Pointer::Hourglass);
        EXPECT_EQ(v.Text(), first);
        EXPECT_EQ(enabledButtons(v), QStringLiteral("00000"));
        EXPECT_FALSE(v.cmdPrint->isEnabled());
        EXPECT_FALSE(RelatedStressors);
        EXPECT_FALSE(RelatedStudies);
        EXPECT_FALSE(StudyDetailRecord);

        services.messages.clear();
        // An id that is not in the result is appended by hand to reach the not-found path; its
        // message runs the id straight on after the text.
        v.lstListBox->addItem(QStringLiteral("999"));
        v.lstListBox->setCurrentRow(2);
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No Records Found999")});
        EXPECT_EQ(v.Text(), first);
        EXPECT_EQ(enabledButtons(v), QStringLiteral("00000"));
        EXPECT_FALSE(v.cmdPrint->isEnabled());
    });
    // Once the viewer closes, the pointer is back to the default.
    EXPECT_EQ(services.screen.changes().back(), ui::Pointer::Default);
}

TEST_F(EffectViewer, FollowingRelationsReplacesTheResultAndReloads)
{
    // Starting from stressor 1, each click follows one relation. The record count is announced,
    // Combo2 moves to the related layer, g_seltable holds the related ids, and the viewer reloads
    // with the new caption, list and buttons.
    search(kStressors, QStringLiteral("featureid = 1"));
    const QString owner = SelectionTarget;
    show([&](frmViewEffectRecord &v) {
        v.CMDstation->click();
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("3 Record(s)")});
        EXPECT_EQ(spatial->Combo2->currentIndex(), kStations);
        EXPECT_FALSE(spatial->CHKbio->isEnabled());  // the target list's handler ran
        EXPECT_EQ(selectedFeatureIds(), (QList<int>{1, 2, 3}));
        EXPECT_EQ(v.Caption(), QStringLiteral("Aquatic Impact Stations Browser"));
        EXPECT_EQ(listTexts(v.lstListBox), (QStringList{"1", "2", "3"}));
        EXPECT_EQ(shownId(), 1);
        EXPECT_EQ(enabledButtons(v), QStringLiteral("11110"));
        ASSERT_TRUE(ResultFeatures);
        // ResultFeatures is replaced by the related features, which here are three stations.
        EXPECT_EQ(ResultFeatures->Count(), 3);

        services.messages.clear();
        v.CMDstudy->click();
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("1 Record(s)")});
        EXPECT_EQ(spatial->Combo2->currentIndex(), kStudies);
        EXPECT_EQ(selectedFeatureIds(), QList<int>{1});
        EXPECT_EQ(v.Caption(), QStringLiteral("Aquatic Impact Studies Browser"));
        EXPECT_EQ(shownId(), 1);
        EXPECT_EQ(enabledButtons(v), QStringLiteral("10001"));

        services.messages.clear();
        v.CMDstressor->click();
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("1 Record(s)")});
        EXPECT_EQ(spatial->Combo2->currentIndex(), kStressors);
        EXPECT_EQ(v.Caption(), QStringLiteral("Aquatic Impact Stressors Browser"));
        EXPECT_EQ(enabledButtons(v), QStringLiteral("01001"));
    });
    // Following relations inside the viewer leaves the selection target as the search set it.
    EXPECT_EQ(SelectionTarget, owner);
    ASSERT_TRUE(ResultFeatures);
    EXPECT_EQ(ResultFeatures->Count(), 1);
    // The result is drawn in magenta, the shown feature in green.
    test::TrackingDrawLog drawLog(map());
    // Redrawing the tracking layer after close must draw the result's feature set in magenta.
    map().TrackingLayer().Refresh(true);
    bool magenta = false;
    for (const auto &call : drawLog.calls())
        magenta = magenta || (call.featureSet && call.color == QColor(255, 0, 255));
    EXPECT_TRUE(magenta);
}

TEST_F(EffectViewer, StudyDetailShowsTheWrappedNotesUnderTheFeatureName)
{
    auto notes = CatalogueDb->OpenRecordset(QStringLiteral("SELECT Notes FROM StudyDetail WHERE CitId = 'B00038'"));
    // The expected notes are read and wrapped the same way the viewer wraps them. They must not be
    // empty, so the first case cannot pass on an empty text.
    const QString expected = WrapTextLines(notes->Fields(QStringLiteral("Notes")).Value().toString());
    ASSERT_FALSE(expected.isEmpty());

    struct Case
    {
        int index;
        int featureId;
        QString title;
        QString text;
    };
    const std::vector<Case> cases = {
        {kStations, 1, QStringLiteral("Station 1 - Ferguson"), expected},
        {kStressors, 3, QStringLiteral("Tarrow Falls Pulp Mill Flow regulation"), QString()},  // Null notes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.featureId);
        search(c.index, QStringLiteral("featureid = %1").arg(c.featureId));
        bool shownText = false;
        show([&](frmViewEffectRecord &v) {
            // Registered before the click so the modal text form is handled when the click opens
            // it; shownText proves that it opened.
            services.modal.expect<frmViewText>([&](frmViewText &t) {
                shownText = true;
                EXPECT_EQ(t.Caption(), QStringLiteral("Study Details"));
                EXPECT_EQ(t.lblTitle->text(), c.title);
                EXPECT_EQ(t.Text(), c.text);
            });
            v.CMDDetail->click();
        });
        EXPECT_TRUE(shownText);
    }
}

TEST_F(EffectViewer, StudySourceShowsTheCatalogueRecordAndRestoresTheSelection)
{
    // A catalogue selection of two records the user had before.
    CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM master WHERE CiId IN ('B00001', 'B00002')"));
    // The recordset that is open before the click is kept so the test can check that the viewer
    // puts back this very object.
    auto before = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
    CatalogueSelection = before;
    search(kStations, QStringLiteral("featureid = 1"));

    int browsers = 0;
    show([&](frmViewEffectRecord &v) {
        // Pressed twice to show that a second press neither fails nor leaves a second qry3 query
        // definition.
        for (int press = 0; press < 2; ++press) {
            services.modal.expect<frmBrowser>([&](frmBrowser &b) {
                ++browsers;
                // While the browser is open it shows only the study's source, B00038, as its one
                // record.
                EXPECT_EQ(b.lblTotalRecords->text(), QStringLiteral("1"));
                EXPECT_EQ(CurrentRecord, 1);
                EXPECT_EQ(CatalogueSelection->Fields(QStringLiteral("CiId")).Value().toString(), QStringLiteral("B00038"));
            });
            v.CMDbrowser->click();
            // After the browser closes, CatalogueSelection is the earlier recordset again, while
            // catseltable now holds only the source's id.
            EXPECT_EQ(CatalogueSelection, before);
            EXPECT_EQ(catalogueSelectionIds(), QStringList{QStringLiteral("B00038")});
            ASSERT_TRUE(Qry3Def);
            EXPECT_EQ(Qry3Def->SQL(), QStringLiteral("SELECT * FROM master where ciid = 'B00038'"));
            // Exactly one stored query named qry3, in any letter case, exists after each press.
            EXPECT_EQ(CatalogueDb->QueryDefs().names().filter(QStringLiteral("qry3"), Qt::CaseInsensitive).size(), 1);
        }
    });
    EXPECT_EQ(browsers, 2);
    // The browser's load drops the layer result.
    EXPECT_FALSE(ResultFeatures);
}

TEST_F(EffectViewer, StudySourceMissingFromTheCatalogueIsReported)
{
    search(kStations, QStringLiteral("featureid = 51"));
    // Station 51's source is not in the catalogue: the viewer reports it, opens no browser, and
    // leaves catseltable empty and CatalogueSelection unchanged.
    const auto before = CatalogueSelection;
    show([&](frmViewEffectRecord &v) {
        v.CMDbrowser->click();
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No record found for this study in the catalogue")});
        EXPECT_TRUE(catalogueSelectionIds().isEmpty());
        EXPECT_EQ(CatalogueSelection, before);
    });
    EXPECT_TRUE(services.modal.shown().filter(QStringLiteral("frmBrowser")).isEmpty());
}

TEST_F(EffectViewer, ACatalogueIdWithAQuoteIsQuotedInEveryStatement)
{
    // Give station 51 a source id with an apostrophe.
    auto station = map().Layers().Item(kStations)->SearchExpression(QStringLiteral("featureid = 51"));
    // Edit, set and Update write the new citation into the layer's own record before the search
    // reads it.
    station->Edit();
    station->Fields(QStringLiteral("CITID")).setValue(QStringLiteral("B'00038"));
    station->Update();

    search(kStations, QStringLiteral("featureid = 51"));
    show([&](frmViewEffectRecord &v) {
        EXPECT_EQ(v.StudyCitId, QStringLiteral("B'00038"));
        EXPECT_EQ(enabledButtons(v), QStringLiteral("00100"));
        v.CMDbrowser->click();
        // The apostrophe is doubled inside the SQL literal, and the id still finds no catalogue
        // record.
        EXPECT_EQ(Qry3Def->SQL(), QStringLiteral("SELECT * FROM master where ciid = 'B''00038'"));
        EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("No record found for this study in the catalogue")});
    });
}
