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

// The sums of rows y0 to y1 - 1, row after row from `out` on.
void sumRows(int y0, int y1, int size, int octaves, const std::vector<float>& xs, const std::vector<float>& offsets,
             float scale, float persistance, float lacunarity, float half, float* out) {
    for (int y = y0; y < y1; ++y) {
        float* row = out + static_cast<std::size_t>(y - y0) * size;
        std::fill(row, row + size, 0.0f);
        float amplitude = 1, frequency = 1;
        for (int k = 0; k < octaves; ++k) {
            float sy = ((static_cast<float>(y) - half) + offsets[static_cast<std::size_t>(k)]) / scale * frequency;
            const float* sx = xs.data() + static_cast<std::size_t>(k) * size;
            addNoiseOctave(sx, sy, amplitude, row, static_cast<std::size_t>(size));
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

    unsigned threads = size >= kThreadedFrom ? std::max(1u, std::min(std::thread::hardware_concurrency(), 16u)) : 1u;
    if (threads <= 1) {
        // One row at a time in a buffer that stays in the cache: its range recorded in cell
        // order, then the row set down as the map's column entries.
        std::vector<float> row(static_cast<std::size_t>(size));
        for (int y = 0; y < size; ++y) {
            sumRows(y, y + 1, size, Octaves, xs, offsets, Scale, Persistance, Lacunarity, half, row.data());
            for (int x = 0; x < size; ++x) {
                float sum = row[static_cast<std::size_t>(x)];
                if (sum > maxLocalNoiseHeight) maxLocalNoiseHeight = sum;
                else if (sum < minLocalNoiseHeight) minLocalNoiseHeight = sum;
                m.at(x, y) = sum;
            }
        }
        return m;
    }

    std::vector<float> sums(static_cast<std::size_t>(size) * size);
    {
        std::vector<std::thread> pool;
        int per = (size + int(threads) - 1) / int(threads);
        for (unsigned t = 0; t < threads; ++t) {
            int y0 = int(t) * per, y1 = std::min(size, y0 + per);
            if (y0 >= y1) break;
            pool.emplace_back(sumRows, y0, y1, size, Octaves, std::cref(xs), std::cref(offsets), Scale, Persistance, Lacunarity,
                              half, sums.data() + static_cast<std::size_t>(y0) * size);
        }
        for (auto& t : pool) t.join();
    }

    // The range in the map's cell order, row by row: a new maximum is never also tested
    // against the minimum.
    for (float sum : sums) {
        if (sum > maxLocalNoiseHeight) maxLocalNoiseHeight = sum;
        else if (sum < minLocalNoiseHeight) minLocalNoiseHeight = sum;
    }
    // The sums are kept row by row; the map's first index is the column: turned over in
    // tiles that stay in the cache, over the same threads.
    auto transposeColumns = [&](int x0, int x1) {
        constexpr int kTile = 32;
        for (int xb = x0; xb < x1; xb += kTile)
            for (int yb = 0; yb < size; yb += kTile)
                for (int x = xb; x < std::min(xb + kTile, x1); ++x)
                    for (int y = yb; y < std::min(yb + kTile, size); ++y)
                        m.at(x, y) = sums[static_cast<std::size_t>(y) * size + x];
    };
    std::vector<std::thread> pool;
    int per = (size + int(threads) - 1) / int(threads);
    for (unsigned t = 0; t < threads; ++t) {
        int x0 = int(t) * per, x1 = std::min(size, x0 + per);
        if (x0 >= x1) break;
        pool.emplace_back(transposeColumns, x0, x1);
    }
    for (auto& t : pool) t.join();
    return m;
}

}  // namespace glom
