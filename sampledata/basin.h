#pragma once

#include "sampledata/geometry.h"
#include "shared/cataloguenames.h"

#include <QStringList>

#include <cstdint>

namespace korvis::sampledata {

/// How large and which basin to make.
struct BasinSize
{
    std::uint64_t seed = 1;
    /// 0 gives the small base set that tests write in a moment; 1 a regional data set; N about
    /// N times that.
    int scale = 0;
};

/// The number of catalogue records of each theme, in the order B, D, G, S, T.
struct ThemeCounts
{
    int counts[5] = {0, 0, 0, 0, 0};
    static constexpr char letters[5] = {'B', 'D', 'G', 'S', 'T'};
    int total() const { return counts[0] + counts[1] + counts[2] + counts[3] + counts[4]; }
    static ThemeCounts forScale(int scale);
};

/// A spatial reference of the `georef` layer, as the catalogue's `reference` rows name it.
struct ReferencePlace
{
    long long unique = 0;
    QString link;  ///< entry name in capitals, "_", category number
    QString entry; ///< the entry name as the place-type code shows it
    int category = 0;
    double area = 0.0;
};

/// What a `CITID` of an aquatic-impact feature leads to in the catalogue.
struct StudySource
{
    enum class Detail { Notes, NullNotes, NoRow };
    QString citid;
    Detail detail = Detail::Notes;
    QString featureName;
};

/// The whole basin in memory: every shape data set and what the catalogue needs to know of it.
struct Basin
{
    std::vector<Layer> layers;
    std::vector<ReferencePlace> places;
    std::vector<StudySource> studySources;
    QStringList rivers;  ///< names of the main river and its named tributaries, main river first
    QStringList lakes;   ///< names of the large lakes
    QStringList towns;
    QStringList mines;
    QStringList stations; ///< generating stations and dams

    const Layer *layer(const QString &key) const;
};

/// The 22 spatial-reference categories in their fixed order (number = position + 1).
using shared::referenceCategories;

/// Makes the basin: deterministic for the seed.
Basin generateBasin(const BasinSize &size);

} // namespace korvis::sampledata
