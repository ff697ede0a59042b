/*
 * Shows one feature of the aquatic-impact layers and leads from it to what is tied to it. The list
 * click finds the chosen feature, drops the previous relations, reads its name, unique id and
 * source id, and, by the main window's current target, searches the related stressors, studies or
 * stations, enabling only the buttons whose sets have rows. The station, study and stressor
 * buttons hand their set to ShowRelatedFeatures, which rewrites g_seltable, switches the main
 * window's target and reloads this window; the detail and browser buttons open the study notes and
 * the catalogue record of the source.
 */
#include "frmvieweffectrecord.h"

#include "platform/engine/transaction.h"

#include "recordview.h"

#include "viewer/catalogue/frmbrowser.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmspatial.h"
#include "viewer/workspace/frmviewtext.h"

#include "platform/engine/database.h"
#include "platform/engine/querydef.h"
#include "platform/engine/recordset.h"
#include "platform/engine/sqlquote.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace korvis::viewer {

namespace {

// Positions of the three aquatic-impact targets in the main window's target list, passed to
// setCombo2ListIndex.
constexpr int kStationsIndex = 1;
constexpr int kStudiesIndex = 2;
constexpr int kStressorsIndex = 3;

// False both for no set and for an empty one, so a failed search leaves its button off.
bool hasRow(const map::FeatureSetPtr &features)
{
    return features && features->Count() > 0;
}

/// The text form of a field of the current feature found by name without regard to case, as the
/// component's field lookup does; empty when the layer has no such field.
QString fieldText(const map::FeatureSetPtr &features, const QString &name)
{
    // The caller must pass a set standing on a feature; a missing field gives an empty text, which
    // searchRelated turns into no result.
    if (features->fieldColumn(name) < 0)
        return {};
    return features->Fields(name).valueText();
}

/// Runs `work` in one transaction of the catalogue: all of it is written or none.
template <class Work>
void inCatalogueTransaction(Work &&work)
{
    engine::inTransaction(*CatalogueDb, std::forward<Work>(work));
}

} // namespace

