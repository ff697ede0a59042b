/*
 * Keeps a GEOS copy of each feature's stored geometry, made lazily and all at once in Z-order so
 * that neighbours sit close in memory, with an STRtree over those copies for geometric searches. A
 * second, lighter tree over the stored bounds answers drawing queries without any GEOS conversion.
 * Edits reach this store through DataSet::setGeometry, which calls convertOne once the store is
 * converted and marks both trees dirty, so index and boundsMeeting rebuild them on their next
 * call. Made-valid copies are cached per feature and dropped when that feature is converted again.
 */
#include "datasetgeosstore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace korvis::map {

DataSet::GeosStore::~GeosStore()
{
    // Only the tree needs freeing by hand. The geometries and repaired copies are held in
    // GeometryPtr.
    dropTree();
}

void DataSet::GeosStore::dropTree()
{
    if (tree)
        GEOSSTRtree_destroy_r(geos::context(), tree);
    tree = nullptr;
    // Marking the tree dirty makes the next index() build a new one.
    treeDirty = true;
}

void DataSet::GeosStore::convert(const DataSet &data)
{
    // Conversion happens once; later changes arrive one feature at a time through convertOne.
    if (converted)
        return;
    geometries.clear();
    geometries.resize(size_t(data.featureCount()));
    for (int i : spatialOrder(data))
        convertOne(data, i);
    // Name the first unusable feature in data set order, whatever order they were converted in.
    for (int i = 0; i < data.featureCount() && !conversionError.isEmpty(); ++i) {
        if (!geometries[size_t(i)] && !data.isDeleted(i) && data.hasShape(i)) {
            conversionError = QStringLiteral("feature %1 of %2 has no usable geometry").arg(recordNumberOf(i)).arg(data.Name());
            break;
        }
    }
    converted = true;
}

std::vector<int> DataSet::GeosStore::spatialOrder(const DataSet &data)
{
    const int count = data.featureCount();
    // Bounds of points have no size, so the extent is gathered by hand (QRectF::united skips them).
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (!data.hasShape(i))
            continue;
        const QRectF &b = data.bounds(i);
        left = any ? std::min(left, b.left()) : b.left();
        top = any ? std::min(top, b.top()) : b.top();
        right = any ? std::max(right, b.right()) : b.right();
        bottom = any ? std::max(bottom, b.bottom()) : b.bottom();
        any = true;
    }
    // Width and height are at least 1e-9, so one point, or many at the same spot, does not divide
    // by zero.
    const double w = std::max(right - left, 1e-9), h = std::max(bottom - top, 1e-9);
    // Moves bit k of a 16-bit value to bit 2k, leaving room to interleave a second value: 3
    // (binary 11) becomes binary 0101, which is 5.
    auto spread = [](std::uint32_t v) {
        std::uint64_t x = v;
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
        x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
        x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
        x = (x | (x << 2)) & 0x3333333333333333ull;
        x = (x | (x << 1)) & 0x5555555555555555ull;
        return x;
    };
    std::vector<std::pair<std::uint64_t, int>> keyed(size_t(count), {0, 0});
    for (int i = 0; i < count; ++i) {
        const QPointF c = data.bounds(i).center();
        const double fx = std::clamp((c.x() - left) / w, 0.0, 1.0);
        const double fy = std::clamp((c.y() - top) / h, 0.0, 1.0);
        // Not-a-number coordinates from a damaged file sort first rather than reach the cast.
        const auto gx = std::uint32_t(std::isnan(fx) ? 0.0 : fx * 65535.0);
        const auto gy = std::uint32_t(std::isnan(fy) ? 0.0 : fy * 65535.0);
        // The key interleaves x bits in even positions and y bits in odd ones: gx 3 and gy 1 give
        // 5 | (1 << 1) = 7. Equal keys sort by feature index.
        keyed[size_t(i)] = {spread(gx) | (spread(gy) << 1), i};
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto &k : keyed)
        order.push_back(k.second);
    return order;
}

void DataSet::GeosStore::convertOne(const DataSet &data, int index)
{
    // The cached repaired copy is dropped, because it was made from the old geometry. Deleted and
    // shapeless features stay null.
    repaired.erase(index);
    auto &slot = geometries[size_t(index)];
    slot.reset();
    if (data.isDeleted(index) || !data.hasShape(index))
        return;
    slot = geos::fromParts(data.shapeType(), data.geometry(index).parts);
    // Only the first failure is kept, so a later successful edit does not clear a message set
    // earlier.
    if (!slot && conversionError.isEmpty()) {
        conversionError = QStringLiteral("feature %1 of %2 has no usable geometry")
                              .arg(recordNumberOf(index)).arg(data.Name());
    }
    treeDirty = true;
    boundsDirty = true;
}

