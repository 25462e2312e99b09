#include "game/MapGenerator/Maps/perlin_map.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/terrain/noise.h"

namespace glom {

namespace {

// Large maps split their rows over the cores; each row's sums are the same on any thread, and
// the range comes out as one pass in row order would record it, so nothing depends on the split.
constexpr int kThreadedFrom = 512;

// The sums of rows y0 to y1 - 1, row after row from `out` on.
void sumRows(int y0, int y1, int size, int octaves, const std::vector<float>& xs, const std::vector<float>& offsets, float scale,
             float persistance, float lacunarity, float half, float* out) {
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
                if (sum > maxLocalNoiseHeight)
                    maxLocalNoiseHeight = sum;
                else if (sum < minLocalNoiseHeight)
                    minLocalNoiseHeight = sum;
                m.at(x, y) = sum;
            }
        }
        return m;
    }

    // Rows in bands, one band a thread. The range rule depends on the order of the cells only
    // through the running maximum, so each band first reports its largest sum; with the
    // maximum of the bands before it, a band then finds its records and the smallest of its
    // other sums exactly as one pass over all the rows would.
    // Not cleared first: every entry is written by its band, whose thread also takes the
    // memory's first touch.
    std::unique_ptr<float[]> sums(new float[static_cast<std::size_t>(size) * size]);
    const int per = (size + int(threads) - 1) / int(threads);
    const int bands = (size + per - 1) / per;
    std::vector<float> bandMax(static_cast<std::size_t>(bands), -std::numeric_limits<float>::max());
    std::vector<float> bandMin(static_cast<std::size_t>(bands), std::numeric_limits<float>::max());
    auto inBands = [&](auto work) {
        std::vector<std::thread> pool;
        for (int b = 0; b < bands; ++b) pool.emplace_back(work, b, b * per, std::min(size, b * per + per));
        for (auto& t : pool) t.join();
    };
    inBands([&](int b, int y0, int y1) {
        float* out = sums.get() + static_cast<std::size_t>(y0) * size;
        sumRows(y0, y1, size, Octaves, xs, offsets, Scale, Persistance, Lacunarity, half, out);
        float hi = -std::numeric_limits<float>::max();
        for (const float* p = out; p != out + static_cast<std::size_t>(y1 - y0) * size; ++p) hi = std::max(hi, *p);
        bandMax[static_cast<std::size_t>(b)] = hi;
    });
    std::vector<float> before(static_cast<std::size_t>(bands));  // the running maximum entering each band
    float running = -std::numeric_limits<float>::max();
    for (int b = 0; b < bands; ++b) {
        before[static_cast<std::size_t>(b)] = running;
        running = std::max(running, bandMax[static_cast<std::size_t>(b)]);
    }
    inBands([&](int b, int y0, int y1) {
        float hi = before[static_cast<std::size_t>(b)], lo = std::numeric_limits<float>::max();
        const float* band = sums.get() + static_cast<std::size_t>(y0) * size;
        for (const float* p = band; p != band + static_cast<std::size_t>(y1 - y0) * size; ++p) {
            // A new maximum is never also tested against the minimum.
            if (*p > hi)
                hi = *p;
            else if (*p < lo)
                lo = *p;
        }
        bandMin[static_cast<std::size_t>(b)] = lo;
        // The sums are kept row by row; the map's first index is the column: turned over in
        // tiles that stay in the cache.
        constexpr int kTile = 32;
        for (int yb = y0; yb < y1; yb += kTile)
            for (int xb = 0; xb < size; xb += kTile)
                for (int x = xb; x < std::min(xb + kTile, size); ++x)
                    for (int y = yb; y < std::min(yb + kTile, y1); ++y) m.at(x, y) = sums[static_cast<std::size_t>(y) * size + x];
    });
    for (int b = 0; b < bands; ++b) {
        maxLocalNoiseHeight = std::max(maxLocalNoiseHeight, bandMax[static_cast<std::size_t>(b)]);
        minLocalNoiseHeight = std::min(minLocalNoiseHeight, bandMin[static_cast<std::size_t>(b)]);
    }
    return m;
}

}  // namespace glom
