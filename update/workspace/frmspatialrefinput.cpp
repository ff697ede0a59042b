/*
 * Runs the dialog that names the pending polygon `NewReferenceShape` with a category and an entry,
 * then stores it as a new spatial reference. Load copies frmSpatial's category list and its
 * selection. OK first checks the entry and the polygon, then checks that the built link fits both
 * reference layers and is new in georef. It then picks the next number and calls storeReference.
 * Only a successful store clears the pending polygon, passes the chosen category back to
 * frmSpatial and unloads. Cancel drops the polygon and unloads.
 */
#include "update/workspace/frmspatialrefinput.h"

#include "update/start/general.h"
#include "update/workspace/categories.h"
#include "update/workspace/frmspatial.h"
#include "update/workspace/hourglass.h"
#include "update/workspace/spatialrefs.h"

#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "shared/designfont.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvis::update {

namespace {

using ui::placed;

const QString kUniqueEntry = QStringLiteral("This spatial reference must have a unique Entry name");
const QString kNoPolygon = QStringLiteral("Use Polygon Tool to Create a Spatial Reference area first");

} // namespace

frmSpatialRefInput::frmSpatialRefInput() : Form(QStringLiteral("frmSpatialRefInput"))
{
    setCaption(QStringLiteral("Spatial Reference Data Input"));
    setFont(shared::sansSerifFont(8.25));
    Move(0, 0, 4680, 2205);

    Label1 = placed(new QLabel(QStringLiteral("Category"), this), QStringLiteral("Label1"), 120, 120, 1215, 255);
    Combo1 = placed(new QComboBox(this), QStringLiteral("Combo1"), 120, 375, 4440, 315);
    Label2 = placed(new QLabel(QStringLiteral("Entry"), this), QStringLiteral("Label2"), 120, 840, 1215, 255);
    Text1 = placed(new QLineEdit(this), QStringLiteral("Text1"), 120, 1095, 4440, 315);
    CMDOK = placed(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("CMDOK"), 120, 1680, 1215, 375);
    cmdCancel = placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"), 3345, 1680, 1215,
                       375);
    setTabOrder(Combo1, Text1);
    setTabOrder(Text1, CMDOK);
    setTabOrder(CMDOK, cmdCancel);

    connect(CMDOK, &QPushButton::clicked, this, ui::guarded([this] { CMDOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, ui::guarded([this] { cmdCancel_Click(); }));
}

void frmSpatialRefInput::Form_Load()
{
    Text1->clear();
    // Items are copied in their order, so an index here names the same category in frmSpatial's
    // list.
    const QComboBox *categories = ui::Forms::get<frmSpatial>()->CAT_lst;
    for (int i = 0; i < categories->count(); ++i)
        Combo1->addItem(categories->itemText(i));
    Combo1->setCurrentIndex(categories->currentIndex());
}

void frmSpatialRefInput::CMDOK_Click()
{
    if (Text1->text().isEmpty()) {
        ui::msgBox(kUniqueEntry);
        return;
    }
    // The dialog does not wait: the polygon may have been given up or replaced by a failed drawing.
    if (NewReferenceShape.isNull()) {
        ui::msgBox(kNoPolygon);
        return;
    }
    HourglassGuard hourglass;
    // Category numbers start at 1: the first item, index 0, is category 1.
    const int category = Combo1->currentIndex() + 1;
    const QString link = referenceLink(Text1->text(), category);

    // A link cut to fit its field would lose its category number.
    for (const map::MapLayerPtr &layer : {GeorefLayer, UpdGeorefLayer}) {
        // Both layers are checked before anything is stored, because one refusing layer would
        // otherwise leave the layers disagreeing.
        if (linkFits(*layer, link))
            continue;
        // The pointer is put back before each message, so the message is not shown under the
        // hourglass.
        hourglass.restore();
        const int width = linkFieldWidth(*layer);
        // Room left for the entry once the link's category suffix is counted: with width 20 and
        // category 12, "_12" takes 3, leaving 17.
        const int room = width - int(QStringLiteral("_%1").arg(category).size());
        // A field with no width, or a link refused for another reason, gets the general message
        // instead of a length.
        if (width > 0 && link.toUtf8().size() > width)
            ui::msgBox(QStringLiteral("This Entry name is too long: in this category it may have at most %1 characters.")
                           .arg(room));
        else
            ui::msgBox(QStringLiteral("This Entry name cannot be stored in %1.").arg(layer->Name()));
        return;
    }

    // The check is exact and case-sensitive, and it looks only at georef.
    if (georefHoldsLink(*GeorefLayer, link)) {
        hourglass.restore();
        Text1->clear();
        ui::msgBox(kUniqueEntry);
        return;
    }

    // No number comes back when the highest number in use already fills 32 bits.
    const std::optional<qint32> unique = nextReferenceUnique(*GeorefLayer, *UpdGeorefLayer, *CatalogueDb);
    if (!unique) {
        hourglass.restore();
        ui::msgBox(QStringLiteral("No spatial reference number is left: the highest number is already in use."));
        return;
    }
    const QString refused = storeReference(*GeorefLayer, *UpdGeorefLayer, NewReferenceShape, link, *unique,
                                           CatalogueDb.get());
    if (!refused.isEmpty()) {
        // Nothing was stored: the polygon stays pending and the dialog open.
        hourglass.restore();
        ui::msgBox(refused, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation);
        return;
    }
    // The polygon is cleared only after both records stand, so a failed store can be retried with
    // the same shape.
    NewReferenceShape = map::Shape();

    frmSpatial *spatial = ui::Forms::get<frmSpatial>();
    spatial->setCatListIndex(Combo1->currentIndex());
    Unload();
    hourglass.restore();
    // The pointer is set to the default even if the guard found another one.
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmSpatialRefInput::cmdCancel_Click()
{
    NewReferenceShape = map::Shape();
    Unload();
}

} // namespace korvis::update
