/*
 * Draws map layers and single shapes into a QImage through a MapTransform. drawMapLayers fills the
 * picture with the background colour and walks the layers from the highest index down to 0, so
 * index 0 ends on top. It hands each visible layer to MapPainter::drawLayer, which picks the
 * features near the visible area and a symbol for each. Each feature goes through addFeature and
 * addGeometry: one smaller than a pixel becomes a single dot, and any other is projected to
 * pixels, thinned into the shared mScratch buffer and drawn by QPainter or, for hairlines on an
 * image, by HairlineRasterizer. applyStyle keeps the last pen and brush key, so a run of features
 * with one symbol sets the painter only once; each entry point clears mHaveStyle first.
 */
#include "mapdraw.h"

#include "mapdrawcache.h"
#include "mapdrawhairline.h"
#include "mapdrawlabels.h"

#include <QHash>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvis::map {

namespace {

/// Vertices closer than this (in pixels, summed over both axes) to the last kept one are dropped.
constexpr double ThinningPixels = 1.0;
/// Extra margin around the visible area when culling, so markers and wide pens at the picture's
/// edge are still drawn.
constexpr double CullMarginPixels = 24.0;

// No pen when the symbol has no outline; otherwise one pixel at scale 1, with mitred joins so
// square and triangle corners stay sharp.
QPen markerOutlinePen(const Symbol &symbol, double pixelScale)
{
    if (!symbol.Outline())
        return Qt::NoPen;
    QPen pen(symbol.OutlineColor(), pixelScale);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

double markerDiameter(const Symbol &symbol, double pixelScale)
{
    // Size is raised to MinimumMarkerPixels before scaling, so a tiny or zero Size still shows a
    // marker; above the minimum, Size 8 at pixelScale 2 gives 16 pixels.
    return std::max(symbol.Size(), MinimumMarkerPixels) * pixelScale;
}

/// The pen of a line symbol: Size pixels wide; one pixel or less is a one-pixel hairline (drawn
/// by the fast cosmetic stroker rather than outlined and filled).
QPen linePen(const Symbol &symbol, double pixelScale)
{
    // For example Size 1 at pixelScale 2 gives a 2-pixel pen, while Size 0.5 at scale 2 gives 1.0
    // and so a cosmetic pen of width 0.
    const double width = symbol.Size() * pixelScale;
    const bool hairline = width <= 1.0;
    QPen pen(symbol.Color(), hairline ? 0.0 : width, linePenStyle(symbol.Style()), Qt::FlatCap, Qt::RoundJoin);
    pen.setCosmetic(hairline);
    return pen;
}

QPen polygonOutlinePen(const Symbol &symbol, double pixelScale)
{
    // The same hairline rule as linePen, but always solid: the symbol's Style picks the fill
    // pattern, not the outline's dashes.
    if (!symbol.Outline())
        return Qt::NoPen;
    const double width = symbol.Size() * pixelScale;
    QPen pen(symbol.OutlineColor(), width <= 1.0 ? 0.0 : width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (width <= 1.0)
        pen.setCosmetic(true);
    return pen;
}

QBrush polygonBrush(const Symbol &symbol)
{
    // Style selects the fill pattern; NoBrush leaves the interior clear, so only the outline
    // shows.
    const Qt::BrushStyle style = fillBrushStyle(symbol.Style());
    if (style == Qt::NoBrush)
        return Qt::NoBrush;
    return QBrush(symbol.Color(), style);
}

/// Colour that a feature shrunk to one pixel shows: what would cover most of it.
QColor dotColor(int shapeType, const Symbol &symbol)
{
    // A hollow polygon shows its outline colour, or an invalid colour when it has no outline,
    // which makes drawnByBounds draw no dot.
    if (shapeType == ShapeTypePolygon && fillBrushStyle(symbol.Style()) == Qt::NoBrush)
        return symbol.Outline() ? symbol.OutlineColor() : QColor();
    return symbol.Color();
}

// Used for legend samples; addGeometry draws the same four shapes with a style set once by
// applyStyle, so the two must be changed together.
void drawMarker(QPainter &painter, const QPointF &centre, const Symbol &symbol, double pixelScale)
{
    const double d = markerDiameter(symbol, pixelScale);
    const double r = d / 2;
    switch (markerShape(symbol.Style())) {
    case MarkerShape::Circle:
        painter.setPen(markerOutlinePen(symbol, pixelScale));
        painter.setBrush(symbol.Color());
        painter.drawEllipse(centre, r, r);
        break;
    case MarkerShape::Square:
        painter.setPen(markerOutlinePen(symbol, pixelScale));
        painter.setBrush(symbol.Color());
        painter.drawRect(QRectF(centre.x() - r, centre.y() - r, d, d));
        break;
    case MarkerShape::Triangle: {
        painter.setPen(markerOutlinePen(symbol, pixelScale));
        painter.setBrush(symbol.Color());
        // Apex at the top (pixel y runs down) and the base 0.8 r below the centre, so the triangle
        // fits inside the d by d box.
        const QPointF corners[3] = {{centre.x(), centre.y() - r},
                                    {centre.x() + r, centre.y() + r * 0.8},
                                    {centre.x() - r, centre.y() + r * 0.8}};
        painter.drawPolygon(corners, 3);
        break;
    }
    case MarkerShape::Cross:
        // A cross has no fill: its arms are stroked a sixth of the diameter wide, never thinner
        // than one pixel.
        painter.setPen(QPen(symbol.Color(), std::max(1.0, d / 6), Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
        painter.drawLine(QPointF(centre.x(), centre.y() - r), QPointF(centre.x(), centre.y() + r));
        break;
    }
}

/// True when two bounds (y north) touch or overlap. Unlike QRectF::intersects this holds for
/// bounds without width or height: a point, or a straight horizontal or vertical line.
bool boundsMeet(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

QList<QPolygonF> partsOf(const Shape &shape)
{
    // A rectangle becomes one closed five-vertex ring from its normalized corners, a point one
    // part of one vertex; a null shape gives no parts, so addGeometry returns at once.
    switch (shape.kind()) {
    case ShapeKind::Point:
        return {QPolygonF{shape.asPoint()->toPointF()}};
    case ShapeKind::Rectangle: {
        const Rectangle r = shape.asRectangle()->normalized();
        return {QPolygonF{QPointF(r.Left(), r.Top()), QPointF(r.Right(), r.Top()),
                          QPointF(r.Right(), r.Bottom()), QPointF(r.Left(), r.Bottom()),
                          QPointF(r.Left(), r.Top())}};
    }
    case ShapeKind::Line:
        return shape.asLine()->Parts();
    case ShapeKind::Polygon:
        return shape.asPolygon()->Parts();
    case ShapeKind::Null:
        break;
    }
    return {};
}

} // namespace

void drawSymbolSample(QPainter &painter, const QRect &box, const Symbol &symbol, int shapeType)
{
    // save and restore leave the caller's painter as it was; the clip keeps a large symbol inside
    // the box.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(box);
    const QRectF area = QRectF(box).adjusted(1, 1, -1, -1);
    if (shapeType == ShapeTypePoint) {
        Symbol fitted = symbol;
        const double room = std::min(area.width(), area.height());
        // A marker too big for the box is drawn on a copy shrunk to the box's smaller side, so the
        // caller's symbol is unchanged.
        if (markerDiameter(symbol, 1.0) > room)
            fitted.setSize(room);
        drawMarker(painter, area.center(), fitted, 1.0);
    } else if (shapeType == ShapeTypeLine) {
        painter.setPen(linePen(symbol, 1.0));
        painter.setBrush(Qt::NoBrush);
        const double y = area.center().y();
        painter.drawLine(QPointF(area.left() + 1, y), QPointF(area.right() - 1, y));
    } else {
        painter.setPen(polygonOutlinePen(symbol, 1.0));
        painter.setBrush(polygonBrush(symbol));
        // Pattern brushes are anchored to the painter origin, as on the map.
        painter.setBrushOrigin(0, 0);
        // On pixel centres, so a one-pixel outline is crisp.
        painter.drawRect(QRectF(box).adjusted(2.5, 2.5, -2.5, -2.5));
    }
    painter.restore();
}

MapPainter::MapPainter(QPainter &painter, const MapTransform &transform, double pixelScale)
    : mPainter(painter)
    , mTransform(transform)
    , mPixelScale(pixelScale > 0 ? pixelScale : 1.0)
{
    // The cull margin is turned into map units: 24 pixels at pixelScale 1 and 2 units per pixel
    // widen each side by 48 units.
    const double margin = CullMarginPixels * mPixelScale * mTransform.unitsPerPixel();
    mVisible = mTransform.visibleMapArea().adjusted(-margin, -margin, margin, margin);
    mPainter.setRenderHint(QPainter::Antialiasing, true);
    // mImage stays null when the rasterizer cannot draw on the device, and then hairlines go
    // through QPainter instead.
    if (HairlineRasterizer::canDrawFor(mPainter))
        mImage = static_cast<QImage *>(mPainter.device());
}

MapPainter::~MapPainter() = default;

namespace {

MapPainter::StyleKey styleKey(int shapeType, const Symbol &symbol)
{
    // Cross markers get a kind of their own because they use a stroked pen and no brush, unlike
    // other markers with the same symbol.
    int kind = shapeType;
    if (shapeType == ShapeTypePoint && markerShape(symbol.Style()) == MarkerShape::Cross)
        kind = 24;
    return {kind, symbol.Color().rgba(), symbol.OutlineColor().rgba(), symbol.Style(), symbol.Size(), symbol.Outline()};
}

} // namespace

// Compares the key of every symbol field it reads with the last one applied; equal keys leave the
// painter as it is, which is why callers clear mHaveStyle whenever the painter may have been set
// elsewhere.
void MapPainter::applyStyle(int shapeType, const Symbol &symbol)
{
    const StyleKey key = styleKey(shapeType, symbol);
    if (mHaveStyle && key == mStyle)
        return;
    mStyle = key;
    mHaveStyle = true;
    // A fill whose edge the outline covers needs no antialiasing of its own, and is cheaper without.
    mPainter.setRenderHint(QPainter::Antialiasing, key.kind != FillOnlyKind);
    switch (key.kind) {
    case ShapeTypePoint:
        mPainter.setPen(markerOutlinePen(symbol, mPixelScale));
        mPainter.setBrush(symbol.Color());
        break;
    case 24: // cross marker: strokes only
        mPainter.setPen(QPen(symbol.Color(), std::max(1.0, markerDiameter(symbol, mPixelScale) / 6),
                             Qt::SolidLine, Qt::FlatCap));
        mPainter.setBrush(Qt::NoBrush);
        break;
    case ShapeTypeLine:
        mPainter.setPen(linePen(symbol, mPixelScale));
        mPainter.setBrush(Qt::NoBrush);
        break;
    case FillOnlyKind: // the outline is drawn by the hairline rasterizer
        mPainter.setPen(Qt::NoPen);
        mPainter.setBrush(polygonBrush(symbol));
        break;
    default:
        mPainter.setPen(polygonOutlinePen(symbol, mPixelScale));
        mPainter.setBrush(polygonBrush(symbol));
        break;
    }
}

// Writes the pixel polygon into mScratch, which each call overwrites, so a caller must use or copy
// it before the next call.
void MapPainter::thin(const QPolygonF &part, bool closed, const QRectF &bounds)
{
    QPolygonF &out = mScratch;
    out.clear();
    const qsizetype n = part.size();
    if (n == 0)
        return;
    out.reserve(n);
    // The conversion below takes a pixel as the pixel of map 0,0 plus x, and minus y, divided by
    // unitsPerPixel.
    const QPointF origin = mTransform.toPixel(0, 0);
    const double inv = 1.0 / mTransform.unitsPerPixel();
    const QPointF *src = part.constData();
    // A ring a few pixels across cannot show more corners than it has pixels round its edge: look
    // at no more than about two vertices per pixel of its box's perimeter. Lines may wind, so
    // they are not sampled.
    qsizetype step = 1;
    if (closed) {
        // For example a ring of 10000 vertices in a 10 by 10 unit box at 1 unit per pixel has a
        // 40-pixel perimeter, so step = 10000 / 88 = 113 and about 88 vertices are looked at.
        const double perimeterPixels = 2 * (bounds.width() + bounds.height()) * inv;
        step = std::max<qsizetype>(1, qsizetype(double(n) / (2 * perimeterPixels + 8)));
    }
    double lastX = origin.x() + src[0].x() * inv;
    double lastY = origin.y() - src[0].y() * inv;
    out.append(QPointF(lastX, lastY));
    for (qsizetype i = step; i < n; i += step) {
        const double x = origin.x() + src[i].x() * inv;
        const double y = origin.y() - src[i].y() * inv;
        // Distance is summed over both axes: a move of 0.4 right and 0.4 down sums to 0.8 and is
        // dropped; the vertex at n - 1 is kept whenever the loop reaches it.
        if (std::abs(x - lastX) + std::abs(y - lastY) >= ThinningPixels || i == n - 1) {
            out.append(QPointF(x, y));
            lastX = x;
            lastY = y;
        }
    }
    // Closes the ring in pixels when thinning did not keep a final vertex equal to the first.
    if (closed && out.size() > 1 && out.first() != out.last())
        out.append(out.first());
}

// True when the feature needs no geometry: a hollow polygon without outline, or bounds under one
// pixel on both axes, drawn as one pixel of dotColor. With 5 units per pixel a 3 by 4 unit feature
// becomes a dot. Points never are, as markers have a size of their own.
bool MapPainter::drawnByBounds(int shapeType, const QRectF &bounds, const Symbol &symbol)
{
    if (shapeType == ShapeTypePoint)
        return false;
    const bool polygon = shapeType != ShapeTypeLine;
    const int kind = polygon ? int(ShapeTypePolygon) : int(ShapeTypeLine);
    if (polygon && !symbol.Outline() && fillBrushStyle(symbol.Style()) == Qt::NoBrush)
        return true; // hollow without outline: nothing shows

    const double upp = mTransform.unitsPerPixel();
    if (bounds.width() < upp && bounds.height() < upp) {
        const QColor colour = dotColor(kind, symbol);
        if (colour.isValid()) {
            const QPointF c = mTransform.toPixel(bounds.center().x(), bounds.center().y());
            // Flooring picks the pixel that holds the centre, also for negative positions.
            mPainter.fillRect(QRect(int(std::floor(c.x())), int(std::floor(c.y())), 1, 1), colour);
        }
        return true;
    }
    return false;
}

void MapPainter::addFeature(const DataSet &data, int index, const Symbol &symbol)
{
    // A feature that shows as a dot, or not at all, is drawn from its bounds: its parts are not
    // built for it.
    if (!drawnByBounds(data.shapeType(), data.bounds(index), symbol))
        addGeometry(data.shapeType(), data.geometry(index).parts, data.bounds(index), symbol);
}

void MapPainter::addGeometry(int shapeType, const QList<QPolygonF> &parts, const QRectF &bounds,
                             const Symbol &symbol)
{
    if (parts.isEmpty())
        return;
    // Every vertex of every part gets a marker, so a multipoint draws one per point.
    if (shapeType == ShapeTypePoint) {
        applyStyle(shapeType, symbol);
        const double d = markerDiameter(symbol, mPixelScale);
        const double r = d / 2;
        const MarkerShape shape = markerShape(symbol.Style());
        for (const QPolygonF &part : parts)
            for (const QPointF &p : part) {
                const QPointF c = mTransform.toPixel(p.x(), p.y());
                switch (shape) {
                case MarkerShape::Circle:
                    mPainter.drawEllipse(c, r, r);
                    break;
                case MarkerShape::Square:
                    mPainter.drawRect(QRectF(c.x() - r, c.y() - r, d, d));
                    break;
                case MarkerShape::Triangle: {
                    const QPointF corners[3] = {{c.x(), c.y() - r}, {c.x() + r, c.y() + r * 0.8}, {c.x() - r, c.y() + r * 0.8}};
                    mPainter.drawPolygon(corners, 3);
                    break;
                }
                case MarkerShape::Cross: {
                    const QLineF arms[2] = {{c.x() - r, c.y(), c.x() + r, c.y()}, {c.x(), c.y() - r, c.x(), c.y() + r}};
                    mPainter.drawLines(arms, 2);
                    break;
                }
                }
            }
        return;
    }
    // Checked here too for shapes that come through drawShape rather than addFeature.
    if (drawnByBounds(shapeType, bounds, symbol))
        return;
    const bool polygon = shapeType != ShapeTypeLine;
    const int kind = polygon ? int(ShapeTypePolygon) : int(ShapeTypeLine);
    const bool hairline = symbol.Size() * mPixelScale <= 1.0;
    if (!polygon) {
        // The rasterizer writes straight into the image and ignores the painter's pen, so no style
        // is applied for it.
        if (mImage && hairline) {
            HairlineRasterizer lines(*mImage, symbol.Color(), linePenStyle(symbol.Style()));
            for (const QPolygonF &part : parts) {
                thin(part, false, bounds);
                lines.drawPolyline(mScratch.constData(), mScratch.size());
            }
            return;
        }
        applyStyle(kind, symbol);
        for (const QPolygonF &part : parts) {
            thin(part, false, bounds);
            // A line thinned to one vertex is not drawn.
            if (mScratch.size() > 1)
                mPainter.drawPolyline(mScratch);
        }
        return;
    }
    // A hairline outline goes to the hairline rasterizer after QPainter has filled the rings.
    const bool directOutline = mImage && hairline && symbol.Outline();
    const bool fill = fillBrushStyle(symbol.Style()) != Qt::NoBrush;
    // Three cases: a rasterized outline with a fill gets a fill-only style, a rasterized outline
    // alone leaves the painter untouched, and anything else gets the full polygon style.
    if (directOutline && fill)
        applyStyle(FillOnlyKind, symbol);
    else if (!directOutline)
        applyStyle(kind, symbol);
    if (parts.size() == 1) {
        thin(parts.first(), true, bounds);
        // Two pixel vertices or fewer (the closing one included) enclose no area, so the ring is
        // skipped.
        if (mScratch.size() <= 2)
            return;
        if (fill || !directOutline)
            mPainter.drawPolygon(mScratch, Qt::OddEvenFill);
        if (directOutline)
            HairlineRasterizer(*mImage, symbol.OutlineColor(), Qt::SolidLine).drawPolyline(mScratch.constData(), mScratch.size());
        return;
    }
    // Several rings: holes are the rings inside an odd number of others, whatever their order or
    // orientation in the file; the even-odd rule leaves them clear.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    std::vector<QPolygonF> rings;
    for (const QPolygonF &part : parts) {
        thin(part, true, bounds);
        if (mScratch.size() > 2) {
            path.addPolygon(mScratch);
            if (directOutline)
                rings.push_back(mScratch);
        }
    }
    if (fill || !directOutline)
        mPainter.drawPath(path);
    if (directOutline) {
        HairlineRasterizer outline(*mImage, symbol.OutlineColor(), Qt::SolidLine);
        for (const QPolygonF &ring : rings)
            outline.drawPolyline(ring.constData(), ring.size());
    }
}

QRectF MapPainter::boundsOf(const QList<QPolygonF> &parts)
{
    // The union of the parts' bounding boxes; an empty list gives a null rectangle.
    QRectF bounds;
    for (const QPolygonF &part : parts)
        bounds = bounds.isNull() ? part.boundingRect() : bounds.united(part.boundingRect());
    return bounds;
}

void MapPainter::drawShape(const Shape &shape, const Symbol &symbol)
{
    // Rectangles are drawn as polygons; a null shape has type 0 and draws nothing.
    const int type = shape.kind() == ShapeKind::Rectangle ? int(ShapeTypePolygon) : shape.shapeType();
    if (type == 0)
        return;
    const QList<QPolygonF> parts = partsOf(shape);
    mHaveStyle = false;
    addGeometry(type, parts, boundsOf(parts), symbol);
}

void MapPainter::drawFeatureIndexes(const DataSet &dataSet, const std::vector<int> &indexes,
                                    const Symbol &symbol)
{
    mHaveStyle = false;
    for (int i : indexes) {
        // Out-of-range and deleted indexes are skipped without error.
        if (i < 0 || i >= dataSet.featureCount() || dataSet.isDeleted(i))
            continue;
        // boundsMeet rather than intersects, so a point or a straight horizontal or vertical line
        // near the view is not culled.
        if (dataSet.hasShape(i) && boundsMeet(dataSet.bounds(i), mVisible))
            addFeature(dataSet, i, symbol);
    }
}

void MapPainter::drawFeatures(const FeatureSet &features, const Symbol &symbol)
{
    if (features.dataSet())
        drawFeatureIndexes(*features.dataSet(), features.featureIndexes(), symbol);
}

void MapPainter::drawLayer(const MapLayer &layer, LabelPlacer &labels)
{
    const std::shared_ptr<DataSet> data = layer.dataSet();
    if (!data)
        return;
    // found is declared out here because indexes may refer to it for the rest of the method.
    std::vector<int> found;
    if (!mCache)
        found = data->featuresIn(Rectangle::fromBounds(mVisible));
    const std::vector<int> &indexes = mCache ? mCache->featuresIn(data, mVisible) : found;
    mHaveStyle = false;
    const std::shared_ptr<Renderer> renderer = layer.renderer();

    if (renderer && renderer->kind() == Renderer::Kind::ValueMap) {
        const auto &valueMap = static_cast<const ValueMapRenderer &>(*renderer);
        const int field = data->fieldIndex(valueMap.Field());
        // Many features share few values: find each value's class once per drawing (numbers by
        // their value, which spares making their text for every feature).
        QHash<QString, const Symbol *> byText;
        QHash<double, const Symbol *> byNumber;
        // When the field is not found, every feature gets the default symbol if UseDefault is set,
        // and otherwise none is drawn.
        const Symbol *noField = field < 0 && valueMap.UseDefault() ? &valueMap.DefaultSymbol() : nullptr;
        const int fieldType = field >= 0 ? data->fields()[field].type : 0;
        const bool numeric = fieldType == FieldTypeLong || fieldType == FieldTypeDouble;
        for (int i : indexes) {
            if (!data->hasShape(i))
                continue;
            const Symbol *symbol = noField;
            // Null numeric values fall to the text branch and are looked up by their text.
            if (numeric && !data->isNull(i, field)) {
                const double number = data->number(i, field);
                auto found = byNumber.constFind(number);
                if (found == byNumber.constEnd())
                    found = byNumber.insert(number, valueMap.symbolFor(data->valueText(i, field)));
                symbol = found.value();
            } else if (field >= 0) {
                const QString text = data->valueText(i, field);
                auto found = byText.constFind(text);
                if (found == byText.constEnd())
                    found = byText.insert(text, valueMap.symbolFor(text));
                symbol = found.value();
            }
            // A null symbol from symbolFor leaves the feature undrawn.
            if (symbol)
                addFeature(*data, i, *symbol);
        }
        return;
    }

    // The layer's own symbol; a label renderer writes its labels over the features.
    const Symbol &symbol = layer.symbol();
    for (int i : indexes) {
        if (data->hasShape(i))
            addFeature(*data, i, symbol);
    }
    // Labels come after every feature of the layer so they lie over them; the LabelPlacer is
    // shared by all layers of one drawing.
    if (renderer && renderer->kind() == Renderer::Kind::Label)
        drawLabels(*this, *data, indexes, static_cast<const LabelRenderer &>(*renderer), labels);
}

void drawMapLayers(QImage &target, const MapTransform &transform, double pixelScale, const QColor &background,
                   const std::vector<MapLayerPtr> &layers, MapDrawCache *cache,
                   const std::function<void(int index)> &beforeLayer)
{
    // The background is filled before the painter opens, so every drawing starts from a cleared
    // picture.
    target.fill(background);
    QPainter painter(&target);
    MapPainter mapPainter(painter, transform, pixelScale);
    mapPainter.setCache(cache);
    LabelPlacer labels;
    // From the highest index down, so layer 0 is drawn last and ends on top.
    for (int i = int(layers.size()) - 1; i >= 0; --i) {
        // An earlier call of beforeLayer may have removed layers.
        if (i >= int(layers.size()) || !layers[size_t(i)]->Visible())
            continue;
        if (beforeLayer) {
            beforeLayer(i);
            // It may have hidden, replaced or removed layers.
            if (i >= int(layers.size()))
                continue;
        }
        // Read again after the callback, which may have replaced the layer; the shared pointer
        // keeps it alive while it is drawn.
        const MapLayerPtr layer = layers[size_t(i)];
        // Checked again in case the handler hid the layer.
        if (layer->Visible())
            mapPainter.drawLayer(*layer, labels);
    }
}

} // namespace korvis::map
