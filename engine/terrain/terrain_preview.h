#pragma once
// A top-down picture of a terrain without a GL context: its texture layers blended by their
// weights and tiled by their tile sizes, shaded by the slope towards a low sun, grass as
// speckles of its kinds and trees as round crowns in their tints. For designers who want to
// look at a generated terrain without starting the game.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/terrain/terrain_data.h"

namespace glom {

struct TerrainPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top: the top row is the terrain's far (+z) edge
};

// `pixels` along the longer side. Textures are read relative to `assetsDir`; a texture that
// cannot be read shows as a grey of its layer's place.
TerrainPicture renderTerrainPreview(const TerrainData& data, int pixels, const std::string& assetsDir);
bool writeTerrainPreview(const TerrainPicture& pic, const std::string& path, std::string* error);

}  // namespace glom
