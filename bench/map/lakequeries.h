#pragma once
// The searches the lake benchmarks run, the same for the map component and for OGR: 50-km boxes on a
// 100-km grid and picks on a 20 x 20 grid of points over the extent in the .shp header.

#include <shapefil.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <array>
#include <vector>

namespace korvis::bench {

struct LakeQueries
{
    QString shp;                                  // empty when the basin of this scale is missing
    std::vector<std::array<double, 4>> boxes;     // min x, min y, max x, max y
    std::vector<std::array<double, 2>> points;
};

inline LakeQueries lakeQueries(int scale)
{
    LakeQueries q;
    const QString folder = qEnvironmentVariable("KORVIS_BENCH_BASINS");
    const QString shp = QDir(folder).filePath(QStringLiteral("scale%1/lakes.shp").arg(scale));
    if (folder.isEmpty() || !QFileInfo::exists(shp))
        return q;
    SHPHandle h = SHPOpen(QFile::encodeName(shp).constData(), "rb");
    if (!h)
        return q;
    int count = 0, type = 0;
    double lo[4], hi[4];
    SHPGetInfo(h, &count, &type, lo, hi);
    SHPClose(h);
    q.shp = shp;
    for (double x = lo[0]; x + 50000 <= hi[0]; x += 100000) {
        for (double y = lo[1]; y + 50000 <= hi[1]; y += 100000)
            q.boxes.push_back({x, y, x + 50000, y + 50000});
    }
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 20; ++j)
            q.points.push_back({lo[0] + (hi[0] - lo[0]) * (i + 0.5) / 20, lo[1] + (hi[1] - lo[1]) * (j + 0.5) / 20});
    }
    return q;
}

} // namespace korvis::bench
