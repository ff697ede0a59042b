/*
 * Builds the controls the map windows share: a toolbar described by a table of positions, two
 * status-bar panels and a checkable layer list. buildMapToolbar loads the pictures first, so a
 * button finds its picture by the index of its key in imageKeys. toolbarAction later finds a
 * button by that same key, which is stored as the action's object name. The layer-list helpers
 * block the list's signals while they change it, so handlers connected to item changes do not run
 * for these changes.
 */
#include "shared/mapwindowcontrols.h"

#include "platform/ui/twips.h"
#include "shared/artwork.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>

namespace korvis::shared {

MapToolbar buildMapToolbar(QWidget *parent, const QStringList &imageKeys, QList<QImage> &images,
                           std::span<const ToolbarPosition> positions, double width, double height)
{
    // Pictures are appended in key order because the lookup below indexes images by a key's
    // position in imageKeys.
    for (const QString &key : imageKeys)
        images << toolbarImage(key);

    auto *toolbar = new QToolBar(parent);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setIconSize(kToolbarImageSize);
    toolbar->setMovable(false);
    ui::setTwipsGeometry(*toolbar, 0, 0, width, height);
    // The group belongs to the window, not the toolbar. Being exclusive, checking one tool
    // unchecks the others.
    auto *tools = new QActionGroup(parent);
    tools->setExclusive(true);
    for (const ToolbarPosition &position : positions) {
        const QString key = QString::fromLatin1(position.key);
        // A position with an empty key becomes a separator and gets no action.
        if (key.isEmpty()) {
            toolbar->addSeparator();
            continue;
        }
        // This is -1 when the key has no picture, and the button then gets an empty icon.
        const int picture = int(imageKeys.indexOf(key));
        QAction *action =
            toolbar->addAction(picture >= 0 ? QIcon(QPixmap::fromImage(images.at(picture))) : QIcon(),
                               QString::fromLatin1(position.toolTip));
        // toolbarAction matches on this name.
        action->setObjectName(key);
        action->setToolTip(QString::fromLatin1(position.toolTip));
        action->setWhatsThis(QString::fromLatin1(position.description));
        // Only tools are checkable and grouped. Commands stay plain actions that cannot be
        // checked.
        if (position.tool) {
            action->setCheckable(true);
            tools->addAction(action);
        }
    }
    return {toolbar, tools};
}

QAction *toolbarAction(const QToolBar &toolbar, const QString &key)
{
    // A linear search by exact object name, returning the first match.
    for (QAction *action : toolbar.actions()) {
        if (action->objectName() == key)
            return action;
    }
    return nullptr;
}

std::array<QLabel *, 2> addStatusPanels(QStatusBar &bar)
{
    std::array<QLabel *, 2> panels{};
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i] = new QLabel(&bar);
        // Names are 1-based, so i = 0 gives "Panel1" and i = 1 gives "Panel2".
        panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Both panels are permanent widgets with stretch 1, so they share the bar's width equally.
        bar.addPermanentWidget(panels[i], 1);
    }
    return panels;
}

void fillLayerList(QListWidget &list, const QStringList &titles)
{
    // The blocker lasts for the whole fill, including setCheckState below, so the list emits no
    // change signals for these items.
    const QSignalBlocker blocker(&list);
    for (const QString &title : titles) {
        auto *item = new QListWidgetItem(title, &list);
        // Checkable is added to the item's default flags rather than replacing them.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void setCheckedQuietly(QListWidget &list, int item, bool checked)
{
    const QSignalBlocker blocker(&list);
    // item must be an existing row, because the pointer from list.item is used without a check.
    list.item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace korvis::shared
