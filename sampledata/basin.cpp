#include "sampledata/basin.h"

#include "sampledata/layerfamilies.h"

#include <algorithm>

namespace korvis::sampledata {

constexpr char ThemeCounts::letters[5];

ThemeCounts ThemeCounts::forScale(int scale)
{
    ThemeCounts t;
    if (scale <= 0) {
        const int tiny[5] = {110, 45, 60, 50, 35};
        std::copy(tiny, tiny + 5, t.counts);
        return t;
    }
    const int perScale[5] = {8000, 3000, 4000, 3000, 2000};
    for (int i = 0; i < 5; ++i)
        t.counts[i] = std::min(99990, perScale[i] * scale);
    return t;
}

const Layer *Basin::layer(const QString &key) const
{
    for (const Layer &l : layers) {
        if (l.key == key)
            return &l;
    }
    return nullptr;
}

namespace layerfamilies {

BasinContext::BasinContext(const BasinSize &basinSize)
    : size(basinSize)
    , tiny(basinSize.scale <= 0)
    , scale(std::max(1, basinSize.scale))
    , root(basinSize.seed)
    // Forked in this order, each from the next number of root: the streams depend on the order.
    , rDrain(root.fork(1))
    , rLakes(root.fork(2))
    , rTowns(root.fork(3))
    , rPoints(root.fork(4))
    , rAdmin(root.fork(5))
    , rAquatic(root.fork(6))
    , rRefs(root.fork(7))
    , rNames(root.fork(8))
    , noise(root.next())
    , names(rNames)
    , cell(tiny ? 4000.0 : 2000.0)
    , cells(int(560000.0 / cell))
    , cellArea(cell * cell)
    , d(makeDrainage(rDrain, noise, cells, cells, x0, y0, cell))
{
}

} // namespace layerfamilies

Basin generateBasin(const BasinSize &size)
{
    using namespace layerfamilies;
    BasinContext ctx(size);
    // The families share the name maker and some random streams, and read what earlier ones made
    // (the rivers and lakes, the towns, the sites): keep this order, or the later layers change.
    addRivers(ctx);
    addWatersheds(ctx);
    addLakes(ctx);
    addTownsRoadsAndRailway(ctx);
    addRiverSites(ctx);
    addMinesMillsTowersAndCamps(ctx);
    addPowerLines(ctx);
    addAdministrativeUnits(ctx);
    addTownships(ctx);
    addParks(ctx);
    addAquaticImpacts(ctx);
    addSpatialReferences(ctx);
    return std::move(ctx.basin);
}

} // namespace korvis::sampledata
