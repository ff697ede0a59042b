#pragma once

#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <span>
#include <vector>

class QPainter;

namespace korvis::shared {

/// Units of a diagram picture's frame per inch.
inline constexpr int kDiagramUnitsPerInch = 576;
/// The frame of a landscape diagram picture in its own units (a portrait one is the same turned).
inline constexpr QSize kDiagramLandscapeFrame{5754, 4314};
/// Twips per inch.
inline constexpr int kTwipsPerInch = 1440;
/// Height of a link button in twips.
inline constexpr int kLinkButtonHeight = 300;
/// Width of a link button in twips, unless its window gives another.
inline constexpr int kLinkButtonWidth = 345;

/// One link button of a diagram window (control array `cmd`), placed in twips of the client area.
struct DiagramButton
{
    int index = 0;       ///< the control's index, 1 to N; the link id ends in it
    QString caption;     ///< the index in decimal, or the caption the window gives ("2a", "22a", …)
    int left = 0;
    int top = 0;
    int width = kLinkButtonWidth;
    int height = kLinkButtonHeight;
    bool visible = true;

    QRect rect() const { return QRect(left, top, width, height); }
};

/// A labelled box of a diagram drawing, in the picture frame's units.
struct DiagramBox
{
    QRectF rect;
    QString text;
    /// 0 a project action, 1 a change in the environment, 2 a valued component.
    int tier = 1;
};

/// An arrow of a diagram drawing, in the picture frame's units; `link` is the index of the button
/// that stands on it.
struct DiagramArrow
{
    QLineF line;
    int link = 0;
};

/// One of the fourteen hypotheses-of-effects diagram windows: its data and its drawing's layout.
struct DiagramWindow
{
    QString name;           ///< window name, `flow31` … `flow44`
    int key = 0;            ///< the diagram list's key: 31 … 39, 310, 41 … 44
    QString designCaption;  ///< "3.1" … "4.4"
    QString entryText;      ///< the diagram list's entry, number and title
    QString title;          ///< the title alone
    bool landscape = true;
    QSize clientArea;       ///< client area in twips
    std::vector<DiagramButton> buttons; ///< indexes 1 to N in order
    std::vector<DiagramBox> boxes;      ///< the drawing's boxes, in frame units
    std::vector<DiagramArrow> arrows;   ///< one arrow per button, in frame units

    /// The picture frame in its own units: 5754 × 4314, or 4314 × 5754 for a portrait diagram.
    QSize frameSize() const;

    /// The button with the given index, or nullptr.
    const DiagramButton *button(int index) const;
};

/// The fourteen diagram windows in the order of the diagram list.
std::span<const DiagramWindow> diagramWindows();
/// A diagram of `links` plain links on a grid of `rows` × `columns` boxes, laid out as the grid
/// diagrams among the fourteen are; for checking the layout on grids no shipped diagram has.
DiagramWindow gridDiagram(int rows, int columns, int links);
/// The diagram window with the given name (exact), or nullptr.
const DiagramWindow *findDiagramWindow(const QString &name);

/// Twips of the client area per frame unit: the picture is drawn from the client area's top-left
/// corner, scaled as a whole to fit the client area.
double diagramTwipsPerUnit(const DiagramWindow &diagram);
/// Where the picture lies in the client area, in twips.
QRectF diagramPictureRect(const DiagramWindow &diagram);
/// A point of the picture frame in twips of the client area.
QPointF diagramFrameToClient(const DiagramWindow &diagram, const QPointF &framePoint);

/// Paints the diagram picture into the target rectangle (in the painter's coordinates), which should
/// have the frame's proportions: number and title, boxes, arrows, key and the partnership's logo.
/// The link buttons are controls of the window and are not painted.
void paintDiagram(QPainter &painter, const DiagramWindow &diagram, const QRectF &target);

/// The diagram window's client area as a picture: white ground with the diagram picture in place,
/// at the given twips per pixel (15 is the screen's).
QImage renderDiagram(const DiagramWindow &diagram, double twipsPerPixel = 15.0);

} // namespace korvis::shared
