#pragma once
// Draws the scene's terrain: the heightmap in chunks whose detail falls with distance (one
// draw call for all of them), textured by up to eight weight layers blended in one pass and
// tiled by their tile sizes; grass as instanced tufts from the density layers near the
// camera; trees as instanced copies of their template objects' meshes, each with its tint,
// width and height scale. Needs a current GL context for its whole life.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/render.h"

namespace glom {

class World;

struct TerrainFrame {
    Mat4 viewProj{1};
    Frustum frustum{};
    Vec3 cameraPos{0, 0, 0};
    Vec3 lightDir{0, -1, 0};
    Vec3 lightColor{1, 1, 1};
    Vec3 ambient{0.4f, 0.4f, 0.4f};
    Vec3 fogColor{0.8f, 0.9f, 1.0f};
    float fogStart = 100, fogEnd = 200;
    float drawDistance = 1000;
    // The renderer's texture cache (a path relative to the assets folder -> GL texture).
    std::function<unsigned(const std::string&)> texture;
    // Whether a box stands between the camera and what must stay in view (the ball); such trees
    // are drawn see-through, leaving out `fade` of their pixels.
    std::function<bool(const Bounds&)> occludes;
    float fade = 0;
};

class TerrainRenderer {
public:
    TerrainRenderer();
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    // Makes the fixed buffers; the programs are built when a terrain is first drawn (a failure
    // is logged then, and the terrain left out).
    bool init(bool es, std::string* error);
    void draw(World& w, const TerrainFrame& f, RenderStats& stats);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace glom
