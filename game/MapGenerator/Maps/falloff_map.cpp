#include "game/MapGenerator/Maps/falloff_map.h"

#include <algorithm>
#include <cmath>

namespace glom {

Grid<float> FalloffMap::Generate() {
    const int n = std::max(Size, 0);
    Grid<float> f(n, n, 0.0f);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float a = static_cast<float>(i) / static_cast<float>(n) * 2.0f - 1.0f;
            float b = static_cast<float>(j) / static_cast<float>(n) * 2.0f - 1.0f;
            float v = std::max(std::fabs(a), std::fabs(b));
            f.at(i, j) = Evaluate(v);
        }
    }
    return f;
}

float FalloffMap::Evaluate(float value) const {
    float d = FalloffDirection, r = FalloffRange;
    float p = std::pow(value, d);
    float q = std::pow(r - r * value, d);
    float sum = p + q;
    // A zero range leaves 0 / 0 at the centre: keep the middle of the island flat there.
    if (sum == 0.0f) return 0.0f;
    return p / sum;
}

}  // namespace glom
