#include "frmvieweffectrecord.h"

#include "frmviewrecord.h"
#include "recordview.h"

#include "viewer/catalogue/frmbrowser.h"
#include "viewer/start/designfont.h"
#include "viewer/start/general.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmspatial.h"
#include "viewer/workspace/frmviewtext.h"

#include "shared/artwork.h"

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
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

namespace korvis::viewer {

namespace {

constexpr int kFlashTimes = 3;
constexpr int kStationsIndex = 1;
constexpr int kStudiesIndex = 2;
constexpr int kStressorsIndex = 3;

QPushButton *button(QWidget *parent, const char *name, const QString &caption, double left, double top)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    ui::setTwipsGeometry(*b, left, top, 1095, 375);
    return b;
}

bool hasRow(const map::FeatureSetPtr &features)
{
    return features && features->Count() > 0;
}

/// The text form of a field of the current feature found by name without regard to case, as the
/// component's field lookup does; empty when the layer has no such field.
QString fieldText(const map::FeatureSetPtr &features, const QString &name)
{
    if (features->fieldColumn(name) < 0)
        return {};
    return features->Fields(name).valueText();
}

/// Runs `work` in one transaction of the catalogue: all of it is written or none.
template <class Work>
void inCatalogueTransaction(Work &&work)
{
    CatalogueDb->BeginTrans();
    try {
        work();
    } catch (...) {
        CatalogueDb->Rollback();
        throw;
    }
    CatalogueDb->CommitTrans();
}

} // namespace

