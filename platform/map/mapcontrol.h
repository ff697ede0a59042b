#pragma once

#include "featureset.h"
#include "layer.h"
#include "mapdrawtransform.h"
#include "shape.h"
#include "symbol.h"
#include "tracking.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace korvis::ui {
class Printer;
}

namespace korvis::map {

class MapControl;
class MapDrawCache;
class MapPainter;

/**
 * The map's layer list. Index 0 is drawn last, on top of all others; Add puts the new layer at
 * index 0 and moves the others up by one. Changing the list does not redraw by itself: callers
 * Refresh() the map (or set its extent) when they are done.
 */
class MapLayers
{
public:
    explicit MapLayers(MapControl &map) : mMap(map) {}

    int Count() const { return int(mLayers.size()); }
    /// Adds the layer at index 0. A null layer is refused with MapError.
    void Add(MapLayerPtr layer);
    /// The layer at an index; throws MapError outside 0 .. Count() - 1.
    MapLayerPtr Item(int index) const;
    /// The first layer whose Name equals \a name without regard to case; throws MapError when none.
    MapLayerPtr Item(const QString &name) const;
    MapLayerPtr operator()(int index) const { return Item(index); }
    MapLayerPtr operator()(const QString &name) const { return Item(name); }
    /// Index of the first layer of that name (no case), or -1.
    int indexOf(const QString &name) const;
    /// Removes the layer at an index; throws MapError outside 0 .. Count() - 1.
    void Remove(int index);
    void Clear();

private:
    friend class MapControl;
    MapControl &mMap;
    std::vector<MapLayerPtr> mLayers;
};

/// The tracking layer: the pass drawn over the layers, in which the AfterTrackingLayerDraw
/// handlers draw selections with MapControl::DrawShape.
class MapTrackingLayer
{
public:
    explicit MapTrackingLayer(MapControl &map) : mMap(map) {}
    /// True: redraws the tracking pass over the cached picture of the layers (the layers are not
    /// drawn again) and raises AfterTrackingLayerDraw. False: only shows the picture again.
    void Refresh(bool redraw);

private:
    MapControl &mMap;
};

/// One DrawShape call on the map's picture on screen, as the signal `trackingDrawCall` tells it.
struct TrackingDrawCall
{
    bool featureSet = false;  ///< drawn from a feature set rather than one shape
    int shapeType = 0;        ///< 21, 22, 23 (a rectangle counts as 23)
    int shapeCount = 0;       ///< shapes drawn (live features of a feature set)
    QColor color;
    QColor outlineColor;
    int style = 0;
    double size = 0;
    bool outline = true;
};

/// Export type codes of ExportMap.
enum MapExportType : int {
    ExportTypeBmp = 1,  ///< Windows bitmap, 24 bits per pixel
};

/**
 * The map control: shows the layers of a MapLayers list in a window and raises the map's events.
 *
 * Drawing is synchronous. Refresh() (and setting the extent) draws every visible layer, from the
 * highest index down to 0, into a cached picture, raising BeforeLayerDraw(index) just before each
 * one, so a handler can still swap the layer's data set or renderer or hide it; then the tracking
 * pass copies that picture, raises AfterTrackingLayerDraw, and the handlers draw selections with
 * DrawShape. TrackingLayer().Refresh(true) runs only the tracking pass again. A Refresh asked for
 * from inside a handler is run once the current drawing has finished.
 *
 * Geometry: the extent reads back exactly as it was set; the drawing fits it whole into the
 * window, centred ("letterboxed"), with the same scale in both directions. Window positions are
 * the control's logical pixels, x to the right and y down; map points have x as easting and y as
 * northing. The control's width and height are QWidget::width() and height() (15 twips a pixel).
 *
 * Mouse events carry the button (1 left, 2 right, 4 middle; for a move the buttons held), the
 * shift state (1 Shift, 2 Ctrl, 4 Alt) and the position in pixels.
 */
class MapControl : public QWidget
{
    Q_OBJECT

public:
    /// Default for MinimumViewWidth(): 100 map units (metres in projected data).
    static constexpr double DefaultMinimumViewWidth = 100.0;
    /// Default for the pause between the steps of FlashShape, in milliseconds.
    static constexpr int DefaultFlashInterval = 120;

