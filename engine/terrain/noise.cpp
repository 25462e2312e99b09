#include "engine/terrain/noise.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLOM_NOISE_X86 1
#endif

namespace glom {

namespace {

// Lattice indices are hashed instead of looked up in a permutation table, so the vector path
// needs no gathers. Eight gradient directions: the four diagonals and the four axes.
constexpr std::uint32_t kHashX = 0x8da6b343u;
constexpr std::uint32_t kHashY = 0xd8163841u;
constexpr std::uint32_t kHashMix = 0x2c1b3c6du;
constexpr float kGradX[8] = {1, -1, 1, -1, 1, -1, 0, 0};
constexpr float kGradY[8] = {1, 1, -1, -1, 0, 0, 1, -1};

// Beyond 2^31 a float has no fraction left, so every sample there sits on a lattice point and
// the clamp only keeps the conversion defined; both paths clamp alike.
constexpr float kIndexMin = -2147483648.0f;
constexpr float kIndexMax = 2147483520.0f;

inline std::uint32_t hashCell(std::int32_t ix, std::int32_t iy) {
    std::uint32_t h = (static_cast<std::uint32_t>(ix) * kHashX) ^ (static_cast<std::uint32_t>(iy) * kHashY);
    h *= kHashMix;
    return h >> 29;
}

inline float grad(std::int32_t ix, std::int32_t iy, float dx, float dy) {
    std::uint32_t g = hashCell(ix, iy);
    float a = kGradX[g] * dx;
    float b = kGradY[g] * dy;
    return a + b;
}

inline float fade(float t) {
    float u = t * 6.0f;
    u = u - 15.0f;
    u = t * u;
    u = u + 10.0f;
    return t * t * t * u;
}

inline float lerp(float a, float b, float t) { return a + t * (b - a); }

inline float noiseOne(float x, float y) {
    float fx = std::floor(x), fy = std::floor(y);
    float dx = x - fx, dy = y - fy;
    fx = std::fmin(std::fmax(fx, kIndexMin), kIndexMax);
    fy = std::fmin(std::fmax(fy, kIndexMin), kIndexMax);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    float n00 = grad(ix, iy, dx, dy);
    float n10 = grad(ix + 1, iy, dx - 1.0f, dy);
    float n01 = grad(ix, iy + 1, dx, dy - 1.0f);
    float n11 = grad(ix + 1, iy + 1, dx - 1.0f, dy - 1.0f);
    float u = fade(dx), v = fade(dy);
    float nx0 = lerp(n00, n10, u);
    float nx1 = lerp(n01, n11, u);
    float n = lerp(nx0, nx1, v);
    // The eight-direction lattice keeps n within [-1, 1].
    return n * 0.5f + 0.5f;
}

#ifdef GLOM_NOISE_X86
// The hash of a corner from its two products: (ix + 1) × kHashX is ix × kHashX + kHashX in
// wrapping uint32 arithmetic, so a lane pays one multiplication per axis instead of one per
// corner, and gives the scalar path's bits.
__attribute__((target("avx2"))) inline __m256 gradAvx(__m256i hx, __m256i hy, __m256 dx, __m256 dy, __m256 gxTable,
                                                      __m256 gyTable) {
    __m256i h = _mm256_mullo_epi32(_mm256_xor_si256(hx, hy), _mm256_set1_epi32(static_cast<int>(kHashMix)));
    h = _mm256_srli_epi32(h, 29);
    __m256 gx = _mm256_permutevar8x32_ps(gxTable, h);
    __m256 gy = _mm256_permutevar8x32_ps(gyTable, h);
    return _mm256_add_ps(_mm256_mul_ps(gx, dx), _mm256_mul_ps(gy, dy));
}

__attribute__((target("avx2"))) inline __m256 fadeAvx(__m256 t) {
    __m256 u = _mm256_mul_ps(t, _mm256_set1_ps(6.0f));
    u = _mm256_sub_ps(u, _mm256_set1_ps(15.0f));
    u = _mm256_mul_ps(t, u);
    u = _mm256_add_ps(u, _mm256_set1_ps(10.0f));
    __m256 t3 = _mm256_mul_ps(_mm256_mul_ps(t, t), t);
    return _mm256_mul_ps(t3, u);
}

__attribute__((target("avx2"))) inline __m256 lerpAvx(__m256 a, __m256 b, __m256 t) {
    return _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a)));
}