frmViewEffectRecord::frmViewEffectRecord() : RecordViewForm(QStringLiteral("frmViewEffectRecord"))
{
    buildRecordControls();

    Label2 = new QLabel(QStringLiteral("View Related:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ui::setTwipsGeometry(*Label2, 120, 2370, 1215, 255);

    CMDstressor = makeButton("CMDstressor", QStringLiteral("Stressor(s)"), 120, 2655);
    CMDstudy = makeButton("CMDstudy", QStringLiteral("Study(s)"), 1275, 2655);
    CMDbrowser = makeButton("CMDbrowser", QStringLiteral("Study Source"), 2430, 2655);
    CMDDetail = makeButton("CMDDetail", QStringLiteral("Study Detail"), 3585, 2655);
    CMDstation = makeButton("CMDstation", QStringLiteral("Station(s)"), 4740, 2655);

    buildMapButtons(3195);

    connect(CMDstation, &QPushButton::clicked, this, ui::guarded([this] { CMDstation_Click(); }));
    connect(CMDstudy, &QPushButton::clicked, this, ui::guarded([this] { CMDstudy_Click(); }));
    connect(CMDstressor, &QPushButton::clicked, this, ui::guarded([this] { CMDstressor_Click(); }));
    connect(CMDDetail, &QPushButton::clicked, this, ui::guarded([this] { CMDDetail_Click(); }));
    connect(CMDbrowser, &QPushButton::clicked, this, ui::guarded([this] { CMDbrowser_click(); }));

    Move(2880, 1800, 6060, 3690);
}

void frmViewEffectRecord::beforeLoad()
{
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // Nothing acts on the previous result: the buttons come on only for a feature shown.
    for (QPushButton *b : {CMDstressor, CMDstudy, CMDbrowser, CMDDetail, CMDstation})
        b->setEnabled(false);
    setCaption(QString());
    {
        const QSignalBlocker blocker(lstListBox);
        // Cleared with signals blocked so the emptying list does not run the click handler.
        lstListBox->clear();
    }
    setText(QString());
}

map::FeatureSetPtr frmViewEffectRecord::searchRelated(const QString &layerKey, const QString &field,
                                                      const QString &value) const
{
    // An empty or non-numeric relation value ties the feature to nothing; it is never put into the
    // expression as it stands.
    const std::optional<QString> number = expressionNumber(value);
    if (!number)
        return nullptr;
    // E.g. field "Unique" with value " 42 " searches the layer by "Unique = 42"; the value is used
    // trimmed.
    return recordsMainWindow().Map1->Layers().Item(layerKey)->SearchExpression(field + QStringLiteral(" = ") + *number);
}

void frmViewEffectRecord::lstListBox_Click()
{
    QListWidgetItem *item = lstListBox->currentItem();
    if (!item)
        return;
    const QString id = item->text();
    frmSpatial &spatial = recordsMainWindow();

    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // Print too: a lookup that fails must not print the previous feature under this id.
    for (QPushButton *b : {CMDstressor, CMDstudy, CMDbrowser, CMDDetail, CMDstation, cmdPrint})
        b->setEnabled(false);
    // The related sets and the study record are dropped first, so a handler reached after a failed
    // lookup finds nothing and returns instead of acting on the previous feature.
    RelatedStressors.reset();
    StudyDetailRecord.reset();
    RelatedStudies.reset();
    RelatedStations.reset();

    findViewedFeature(id);
    // When nothing matches, every button stays off and only the pointer is restored.
    if (ViewedFeatures->Eof()) {
        ui::msgBox(QStringLiteral("No Records Found") + id);
        ui::screen().setMousePointer(ui::Pointer::Default);
        return;
    }

    FeatureName.clear();
    FeatureUnique.clear();
    StudyCitId.clear();
    const QString text = featureAttributeText(ViewedFeatures, AttributeUnits{QStringLiteral(" sq. kilometers.")});
    FeatureName = attributeValueText(ViewedFeatures, QStringLiteral("NAME"));
    FeatureUnique = attributeValueText(ViewedFeatures, QStringLiteral("UNIQUE"));
    StudyCitId = attributeValueText(ViewedFeatures, QStringLiteral("CITID"));

    // Without UNIQUE the feature is not shown: its text stays empty, Print stays off and no
    // relation is searched.
    if (FeatureUnique.isEmpty()) {
        ui::msgBox(QStringLiteral("No unique identifer for this record"));
        ui::screen().setMousePointer(ui::Pointer::Default);
        return;
    }

    if (!StudyCitId.isEmpty()) {
        // The source button needs only a source id; the detail button also needs a StudyDetail row
        // for that id.
        CMDbrowser->setEnabled(true);
        StudyDetailRecord = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM StudyDetail ")
                                                       + QStringLiteral("WHERE CitId = ") + engine::quoteSqlText(StudyCitId));
        if (!StudyDetailRecord->EOF_())
            CMDDetail->setEnabled(true);
    }

    setText(text);
    cmdPrint->setEnabled(true);

    const QString target = spatial.Combo2->currentText();
    // Every target except stressors looks up the feature's stressor: its "stressor" value is
    // matched against the stressors' Unique field, e.g. a stressor value of 12 searches "Unique =
    // 12".
    if (target != StressorsTargetTitle) {
        RelatedStressors = searchRelated(QStringLiteral("stressors"), QStringLiteral("Unique"),
                                         fieldText(ViewedFeatures, QStringLiteral("stressor")));
        CMDstressor->setEnabled(hasRow(RelatedStressors));
    }
    if (target == StressorsTargetTitle) {
        // A stressor's studies and stations are the rows whose stressor field holds this feature's
        // UNIQUE.
        RelatedStudies = searchRelated(QStringLiteral("studys"), QStringLiteral("stressor"), FeatureUnique);
        CMDstudy->setEnabled(hasRow(RelatedStudies));
        RelatedStations = searchRelated(QStringLiteral("stations"), QStringLiteral("stressor"), FeatureUnique);
        CMDstation->setEnabled(hasRow(RelatedStations));
    } else if (target == StationsTargetTitle) {
        // A station points at its study by its "study" value, which is matched against the
        // studies' Unique field.
        RelatedStudies = searchRelated(QStringLiteral("studys"), QStringLiteral("Unique"),
                                       fieldText(ViewedFeatures, QStringLiteral("study")));
        CMDstudy->setEnabled(hasRow(RelatedStudies));
    } else if (target == StudiesTargetTitle) {
        // A study's stations are those whose study field holds the study's UNIQUE.
        RelatedStations = searchRelated(QStringLiteral("stations"), QStringLiteral("study"), FeatureUnique);
        CMDstation->setEnabled(hasRow(RelatedStations));
    }

    presentViewedFeature();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmViewEffectRecord::CMDstation_Click()
{
    ResultFeatures = RelatedStations;
    ShowRelatedFeatures(kStationsIndex);
}

void frmViewEffectRecord::CMDstudy_Click()
{
    ResultFeatures = RelatedStudies;
    ShowRelatedFeatures(kStudiesIndex);
}

void frmViewEffectRecord::CMDstressor_Click()
{
    ResultFeatures = RelatedStressors;
    ShowRelatedFeatures(kStressorsIndex);
}

void frmViewEffectRecord::ShowRelatedFeatures(int index)
{
    // A button whose set was never found does nothing.
    if (!ResultFeatures)
        return;
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // Every row is counted, so rows with a Null featureid are reported but not written: three rows
    // with one Null id report "3 Record(s)" and insert two.
    std::int32_t count = 0;
    // Emptying and refilling g_seltable happen in one transaction, so the table never holds a mix
    // of old and new ids.
    inCatalogueTransaction([&] {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM g_seltable"));
        for (ResultFeatures->MoveFirst(); !ResultFeatures->Eof(); ResultFeatures->MoveNext()) {
            ++count;
            // featureid is a whole number or Null (a feature whose data set gives it no id, which
            // cannot be found by one again).
            const QVariant id = ResultFeatures->Fields(QStringLiteral("featureid")).Value();
            if (id.isValid())
                CatalogueDb->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (")
                                     + QString::number(id.toLongLong()) + QStringLiteral(")"));
        }
    });
    ui::msgBox(QString::number(count) + QStringLiteral(" Record(s)"));
    frmSpatial &spatial = recordsMainWindow();
    // The target is switched and the tracking layer redrawn only after the table is written;
    // Form_Load then rebuilds this window for the new result.
    spatial.setCombo2ListIndex(index);
    spatial.Map1->TrackingLayer().Refresh(true);
    Form_Load();
}

void frmViewEffectRecord::CMDDetail_Click()
{
    // Does nothing unless the study record stands on a row.
    if (!StudyDetailRecord || StudyDetailRecord->EOF_() || StudyDetailRecord->BOF())
        return;
    frmViewText *viewer = ui::Forms::get<frmViewText>();
    viewer->setText(QString());
    viewer->setCaption(QStringLiteral("Study Details"));
    viewer->lblTitle->setText(FeatureName);
    // Null notes show as an empty text.
    viewer->setText(WrapTextLines(StudyDetailRecord->Fields(QStringLiteral("Notes")).Value().toString()));
    viewer->showModal();
}

void frmViewEffectRecord::CMDbrowser_click()
{
    // Only a shown feature with a source leads to the catalogue; never empty the user's selection
    // for nothing.
    if (StudyCitId.isEmpty() || !CMDbrowser->isEnabled())
        return;
    // The names are copied first, so deleting a query definition does not disturb the list being
    // walked; "qry3" in any case is removed so the name is free for CreateQueryDef.
    const QStringList names = CatalogueDb->QueryDefs().names();
    for (const QString &name : names) {
        if (name.compare(QLatin1String("qry3"), Qt::CaseInsensitive) == 0)
            CatalogueDb->QueryDefs().Delete(name);
    }
    // The current selection is set aside while the catalogue selection is taken over by qry3's
    // dynaset.
    std::shared_ptr<engine::Recordset> remembered = std::move(CatalogueSelection);
    CatalogueSelection.reset();
    // The remembered selection comes back however the browser ends.
    struct Restore
    {
        std::shared_ptr<engine::Recordset> &target;
        std::shared_ptr<engine::Recordset> &saved;
        // Runs when the function returns and puts the saved selection back over the one opened
        // here.
        ~Restore() { target = std::move(saved); }
    } restore{CatalogueSelection, remembered};

    Qry3Def = CatalogueDb->CreateQueryDef(QStringLiteral("qry3"),
                                          QStringLiteral("SELECT * FROM master where ciid = ") + engine::quoteSqlText(StudyCitId));
    CatalogueSelection = Qry3Def->OpenRecordset(engine::dbOpenDynaset);
    // catseltable is made to hold just the rows of qry3, within one transaction.
    inCatalogueTransaction([] {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM qry3"));
    });
    // The browser opens only when the source has a catalogue row, starting at CurrentRecord 1;
    // otherwise a message says so.
    if (!CatalogueSelection->EOF_()) {
        CurrentRecord = 1;
        ui::Forms::get<frmBrowser>()->showModal();
    } else {
        ui::msgBox(QStringLiteral("No record found for this study in the catalogue"));
    }
}

} // namespace korvis::viewer
