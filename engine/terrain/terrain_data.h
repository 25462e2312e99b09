#pragma once
// A terrain's data: a square heightmap of fractions of the vertical extent, texture weight
// layers (the alphamap), integer grass densities per grass kind (the detail layers) and tree
// instances. Arrays handed in and out are indexed [row, column] with the row along z and the
// column along x; the alphamap adds the layer as a third index.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace glom {

// A dense two-dimensional array: at(a, b) with a < size0 (first index) and b < size1.
template <typename T>
struct Grid {
    int size0 = 0, size1 = 0;
    std::vector<T> data;
    Grid() = default;
    Grid(int s0, int s1, T fill = T{}) : size0(s0), size1(s1), data(std::size_t(s0) * std::size_t(s1), fill) {}
    T& at(int a, int b) { return data[std::size_t(a) * std::size_t(size1) + std::size_t(b)]; }
    const T& at(int a, int b) const { return data[std::size_t(a) * std::size_t(size1) + std::size_t(b)]; }
};

// A three-dimensional array: at(a, b, c).
template <typename T>
struct Grid3 {
    int size0 = 0, size1 = 0, size2 = 0;
    std::vector<T> data;
    Grid3() = default;
    Grid3(int s0, int s1, int s2, T fill = T{})
        : size0(s0), size1(s1), size2(s2), data(std::size_t(s0) * std::size_t(s1) * std::size_t(s2), fill) {}
    T& at(int a, int b, int c) {
        return data[(std::size_t(a) * std::size_t(size1) + std::size_t(b)) * std::size_t(size2) + std::size_t(c)];
    }
    const T& at(int a, int b, int c) const {
        return data[(std::size_t(a) * std::size_t(size1) + std::size_t(b)) * std::size_t(size2) + std::size_t(c)];
    }
};

using Rgba8 = std::array<std::uint8_t, 4>;

// One texture layer: a ground texture (a PNG path relative to the assets folder) repeated over
// `tileSize` world units.
struct TerrainLayer {
    std::string texture;
    Vec2 tileSize{15, 15};
    bool operator==(const TerrainLayer&) const = default;
};

// One grass kind: the texture of its tufts.
struct DetailPrototype {
    std::string texture;
    bool operator==(const DetailPrototype&) const = default;
};

// One tree kind: the path of the scene's template object it is drawn from ("@PalmTree").
struct TreePrototype {
    std::string prefab;
    bool operator==(const TreePrototype&) const = default;
};

// One tree: x and z run 0 to 1 across the terrain, y is a fraction of the vertical extent.
struct TreeInstance {
    Vec3 position{0, 0, 0};
    float widthScale = 1;
    float heightScale = 1;
    float rotation = 0;  // radians about the vertical axis
    Rgba8 color{255, 255, 255, 255};
    Rgba8 lightmapColor{255, 255, 255, 255};
    int prototypeIndex = 0;
    bool operator==(const TreeInstance&) const = default;
};

class TerrainData {
public:
    TerrainData();

    // --- heights ----------------------------------------------------------------------------
    int heightmapResolution() const { return heightmapResolution_; }
    // Samples per side (at least 2, at most kMaxResolution + 1); a new resolution starts flat,
    // the same one keeps its heights. The other resolutions behave alike.
    void setHeightmapResolution(int samples);
    // (x, y, z): the terrain spans x and z from its corner; y is the vertical extent.
    Vec3 size() const { return size_; }
    void setSize(Vec3 s);
    // The array's entries land from sample (x0, z0) on, [row, column] = [z, x]. Parts that
    // fall outside the heightmap are left out; values are kept within 0 to 1.
    void setHeights(int x0, int z0, const Grid<float>& heights);
    // World units at an integer sample (clamped to the heightmap's edges).
    float getHeight(int x, int z) const;
    // World units at normalised (u, v) in 0 to 1, bilinear between samples.
    float getInterpolatedHeight(float u, float v) const;
    // Degrees from the horizontal (0 flat, 90 vertical) of the interpolated surface normal at
    // normalised (u, v); coordinates outside 0 to 1 read the nearest edge.
    float getSteepness(float u, float v) const;
    Vec3 getInterpolatedNormal(float u, float v) const;
    // Raw fractions, row by row along z: resolution² values.
    const std::vector<float>& heights() const { return heights_; }

