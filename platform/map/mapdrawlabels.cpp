/*
 * Places and writes feature labels: labelAnchor picks a map point for each feature, drawLabels
 * turns it into a pixel box centred on that point (or above a point marker), and LabelPlacer
 * decides whether the box may be written. LabelPlacer keeps the boxes of earlier labels in a hash
 * of 64-pixel grid cells, so a new box is tested only against boxes that share a cell with it,
 * together with the set of texts the current layer has written. drawLabels calls beginLayer itself
 * for each layer, while clear is left to the caller before a new drawing. Polygon anchors come
 * from GEOS, with a scan-line fallback when GEOS gives no point.
 */
#include "mapdrawlabels.h"

#include "geosutil.h"
#include "mapdraw.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvis::map {

// Only the text set is reset; mCells is kept so that this layer's labels still avoid the boxes of
// earlier layers.
void LabelPlacer::beginLayer(bool allowDuplicates)
{
    mAllowDuplicates = allowDuplicates;
    mLayerTexts.clear();
}

void LabelPlacer::clear()
{
    mLayerTexts.clear();
    mCells.clear();
    mPlaced = 0;
}

bool LabelPlacer::overlaps(const QRectF &box) const
{
    // Cell indexes come from floor, so negative pixel coordinates land in negative cells: a box
    // from x -10 to 70 spans columns -1, 0 and 1.
    const int x0 = int(std::floor(box.left() / CellPixels)), x1 = int(std::floor(box.right() / CellPixels));
    const int y0 = int(std::floor(box.top() / CellPixels)), y1 = int(std::floor(box.bottom() / CellPixels));
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy) {
            const auto cell = mCells.constFind(cellKey(cx, cy));
            if (cell == mCells.constEnd())
                continue;
            // A box is stored in every cell it touches, so it may be tested more than once; only
            // the yes/no answer matters.
            for (const QRectF &taken : *cell)
                if (taken.intersects(box))
                    return true;
        }
    return false;
}

void LabelPlacer::remember(const QRectF &box)
{
    // Same cell range as overlaps: any two intersecting boxes share a point, and that point's cell
    // is in both ranges.
    const int x0 = int(std::floor(box.left() / CellPixels)), x1 = int(std::floor(box.right() / CellPixels));
    const int y0 = int(std::floor(box.top() / CellPixels)), y1 = int(std::floor(box.bottom() / CellPixels));
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy)
            mCells[cellKey(cx, cy)].push_back(box);
}

bool LabelPlacer::place(const QString &text, const QRectF &box)
{
    // Labels allowing duplicates skip both tests but are still remembered below, so later refusing
    // labels keep clear of them.
    if (!mAllowDuplicates && (mLayerTexts.contains(text) || overlaps(box)))
        return false;
    // The text is recorded only after the box passed, so a rejected placement does not block the
    // same text for a later feature.
    if (!mAllowDuplicates)
        mLayerTexts.insert(text);
    remember(box);
    ++mPlaced;
    return true;
}

namespace {

/// The point at half the length of a run of points.
QPointF midpointAlong(const QPolygonF &part)
{
    // Two passes: first the total length, then a walk until half of it is used up. For (0,0),
    // (4,0), (4,2) the total is 6, half is 3, and the first step of 4 covers it, giving (3,0).
    double total = 0;
    for (qsizetype i = 1; i < part.size(); ++i)
        total += std::hypot(part[i].x() - part[i - 1].x(), part[i].y() - part[i - 1].y());
    double left = total / 2;
    for (qsizetype i = 1; i < part.size(); ++i) {
        const double step = std::hypot(part[i].x() - part[i - 1].x(), part[i].y() - part[i - 1].y());
        // step > 0 skips repeated points, which would otherwise divide by zero.
        if (step >= left && step > 0)
            return part[i - 1] + (part[i] - part[i - 1]) * (left / step);
        left -= step;
    }
    // Reached for an empty part, a single point or a part whose points all coincide.
    return part.isEmpty() ? QPointF() : part.first();
}

/// A point inside a ring: the middle of the widest inside stretch of the horizontal line through
/// the ring's centre (even-odd crossings). Only for the rare polygon that GEOS cannot take.
QPointF interiorPoint(const QPolygonF &ring)
{
    const QRectF bounds = ring.boundingRect();
    const double y = bounds.center().y();
    std::vector<double> crossings;
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const QPointF a = ring[i];
        // The modulo joins the last point back to the first, so unclosed rings are handled.
        const QPointF b = ring[(i + 1) % ring.size()];
        // The half-open test counts a vertex lying on the scan line once and never takes a
        // horizontal edge, so the division cannot be by zero.
        if ((a.y() <= y) != (b.y() <= y))
            crossings.push_back(a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
    }
    std::sort(crossings.begin(), crossings.end());
    // With fewer than two crossings the loop does nothing and the bounding box centre is used.
    double bestWidth = -1, bestX = bounds.center().x();
    // After sorting, crossings pair up as inside stretches by the even-odd rule: crossings 0, 2,
    // 5, 9 give widths 2 and 4, and x 7 is chosen.
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const double width = crossings[i + 1] - crossings[i];
        if (width > bestWidth) {
            bestWidth = width;
            bestX = (crossings[i] + crossings[i + 1]) / 2;
        }
    }
    return {bestX, y};
}

