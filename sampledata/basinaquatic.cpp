// The aquatic-impact layers: stressors, the studies of them and their sampling stations, with every
// combination of related records and catalogue sources the viewer has to handle.

#include "sampledata/layerfamilies.h"

#include <algorithm>
#include <cmath>

namespace korvis::sampledata::layerfamilies {

// Builds three linked layers: stressors, studies and sampling stations. Studies and stations point
// to stressors and studies through their UNIQUE numbers, with 0 for none. The first 16 records of
// each kind are laid out so that every combination of a link and a source kind occurs; random
// extras follow. citFor records each CITID it hands out in basin.studySources, so the catalogue
// can be built to match.
void addAquaticImpacts(BasinContext &ctx)
{
    const bool tiny = ctx.tiny;
    const int scale = ctx.scale;
    Random &rAquatic = ctx.rAquatic;
    NameMaker &names = ctx.names;
    const std::vector<Site> &generatingStations = ctx.generatingStations;
    const std::vector<Site> &mineSites = ctx.mineSites;
    const std::vector<Site> &millSites = ctx.millSites;
    Basin &basin = ctx.basin;

    // Uses the raw size.scale, so a tiny basin gets the small fixed theme counts rather than the
    // counts for scale 1.
    const ThemeCounts themes = ThemeCounts::forScale(ctx.size.scale);
    Random &r = rAquatic;
    int nextCit[2] = {1, 1}; // B, S numbers handed to studies, spread over the catalogue
    auto citFor = [&](int kind, const QString &featureName) -> QString {
        // kind 0: no source; 1: notes; 2: notes Null; 3: no StudyDetail row; 4: not in the catalogue
        if (kind == 0)
            return QString();
        // 70% of sources are theme B and the rest theme S. The bound comes from counts[0] for B or
        // counts[3] for S.
        const int theme = r.chance(0.7) ? 0 : 1;
        const int count = themes.counts[theme == 0 ? 0 : 3];
        QString id;
        if (kind == 4) {
            // Kind 4 numbers lie 500 beyond the theme's count, capped at 99999: with tiny B (count
            // 110) this gives "B00610".
            id = QStringLiteral("%1%2").arg(theme == 0 ? 'B' : 'S').arg(std::min(99999, count + 500), 5, 10, QLatin1Char('0'));
        } else {
            // Numbers increase from the last one handed out by a random step of 0 to count / 60.
            // With count 8000 the step is up to 133; with tiny B (110) it is 0 or 1. Once n
            // reaches count it stays there, so later sources share that number.
            const int n = std::min(count, nextCit[theme] + r.range(0, std::max(1, count / 60)));
            nextCit[theme] = n + 1;
            id = QStringLiteral("%1%2").arg(theme == 0 ? 'B' : 'S').arg(n, 5, 10, QLatin1Char('0'));
        }
        // Kinds 3 and 4 are both recorded as NoRow; kind 0 returns an empty id and records
        // nothing.
        if (kind == 1 || kind == 2)
            basin.studySources.push_back({id, kind == 1 ? StudySource::Detail::Notes : StudySource::Detail::NullNotes, featureName});
        else
            basin.studySources.push_back({id, StudySource::Detail::NoRow, featureName});
        return id;
    };

    // Stressors cycle through mills, then generating stations, then mines other than Shaft_2,
    // after a shuffle.
    std::vector<Site> sources = millSites;
    sources.insert(sources.end(), generatingStations.begin(), generatingStations.end());
    for (const Site &m : mineSites)
        if (m.name != QStringLiteral("Shaft_2"))
            sources.push_back(m);
    r.shuffle(sources);

    struct Polygonal { Point centre; double radius; };
    LayerBuilder stressors("stressors", ShapeKind::Polygon, {textField("NAME", 60), intField("UNIQUE"), textField("CITID", 8), textField("TYPE", 40), realField("AREA"), realField("PERIMETER")});
    LayerBuilder studys("studys", ShapeKind::Polygon, {textField("NAME", 80), intField("UNIQUE"), textField("CITID", 8), intField("stressor"), intField("YEAR", 4), realField("AREA"), realField("PERIMETER")});
    LayerBuilder stations("stations", ShapeKind::Point, {textField("NAME", 60), intField("UNIQUE"), textField("CITID", 8), intField("stressor"), intField("study"), textField("MEDIUM", 20)});

    // Every combination of related records and source kinds, then ordinary records.
    const int extraStressors = tiny ? 4 : 20 * scale, extraStudies = tiny ? 6 : 40 * scale, extraStations = tiny ? 16 : 150 * scale;
    std::vector<Polygonal> stressorShapes, studyShapes;
    std::vector<long long> stressorUnique, studyUnique;
    std::vector<char> stressorHasStudies, stressorHasStations, studyHasStations;
    static const char *const stressorTypes[] = {"Impoundment", "Effluent discharge", "Tailings", "Flow regulation", "Thermal discharge", "Sewage lagoon"};
    for (int k = 0; k < 16 + extraStressors; ++k) {
        const Site &s = sources[std::size_t(k) % sources.size()];
        const double rad = r.uniform(2500, 7000);
        const Point c{s.p.x + r.uniform(-rad, rad) * 0.3, s.p.y + r.uniform(-rad, rad) * 0.3};
        const QString name = s.name + QStringLiteral(" ") + QString::fromLatin1(r.pick(stressorTypes));
        // Systematic stressors take kinds 0 to 3 in turn. Extras get kind 1 to 3 with probability
        // 0.8, otherwise 0; the range is drawn only on that branch.
        const int kind = k < 16 ? k % 4 : (r.chance(0.8) ? 1 + r.range(0, 2) : 0);
        const long long unique = 100 + k;
        // The record's values are drawn before its shape, one statement each: the order of a call's
        // arguments differs between compilers.
        const QString citation = citFor(kind, name);
        // TYPE is drawn on its own, so it can differ from the type word in NAME.
        const QString type = QString::fromLatin1(r.pick(stressorTypes));
        stressors.add(Geometry::polygon(blob(r, c, rad, 28, 0.35)), {{"NAME", name}, {"UNIQUE", unique}, {"CITID", citation}, {"TYPE", type}});
        stressorShapes.push_back({c, rad});
        stressorUnique.push_back(unique);
        // Among the systematic stressors, 0–3 and 8–11 have studies and 0–7 have stations. Each
        // group of four covers the four source kinds.
        stressorHasStudies.push_back(k < 16 ? char((k / 4) % 2 == 0) : 1);
        stressorHasStations.push_back(k < 16 ? char(k / 8 == 0) : 1);
    }
    // Studies: combinations of (stressor found, stations found, source kind).
    std::vector<int> studyStressor;
    std::vector<int> stressorsWithStudies;
    for (std::size_t k = 0; k < stressorUnique.size(); ++k) {
        if (stressorHasStudies[k])
            stressorsWithStudies.push_back(int(k));
    }
    std::vector<int> systematicWithStudies, extraWithStudies;
    for (int k : stressorsWithStudies)
        (k < 16 ? systematicWithStudies : extraWithStudies).push_back(k);
    int roundRobin = 0;
    // One study more than 16 plus the extras. Systematic studies 0–7 take the eight systematic
    // stressors with studies in turn: 0, 1, 2, 3, 8, 9, 10, 11. Studies 8–15 have no stressor, and
    // study 16 gives stressor 0 its second study.
    for (int k = 0; k < 16 + extraStudies + 1; ++k) {
        int stressorIndex = -1;
        if (k < 16) {
            if (k / 8 == 0)
                stressorIndex = systematicWithStudies[std::size_t(roundRobin++) % systematicWithStudies.size()];
        } else if (k == 16) {
            stressorIndex = 0; // the first stressor gets a second study
        } else if (!extraWithStudies.empty()) {
            stressorIndex = r.pick(extraWithStudies);
        }
        // A study without a stressor is still placed near stressor k mod the count, so it stays
        // near the sources.
        const Polygonal &near = stressorIndex >= 0 ? stressorShapes[std::size_t(stressorIndex)] : stressorShapes[std::size_t(k) % stressorShapes.size()];
        const double rad = r.uniform(5000, 14000);
        const Point c{near.centre.x + r.uniform(-0.5, 0.5) * rad, near.centre.y + r.uniform(-0.5, 0.5) * rad};
        const long long unique = 500 + k;
        const int kind = k < 16 ? k % 4 : (r.chance(0.85) ? 1 + r.range(0, 2) : 0);
        // Studies 0–3 and 8–11 have stations. Together with the stressor rule, the four blocks of
        // four cover stressor and stations, stressor only, stations only, and neither.
        const bool hasStations = k < 16 ? ((k / 4) % 2 == 0) : true;
        static const char *const subjects[] = {"Benthic Invertebrate Survey", "Fish Community Assessment", "Water Quality Monitoring", "Mercury in Fish Tissue", "Sediment Quality Study", "Walleye Spawning Assessment", "Lake Sturgeon Telemetry"};
        const int studyYear = r.range(1972, 1998);
        const QString studyName = QString::fromLatin1(r.pick(subjects)) + QStringLiteral(", ") + QString::number(studyYear);
        const QString citation = citFor(kind, studyName);
        // YEAR is a second draw, so it can differ from the year in the study's name.
        const long long year = r.range(1972, 1998);
        studys.add(Geometry::polygon(blob(r, c, rad, 32, 0.3)), {{"NAME", studyName}, {"UNIQUE", unique}, {"CITID", citation}, {"stressor", stressorIndex >= 0 ? stressorUnique[std::size_t(stressorIndex)] : 0LL}, {"YEAR", year}});
        studyShapes.push_back({c, rad});
        studyUnique.push_back(unique);
        studyHasStations.push_back(char(hasStations));
        studyStressor.push_back(stressorIndex);
    }
    // Stations: combinations of (stressor found, study found, source kind).
    std::vector<int> systematicStressorsWithStations, extraStressorsWithStations, systematicStudiesWithStations, extraStudiesWithStations;
    for (std::size_t k = 0; k < stressorUnique.size(); ++k) {
        // Stressor 0 is left out because its three stations are added by hand below.
        if (stressorHasStations[k] && k != 0)
            (k < 16 ? systematicStressorsWithStations : extraStressorsWithStations).push_back(int(k));
    }
    for (std::size_t k = 0; k < studyUnique.size(); ++k) {
        if (studyHasStations[k])
            (k < 16 ? systematicStudiesWithStations : extraStudiesWithStations).push_back(int(k));
    }
    static const char *const media[] = {"Water", "Sediment", "Fish", "Benthos", "Water"};
    int rrStressor = 0, rrStudy = 0;
    auto addStation = [&](int stressorIndex, int studyIndex, int kind, bool nullUnique) {
        // A station lies within half a radius of its study's shape, else its stressor's, else a
        // random study's.
        const Polygonal &near = studyIndex >= 0 ? studyShapes[std::size_t(studyIndex)]
                                                : stressorIndex >= 0 ? stressorShapes[std::size_t(stressorIndex)]
                                                                     : studyShapes[std::size_t(r.range(0, int(studyShapes.size()) - 1))];
        const double a = r.uniform(0, 2 * kPi), dist = r.uniform(0, 0.5) * near.radius;
        const Point p{near.centre.x + std::cos(a) * dist, near.centre.y + std::sin(a) * dist};
        const QString name = QStringLiteral("Station ") + QString::number(stations.size() + 1) + QStringLiteral(" - ") + names.stem();
        // Stations are numbered from their count, so NAME runs Station 1, 2, … and UNIQUE runs
        // 1000, 1001, …. A null Value leaves UNIQUE empty.
        Value unique = nullUnique ? Value{} : Value{(long long)(1000 + stations.size())};
        stations.add(Geometry::point(p), {{"NAME", name}, {"UNIQUE", unique}, {"CITID", citFor(kind, name)},
                                          {"stressor", stressorIndex >= 0 ? stressorUnique[std::size_t(stressorIndex)] : 0LL},
                                          {"study", studyIndex >= 0 ? studyUnique[std::size_t(studyIndex)] : 0LL},
                                          {"MEDIUM", QString::fromLatin1(r.pick(media))}});
    };
    // The first stressor has exactly three stations and two studies.
    addStation(0, 0, 1, false);
    addStation(0, -1, 3, false);
    addStation(0, -1, 0, false);
    for (int k = 0; k < 16; ++k) {
        // Stations 0–7 take stressors 1 to 7 in turn, wrapping to 1 at the eighth. Stations 0–3
        // and 8–11 take the eight systematic studies in turn. This covers stressor and study,
        // stressor only, study only and neither, with each of the kinds 0 to 3.
        const int stressorIndex = (k / 8 == 0) ? systematicStressorsWithStations[std::size_t(rrStressor++) % systematicStressorsWithStations.size()] : -1;
        const int studyIndex = ((k / 4) % 2 == 0) ? systematicStudiesWithStations[std::size_t(rrStudy++) % systematicStudiesWithStations.size()] : -1;
        addStation(stressorIndex, studyIndex, k % 4, false);
    }
    // Systematic studies and stressors that should have stations and have none yet.
    for (int k : systematicStudiesWithStations)
        addStation(-1, k, 1, false);
    for (int k : systematicStressorsWithStations)
        addStation(k, -1, 2, false);
    for (int k = 0; k < extraStations; ++k) {
        // Extra stations get kind 1 to 3 with probability 0.8, otherwise 0. They link to random
        // extras, or to nothing when no extras exist.
        const int kind = r.chance(0.8) ? 1 + r.range(0, 2) : 0;
        const int study = extraStudiesWithStations.empty() ? -1 : r.pick(extraStudiesWithStations);
        const int stressor = extraStressorsWithStations.empty() ? -1 : r.pick(extraStressorsWithStations);
        addStation(stressor, study, kind, false);
    }
    addStation(-1, -1, 4, false); // a source that the catalogue does not hold
    addStation(-1, -1, 1, true);  // a station without its unique number
    basin.layers.push_back(stressors.take());
    basin.layers.push_back(studys.take());
    basin.layers.push_back(stations.take());
}

} // namespace korvis::sampledata::layerfamilies