GEOSSTRtree *DataSet::GeosStore::index(const DataSet &data)
{
    convert(data);
    if (!treeDirty && tree)
        return tree;
    dropTree();
    // Builds the tree with node capacity 10 from the non-null geometries only. Each item is index
    // + 1, so feature 0 is not stored as a null pointer, and candidates subtracts the one again.
    tree = GEOSSTRtree_create_r(geos::context(), 10);
    for (size_t i = 0; i < geometries.size(); ++i) {
        if (geometries[i])
            GEOSSTRtree_insert_r(geos::context(), tree, geometries[i].get(),
                                 reinterpret_cast<void *>(static_cast<std::uintptr_t>(i + 1)));
    }
    treeDirty = false;
    return tree;
}

bool DataSet::GeosStore::meets(const QRectF &b, const QRectF &box)
{
    // Edges that touch count as meeting, which keeps zero-size point bounds on a box's edge: a
    // right edge at 5 meets a box whose left edge is 5.
    return !(b.left() > box.right() || b.right() < box.left() || b.top() > box.bottom() || b.bottom() < box.top());
}

void DataSet::GeosStore::buildBoundsIndex(const DataSet &data)
{
    // Level 0 groups 16 consecutive entries of boundsOrder, and each higher level groups 16 nodes
    // of the one below, until a level has one node. 600 shaped features give 38, then 3, then 1
    // node. No shaped features leave no levels.
    constexpr int fanOut = 16;
    boundsOrder.clear();
    for (int i : spatialOrder(data)) {
        if (data.hasShape(i))
            boundsOrder.push_back(i);
    }
    boundsLevels.clear();
    std::vector<BoundsNode> level;
    for (size_t first = 0; first < boundsOrder.size(); first += fanOut) {
        BoundsNode node{data.bounds(boundsOrder[first]), int(first), int(std::min<size_t>(fanOut, boundsOrder.size() - first))};
        for (int k = 1; k < node.count; ++k)
            node.bounds = unite(node.bounds, data.bounds(boundsOrder[first + size_t(k)]));
        level.push_back(node);
    }
    while (!level.empty()) {
        boundsLevels.push_back(std::move(level));
        const std::vector<BoundsNode> &below = boundsLevels.back();
        if (below.size() == 1)
            break;
        level.clear();
        for (size_t first = 0; first < below.size(); first += fanOut) {
            BoundsNode node{below[first].bounds, int(first), int(std::min<size_t>(fanOut, below.size() - first))};
            for (int k = 1; k < node.count; ++k)
                node.bounds = unite(node.bounds, below[first + size_t(k)].bounds);
            level.push_back(node);
        }
    }
    boundsDirty = false;
}

QRectF DataSet::GeosStore::unite(const QRectF &a, const QRectF &b)
{
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

std::vector<int> DataSet::GeosStore::boundsMeeting(const DataSet &data, const QRectF &box)
{
    // Searches from every node of the top level down, skipping any node whose bounds miss the box.
    // At level 0 each feature's own bounds are tested, and deleted features are left out.
    if (boundsDirty)
        buildBoundsIndex(data);
    std::vector<int> found;
    if (boundsLevels.empty())
        return found;
    std::vector<std::pair<int, int>> stack;  // level, node
    const std::vector<BoundsNode> &top = boundsLevels.back();
    for (int n = 0; n < int(top.size()); ++n)
        stack.push_back({int(boundsLevels.size()) - 1, n});
    while (!stack.empty()) {
        const auto [depth, n] = stack.back();
        stack.pop_back();
        const BoundsNode &node = boundsLevels[size_t(depth)][size_t(n)];
        if (!meets(node.bounds, box))
            continue;
        for (int k = node.first; k < node.first + node.count; ++k) {
            if (depth > 0) {
                stack.push_back({depth - 1, k});
                continue;
            }
            const int index = boundsOrder[size_t(k)];
            if (!data.isDeleted(index) && data.hasShape(index) && meets(data.bounds(index), box))
                found.push_back(index);
        }
    }
    // The tree gives features in Z-order, so they are sorted to return them by index.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<int> DataSet::GeosStore::candidates(const DataSet &data, const GEOSGeometry *query)
{
    std::vector<int> found;
    // index() converts the features first if needed. The callback turns each stored item back into
    // its feature index.
    GEOSSTRtree *t = index(data);
    GEOSSTRtree_query_r(
        geos::context(), t, query,
        [](void *item, void *userdata) {
            static_cast<std::vector<int> *>(userdata)->push_back(
                int(reinterpret_cast<std::uintptr_t>(item)) - 1);
        },
        &found);
    std::sort(found.begin(), found.end());
    return found;
}

const GEOSGeometry *DataSet::GeosStore::repairedGeometry(int index)
{
    auto it = repaired.find(index);
    if (it == repaired.end()) {
        // Each feature is made valid at most once, and the copy is reused until convertOne for
        // that feature drops it.
        GEOSGeometry *fixed = GEOSMakeValid_r(geos::context(), geometries[size_t(index)].get());
        it = repaired.emplace(index, geos::GeometryPtr(fixed)).first;
    }
    return it->second.get();
}

} // namespace korvis::map
