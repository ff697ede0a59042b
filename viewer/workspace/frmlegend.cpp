/*
 * Builds the legend window and fills it with one entry per map layer. The constructor sizes the
 * window, makes the list view and loads a legend picture for each layer into ImageList1. Form_Load
 * then sets the list to large icons in one scrolling column, adds an item per layer (its picture
 * and the layer table's legend text), and centres the window.
 */
#include "viewer/workspace/frmlegend.h"

#include "shared/designfont.h"

#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "shared/artwork.h"
#include "shared/layertable.h"

#include <QBitmap>
#include <QListWidget>
#include <QPixmap>

namespace korvis::viewer {

namespace {

// The window's size in twips, which is also its minimum size.
constexpr double kClientWidth = 1860;
constexpr double kClientHeight = 4230;

/// The list pictures are drawn on white; this grey marks the pixels that let the ground show.
const QColor kMaskColor(192, 192, 192);

} // namespace

frmLegend::frmLegend() : Form(QStringLiteral("frmLegend"))
{
    setCaption(QStringLiteral("Legend"));
    setWindowIcon(QIcon(QPixmap::fromImage(shared::windowIcon())));
    setFont(shared::sansSerifFont(8.25));
    Move(0, 0, kClientWidth, kClientHeight);
    setMinimumTwipsSize(kClientWidth, kClientHeight);

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ui::setTwipsGeometry(*ListView1, 0, 30, 1815, 4185);

    for (int layer = 0; layer < shared::kLayerCount; ++layer)
        ImageList1 << shared::legendPicture(layer);
}

void frmLegend::Form_Load()
{
    ColumnHeaders = {QStringLiteral("Theme")};
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(shared::kLegendPictureSize);
    ListView1->setMovement(QListView::Static);
    // One icon under the other, scrolling: the list is narrower than two icons with their texts.
    ListView1->setFlow(QListView::TopToBottom);
    ListView1->setWrapping(false);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWordWrap(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);

    const auto rows = shared::layerTable();
    for (int k = 1; k <= shared::kLayerCount; ++k) {
        // Picture k - 1 and row k - 1 describe the same layer, so the entries follow layer order.
        QPixmap picture = QPixmap::fromImage(ImageList1.at(k - 1));
        // Pixels of the mask grey become transparent, so the list's ground shows through.
        picture.setMask(picture.createMaskFromColor(kMaskColor));
        new QListWidgetItem(QIcon(picture), rows[std::size_t(k - 1)].legendText, ListView1);
    }

    // Centres the window: a 15360-twip-wide screen gives (15360 - 1860) / 2 = 6750 as its left
    // edge.
    Move((ui::screen().Width() - Width()) / 2.0, (ui::screen().Height() - Height()) / 2.0);
}

} // namespace korvis::viewer
