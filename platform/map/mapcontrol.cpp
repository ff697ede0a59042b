/*
 * Implements the map widget: its layer list, tracking layer, drawing, tracking, export, printing
 * and Qt events. Drawing keeps two images: mLayersImage holds the drawn layers, and mMapImage is a
 * copy of it with the tracking pass painted on top by AfterTrackingLayerDraw handlers through
 * mPassPainter. mDrawing guards against re-entry: a redraw asked for while drawing only sets
 * mRedrawPending, which the drawing under way honours. ensureDrawn redraws when the layers are
 * marked dirty, the size changed or the transform no longer matches mImageTransform, and
 * paintEvent shows the result.
 */
#include "mapcontrol.h"

#include "mapdraw.h"
#include "mapdrawcache.h"
#include "mapdrawcursors.h"
#include "maperror.h"
#include "platform/ui/printer.h"

#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTransform>

#include <cmath>
#include <cstring>

namespace korvis::map {

namespace {

// The largest width or height, in pixels, of a made picture; renderPicture refuses anything
// larger.
constexpr int MaximumPicturePixels = 16384;
/// Resolution of the printed picture relative to the window.
constexpr double PrintScaleFactor = 2.0;

// Buttons as bits: 1 left, 2 right, 4 middle. Example: left and middle held give 5.
int buttonCode(Qt::MouseButtons buttons)
{
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

// Shift 1, Control 2, Alt 4. Example: Control with Shift gives 3.
int shiftCode(Qt::KeyboardModifiers modifiers)
{
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

/// Sets a flag for the life of a scope, also when a handler throws.
class FlagGuard
{
public:
    explicit FlagGuard(bool &flag) : mFlag(flag) { mFlag = true; }
    ~FlagGuard() { mFlag = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &mFlag;
};

/// The symbol a flashed shape is highlighted with.
Symbol flashSymbol(int shapeType)
{
    Symbol symbol;
    symbol.setColor(QColor(255, 255, 0));
    symbol.setOutlineColor(QColor(0, 0, 0));
    symbol.setStyle(0);
    // Size 12 for points, 4 for lines and 2 for anything else.
    symbol.setSize(shapeType == ShapeTypePoint ? 12 : shapeType == ShapeTypeLine ? 4 : 2);
    return symbol;
}

void pause(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // A local event loop lets painting go on during the pause; clicks and keys wait until it ends.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// ---- MapLayers ---------------------------------------------------------------------------------

void MapLayers::Add(MapLayerPtr layer)
{
    if (!layer)
        throw MapError(QStringLiteral("A map layer must be given to add it to the map"));
    // New layers go to the front, so index 0 is the layer added last.
    mLayers.insert(mLayers.begin(), std::move(layer));
    // Marked dirty so that the next paint draws the layers again instead of reusing mLayersImage.
    mMap.mLayersDirty = true;
    mMap.update();
}

MapLayerPtr MapLayers::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw MapError(QStringLiteral("The map has no layer %1 (it has %2)").arg(index).arg(Count()));
    return mLayers[size_t(index)];
}

int MapLayers::indexOf(const QString &name) const
{
    // Names compare without regard to case; when two layers share a name, the first one found
    // wins.
    for (size_t i = 0; i < mLayers.size(); ++i)
        if (mLayers[i]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

MapLayerPtr MapLayers::Item(const QString &name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw MapError(QStringLiteral("The map has no layer named \"%1\"").arg(name));
    return mLayers[size_t(index)];
}

void MapLayers::Remove(int index)
{
    if (index < 0 || index >= Count())
        throw MapError(QStringLiteral("The map has no layer %1 (it has %2)").arg(index).arg(Count()));
    mLayers.erase(mLayers.begin() + index);
    mMap.mLayersDirty = true;
    mMap.update();
}

void MapLayers::Clear()
{
    mLayers.clear();
    mMap.mLayersDirty = true;
    mMap.update();
}

// ---- MapTrackingLayer ----------------------------------------------------------------------------

void MapTrackingLayer::Refresh(bool redraw)
{
    // With redraw, the tracking pass is painted again at once over the kept layers image; without
    // it, the widget only repaints what it already has.
    if (redraw)
        mMap.redrawTracking();
    else
        mMap.update();
}

// ---- MapControl ----------------------------------------------------------------------------------

MapControl::MapControl(QWidget *parent)
    : QWidget(parent)
    , mLayers(*this)
    , mTrackingLayer(*this)
    , mDrawCache(std::make_unique<MapDrawCache>())
    , mTracker(std::make_unique<MouseTracker>())
{
    // Mouse tracking makes MouseMove fire without a button held. The widget paints every pixel
    // itself, so Qt need not clear it first.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

MapControl::~MapControl() = default;

Rectangle MapControl::Extent() const
{
    // Until an extent is set, the map shows the full extent of all layers, computed again on each
    // call.
    return mExtentSet ? mExtent : FullExtent();
}

void MapControl::setExtent(const Rectangle &extent)
{
    mExtent = extent;
    mExtentSet = true;
    redrawAll();
}

Rectangle MapControl::FullExtent() const
{
    return fullExtent(mLayers.mLayers);
}

QSize MapControl::pictureSize() const
{
    // At least 1 x 1, so a collapsed widget still gives a usable image and transform.
    return {std::max(1, width()), std::max(1, height())};
}

MapTransform MapControl::transform() const
{
    const Rectangle e = Extent().normalized();
    return MapTransform(e.Left(), e.Right(), e.Bottom(), e.Top(), pictureSize());
}

Point MapControl::ToMapPoint(double x, double y) const
{
    const QPointF p = transform().toMap(x, y);
    return {p.x(), p.y()};
}

QPointF MapControl::FromMapPoint(const Point &point) const
{
    return transform().toPixel(point.X(), point.Y());
}

void MapControl::setBackColor(const QColor &colour)
{
    mBackColor = colour;
    mLayersDirty = true;
    update();
}

// ---- drawing -------------------------------------------------------------------------------------

void MapControl::drawLayers(QImage &target, const MapTransform &transform, double pixelScale)
{
    drawMapLayers(target, transform, pixelScale, mBackColor, mLayers.mLayers, mDrawCache.get(),
                  [this](int index) { emit BeforeLayerDraw(index); });
}

void MapControl::drawTrackingPass(QImage &target, const MapTransform &transform, double pixelScale)
{
    QPainter painter(&target);
    MapPainter mapPainter(painter, transform, pixelScale);
    // PassScope resets mPassPainter when the function leaves, also through a throwing handler, so
    // DrawShape never uses a painter that is gone.
    struct PassScope
    {
        MapPainter *&slot;
        ~PassScope() { slot = nullptr; }
    } scope{mPassPainter};
    // While this is set, DrawShape calls from AfterTrackingLayerDraw handlers paint into this pass
    // instead of onto the map image.
    mPassPainter = &mapPainter;
    emit AfterTrackingLayerDraw();
}

void MapControl::redrawAll()
{
    // A redraw asked for from inside a drawing handler is left to the loop below.
    if (mDrawing) {
        mRedrawPending = true;
        return;
    }
    FlagGuard guard(mDrawing);
    // A handler that changes the extent or asks for a redraw while we draw gets one more round;
    // the bound keeps a handler that always asks from looping for ever.
    for (int round = 0; round < 3; ++round) {
        mRedrawPending = false;
        const MapTransform t = transform();
        const QSize size = pictureSize();
        if (mLayersImage.size() != size)
            mLayersImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // Cleared before drawing, so a layer list changed by a handler meanwhile is drawn anew next time.
        mLayersDirty = false;
        drawLayers(mLayersImage, t, 1.0);
        emit drawn(DrawStep::Layers);
        // Recorded so that ensureDrawn and redrawTracking can tell whether the images still match
        // the view.
        mImageTransform = t;
        if (mMapImage.size() != size || mMapImage.format() != mLayersImage.format())
            mMapImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // The map image starts as a byte copy of the layers image; the checks above make their
        // sizes and formats match.
        std::memcpy(mMapImage.bits(), mLayersImage.constBits(), size_t(mLayersImage.sizeInBytes()));
        emit drawn(DrawStep::TrackingPass);
        drawTrackingPass(mMapImage, t, 1.0);
        if (!mRedrawPending)
            break;
    }
    // A handler still asking for a redraw after three rounds is not heard.
    mRedrawPending = false;
    update();
}

void MapControl::redrawTracking()
{
    if (mDrawing)
        return; // the drawing under way ends with a tracking pass of its own
    // Anything that makes the layers image stale needs the full redraw; otherwise only the
    // tracking pass is done again over a fresh copy.
    if (mLayersDirty || mLayersImage.size() != pictureSize() || !(transform() == mImageTransform)) {
        redrawAll();
        return;
    }
    {
        FlagGuard guard(mDrawing);
        std::memcpy(mMapImage.bits(), mLayersImage.constBits(), size_t(mLayersImage.sizeInBytes()));
        emit drawn(DrawStep::TrackingRefresh);
        emit drawn(DrawStep::TrackingPass);
        drawTrackingPass(mMapImage, mImageTransform, 1.0);
    }
    // A handler asked for a redraw during the pass.
    if (mRedrawPending) {
        mRedrawPending = false;
        redrawAll();
        return;
    }
    update();
}

void MapControl::ensureDrawn()
{
    // isNull covers the first call, before anything has been drawn.
    if (mLayersDirty || mLayersImage.isNull() || mLayersImage.size() != pictureSize()
        || !(transform() == mImageTransform))
        redrawAll();
}

void MapControl::Refresh()
{
    redrawAll();
}

const QImage &MapControl::mapImage()
{
    ensureDrawn();
    return mMapImage;
}

const QImage &MapControl::layersImage()
{
    ensureDrawn();
    return mLayersImage;
}

void MapControl::reportDrawCall(const TrackingDrawCall &call)
{
    // Draw calls made while a picture is made for export or printing are not reported.
    if (!mMakingPicture)
        emit trackingDrawCall(call);
}

void MapControl::DrawShape(const Shape &shape, const Symbol &symbol)
{
    if (shape.isNull())
        return;
    // A rectangle is drawn and reported as a polygon.
    const int type = shape.kind() == ShapeKind::Rectangle ? int(ShapeTypePolygon) : shape.shapeType();
    reportDrawCall({false, type, 1, symbol.Color(), symbol.OutlineColor(), symbol.Style(), symbol.Size(),
                    symbol.Outline()});
    // Inside a tracking pass the shape goes into that pass; otherwise it goes straight onto the
    // current map image and stays there until the next redraw.
    if (mPassPainter) {
        mPassPainter->drawShape(shape, symbol);
        return;
    }
    ensureDrawn();
    QPainter painter(&mMapImage);
    MapPainter(painter, mImageTransform).drawShape(shape, symbol);
    update();
}

void MapControl::DrawShape(const FeatureSetPtr &features, const Symbol &symbol)
{
    if (!features)
        return;
    int count = 0;
    const std::shared_ptr<DataSet> &data = features->dataSet();
    // The reported count covers only indexes inside the data set that are not deleted.
    if (data)
        for (int i : features->featureIndexes())
            if (i >= 0 && i < data->featureCount() && !data->isDeleted(i))
                ++count;
    reportDrawCall({true, data ? data->shapeType() : 0, count, symbol.Color(), symbol.OutlineColor(),
                    symbol.Style(), symbol.Size(), symbol.Outline()});
    if (mPassPainter) {
        mPassPainter->drawFeatures(*features, symbol);
        return;
    }
    ensureDrawn();
    QPainter painter(&mMapImage);
    MapPainter(painter, mImageTransform).drawFeatures(*features, symbol);
    update();
}

void MapControl::FlashShape(const Shape &shape, int times)
{
    if (shape.isNull() || times <= 0)
        return;
    ensureDrawn();
    const int type = shape.kind() == ShapeKind::Rectangle ? int(ShapeTypePolygon) : shape.shapeType();
    // The highlighted frame is drawn once and then shown `times` times, each showing followed by
    // the plain map image.
    QImage frame = mMapImage.copy();
    {
        QPainter painter(&frame);
        MapPainter(painter, mImageTransform).drawShape(shape, flashSymbol(type));
    }
    for (int i = 0; i < times; ++i) {
        mFlashFrame = frame;
        emit drawn(DrawStep::Flash);
        // repaint paints at once, unlike update, so each frame is seen before the pause.
        repaint();
        pause(mFlashInterval);
        mFlashFrame = QImage();
        repaint();
        if (i + 1 < times)
            pause(mFlashInterval);
    }
}

// ---- tracking and pointer ------------------------------------------------------------------------

Rectangle MapControl::TrackRectangle()
{
    return mTracker->trackRectangle(*this).normalized();
}

Line MapControl::TrackLine()
{
    return mTracker->trackLine(*this);
}

Polygon MapControl::TrackPolygon()
{
    return mTracker->trackPolygon(*this);
}

void MapControl::Pan()
{
    // The tracker may run events while the user drags, and the widget can be destroyed then; the
    // QPointer becomes null in that case.
    const QPointer<MapControl> self(this);
    const QPointF drag = mTracker->pan(*this);
    if (!self)
        return; // the window closed while the user dragged
    setPanOffset({}, false);
    if (drag.isNull()) {
        update();
        return;
    }
    // Example: a drag of 10 pixels right and 5 down at 2 map units per pixel moves the extent 20
    // units left and 10 up, so the map follows the pointer.
    const double upp = transform().unitsPerPixel();
    Rectangle e = Extent();
    const double dx = -drag.x() * upp;
    const double dy = drag.y() * upp;
    e.setLeft(e.Left() + dx);
    e.setRight(e.Right() + dx);
    e.setTop(e.Top() + dy);
    e.setBottom(e.Bottom() + dy);
    setExtent(e);
}

void MapControl::setTracker(std::unique_ptr<Tracker> tracker)
{
    // A null tracker brings back the mouse tracker, so mTracker is never null.
    mTracker = tracker ? std::move(tracker) : std::make_unique<MouseTracker>();
}

void MapControl::setMousePointer(int code)
{
    mMousePointer = code;
    if (code == PointerDefault)
        unsetCursor();
    else
        setCursor(mapPointerCursor(code));
}

void MapControl::setTrackingFeedback(const QPainterPath &path)
{
    mFeedback = path;
    update();
}

void MapControl::setPanOffset(const QPointF &offset, bool panning)
{
    mPanOffset = offset;
    mPanning = panning;
    update();
}

// ---- export and printing -------------------------------------------------------------------------

QImage MapControl::renderPicture(double scaleFactor)
{
    // Written as a negation so that NaN is refused as well.
    if (!(scaleFactor > 0) || !std::isfinite(scaleFactor)) {
        mLastError = QStringLiteral("The scale factor of the map picture must be a positive number");
        return {};
    }
    const QSize window = pictureSize();
    // Example: an 800 x 600 window at factor 2 gives 1600 x 1200. A result below 1 or above 16384
    // on either side is refused.
    const double w = std::round(window.width() * scaleFactor);
    const double h = std::round(window.height() * scaleFactor);
    if (w < 1 || h < 1 || w > MaximumPicturePixels || h > MaximumPicturePixels) {
        mLastError = QStringLiteral("A map picture of %1 x %2 pixels cannot be made").arg(w).arg(h);
        return {};
    }
    // Drawing a picture from inside a draw handler would re-enter the drawing.
    if (mDrawing) {
        mLastError = QStringLiteral("The map picture cannot be made while the map draws");
        return {};
    }
    QImage picture(QSize(int(w), int(h)), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
        mLastError = QStringLiteral("Not enough memory for the map picture");
        return {};
    }
    const Rectangle e = Extent().normalized();
    // The same map extent is laid over the larger picture, so the picture shows what the window
    // shows, at a higher resolution.
    const MapTransform t(e.Left(), e.Right(), e.Bottom(), e.Top(), picture.size());
    {
        FlagGuard guard(mDrawing);
        FlagGuard making(mMakingPicture);
        drawLayers(picture, t, scaleFactor);
        drawTrackingPass(picture, t, scaleFactor);
    }
    // Redraws that handlers asked for while the picture was made are now done for the window.
    if (mRedrawPending) {
        mRedrawPending = false;
        redrawAll();
    }
    return picture;
}

bool MapControl::ExportMap(int exportType, const QString &fileName, double scaleFactor)
{
    if (exportType != ExportTypeBmp) {
        mLastError = QStringLiteral("Unknown map export type %1").arg(exportType);
        return false;
    }
    const QImage picture = renderPicture(scaleFactor);
    if (picture.isNull())
        return false;
    // 24 bits per pixel: the bitmap form every painting program reads.
    if (!picture.convertToFormat(QImage::Format_RGB888).save(fileName, "BMP")) {
        mLastError = QStringLiteral("Cannot write the map picture to \"%1\"").arg(fileName);
        return false;
    }
    return true;
}

bool MapControl::PrintMap(ui::Printer &printer, const QString &docName, const QString &outputFile,
                          bool landscape)
{
    Q_UNUSED(docName);
    Q_UNUSED(outputFile);
    // Twice the window's resolution for paper, less for a window too large for that.
    const QSize window = pictureSize();
    // Example: a 1000 x 700 window gets factor 2; a 10000 x 5000 window gets 16384 / 10000 =
    // 1.6384, so the picture stays within the limit.
    const double factor = std::min(PrintScaleFactor, double(MaximumPicturePixels) / std::max(window.width(), window.height()));
    QImage picture = renderPicture(factor);
    if (picture.isNull())
        return false;
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // For landscape, the picture is turned a quarter turn before it is fitted to the page.
    if (landscape)
        picture = picture.transformed(QTransform().rotate(90));
    const double areaWidth = printer.ScaleWidth();
    const double areaHeight = printer.ScaleHeight();
    // The smaller ratio fits the picture within the printable area both ways and keeps its
    // proportions.
    const double fit = std::min(areaWidth / picture.width(), areaHeight / picture.height());
    printer.PaintPicture(picture, 0, 0, picture.width() * fit, picture.height() * fit);
    printer.EndDoc();
    return true;
}

// ---- events --------------------------------------------------------------------------------------

void MapControl::paintEvent(QPaintEvent *)
{
    try {
        ensureDrawn();
    } catch (const std::exception &error) {
        // A failing handler must not take the window down with it; the picture shows what was
        // drawn before the failure.
        mLastError = QString::fromStdString(error.what());
    }
    QPainter painter(this);
    // While panning, the map image is drawn shifted by the drag, and the background colour fills
    // the strip it uncovers.
    if (mPanning) {
        painter.fillRect(rect(), mBackColor);
        painter.drawImage(mPanOffset, mMapImage);
    } else {
        // A flash frame, while set, is shown in place of the map image.
        painter.drawImage(0, 0, mFlashFrame.isNull() ? mMapImage : mFlashFrame);
    }
    if (!mFeedback.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // A wide white path under a thin dashed black one keeps the feedback visible on dark and
        // light maps alike.
        painter.setPen(QPen(Qt::white, 3));
        painter.drawPath(mFeedback);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawPath(mFeedback);
    }
}

void MapControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The next paint draws the layers again at the new size.
    mLayersDirty = true;
    update();
}

void MapControl::mousePressEvent(QMouseEvent *event)
{
    mPressPosition = event->position();
    mHavePress = true;
    mButtonsDown = event->buttons();
    // MouseDown and MouseUp report the one button that changed; MouseMove reports every button
    // held.
    emit MouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), event->position().x(),
                   event->position().y());
}

void MapControl::mouseMoveEvent(QMouseEvent *event)
{
    emit MouseMove(buttonCode(event->buttons()), shiftCode(event->modifiers()), event->position().x(),
                   event->position().y());
}

void MapControl::mouseReleaseEvent(QMouseEvent *event)
{
    // After a release, mButtonsDown keeps only the buttons that are still held.
    mButtonsDown = event->buttons();
    emit MouseUp(buttonCode(event->button()), shiftCode(event->modifiers()), event->position().x(),
                 event->position().y());
}

} // namespace korvis::map
