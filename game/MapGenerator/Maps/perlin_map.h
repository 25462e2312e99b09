#pragma once
// A square map of layered gradient noise: raw sums of octaves, not normalised, with the range
// of the sums it recorded. A plain object: the generators fill in its settings, ask once for
// the map and drop it.
#include "engine/terrain/terrain_data.h"

namespace glom {

class PerlinMap {
public:
    int Size = 0;
    int Octaves = 0;
    float Scale = 0;
    float Offset = 0;
    float Persistance = 0;
    float Lacunarity = 0;

    // M.at(x, y): the first index is the column x, the second the row y. A negative `Octaves`
    // is refused with std::invalid_argument.
    Grid<float> Generate();
    Grid<float> Generate(float& maxLocalNoiseHeight, float& minLocalNoiseHeight);

private:
    Grid<float> GenerateNoise(float& maxLocalNoiseHeight, float& minLocalNoiseHeight);
};

}  // namespace glom
