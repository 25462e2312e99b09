/*
 * Checks the range, lattice values and continuity of a 2D gradient noise, and that its AVX2 row
 * function agrees with the scalar one. The row test builds a line of x values at a fixed y, runs
 * both paths over it and compares them sample by sample, then ties the scalar row to the
 * single-point function the other tests use. It is skipped on processors without AVX2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/terrain/noise.h"

namespace glom {
namespace {

TEST(GradientNoise, StaysWithinZeroToOneAndIsHalfOnTheLattice) {
    float lo = 1, hi = 0;
    for (int i = 0; i < 400; ++i)
        for (int j = 0; j < 400; ++j) {
            // The steps do not divide a cell evenly, so the samples fall at many positions inside
            // the cells, over about -7.3 to 7.5 in x and 2.1 to 18.6 in y.
            float v = gradientNoise(i * 0.0371f - 7.3f, j * 0.0413f + 2.1f);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    // A usable noise spreads over most of its range.
    EXPECT_LT(lo, 0.2f);
    EXPECT_GT(hi, 0.8f);
    for (float x : {-3.0f, 0.0f, 5.0f, 1000.0f})
        for (float y : {-11.0f, 0.0f, 2.0f}) EXPECT_EQ(gradientNoise(x, y), 0.5f) << x << ", " << y;
}

TEST(GradientNoise, IsContinuousAcrossCellBorders) {
    for (float y : {0.3f, -4.7f})
        for (float edge : {1.0f, -2.0f, 17.0f}) {
            // The two points lie 0.0002 apart on either side of the border, so a jump between
            // cells would exceed the tolerance.
            float a = gradientNoise(edge - 1e-4f, y), b = gradientNoise(edge + 1e-4f, y);
            EXPECT_NEAR(a, b, 1e-3f) << edge;
        }
}

// The vector path must give the scalar path's bits, for every lane position and tail length.
TEST(GradientNoise, VectorPathEqualsScalarPath) {
    if (!noise_detail::haveAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    struct Case {
        const char* what;
        float start, step, y;
        std::size_t n;
    } cases[] = {
        {"small steps", -3.1f, 0.013f, 0.37f, 1000},
        {"negative y", 11.5f, -0.27f, -123.456f, 203},
        {"lattice points", -8, 1, 4, 37},
        {"huge coordinates", 3e9f, 1.7e8f, -5e9f, 64},
        {"a tail shorter than a lane set", 0.5f, 0.25f, 0.5f, 7},
        {"octave-scaled offsets", 102.4f / 50 * 8, 8.0f / 50, -26.0f / 50 * 8, 256},
    };
    for (const Case& c : cases) {
        std::vector<float> xs(c.n), scalar(c.n), vec(c.n);
        for (std::size_t i = 0; i < c.n; ++i) xs[i] = c.start + c.step * float(i);
        noise_detail::rowScalar(xs.data(), c.y, scalar.data(), c.n);
        ASSERT_TRUE(noise_detail::rowAvx2(xs.data(), c.y, vec.data(), c.n));
        for (std::size_t i = 0; i < c.n; ++i) {
            // Compared as bytes, since == would accept 0.0 for -0.0.
            ASSERT_EQ(std::memcmp(&scalar[i], &vec[i], sizeof(float)), 0)
                << c.what << ": sample " << i << " at x = " << xs[i] << ": " << scalar[i] << " vs " << vec[i];
            ASSERT_EQ(scalar[i], gradientNoise(xs[i], c.y));
        }
    }
}

}  // namespace
}  // namespace glom
