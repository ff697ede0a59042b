/*
 * Builds and runs the parts that the feature viewer and the effect viewer share: the id list, the
 * attribute text, the map button row and its handlers. Form_Load fills the list from
 * ResultFeatures with signals blocked, then chooses row 0 through setListIndex, which runs the
 * list click once. findViewedFeature and presentViewedFeature set and show the global
 * ViewedFeatures, which Flash and Zoom To Graphic read later. Print reads the list's current item
 * and the held text in mText. buildRecordControls must run before buildMapButtons, because
 * buildMapButtons connects lstListBox.
 */
#include "recordviewform.h"

#include "recordview.h"

#include "viewer/catalogue/printframe.h"
#include "shared/designfont.h"
#include "viewer/start/general.h"
#include "viewer/start/textwrap.h"
#include "viewer/workspace/frmspatial.h"

#include "shared/artwork.h"

#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/listclick.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/printer.h"
#include "platform/ui/printjob.h"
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

// Number of flashes passed to FlashShape, both when a feature is presented and on Flash Graphic.
constexpr int kFlashTimes = 3;

} // namespace

RecordViewForm::RecordViewForm(const QString &name) : Form(name)
{
    setCaption(name);
    setFont(shared::sansSerifFont(8.25));
}

QPushButton *RecordViewForm::makeButton(const char *name, const QString &caption, double left, double top)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    // Every button gets the same 1095 x 375 twips size, so the row's lefts (120, 1275, 2430, ...)
    // step 1155 twips and leave a 60-twip gap between buttons.
    ui::setTwipsGeometry(*b, left, top, 1095, 375);
    return b;
}

void RecordViewForm::buildRecordControls()
{
    Label1 = new QLabel(QStringLiteral("Feature ID"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ui::setTwipsGeometry(*Label1, 120, 60, 1215, 255);

    lstListBox = new QListWidget(this);
    lstListBox->setObjectName(QStringLiteral("lstListBox"));
    // Rows stay in insertion order, so row k is the k-th feature that Form_Load read from
    // ResultFeatures.
    lstListBox->setSortingEnabled(false);
    ui::setTwipsGeometry(*lstListBox, 120, 330, 1215, 1935);

    txtText = new QPlainTextEdit(this);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui::setTwipsGeometry(*txtText, 1440, 60, 4500, 2205);
}

void RecordViewForm::buildMapButtons(double top)
{
    cmdZOOM = makeButton("cmdZOOM", QStringLiteral("Zoom To Graphic"), 120, top);
    CMDFlash = makeButton("CMDFlash", QStringLiteral("Flash Graphic"), 1275, top);
    CMDZoomOut = makeButton("CMDZoomOut", QStringLiteral("Zoom Out"), 2430, top);
    CMDFullExtent = makeButton("CMDFullExtent", QStringLiteral("Full Extent"), 3585, top);
    cmdPrint = makeButton("cmdPrint", QStringLiteral("Print"), 4740, top);

    ZOApic = new QLabel(this);
    ZOApic->setObjectName(QStringLiteral("ZOApic"));
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture()));
    ZOApic->setVisible(false);

    // lstListBox must already exist here, so buildRecordControls has to be called first.
    ui::connectListClick(lstListBox, [this] { lstListBox_Click(); });
    connect(CMDFlash, &QPushButton::clicked, this, ui::guarded([this] { CMDFlash_Click(); }));
    connect(cmdZOOM, &QPushButton::clicked, this, ui::guarded([this] { cmdZOOM_Click(); }));
    connect(CMDZoomOut, &QPushButton::clicked, this, ui::guarded([this] { cmdZoomOut_Click(); }));
    connect(CMDFullExtent, &QPushButton::clicked, this, ui::guarded([this] { CMDFullExtent_Click(); }));
    connect(cmdPrint, &QPushButton::clicked, this, ui::guarded([this] { CMDprint_Click(); }));
}

void RecordViewForm::setText(const QString &text)
{
    // mText keeps the CR LF line ends for Text() and for printing; only the shown copy is changed,
    // so "a\r\nb" appears as the two lines "a" and "b".
    mText = text;
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtText->setPlainText(shown);
}

void RecordViewForm::setListIndex(int index)
{
    {
        // With signals blocked, the list's own click path stays silent, so the click below runs
        // exactly once, even when index is already the current row.
        const QSignalBlocker blocker(lstListBox);
        lstListBox->setCurrentRow(index);
    }
    // When no row ends up current, as on an empty list, no click runs.
    if (lstListBox->currentRow() >= 0)
        lstListBox_Click();
}

