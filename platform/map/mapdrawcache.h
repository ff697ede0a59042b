#pragma once

#include "dataset.h"

#include <QRectF>

#include <memory>
#include <unordered_map>
#include <vector>

namespace korvis::map {

/**
 * What the map drawing keeps of each data set from one drawing to the next: its extent, and the
 * features a view holding the whole data set shows.
 *
 * A view that holds every feature needs no spatial search, yet asking the data set's index for
 * "everything" costs a tree walk and a sort of every feature at every redraw; at full extent that
 * is a good part of drawing a large layer set. The list is the index's own answer, kept while the data
 * set's changeCount() stays the same, so the features drawn are exactly those the index gives.
 * An entry whose data set is gone (a data set swapped or read again) is dropped.
 */
class MapDrawCache
{
public:
    /// The live features of \a data whose bounds meet \a visible (map units, y north), ascending:
    /// DataSet::featuresIn, answered from the cache when \a visible holds the whole data set.
    /// The reference stays valid until the next call.
    const std::vector<int> &featuresIn(const std::shared_ptr<DataSet> &data, const QRectF &visible);

private:
    struct Entry
    {
        std::weak_ptr<DataSet> dataSet;
        quint64 changeCount = 0;
        QRectF extent;            ///< bounds of the live features; null when there are none
        bool haveAll = false;     ///< `all` holds the index's answer for a view holding the extent
        std::vector<int> all;
    };
    Entry &entryFor(const std::shared_ptr<DataSet> &data);

    std::unordered_map<const DataSet *, Entry> mEntries;
    std::vector<int> mScratch;
};

} // namespace korvis::map
