#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/terrain/noise.h"
#include "game/MapGenerator/Maps/falloff_map.h"
#include "game/MapGenerator/Maps/perlin_map.h"

namespace glom {
namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();

PerlinMap perlin(int size, int octaves = 4, float scale = 50, float offset = 100) {
    PerlinMap p;
    p.Size = size;
    p.Octaves = octaves;
    p.Scale = scale;
    p.Offset = offset;
    p.Persistance = 0.5f;
    p.Lacunarity = 2;
    return p;
}

// The cell's sum worked out the long way, one octave after the other.
float referenceSum(const PerlinMap& p, int x, int y) {
    float half = float(p.Size) * 0.5f, sum = 0, amplitude = 1, frequency = 1;
    for (int k = 0; k < p.Octaves; ++k) {
        float sx = ((float(x) - half) + p.Offset) / p.Scale * frequency;
        float sy = ((float(y) - half) + p.Offset) / p.Scale * frequency;
        float n = gradientNoise(sx, sy) * 2 - 1;
        sum = sum + n * amplitude;
        amplitude = amplitude * p.Persistance;
        frequency = frequency * p.Lacunarity;
    }
    return sum;
}

TEST(PerlinMap, EveryCellIsTheLayeredSumOfItsColumnAndRow) {
    // 600 also takes the path that spreads rows over threads.
    for (int size : {37, 600}) {
        PerlinMap p = perlin(size, 4, 23.5f, 17);
        float maxH, minH;
        Grid<float> m = p.Generate(maxH, minH);
        ASSERT_EQ(m.size0, size);
        ASSERT_EQ(m.size1, size);
        for (int x = 0; x < size; x += 7)
            for (int y = 0; y < size; y += 5) ASSERT_EQ(m.at(x, y), referenceSum(p, x, y)) << size << ": " << x << ", " << y;
        // The first index is the column: not a symmetric map.
        EXPECT_NE(m.at(1, 3), m.at(3, 1));
        // Raw sums of four octaves at 0.5 stay within ±1.875.
        EXPECT_LE(maxH, 1.875f);
        EXPECT_GE(minH, -1.875f);
    }
}

TEST(PerlinMap, RangeRuleNeverTestsANewMaximumAgainstTheMinimum) {
    // 600 takes the path that records the range band by band on several threads.
    for (int size : {64, 600}) {
        PerlinMap p = perlin(size);
        float maxH, minH;
        Grid<float> m = p.Generate(maxH, minH);
        float expMax = -kFloatMax, expMin = kFloatMax;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                float s = m.at(x, y);
                if (s > expMax)
                    expMax = s;
                else if (s < expMin)
                    expMin = s;
            }
        EXPECT_EQ(maxH, expMax) << size;
        EXPECT_EQ(minH, expMin) << size;
        // The first cell only ever set the maximum: if it is the lowest sum, the minimum misses it.
        if (m.at(0, 0) < expMin) {
            EXPECT_GT(minH, m.at(0, 0));
        }
    }
}

TEST(PerlinMap, EdgeSettings) {
    float maxH, minH;
    {
        SCOPED_TRACE("Octaves 0: zeros; the first cell sets the maximum, the second the minimum");
        PerlinMap p = perlin(5, 0);
        Grid<float> m = p.Generate(maxH, minH);
        for (float v : m.data) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(maxH, 0.0f);
        EXPECT_EQ(minH, 0.0f);
    }
    {
        SCOPED_TRACE("Size 1: only the maximum is set");
        PerlinMap p = perlin(1);
        Grid<float> m = p.Generate(maxH, minH);
        ASSERT_EQ(m.data.size(), 1u);
        EXPECT_EQ(maxH, m.at(0, 0));
        EXPECT_EQ(minH, kFloatMax);
    }
    {
        SCOPED_TRACE("Size 0: an empty map, the range at its starting values");
        PerlinMap p = perlin(0);
        Grid<float> m = p.Generate(maxH, minH);
        EXPECT_TRUE(m.data.empty());
        EXPECT_EQ(maxH, -kFloatMax);
        EXPECT_EQ(minH, kFloatMax);
    }
    {
        SCOPED_TRACE("Scale -5 samples as 0.0001 and is written back");
        PerlinMap p = perlin(16, 4, -5), q = perlin(16, 4, 0.0001f);
        Grid<float> a = p.Generate(), b = q.Generate();
        EXPECT_EQ(p.Scale, 0.0001f);
        EXPECT_EQ(a.data, b.data);
    }
    {
        SCOPED_TRACE("the same settings give the same map");
        PerlinMap p = perlin(48), q = perlin(48);
        EXPECT_EQ(p.Generate().data, q.Generate().data);
    }
    {
        SCOPED_TRACE("negative octaves are refused");
        PerlinMap p = perlin(4, -1);
        EXPECT_THROW(p.Generate(), std::invalid_argument);
    }
}

TEST(FalloffMap, RisesSteeplyInTheOuterQuarter) {
    // Size 20: index i gives i / 20 × 2 − 1, so 10 → 0, 12.5 would be 0.25 ...
    struct Case {
        int size, index;
        float v, expected, tolerance;
    } cases[] = {
        {8, 4, 0.0f, 0.0f, 0},      {8, 5, 0.25f, 0.0014f, 1e-4f}, {8, 6, 0.5f, 0.0357f, 1e-4f},
        {8, 7, 0.75f, 0.5f, 1e-6f}, {20, 19, 0.9f, 0.964f, 1e-3f}, {8, 0, 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        FalloffMap f;
        f.FalloffDirection = 3;
        f.FalloffRange = 3;
        f.Size = c.size;
        Grid<float> m = f.Generate();
        EXPECT_NEAR(m.at(c.index, c.size / 2), c.expected, c.tolerance) << "v = " << c.v;
        EXPECT_NEAR(m.at(c.size / 2, c.index), c.expected, c.tolerance) << "v = " << c.v;
    }
    FalloffMap f;
    f.FalloffDirection = 3;
    f.FalloffRange = 3;
    f.Size = 256;
    Grid<float> m = f.Generate();
    EXPECT_EQ(m.at(0, 0), 1.0f);
    EXPECT_EQ(m.at(0, 255), 1.0f);
    EXPECT_NEAR(m.at(255, 255), 0.99999f, 1e-5f);
    EXPECT_LT(m.at(255, 255), 1.0f);
    EXPECT_EQ(m.at(128, 128), 0.0f);
    // Square contours: the same at the same maximum-norm distance.
    EXPECT_EQ(m.at(128, 200), m.at(200, 150));
    // A zero range leaves 0 / 0 at the centre: it stays flat there.
    f.FalloffRange = 0;
    EXPECT_EQ(f.Generate().at(128, 128), 0.0f);
}

}  // namespace
}  // namespace glom
