#include "mapdrawcache.h"

#include <iterator>

namespace korvis::map {

namespace {

/// True when \a outer holds \a inner whole (edges included). Unlike QRectF::contains this also
/// holds for an inner rectangle without width or height (a data set of one point).
bool holds(const QRectF &outer, const QRectF &inner)
{
    return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top()
        && inner.bottom() <= outer.bottom();
}

} // namespace

MapDrawCache::Entry &MapDrawCache::entryFor(const std::shared_ptr<DataSet> &data)
{
    auto found = mEntries.find(data.get());
    if (found != mEntries.end() && found->second.dataSet.lock() == data
        && found->second.changeCount == data->changeCount())
        return found->second;
    if (found == mEntries.end()) {
        // A new data set: forget those that no longer exist, so the cache stays as small as the
        // map's layer list.
        for (auto it = mEntries.begin(); it != mEntries.end();)
            it = it->second.dataSet.expired() ? mEntries.erase(it) : std::next(it);
        found = mEntries.emplace(data.get(), Entry()).first;
    }
    Entry &entry = found->second;
    entry.dataSet = data;
    entry.changeCount = data->changeCount();
    entry.extent = data->liveCount() > 0 ? data->Extent().toBounds() : QRectF();
    entry.haveAll = false;
    entry.all.clear();
    return entry;
}

const std::vector<int> &MapDrawCache::featuresIn(const std::shared_ptr<DataSet> &data, const QRectF &visible)
{
    Entry &entry = entryFor(data);
    if (!holds(visible, entry.extent)) {
        mScratch = data->featuresIn(Rectangle::fromBounds(visible));
        return mScratch;
    }
    if (!entry.haveAll) {
        // Every view that holds the extent gets this same answer from the index.
        entry.all = data->featuresIn(Rectangle::fromBounds(visible));
        entry.haveAll = true;
    }
    return entry.all;
}

} // namespace korvis::map
