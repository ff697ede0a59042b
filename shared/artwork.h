#pragma once

#include "shared/layertable.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

namespace korvis::shared {

// The system's pictures, painted at run time. Every function is deterministic: the same call gives
// the same pixels within one installation (text follows the fonts the machine offers). They paint
// text, so a QGuiApplication (the offscreen platform will do) must exist while they run.

/// Size of the splash picture; the splash window stretches it over its client area.
inline constexpr QSize kSplashPictureSize{800, 304};
/// Size of the partnership's logo.
inline constexpr QSize kLogoSize{146, 138};
/// Size of a toolbar button image.
inline constexpr QSize kToolbarImageSize{16, 16};
/// Size of a legend picture.
inline constexpr QSize kLegendPictureSize{32, 32};
/// Size of the programs' window icon.
inline constexpr QSize kWindowIconSize{32, 32};

/// The sans-serif face of the artwork at a pixel size (rounded to whole pixels).
QFont artworkFont(double pixelSize, bool bold);

/// The splash picture: the basin's landscape with a map inset and the system's name. It leaves calm
/// ground where the splash window lays its progress bar and texts over it.
QImage splashPicture();

/// The partnership's logo: the "ZOA" emblem with the partnership's name, on white.
QImage logoPicture();

/// The programs' window icon: the emblem of the logo without the lettering.
QImage windowIcon(QSize size = kWindowIconSize);

/// The toolbar image keys of the viewer's image list, in image order (pictures 1 to 15).
QStringList viewerToolbarImageKeys();
/// The toolbar image keys of the update program's image list, in image order (pictures 1 to 7).
QStringList updateToolbarImageKeys();
/// The 16 × 16 toolbar image of a button key (transparent ground); a null image for an unknown key.
QImage toolbarImage(const QString &key);

/// The legend picture of the viewer's layer with the given index (0 to 30): its map symbol on a
/// white ground, 32 × 32. A null image for an index out of range.
QImage legendPicture(int layerIndex);

/// Paints a sample of a layer's symbol into a rectangle as the map draws that symbol: its marker
/// for points, a square of its fill for polygons (the lakes with their class symbol), a zigzag in
/// its pen for lines. The legend uses it; other windows may show the same samples.
void paintLayerSample(QPainter &painter, const QRect &rect, const LayerRow &row);

/// Writes every picture of the programs as PNG files into the folder (created when missing): the
/// splash picture, the logo, the window icon, the toolbar images, the legend pictures, the map
/// pointers, the fourteen diagram pictures and "diagram_buttons.csv", the table of the diagrams'
/// link buttons. Throws std::runtime_error naming the file when one cannot be written.
void writeArtwork(const QString &dir);

/// The file names writeArtwork() gives the legend pictures and toolbar images, for readers of the
/// folder.
QString legendPictureFileName(int layerIndex);
QString toolbarImageFileName(const QString &key);

} // namespace korvis::shared