    explicit MapControl(QWidget *parent = nullptr);
    ~MapControl() override;

    MapLayers &Layers() { return mLayers; }
    const MapLayers &Layers() const { return mLayers; }

    // ---- extent and coordinates ----------------------------------------------------------------

    /// The current extent, exactly as last set; the full extent until it is first set.
    Rectangle Extent() const;
    /// Sets the current extent (normalized) and redraws the map.
    void setExtent(const Rectangle &extent);
    /// The smallest rectangle holding the extents of all layers' data sets (visible or not);
    /// a zero-size rectangle at 0,0 when no layer has a data set.
    Rectangle FullExtent() const;
    /// The narrowest extent width the zoom tools should go to, in map units. A stored setting of
    /// the control (see setMinimumViewWidth); nothing stops a caller setting a narrower extent.
    double MinimumViewWidth() const { return mMinimumViewWidth; }
    void setMinimumViewWidth(double width) { mMinimumViewWidth = width; }

    /// The map point under a window position (pixels).
    Point ToMapPoint(double x, double y) const;
    /// The window position (pixels) of a map point.
    QPointF FromMapPoint(const Point &point) const;
    /// The mapping of the current extent onto the window.
    MapTransform transform() const;

    // ---- drawing -------------------------------------------------------------------------------

    /// Redraws the whole map: every layer, then the tracking pass.
    void Refresh();
    MapTrackingLayer &TrackingLayer() { return mTrackingLayer; }
    /// Draws a shape with a symbol. Inside AfterTrackingLayerDraw it draws into the tracking pass;
    /// elsewhere it draws over the picture on show until the next refresh. A null shape draws
    /// nothing.
    void DrawShape(const Shape &shape, const Symbol &symbol);
    /// Draws every live feature of a feature set with a symbol, without moving its cursor. A null
    /// set draws nothing.
    void DrawShape(const FeatureSetPtr &features, const Symbol &symbol);
    /// Shows the shape highlighted and plain again, \a times times, pausing FlashInterval() between
    /// steps (user input is held back meanwhile). The map picture is left as it was.
    void FlashShape(const Shape &shape, int times);
    int flashInterval() const { return mFlashInterval; }
    void setFlashInterval(int milliseconds) { mFlashInterval = std::max(0, milliseconds); }

    /// The picture on show (layers and tracking pass), drawn first if anything changed.
    const QImage &mapImage();
    /// The cached picture of the layers alone.
    const QImage &layersImage();

    void setBackColor(const QColor &colour);

    // ---- tracking and pointer ------------------------------------------------------------------

    /// Lets the user drag a rectangle (see Tracker); returns it in map units.
    Rectangle TrackRectangle();
    /// Lets the user draw a line; without parts when the user gave up.
    Line TrackLine();
    /// Lets the user draw a polygon; without parts when the user gave up.
    Polygon TrackPolygon();
    /// Lets the user drag the map; the extent moves with the drag and the map is redrawn.
    void Pan();
    /// Replaces the tracker (MouseTracker by default); a null tracker restores the default.
    void setTracker(std::unique_ptr<Tracker> tracker);
    Tracker &tracker() { return *mTracker; }

    /// The map pointer code: 0 default, 1 arrow, 2 cross-hair, 11 hourglass, 51 zoom in,
    /// 52 zoom out, 53 pan.
    int MousePointer() const { return mMousePointer; }
    void setMousePointer(int code);

    // ---- export and printing -------------------------------------------------------------------

