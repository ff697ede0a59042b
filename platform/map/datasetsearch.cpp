// The searches of a DataSet: its GEOS index built on demand, by shape (one or several, with a
// search method) and by distance.

#include "dataset.h"

#include "datasetgeosstore.h"
#include "datasetinternal.h"
#include "maperror.h"
#include "shapefileio.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace korvis::map {

using detail::fileName;

namespace {

/// The search shape(s) in GEOS: one geometry when GEOS can treat it as a whole, else its
/// components (a mix of points, lines and polygons cannot be related as one collection).
struct SearchGeometry
{
    // Holds one GEOS geometry per component of the search. `prepared` holds the prepared form of
    // each part, in the same order. `envelope` is the rectangle of all the search shapes grown by
    // the search distance; it is used to find candidate features in the index.
    std::vector<geos::GeometryPtr> parts;
    std::vector<geos::PreparedPtr> prepared;
    geos::GeometryPtr envelope;

    bool isEmpty() const { return parts.empty(); }
};

// A null or valid geometry is returned as it is. An invalid one is replaced by GEOSMakeValid's
// result, or kept when that result is null.
geos::GeometryPtr makeValid(geos::GeometryPtr g)
{
    if (!g)
        return g;
    if (GEOSisValid_r(geos::context(), g.get()) == 1)
        return g;
    geos::GeometryPtr fixed(GEOSMakeValid_r(geos::context(), g.get()));
    return fixed ? std::move(fixed) : std::move(g);
}

// Flattens nested collections recursively and skips empty components. It clones each remaining
// one, so the caller still owns `g`.
void addComponents(SearchGeometry &search, const GEOSGeometry *g)
{
    const int type = GEOSGeomTypeId_r(geos::context(), g);
    if (type == GEOS_GEOMETRYCOLLECTION) {
        const int n = GEOSGetNumGeometries_r(geos::context(), g);
        for (int i = 0; i < n; ++i)
            addComponents(search, GEOSGetGeometryN_r(geos::context(), g, i));
        return;
    }
    if (GEOSisEmpty_r(geos::context(), g) == 1)
        return;
    search.parts.emplace_back(GEOSGeom_clone_r(geos::context(), g));
}

// Shapes that give no GEOS geometry are skipped, and the extent is built only from the others. A
// single geometry is split into its own components. Several are put in one collection, which takes
// ownership of them, and then unioned: two overlapping polygons become one part. If the union
// fails, the collection's components are used.
SearchGeometry makeSearch(const std::vector<Shape> &shapes, double expandBy)
{
    SearchGeometry search;
    std::vector<GEOSGeometry *> members;
    bool haveExtent = false;
    Rectangle extent;
    for (const Shape &shape : shapes) {
        geos::GeometryPtr g = makeValid(geos::fromShape(shape));
        if (!g)
            continue;
        members.push_back(g.release());
        const Rectangle e = shape.Extent().normalized();
        if (haveExtent)
            extent.unite(e);
        else
            extent = e;
        haveExtent = true;
    }
    if (members.empty())
        return search;

    if (members.size() == 1) {
        addComponents(search, members.front());
        GEOSGeom_destroy_r(geos::context(), members.front());
    } else {
        geos::GeometryPtr collection(GEOSGeom_createCollection_r(geos::context(), GEOS_GEOMETRYCOLLECTION,
                                                                  members.data(), unsigned(members.size())));
        geos::GeometryPtr united(GEOSUnaryUnion_r(geos::context(), collection.get()));
        addComponents(search, united ? united.get() : collection.get());
    }
    for (const auto &part : search.parts)
        search.prepared.emplace_back(GEOSPrepare_r(geos::context(), part.get()));

    // A negative expansion counts as 0. With an extent from 0 to 10 and d = 5, the envelope runs
    // from -5 to 15 on both axes.
    const double d = std::max(0.0, expandBy);
    search.envelope = geos::fromShape(
        Rectangle(extent.Left() - d, extent.Top() + d, extent.Right() + d, extent.Bottom() - d));
    return search;
}

bool validMethod(int method)
{
    // Accepts only these five codes; any other code makes the searches throw.
    return method == 9 || method == 6 || method == 12 || method == 11 || method == 2;
}

} // namespace

// The file checks run first, and their error wins over a conversion error of the index. The index
// is built even when a file is missing. The message stays in mIndexError, and the result is true
// only when there is none.
bool DataSet::buildIndex()
{
    mIndexError.clear();
    QString error = shapefile::checkShpShx(mShpPath, mShxPath);
    if (error.isEmpty() && !QFileInfo::exists(mDbfPath))
        error = QStringLiteral("%1 is missing").arg(fileName(mDbfPath));
    mGeos->index(*this);
    if (error.isEmpty())
        error = mGeos->conversionError;
    mIndexError = error;
    return error.isEmpty();
}

