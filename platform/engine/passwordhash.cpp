#include "passwordhash.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace korvis::engine {

namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

using State = std::array<std::uint32_t, 8>;
using Block = std::array<std::uint8_t, 64>;
using Digest = std::array<std::uint8_t, 32>;

constexpr std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

void compress(State &state, const std::uint8_t *block)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KORVIS_SHA_EXTENSIONS 1

/// The same block function on the processor's SHA extensions: four rounds per pair of
/// instructions, about ten times the portable speed.
__attribute__((target("sha,sse4.1"))) void compressWithExtensions(State &state, const std::uint8_t *block)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[4]));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;

    __m128i words[4];
    for (int group = 0; group < 16; ++group) {
        __m128i &w = words[group % 4];
        if (group < 4) {
            w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * group)), byteSwap);
        } else {
            const __m128i &previous = words[(group + 3) % 4];
            w = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w, words[(group + 1) % 4]),
                                                   _mm_alignr_epi8(previous, words[(group + 2) % 4], 4)),
                                     previous);
        }
        __m128i withKeys =
            _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i *>(&kRound[std::size_t(4 * group)])));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, withKeys);
        withKeys = _mm_shuffle_epi32(withKeys, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, withKeys);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[4]), hgfe);
}

bool processorHasShaExtensions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    const bool sha = (ebx >> 29) & 1;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool sse41 = (ecx >> 19) & 1;
    const bool ssse3 = (ecx >> 9) & 1;
    return sha && sse41 && ssse3;
}
#endif

bool gPortableOnly = false;

void compressBlock(State &state, const std::uint8_t *block)
{
#ifdef KORVIS_SHA_EXTENSIONS
    static const bool extensions = processorHasShaExtensions();
    if (extensions && !gPortableOnly)
        return compressWithExtensions(state, block);
#endif
    compress(state, block);
}

void putBigEndian(std::uint8_t *out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = std::uint8_t(value);
}

Digest digestOf(const State &state)
{
    Digest out;
    for (int i = 0; i < 8; ++i)
        putBigEndian(out.data() + 4 * i, state[i], 4);
    return out;
}

/// SHA-256 of `prefixBlocks` whole blocks already in `state` followed by `data`.
Digest finish(State state, std::uint64_t prefixBlocks, const std::uint8_t *data, std::size_t size)
{
    const std::uint64_t bits = (prefixBlocks * 64 + size) * 8;
    for (; size >= 64; data += 64, size -= 64)
        compressBlock(state, data);
    Block tail{};
    std::memcpy(tail.data(), data, size);
    tail[size] = 0x80;
    if (size + 1 > 56) {
        compressBlock(state, tail.data());
        tail.fill(0);
    }
    putBigEndian(tail.data() + 56, bits, 8);
    compressBlock(state, tail.data());
    return digestOf(state);
}

/// The HMAC's key XORed with the inner and outer pads, each already hashed as the first block.
struct HmacKey
{
    State inner = kInitial;
    State outer = kInitial;

    explicit HmacKey(const QByteArray &key)
    {
        Block padded{};
        if (key.size() > 64) {
            const Digest hashed =
                finish(kInitial, 0, reinterpret_cast<const std::uint8_t *>(key.constData()), std::size_t(key.size()));
            std::memcpy(padded.data(), hashed.data(), hashed.size());
        } else {
            std::memcpy(padded.data(), key.constData(), std::size_t(key.size()));
        }
        Block pad;
        for (std::size_t i = 0; i < 64; ++i)
            pad[i] = padded[i] ^ 0x36;
        compressBlock(inner, pad.data());
        for (std::size_t i = 0; i < 64; ++i)
            pad[i] = padded[i] ^ 0x5c;
        compressBlock(outer, pad.data());
    }

    Digest mac(const std::uint8_t *data, std::size_t size) const
    {
        const Digest innerDigest = finish(inner, 1, data, size);
        return finish(outer, 1, innerDigest.data(), innerDigest.size());
    }
};

} // namespace

void usePortableSha256Only(bool portable)
{
    gPortableOnly = portable;
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return {};
    const HmacKey key(password);
    QByteArray out;
    out.reserve(length);
    QByteArray saltAndBlock = salt;
    saltAndBlock.append(4, '\0');
    for (std::uint32_t blockNumber = 1; out.size() < length; ++blockNumber) {
        putBigEndian(reinterpret_cast<std::uint8_t *>(saltAndBlock.data()) + salt.size(), blockNumber, 4);
        Digest u = key.mac(reinterpret_cast<const std::uint8_t *>(saltAndBlock.constData()),
                           std::size_t(saltAndBlock.size()));
        Digest sum = u;
        for (int round = 1; round < iterations; ++round) {
            u = key.mac(u.data(), u.size());
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] ^= u[i];
        }
        out.append(reinterpret_cast<const char *>(sum.data()),
                   std::min<qsizetype>(qsizetype(sum.size()), length - out.size()));
    }
    return out;
}

} // namespace korvis::engine
