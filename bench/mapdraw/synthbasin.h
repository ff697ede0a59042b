#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvis::bench {

/// Names of the data sets writeSyntheticBasin() writes.
struct SyntheticBasin
{
    std::vector<std::string> polygonSets; ///< many-vertex polygon data sets (the first is the heavy one)
    std::vector<std::string> lineSets;
    std::vector<std::string> pointSets;
    std::string outline; ///< one large polygon around everything
    double left = 0, right = 0, bottom = 0, top = 0;
};

/// Writes a deterministic synthetic basin with shapelib into \a folder: "lakes" (\a polygons
/// irregular polygons of about \a vertices vertices each, field "drawcode" 0/40/80 and "Name"),
/// "wsheds" (1,000 larger polygons), "m_river" (2,000 general rivers of 100 vertices), "rivers"
/// (the same number in detail, 400 vertices), "roads" (line random walks), "towns" (points with
/// "Name" and "yoffset"), and "kel" (the outline). Coordinates are projected metres.
SyntheticBasin writeSyntheticBasin(const std::filesystem::path &folder, int polygons = 10000,
                                   int vertices = 120);

} // namespace korvis::bench