/// A point inside the polygon's area, holes left out (a lake's label stays off its island).
bool pointOnSurface(const QList<QPolygonF> &rings, QPointF &anchor)
{
    // False when GEOS cannot build the polygon, returns no or an empty point, or its coordinates
    // cannot be read; the caller then falls back.
    const geos::GeometryPtr polygon = geos::fromParts(ShapeTypePolygon, rings);
    if (!polygon)
        return false;
    const geos::GeometryPtr point(GEOSPointOnSurface_r(geos::context(), polygon.get()));
    double x = 0, y = 0;
    if (!point || GEOSisEmpty_r(geos::context(), point.get()) != 0 || GEOSGeomGetX_r(geos::context(), point.get(), &x) != 1
        || GEOSGeomGetY_r(geos::context(), point.get(), &y) != 1)
        return false;
    anchor = QPointF(x, y);
    return true;
}

double ringArea(const QPolygonF &ring)
{
    double twice = 0;
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const QPointF a = ring[i];
        const QPointF b = ring[(i + 1) % ring.size()];
        // Shoelace sum; the absolute value makes orientation irrelevant. Square (0,0), (2,0),
        // (2,2), (0,2) sums to 8, area 4. A repeated closing point adds a zero term.
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

double partLength(const QPolygonF &part)
{
    double total = 0;
    for (qsizetype i = 1; i < part.size(); ++i)
        total += std::hypot(part[i].x() - part[i - 1].x(), part[i].y() - part[i - 1].y());
    return total;
}

} // namespace

bool labelAnchor(int shapeType, const FeatureGeometry &geometry, QPointF &anchor)
{
    // Only the first part is checked for being empty.
    if (geometry.isNull() || geometry.parts.first().isEmpty())
        return false;
    if (shapeType == ShapeTypePoint) {
        anchor = geometry.parts.first().first();
        return true;
    }
    if (shapeType == ShapeTypeLine) {
        // Strict comparison keeps the earliest part when lengths tie.
        const QPolygonF *longest = &geometry.parts.first();
        double best = partLength(*longest);
        for (const QPolygonF &part : geometry.parts) {
            const double length = partLength(part);
            if (length > best) {
                best = length;
                longest = &part;
            }
        }
        anchor = midpointAlong(*longest);
        return true;
    }
    // Any shape type other than point or line is treated as a polygon.
    if (pointOnSurface(geometry.parts, anchor))
        return true;
    // The fallback picks the largest ring by area alone, so holes are not avoided here.
    const QPolygonF *largest = &geometry.parts.first();
    double best = ringArea(*largest);
    for (const QPolygonF &ring : geometry.parts) {
        const double area = ringArea(ring);
        if (area > best) {
            best = area;
            largest = &ring;
        }
    }
    anchor = interiorPoint(*largest);
    return true;
}

void drawLabels(MapPainter &painter, const DataSet &dataSet, const std::vector<int> &indexes,
                const LabelRenderer &renderer, LabelPlacer &placer)
{
    const int field = dataSet.fieldIndex(renderer.Field());
    if (field < 0)
        return;
    const TextSymbol &text = renderer.Symbol(0);
    const MapTransform &transform = painter.transform();
    // Example: a Height of 20 map units at 4 units per pixel gives 5 pixels. The negated test also
    // rejects NaN.
    const double pixels = text.Height() / transform.unitsPerPixel();
    if (!(pixels >= 1.0) || !std::isfinite(pixels))
        return;
    // A negative index disables the offset, both when no field is named and when the name is not
    // found.
    const int offsetField = renderer.YOffsetField().isEmpty() ? -1 : dataSet.fieldIndex(renderer.YOffsetField());

    QFont font = text.Font();
    // The height is that of the letters' full cell, so a label of Height map units takes that
    // much room on the map.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    QPainter &p = painter.painter();
    // The font and pen set below are undone by restore at the end.
    p.save();
    p.setFont(font);
    p.setPen(text.Color());
    const QFontMetricsF metrics(font);
    const QRectF picture(QPointF(0, 0), QSizeF(transform.pixelSize()));
    placer.beginLayer(renderer.AllowDuplicates());
    const int type = dataSet.shapeType();
    for (int i : indexes) {
        // Trimming makes whitespace-only labels count as empty.
        const QString label = dataSet.valueText(i, field).trimmed();
        if (label.isEmpty())
            continue;
        QPointF anchor;
        if (!labelAnchor(type, dataSet.geometry(i), anchor))
            continue;
        if (offsetField >= 0 && !dataSet.isNull(i, offsetField)) {
            const double offset = dataSet.number(i, offsetField);
            if (std::isfinite(offset))
                anchor.setY(anchor.y() + offset);
        }
        const QPointF at = transform.toPixel(anchor.x(), anchor.y());
        const double width = metrics.horizontalAdvance(label);
        const double height = metrics.height();
        // The box is centred on the anchor's pixel position; its width is the text's advance and
        // its height the font's line height.
        QRectF box(at.x() - width / 2, at.y() - height / 2, width, height);
        if (type == ShapeTypePoint)
            box.moveBottom(at.y() - MinimumMarkerPixels / 2);
        // Labels wholly outside the picture are dropped before they take space in the placer.
        if (!box.intersects(picture))
            continue;
        if (!placer.place(label, box))
            continue;
        // drawText takes the baseline, so the ascent is added to the box top to make the letters
        // fill the box.
        p.drawText(QPointF(box.left(), box.top() + metrics.ascent()), label);
    }
    p.restore();
}

} // namespace korvis::map
