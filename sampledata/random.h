#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace korvis::sampledata {

/// A small, fully specified random generator (xoshiro256** seeded through splitmix64).
///
/// Every number the sample basin uses comes from here, never from the standard library's
/// distributions, whose output differs between library implementations: the same seed gives the
/// same basin on every machine.
class Random
{
public:
    explicit Random(std::uint64_t seed) { reseed(seed); }

    void reseed(std::uint64_t seed)
    {
        std::uint64_t x = seed;
        for (auto &s : mState)
            s = splitmix64(x);
    }

    /// A generator of its own for one part of the basin, so that adding draws to one part does not
    /// change the others.
    Random fork(std::uint64_t salt) { return Random(next() ^ (salt * 0x9E3779B97F4A7C15ull)); }

    std::uint64_t next()
    {
        const std::uint64_t result = rotl(mState[1] * 5, 7) * 9;
        const std::uint64_t t = mState[1] << 17;
        mState[2] ^= mState[0];
        mState[3] ^= mState[1];
        mState[1] ^= mState[2];
        mState[0] ^= mState[3];
        mState[2] ^= t;
        mState[3] = rotl(mState[3], 45);
        return result;
    }

    /// Uniform in [0, 1).
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    /// Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    /// Uniform integer in [lo, hi], both ends included.
    int range(int lo, int hi)
    {
        if (hi <= lo)
            return lo;
        const std::uint64_t span = std::uint64_t(std::int64_t(hi) - lo) + 1;
        return int(std::int64_t(lo) + std::int64_t(next() % span));
    }
    bool chance(double p) { return unit() < p; }
    /// Roughly bell-shaped in (-1, 1): the mean of three uniforms, rescaled.
    double bell()
    {
        // One statement each: the order of an expression's operands differs between compilers.
        const double a = unit();
        const double b = unit();
        const double c = unit();
        return (a + b + c) / 1.5 - 1.0;
    }

    template<typename T>
    const T &pick(const std::vector<T> &items)
    {
        return items[std::size_t(next() % items.size())];
    }
    template<typename T, std::size_t N>
    const T &pick(const T (&items)[N])
    {
        return items[std::size_t(next() % N)];
    }
    template<typename T>
    void shuffle(std::vector<T> &items)
    {
        for (std::size_t i = items.size(); i > 1; --i)
            std::swap(items[i - 1], items[std::size_t(next() % i)]);
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static std::uint64_t splitmix64(std::uint64_t &x)
    {
        std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::uint64_t mState[4];
};

/// Smooth deterministic noise over the plane (value noise, several octaves), in about [-1, 1].
class Noise
{
public:
    explicit Noise(std::uint64_t seed) : mSeed(seed) {}

    double at(double x, double y, int octaves = 4) const
    {
        double sum = 0.0, amplitude = 1.0, norm = 0.0, frequency = 1.0;
        for (int o = 0; o < octaves; ++o) {
            sum += amplitude * value(x * frequency, y * frequency, std::uint64_t(o));
            norm += amplitude;
            amplitude *= 0.5;
            frequency *= 2.0;
        }
        return sum / norm;
    }

private:
    double lattice(std::int64_t ix, std::int64_t iy, std::uint64_t octave) const
    {
        std::uint64_t h = mSeed ^ (std::uint64_t(ix) * 0x9E3779B97F4A7C15ull)
                          ^ (std::uint64_t(iy) * 0xC2B2AE3D27D4EB4Full) ^ (octave * 0x165667B19E3779F9ull);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return double(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    double value(double x, double y, std::uint64_t octave) const
    {
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        const auto ix = std::int64_t(std::floor(x)), iy = std::int64_t(std::floor(y));
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const double a = lattice(ix, iy, octave), b = lattice(ix + 1, iy, octave);
        const double c = lattice(ix, iy + 1, octave), d = lattice(ix + 1, iy + 1, octave);
        return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
    }

    std::uint64_t mSeed;
};

} // namespace korvis::sampledata