std::vector<int> DataSet::searchShape(const Shape &shape, int method) const
{
    return searchShapes({shape}, method);
}

std::vector<int> DataSet::searchShapes(const std::vector<Shape> &shapes, int method) const
{
    if (!validMethod(method))
        throw MapError(QStringLiteral("Search method %1 is not supported").arg(method));
    SearchGeometry search = makeSearch(shapes, 0);
    if (search.isEmpty())
        return {};
    // The index gives the features whose boxes meet the envelope; each one is then tested exactly
    // below.
    std::vector<int> found = mGeos->candidates(*this, search.envelope.get());
    GEOSContextHandle_t ctx = geos::context();

    // A feature whose stored bounds lie inside a search rectangle meets it (and, clear of its edges,
    // lies within it) whatever its shape, so most features of a large box are taken without touching
    // their geometries, whose first touch is what makes a search slow on a large layer.
    const Rectangle *rectangle = shapes.size() == 1 && method != 12 ? shapes.front().asRectangle() : nullptr;
    const QRectF box = rectangle ? rectangle->normalized().toBounds() : QRectF();
    auto boundsInside = [&](int index) {
        const QRectF &b = mGeometries[size_t(index)].bounds;
        // Method 9 uses the search-contains-feature test, so the bounds must be strictly inside.
        // For a box from 0 to 10, bounds from 0 to 5 are taken at once by the other methods but go
        // on to the GEOS test under method 9.
        if (method == 9)
            return b.left() > box.left() && b.right() < box.right() && b.top() > box.top() && b.bottom() < box.bottom();
        return b.left() >= box.left() && b.right() <= box.right() && b.top() >= box.top() && b.bottom() <= box.bottom();
    };

    // Returns GEOS's result: 1 true, 0 false, 2 when GEOS failed.
    auto test = [&](size_t part, const GEOSGeometry *feature) -> char {
        const GEOSPreparedGeometry *prepared = search.prepared[part].get();
        switch (method) {
        case 9:
            return GEOSPreparedContains_r(ctx, prepared, feature);
        case 12:
            return GEOSContains_r(ctx, feature, search.parts[part].get());
        default:
            return GEOSPreparedIntersects_r(ctx, prepared, feature);
        }
    };
    auto holds = [&](int index) {
        // 12 needs every part inside the feature; the others need one part to hold.
        const bool needAll = method == 12;
        if (rectangle && boundsInside(index))
            return true;
        for (size_t part = 0; part < search.parts.size(); ++part) {
            char r = test(part, mGeos->geometries[size_t(index)].get());
            // When GEOS failed on the stored geometry, the test is retried on the repaired one.
            if (r == 2)
                r = test(part, mGeos->repairedGeometry(index));
            const bool yes = r == 1;
            if (needAll && !yes)
                return false;
            if (!needAll && yes)
                return true;
        }
        // With no part deciding the case early, the loop ends with every part inside for 12 and no
        // part holding for the others.
        return needAll;
    };
    std::erase_if(found, [&](int i) { return !holds(i); });
    return found;
}

std::vector<int> DataSet::searchByDistance(const std::vector<Shape> &shapes, double distance) const
{
    // Refuses NaN, infinities and negative distances before any geometry is built.
    if (!std::isfinite(distance) || distance < 0)
        throw MapError(QStringLiteral("The search distance must be a number of 0 or more"));
    // The envelope is grown by the distance, so features within reach of the shapes' extent are
    // among the candidates.
    SearchGeometry search = makeSearch(shapes, distance);
    if (search.isEmpty())
        return {};
    std::vector<int> found = mGeos->candidates(*this, search.envelope.get());
    GEOSContextHandle_t ctx = geos::context();
    // A feature is kept when any part lies within the distance. A failed GEOS test is retried on
    // the repaired geometry, as in searchShapes.
    std::erase_if(found, [&](int index) {
        for (size_t part = 0; part < search.parts.size(); ++part) {
            char r = GEOSPreparedDistanceWithin_r(ctx, search.prepared[part].get(),
                                                  mGeos->geometries[size_t(index)].get(), distance);
            if (r == 2)
                r = GEOSPreparedDistanceWithin_r(ctx, search.prepared[part].get(), mGeos->repairedGeometry(index),
                                                 distance);
            if (r == 1)
                return false;
        }
        return true;
    });
    return found;
}

} // namespace korvis::map
