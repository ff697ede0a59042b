#pragma once

// Controls the viewer's and the update program's map windows build alike: the toolbar of map
// tools and commands, the status bar's panels and the checkable layer list.

#include <QImage>
#include <QList>
#include <QStringList>

#include <array>
#include <span>

class QAction;
class QActionGroup;
class QLabel;
class QListWidget;
class QStatusBar;
class QToolBar;
class QWidget;

namespace korvis::shared {

/// One position of a map window's toolbar: a button with its key and texts, or a separator.
struct ToolbarPosition
{
    const char *key; ///< empty for a separator
    bool tool;       ///< one of the map tools (a button group), else a command
    const char *toolTip;
    const char *description;
};

/// A map window's toolbar and the exclusive group of its tool buttons.
struct MapToolbar
{
    QToolBar *toolbar = nullptr;
    QActionGroup *tools = nullptr;
};

/**
 * Makes a fixed toolbar of `width` × `height` twips at the parent's top left with one button per
 * position. `images` receives the pictures of `imageKeys` in order; a button shows the picture of
 * its key. Tool buttons are checkable and join one exclusive group; none is down at first.
 */
MapToolbar buildMapToolbar(QWidget *parent, const QStringList &imageKeys, QList<QImage> &images,
                           std::span<const ToolbarPosition> positions, double width, double height);

/// The toolbar button with the given key (exact comparison), or none.
QAction *toolbarAction(const QToolBar &toolbar, const QString &key);

/// Adds the two sunken panels ("Panel1", "Panel2") of equal share to `bar`.
std::array<QLabel *, 2> addStatusPanels(QStatusBar &bar);

/// Fills `list` with one unchecked, checkable entry per title, without running its handlers.
void fillLayerList(QListWidget &list, const QStringList &titles);

/// Sets the check mark of entry `item` of `list` without running its handlers.
void setCheckedQuietly(QListWidget &list, int item, bool checked);

} // namespace korvis::shared