// With `amplitude` null the noise is stored; otherwise it is stretched to [-1, 1] and added to
// `out` times the amplitude, in the order the map builder's scalar loop uses.
__attribute__((target("avx2"))) void rowAvx2Impl(const float* xs, float y, float* out, std::size_t n, const float* amplitude) {
    const __m256 gxTable = _mm256_loadu_ps(kGradX);
    const __m256 gyTable = _mm256_loadu_ps(kGradY);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 lo = _mm256_set1_ps(kIndexMin), hi = _mm256_set1_ps(kIndexMax);
    // The row's y is the same for every lane: its lattice part is worked out once.
    float fyS = std::floor(y);
    float dyS = y - fyS;
    fyS = std::fmin(std::fmax(fyS, kIndexMin), kIndexMax);
    const std::uint32_t iyS = static_cast<std::uint32_t>(static_cast<std::int32_t>(fyS));
    const __m256i hy = _mm256_set1_epi32(static_cast<int>(iyS * kHashY));
    const __m256i hy1 = _mm256_set1_epi32(static_cast<int>((iyS + 1u) * kHashY));
    const __m256i hashX = _mm256_set1_epi32(static_cast<int>(kHashX));
    const __m256 dy = _mm256_set1_ps(dyS);
    const __m256 dy1 = _mm256_sub_ps(dy, one);
    const __m256 v = fadeAvx(dy);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 x = _mm256_loadu_ps(xs + i);
        __m256 fx = _mm256_floor_ps(x);
        __m256 dx = _mm256_sub_ps(x, fx);
        fx = _mm256_min_ps(_mm256_max_ps(fx, lo), hi);
        __m256i hx = _mm256_mullo_epi32(_mm256_cvttps_epi32(fx), hashX);
        __m256i hx1 = _mm256_add_epi32(hx, hashX);
        __m256 dx1 = _mm256_sub_ps(dx, one);
        __m256 n00 = gradAvx(hx, hy, dx, dy, gxTable, gyTable);
        __m256 n10 = gradAvx(hx1, hy, dx1, dy, gxTable, gyTable);
        __m256 n01 = gradAvx(hx, hy1, dx, dy1, gxTable, gyTable);
        __m256 n11 = gradAvx(hx1, hy1, dx1, dy1, gxTable, gyTable);
        __m256 u = fadeAvx(dx);
        __m256 nx0 = lerpAvx(n00, n10, u);
        __m256 nx1 = lerpAvx(n01, n11, u);
        __m256 r = lerpAvx(nx0, nx1, v);
        r = _mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(0.5f)), _mm256_set1_ps(0.5f));
        if (amplitude) {
            __m256 s = _mm256_sub_ps(_mm256_mul_ps(r, _mm256_set1_ps(2.0f)), one);
            r = _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_mul_ps(s, _mm256_set1_ps(*amplitude)));
        }
        _mm256_storeu_ps(out + i, r);
    }
    for (; i < n; ++i) {
        float v = noiseOne(xs[i], y);
        out[i] = amplitude ? out[i] + (v * 2.0f - 1.0f) * *amplitude : v;
    }
}
#endif

bool detectAvx2() {
#ifdef GLOM_NOISE_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

float gradientNoise(float x, float y) { return noiseOne(x, y); }

namespace noise_detail {

bool haveAvx2() {
    static const bool have = detectAvx2();
    return have;
}

void rowScalar(const float* xs, float y, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = noiseOne(xs[i], y);
}

bool rowAvx2(const float* xs, float y, float* out, std::size_t n) {
#ifdef GLOM_NOISE_X86
    if (!haveAvx2()) return false;
    rowAvx2Impl(xs, y, out, n, nullptr);
    return true;
#else
    (void)xs, (void)y, (void)out, (void)n;
    return false;
#endif
}

}  // namespace noise_detail

void gradientNoiseRow(const float* xs, float y, float* out, std::size_t n) {
    if (!noise_detail::rowAvx2(xs, y, out, n)) noise_detail::rowScalar(xs, y, out, n);
}

void addNoiseOctave(const float* xs, float y, float amplitude, float* sums, std::size_t n) {
#ifdef GLOM_NOISE_X86
    if (noise_detail::haveAvx2()) {
        rowAvx2Impl(xs, y, sums, n, &amplitude);
        return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) {
        float v = noiseOne(xs[i], y) * 2.0f - 1.0f;
        sums[i] = sums[i] + v * amplitude;
    }
}

}  // namespace glom