    /// Writes the map picture (layers and tracking pass, drawn anew at the window's size times
    /// \a scaleFactor) to \a fileName. Only ExportTypeBmp is known. False, with lastError(), for an
    /// unknown type, a scale factor that is not positive or gives a picture over 16384 pixels, or
    /// a file that cannot be written.
    bool ExportMap(int exportType, const QString &fileName, double scaleFactor);
    /// Prints the map picture (drawn anew at twice the window's size, or as large as a picture may
    /// be for a very large window) on \a printer as one document: the picture fills the printable width
    /// or height, keeping its proportions, at the top left. \a docName and \a outputFile are kept
    /// for callers and not used by the printer service; \a landscape turns the picture a quarter
    /// turn so a wide map runs along the sheet's long side. False, with lastError(), when the
    /// picture cannot be made.
    bool PrintMap(ui::Printer &printer, const QString &docName, const QString &outputFile, bool landscape);
    /// The map picture drawn anew at the window's size times \a scaleFactor, raising the drawing
    /// events as a redraw does. A null image when the size is not usable.
    QImage renderPicture(double scaleFactor);
    QString lastError() const { return mLastError; }

    /// A step of the drawing on screen, as the signal `drawn` tells it.
    enum class DrawStep {
        /// Every layer drawn anew.
        Layers,
        /// A tracking pass (AfterTrackingLayerDraw raised for the screen), after the layers or alone.
        TrackingPass,
        /// A tracking pass alone over the layers' kept picture (followed by its TrackingPass).
        TrackingRefresh,
        /// A highlight step of FlashShape shown.
        Flash,
    };

signals:
    void MouseDown(int button, int shift, double x, double y);
    void MouseMove(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);
    /// Raised just before the layer at \a index is drawn.
    void BeforeLayerDraw(int index);
    /// Raised in every tracking pass, after the layers; handlers draw with DrawShape.
    void AfterTrackingLayerDraw();
    /// Each step of the drawing on screen, for whoever watches how the map draws (tests count them).
    void drawn(korvis::map::MapControl::DrawStep step);
    /// Each DrawShape on the picture on screen, in a tracking pass or outside one; none while a
    /// picture is made for an export or a print. A pass on screen starts with drawn(TrackingPass).
    void trackingDrawCall(const korvis::map::TrackingDrawCall &call);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class MapLayers;
    friend class MapTrackingLayer;
    friend class MouseTracker;
    friend class TrackingSession;

    QSize pictureSize() const;
    /// Draws the layers into \a target through \a transform, raising BeforeLayerDraw.
    void drawLayers(QImage &target, const MapTransform &transform, double pixelScale);
    /// Runs a tracking pass into \a target (already holding the layers).
    void drawTrackingPass(QImage &target, const MapTransform &transform, double pixelScale);
    void redrawAll();
    void redrawTracking();
    void ensureDrawn();
    void reportDrawCall(const TrackingDrawCall &call);
    /// Tracking feedback for MouseTracker, in pixels; an empty path shows none.
    void setTrackingFeedback(const QPainterPath &path);
    /// Shows the picture moved by \a offset pixels while panning.
    void setPanOffset(const QPointF &offset, bool panning);

    MapLayers mLayers;
    MapTrackingLayer mTrackingLayer;
    Rectangle mExtent;
    bool mExtentSet = false;
    double mMinimumViewWidth = DefaultMinimumViewWidth;
    QColor mBackColor = Qt::white;

    QImage mLayersImage;
    QImage mMapImage;
    MapTransform mImageTransform;  ///< the transform the cached pictures were drawn with
    bool mLayersDirty = true;
    bool mDrawing = false;
    bool mMakingPicture = false;  ///< renderPicture draws a picture that is not the one on screen
    bool mRedrawPending = false;
    bool mTrackingPending = false;
    MapPainter *mPassPainter = nullptr;  ///< set during a tracking pass
    std::unique_ptr<MapDrawCache> mDrawCache;  ///< what the layer drawing keeps between drawings

    std::unique_ptr<Tracker> mTracker;
    int mMousePointer = 0;
    Qt::MouseButtons mButtonsDown;
    QPointF mPressPosition;
    bool mHavePress = false;  ///< a press has happened, so mPressPosition means something
    QPainterPath mFeedback;
    QPointF mPanOffset;
    bool mPanning = false;
    QImage mFlashFrame;
    int mFlashInterval = DefaultFlashInterval;

    QString mLastError;
};

} // namespace korvis::map
