// The placement check that keeps lakes and parks apart, against a check of every circle placed:
// its grids and its raster may only make the answer quicker, never different.

#include "sampledata/layerfamilies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace korvis::sampledata;
using korvis::sampledata::layerfamilies::Spacing;

namespace {

struct Case
{
    const char *name;
    double smallest, x0, y0, size;
    double rmin, rmax;  ///< radii drawn between these, small ones far more often
    double spread;      ///< centres drawn over the frame widened by this share on every side
    int attempts;
};

} // namespace

TEST(SampleBasinSpacing, AnswersAsACheckOfEveryCirclePlaced)
{
    const Case cases[] = {
        {"lakes over the basin", 100.0, 300000.0, 5400000.0, 560000.0, 130.0, 30000.0, 0.0, 1500},
        {"a crowded corner: most centres land in a circle", 100.0, -1000.0, -1000.0, 20000.0, 130.0, 1500.0, 0.0, 4000},
        {"centres and radii far outside the frame", 100.0, 0.0, 0.0, 50000.0, 50.0, 200000.0, 1.0, 1000},
        {"parks: circles few and large", 4000.0, 300000.0, 5400000.0, 560000.0, 6400.0, 25600.0, 0.0, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Random random(17);
        Spacing spacing(c.smallest, c.x0, c.y0, c.size);
        std::vector<std::pair<Point, double>> placed;
        auto apart = [&](Point p, double r) {
            for (const auto &[q, rq] : placed) {
                if (geom::distance(p, q) < r + rq)
                    return false;
            }
            return true;
        };
        auto inside = [&](Point p) {
            for (const auto &[q, rq] : placed) {
                if (geom::distance(p, q) < rq)
                    return true;
            }
            return false;
        };
        int wrong = 0, found = 0;
        auto check = [&](Point p, double r) {
            const bool expected = apart(p, r);
            if (spacing.free(p, r) != expected || (spacing.taken(p) && !inside(p))) {
                if (++wrong == 1)
                    ADD_FAILURE() << "first wrong answer at (" << p.x << ", " << p.y << ") radius " << r;
            }
            return expected;
        };
        const double lo = -c.spread * c.size, hi = (1.0 + c.spread) * c.size;
        for (int a = 0; a < c.attempts; ++a) {
            const Point p{c.x0 + random.uniform(lo, hi), c.y0 + random.uniform(lo, hi)};
            const double r = c.rmin * std::pow(c.rmax / c.rmin, random.unit() * random.unit() * random.unit());
            if (check(p, r)) {
                spacing.add(p, r);
                placed.push_back({p, r});
                ++found;
            }
            // A circle drawn to just touch one already placed: the answer turns on the last bit.
            if (!placed.empty()) {
                const auto &[q, rq] = placed[std::size_t(random.range(0, int(placed.size()) - 1))];
                const double angle = random.uniform(0.0, 6.283185307179586), rt = random.uniform(c.rmin, 2.0 * c.rmin);
                check({q.x + (rq + rt) * std::cos(angle), q.y + (rq + rt) * std::sin(angle)}, rt);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(found, 10); // the check was put to work on placed circles, not on an empty frame
    }
}