void RecordViewForm::Form_Load()
{
    cmdPrint->setEnabled(false);
    beforeLoad();
    {
        // Filling the list triggers no click while it is still incomplete.
        const QSignalBlocker blocker(lstListBox);
        if (ResultFeatures) {
            // Reads the whole result once from its first row, which leaves ResultFeatures at Eof.
            for (ResultFeatures->MoveFirst(); !ResultFeatures->Eof(); ResultFeatures->MoveNext())
                lstListBox->addItem(ResultFeatures->Fields(QStringLiteral("featureid")).valueText());
        }
    }
    ui::screen().setMousePointer(ui::Pointer::Default);
    // If the main window's combo shows "Stations", the caption becomes "Stations Browser".
    setCaption(recordsMainWindow().Combo2->currentText() + QStringLiteral(" Browser"));
    // An empty result lists nothing and chooses nothing.
    if (lstListBox->count() > 0)
        setListIndex(0);
}

void RecordViewForm::findViewedFeature(const QString &id)
{
    frmSpatial &spatial = recordsMainWindow();
    ViewedFeatures.reset();
    // The combo's index is used as the layer index, so its entries must follow the map's layer
    // order.
    const map::MapLayerPtr layer = spatial.Map1->Layers().Item(spatial.Combo2->currentIndex());
    // A feature that its data set gives no id is listed with an empty entry, which no id finds.
    bool whole = false;
    // The text must parse as a whole number: "42" searches "featureid = 42", while "A7" yields an
    // empty set on the layer's data set instead of a malformed expression.
    id.toLongLong(&whole);
    if (whole || !layer->dataSet())
        ViewedFeatures = layer->SearchExpression(QStringLiteral("featureid = ") + id);
    else
        ViewedFeatures = map::FeatureSet::create(layer->dataSet(), {});
    // On an empty set this leaves the set at Eof, which CMDFlash_Click checks before flashing.
    ViewedFeatures->MoveFirst();
}

void RecordViewForm::presentViewedFeature()
{
    map::MapControl &map = *recordsMainWindow().Map1;
    applyFullViewRule(map);
    map.TrackingLayer().Refresh(true);
    map.FlashShape(ViewedFeatures->shape(), kFlashTimes);
}

void RecordViewForm::CMDFlash_Click()
{
    // Returns without flashing when there is no set, or when the set holds no row or has moved off
    // its rows.
    if (!ViewedFeatures || ViewedFeatures->Eof() || ViewedFeatures->Bof())
        return;
    recordsMainWindow().Map1->FlashShape(ViewedFeatures->shape(), kFlashTimes);
}

void RecordViewForm::cmdZOOM_Click()
{
    map::MapControl &map = *recordsMainWindow().Map1;
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // Nothing shown (the last choice found no feature): nothing to zoom to.
    const std::optional<map::Rectangle> box = featuresBox(ViewedFeatures, zoomsToPoints());
    if (box) {
        map.setExtent(zoomTowards(*box, map.Extent()));
        map.TrackingLayer().Refresh(true);
    }
    // The shown feature stays the current row for Flash Graphic.
    if (ViewedFeatures)
        ViewedFeatures->MoveFirst();
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void RecordViewForm::cmdZoomOut_Click()
{
    map::MapControl &map = *recordsMainWindow().Map1;
    map::Rectangle view = map.Extent();
    // A 1.5 scale widens the view, so a 1000-unit-wide extent becomes 1500 wide.
    view.scale(1.5);
    map.setExtent(view);
}

void RecordViewForm::CMDFullExtent_Click()
{
    map::MapControl &map = *recordsMainWindow().Map1;
    map.setExtent(map.FullExtent());
    map.TrackingLayer().Refresh(true);
}

void RecordViewForm::CMDprint_Click()
{
    const QListWidgetItem *item = lstListBox->currentItem();
    // Prints nothing when no entry is chosen or when ShowPrintDialog returns false.
    if (!item || !ShowPrintDialog(CommonDialog1))
        return;
    const QString id = item->text();
    ui::runPrintJob([&] {
        ui::Printer &printer = ui::printer();
        // The heading leaves the label emphasis (underline) on down to the blank after the id line.
        const QString fontName = PrintPageHeading(ZOApic);
        printer.Print();
        printer.Print();
        printer.Print(QStringLiteral("Feature ID: ") + id);
        printer.Print();
        printer.setFontUnderline(false);
        // Empty attribute text prints neither a wrapped block nor the blank line after it.
        if (!mText.isEmpty()) {
            printer.Print(WrapText(mText));
            printer.Print();
        }
        PrintPageFooter(fontName);
    });
}

} // namespace korvis::viewer