    // --- texture weights ---------------------------------------------------------------------
    int alphamapResolution() const { return alphamapResolution_; }
    int alphamapWidth() const { return alphamapResolution_; }
    int alphamapHeight() const { return alphamapResolution_; }
    int alphamapLayers() const { return static_cast<int>(layers_.size()); }
    // Cells per side (at least 1, at most kMaxResolution); the weights start at 0 again.
    void setAlphamapResolution(int cells);
    const std::vector<TerrainLayer>& terrainLayers() const { return layers_; }
    // Replaces the layers; the weights of layers that stay keep their values.
    void setTerrainLayers(std::vector<TerrainLayer> layers);
    // Weights land from cell (x0, z0) on, [row, column, layer] = [z, x, layer].
    void setAlphamaps(int x0, int z0, const Grid3<float>& weights);
    float alphamap(int x, int z, int layer) const;
    const std::vector<float>& alphamaps() const { return alphamaps_; }

    // --- grass ------------------------------------------------------------------------------
    int detailWidth() const { return detailResolution_; }
    int detailHeight() const { return detailResolution_; }
    int detailResolutionPerPatch() const { return detailPerPatch_; }
    void setDetailResolution(int cells, int cellsPerPatch);
    const std::vector<DetailPrototype>& detailPrototypes() const { return detailPrototypes_; }
    // Replaces the grass kinds; the densities of kinds that stay keep their values.
    void setDetailPrototypes(std::vector<DetailPrototype> kinds);
    // The densities of a region, [row, column] = [z, x]; cells outside read 0.
    Grid<int> getDetailLayer(int x0, int z0, int width, int height, int layer) const;
    void setDetailLayer(int x0, int z0, int layer, const Grid<int>& densities);
    int detail(int x, int z, int layer) const;

    // --- trees ------------------------------------------------------------------------------
    const std::vector<TreePrototype>& treePrototypes() const { return treePrototypes_; }
    // Trees of kinds beyond the new list are removed with them.
    void setTreePrototypes(std::vector<TreePrototype> kinds);
    const std::vector<TreeInstance>& treeInstances() const { return trees_; }
    void setTreeInstances(std::vector<TreeInstance> trees);

    // Changes whenever the data does, so the renderer and collider rebuild what they made from it.
    std::uint64_t version() const { return version_; }

    static constexpr int kMaxResolution = 4096;
    static constexpr int kMaxLayers = 64;

    bool operator==(const TerrainData& o) const;

private:
    friend struct TerrainFile;
    int heightmapResolution_ = 33;
    Vec3 size_{256, 10, 256};
    std::vector<float> heights_;
    int alphamapResolution_ = 16;
    std::vector<TerrainLayer> layers_;
    std::vector<float> alphamaps_;  // [z][x][layer]
    int detailResolution_ = 16;
    int detailPerPatch_ = 8;
    std::vector<DetailPrototype> detailPrototypes_;
    std::vector<std::vector<int>> details_;  // per kind, [z][x]
    std::vector<TreePrototype> treePrototypes_;
    std::vector<TreeInstance> trees_;
    std::uint64_t version_ = 1;

    void touch() { ++version_; }
};

// The compact binary file a scene names for its terrain. Writing goes through a temporary file
// renamed into place, so a failed write leaves the old file whole. Reading refuses a truncated,
// oversized or inconsistent file with the file's name and what is wrong, and never reads past
// what the file holds.
bool saveTerrainFile(const TerrainData& data, const std::filesystem::path& file, std::string* error);
bool loadTerrainFile(const std::filesystem::path& file, TerrainData& out, std::string* error);
// The same on bytes in memory; `label` names the source in errors.
std::vector<std::uint8_t> encodeTerrain(const TerrainData& data);
bool decodeTerrain(const std::uint8_t* bytes, std::size_t size, const std::string& label, TerrainData& out, std::string* error);

}  // namespace glom