frmViewEffectRecord::frmViewEffectRecord() : Form(QStringLiteral("frmViewEffectRecord"))
{
    setCaption(QStringLiteral("frmViewEffectRecord"));
    setFont(sansSerifFont(8.25));

    Label1 = new QLabel(QStringLiteral("Feature ID"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ui::setTwipsGeometry(*Label1, 120, 60, 1215, 255);

    lstListBox = new QListWidget(this);
    lstListBox->setObjectName(QStringLiteral("lstListBox"));
    lstListBox->setSortingEnabled(false);
    ui::setTwipsGeometry(*lstListBox, 120, 330, 1215, 1935);

    txtText = new QPlainTextEdit(this);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui::setTwipsGeometry(*txtText, 1440, 60, 4500, 2205);

    Label2 = new QLabel(QStringLiteral("View Related:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ui::setTwipsGeometry(*Label2, 120, 2370, 1215, 255);

    CMDstressor = button(this, "CMDstressor", QStringLiteral("Stressor(s)"), 120, 2655);
    CMDstudy = button(this, "CMDstudy", QStringLiteral("Study(s)"), 1275, 2655);
    CMDbrowser = button(this, "CMDbrowser", QStringLiteral("Study Source"), 2430, 2655);
    CMDDetail = button(this, "CMDDetail", QStringLiteral("Study Detail"), 3585, 2655);
    CMDstation = button(this, "CMDstation", QStringLiteral("Station(s)"), 4740, 2655);

    cmdZOOM = button(this, "cmdZOOM", QStringLiteral("Zoom To Graphic"), 120, 3195);
    CMDFlash = button(this, "CMDFlash", QStringLiteral("Flash Graphic"), 1275, 3195);
    CMDZoomOut = button(this, "CMDZoomOut", QStringLiteral("Zoom Out"), 2430, 3195);
    CMDFullExtent = button(this, "CMDFullExtent", QStringLiteral("Full Extent"), 3585, 3195);
    cmdPrint = button(this, "cmdPrint", QStringLiteral("Print"), 4740, 3195);

    ZOApic = new QLabel(this);
    ZOApic->setObjectName(QStringLiteral("ZOApic"));
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture()));
    ZOApic->setVisible(false);

    connect(lstListBox, &QListWidget::currentRowChanged, this, ui::guarded([this] { lstListBox_Click(); }));
    connect(CMDFlash, &QPushButton::clicked, this, ui::guarded([this] { CMDFlash_Click(); }));
    connect(cmdZOOM, &QPushButton::clicked, this, ui::guarded([this] { cmdZOOM_Click(); }));
    connect(CMDZoomOut, &QPushButton::clicked, this, ui::guarded([this] { cmdZoomOut_Click(); }));
    connect(CMDFullExtent, &QPushButton::clicked, this, ui::guarded([this] { CMDFullExtent_Click(); }));
    connect(CMDstation, &QPushButton::clicked, this, ui::guarded([this] { CMDstation_Click(); }));
    connect(CMDstudy, &QPushButton::clicked, this, ui::guarded([this] { CMDstudy_Click(); }));
    connect(CMDstressor, &QPushButton::clicked, this, ui::guarded([this] { CMDstressor_Click(); }));
    connect(CMDDetail, &QPushButton::clicked, this, ui::guarded([this] { CMDDetail_Click(); }));
    connect(CMDbrowser, &QPushButton::clicked, this, ui::guarded([this] { CMDbrowser_click(); }));

    Move(2880, 1800, 6060, 3690);
}

void frmViewEffectRecord::setText(const QString &text)
{
    mText = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtText->setPlainText(shown);
}

void frmViewEffectRecord::setListIndex(int index)
{
    {
        const QSignalBlocker blocker(lstListBox);
        lstListBox->setCurrentRow(index);
    }
    if (lstListBox->currentRow() >= 0)
        lstListBox_Click();
}

void frmViewEffectRecord::Form_Load()
{
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    setCaption(QString());
    {
        const QSignalBlocker blocker(lstListBox);
        lstListBox->clear();
        if (ResultFeatures) {
            for (ResultFeatures->MoveFirst(); !ResultFeatures->Eof(); ResultFeatures->MoveNext())
                lstListBox->addItem(ResultFeatures->Fields(QStringLiteral("featureid")).valueText());
        }
    }
    setText(QString());
    ui::screen().setMousePointer(ui::Pointer::Default);
    setCaption(recordsMainWindow().Combo2->currentText() + QStringLiteral(" Browser"));
    // An empty result lists nothing and chooses nothing.
    if (lstListBox->count() > 0)
        setListIndex(0);
}

map::FeatureSetPtr frmViewEffectRecord::searchRelated(const QString &layerKey, const QString &field,
                                                      const QString &value) const
{
    // An empty or non-numeric relation value ties the feature to nothing; it is never put into the
    // expression as it stands.
    const std::optional<QString> number = expressionNumber(value);
    if (!number)
        return nullptr;
    return recordsMainWindow().Map1->Layers().Item(layerKey)->SearchExpression(field + QStringLiteral(" = ") + *number);
}

void frmViewEffectRecord::lstListBox_Click()
{
    QListWidgetItem *item = lstListBox->currentItem();
    if (!item)
        return;
    const QString id = item->text();
    frmSpatial &spatial = recordsMainWindow();
    map::MapControl &map = *spatial.Map1;

    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    for (QPushButton *b : {CMDstressor, CMDstudy, CMDbrowser, CMDDetail, CMDstation})
        b->setEnabled(false);
    RelatedStressors.reset();
    StudyDetailRecord.reset();
    RelatedStudies.reset();
    RelatedStations.reset();
    ViewedFeatures.reset();

    ViewedFeatures = map.Layers().Item(spatial.Combo2->currentIndex())->SearchExpression(QStringLiteral("featureid = ") + id);
    ViewedFeatures->MoveFirst();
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

    if (FeatureUnique.isEmpty()) {
        ui::msgBox(QStringLiteral("No unique identifer for this record"));
        ui::screen().setMousePointer(ui::Pointer::Default);
        return;
    }

    if (!StudyCitId.isEmpty()) {
        CMDbrowser->setEnabled(true);
        StudyDetailRecord = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM StudyDetail ")
                                                       + QStringLiteral("WHERE CitId = ") + engine::quoteSqlText(StudyCitId));
        if (!StudyDetailRecord->EOF_())
            CMDDetail->setEnabled(true);
    }

    setText(text);

    const QString target = spatial.Combo2->currentText();
    if (target != StressorsTargetTitle) {
        RelatedStressors = searchRelated(QStringLiteral("stressors"), QStringLiteral("Unique"),
                                         fieldText(ViewedFeatures, QStringLiteral("stressor")));
        CMDstressor->setEnabled(hasRow(RelatedStressors));
    }
    if (target == StressorsTargetTitle) {
        RelatedStudies = searchRelated(QStringLiteral("studys"), QStringLiteral("stressor"), FeatureUnique);
        CMDstudy->setEnabled(hasRow(RelatedStudies));
        RelatedStations = searchRelated(QStringLiteral("stations"), QStringLiteral("stressor"), FeatureUnique);
        CMDstation->setEnabled(hasRow(RelatedStations));
    } else if (target == StationsTargetTitle) {
        RelatedStudies = searchRelated(QStringLiteral("studys"), QStringLiteral("Unique"),
                                       fieldText(ViewedFeatures, QStringLiteral("study")));
        CMDstudy->setEnabled(hasRow(RelatedStudies));
    } else if (target == StudiesTargetTitle) {
        RelatedStations = searchRelated(QStringLiteral("stations"), QStringLiteral("study"), FeatureUnique);
        CMDstation->setEnabled(hasRow(RelatedStations));
    }

    applyFullViewRule(map);
    map.TrackingLayer().Refresh(true);
    map.FlashShape(ViewedFeatures->shape(), kFlashTimes);
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmViewEffectRecord::CMDFlash_Click()
{
    if (!ViewedFeatures || ViewedFeatures->Eof() || ViewedFeatures->Bof())
        return;
    recordsMainWindow().Map1->FlashShape(ViewedFeatures->shape(), kFlashTimes);
}

void frmViewEffectRecord::cmdZOOM_Click()
{
    map::MapControl &map = *recordsMainWindow().Map1;
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // A point's own extent has no size; the point box of the feature viewer gives it one.
    const std::optional<map::Rectangle> box = featuresBox(ViewedFeatures, true);
    if (box) {
        map.setExtent(zoomTowards(*box, map.Extent()));
        map.TrackingLayer().Refresh(true);
    }
    if (ViewedFeatures)
        ViewedFeatures->MoveFirst();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmViewEffectRecord::cmdZoomOut_Click()
{
    map::MapControl &map = *recordsMainWindow().Map1;
    map::Rectangle view = map.Extent();
    view.scale(1.5);
    map.setExtent(view);
}

void frmViewEffectRecord::CMDFullExtent_Click()
{
    map::MapControl &map = *recordsMainWindow().Map1;
    map.setExtent(map.FullExtent());
    map.TrackingLayer().Refresh(true);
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
    if (!ResultFeatures)
        return;
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    std::int32_t count = 0;
    inCatalogueTransaction([&] {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM g_seltable"));
        for (ResultFeatures->MoveFirst(); !ResultFeatures->Eof(); ResultFeatures->MoveNext()) {
            ++count;
            // featureid is the component's own integer, so its text is a plain number.
            CatalogueDb->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (")
                                 + ResultFeatures->Fields(QStringLiteral("featureid")).valueText() + QStringLiteral(")"));
        }
    });
    ui::msgBox(QString::number(count) + QStringLiteral(" Record(s)"));
    frmSpatial &spatial = recordsMainWindow();
    spatial.setCombo2ListIndex(index);
    spatial.Map1->TrackingLayer().Refresh(true);
    Form_Load();
}

void frmViewEffectRecord::CMDDetail_Click()
{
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
    const QStringList names = CatalogueDb->QueryDefs().names();
    for (const QString &name : names) {
        if (name.compare(QLatin1String("qry3"), Qt::CaseInsensitive) == 0)
            CatalogueDb->QueryDefs().Delete(name);
    }
    std::shared_ptr<engine::Recordset> remembered = std::move(CatalogueSelection);
    CatalogueSelection.reset();
    // The remembered selection comes back however the browser ends.
    struct Restore
    {
        std::shared_ptr<engine::Recordset> &target;
        std::shared_ptr<engine::Recordset> &saved;
        ~Restore() { target = std::move(saved); }
    } restore{CatalogueSelection, remembered};

    Qry3Def = CatalogueDb->CreateQueryDef(QStringLiteral("qry3"),
                                          QStringLiteral("SELECT * FROM master where ciid = ") + engine::quoteSqlText(StudyCitId));
    CatalogueSelection = Qry3Def->OpenRecordset(engine::dbOpenDynaset);
    inCatalogueTransaction([] {
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
        CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM qry3"));
    });
    if (!CatalogueSelection->EOF_()) {
        CurrentRecord = 1;
        ui::Forms::get<frmBrowser>()->showModal();
    } else {
        ui::msgBox(QStringLiteral("No record found for this study in the catalogue"));
    }
}

} // namespace korvis::viewer
