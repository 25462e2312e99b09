#include "game/MapGenerator/Maps/perlin_map.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/terrain/noise.h"

namespace glom {

namespace {

// Large maps split their rows over the cores; each row's sums are the same on any thread, and
// the range is recorded afterwards in row order, so the result does not depend on the split.
constexpr int kThreadedFrom = 512;

void sumRows(int y0, int y1, int size, int octaves, const std::vector<float>& xs, const std::vector<float>& offsets,
             float scale, float persistance, float lacunarity, float half, std::vector<float>& sums) {
    std::vector<float> noise(static_cast<std::size_t>(size));
    for (int y = y0; y < y1; ++y) {
        float* row = sums.data() + static_cast<std::size_t>(y) * size;
        std::fill(row, row + size, 0.0f);
        float amplitude = 1, frequency = 1;
        for (int k = 0; k < octaves; ++k) {
            float sy = ((static_cast<float>(y) - half) + offsets[static_cast<std::size_t>(k)]) / scale * frequency;
            const float* sx = xs.data() + static_cast<std::size_t>(k) * size;
            gradientNoiseRow(sx, sy, noise.data(), static_cast<std::size_t>(size));
            for (int x = 0; x < size; ++x) {
                float n = noise[static_cast<std::size_t>(x)] * 2.0f - 1.0f;
                row[x] = row[x] + n * amplitude;
            }
            amplitude = amplitude * persistance;
            frequency = frequency * lacunarity;
        }
    }
}

}  // namespace

Grid<float> PerlinMap::Generate() {
    float maxH, minH;
    return GenerateNoise(maxH, minH);
}

Grid<float> PerlinMap::Generate(float& maxLocalNoiseHeight, float& minLocalNoiseHeight) {
    return GenerateNoise(maxLocalNoiseHeight, minLocalNoiseHeight);
}

Grid<float> PerlinMap::GenerateNoise(float& maxLocalNoiseHeight, float& minLocalNoiseHeight) {
    if (Octaves < 0) throw std::invalid_argument("Octaves must not be negative (it is " + std::to_string(Octaves) + ")");
    const int size = std::max(Size, 0);
    Grid<float> m(size, size, 0.0f);
    // Every octave is shifted alike on both axes.
    std::vector<float> offsets(static_cast<std::size_t>(Octaves), Offset);
    if (Scale <= 0) Scale = 0.0001f;
    maxLocalNoiseHeight = -std::numeric_limits<float>::max();
    minLocalNoiseHeight = std::numeric_limits<float>::max();
    if (size == 0) return m;
    const float half = static_cast<float>(size) * 0.5f;

    // The x coordinate of each column and octave is the same on every row: worked out once.
    std::vector<float> xs(static_cast<std::size_t>(Octaves) * size);
    {
        float frequency = 1;
        for (int k = 0; k < Octaves; ++k) {
            for (int x = 0; x < size; ++x)
                xs[static_cast<std::size_t>(k) * size + x] =
                    ((static_cast<float>(x) - half) + offsets[static_cast<std::size_t>(k)]) / Scale * frequency;
            frequency = frequency * Lacunarity;
        }
    }

    std::vector<float> sums(static_cast<std::size_t>(size) * size);
    unsigned threads = size >= kThreadedFrom ? std::max(1u, std::min(std::thread::hardware_concurrency(), 16u)) : 1u;
    if (threads <= 1) {
        sumRows(0, size, size, Octaves, xs, offsets, Scale, Persistance, Lacunarity, half, sums);
    } else {
        std::vector<std::thread> pool;
        int per = (size + int(threads) - 1) / int(threads);
        for (unsigned t = 0; t < threads; ++t) {
            int y0 = int(t) * per, y1 = std::min(size, y0 + per);
            if (y0 >= y1) break;
            pool.emplace_back(sumRows, y0, y1, size, Octaves, std::cref(xs), std::cref(offsets), Scale, Persistance, Lacunarity,
                              half, std::ref(sums));
        }
        for (auto& t : pool) t.join();
    }

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float sum = sums[static_cast<std::size_t>(y) * size + x];
            // A new maximum is never also tested against the minimum.
            if (sum > maxLocalNoiseHeight) maxLocalNoiseHeight = sum;
            else if (sum < minLocalNoiseHeight) minLocalNoiseHeight = sum;
            m.at(x, y) = sum;
        }
    }
    return m;
}

}  // namespace glom
