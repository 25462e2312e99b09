#pragma once
// Draws a World with OpenGL 3.3 core (or GLES 3.0): sky, instanced meshes batched by mesh,
// shader and texture, the outline rim, shadows at quality 2, particles, then the interface.
// Needs a current GL context for its whole life.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render.h"

namespace glom {

class World;

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the programs and makes the fixed buffers; false with a message on failure.
    bool init(bool es, std::string* error);

    // Draws one frame for a drawable of `width` × `height` pixels. By default the frame is made
    // in a target of the renderer's own and then copied to the default frame buffer, whatever its
    // size. With `drawIntoWindow`, the scene is resolved straight into the default frame buffer
    // and the interface drawn there: one full-screen target and one copy fewer per frame, for a
    // default frame buffer that is exactly `width` × `height` (a window's drawable).
    void render(World& w, int width, int height);
    void setDrawIntoWindow(bool on);
    // Hands each frame to the driver in pieces of `triangles` to twice as many triangles (a draw
    // of many instances is split between them), no more than two pieces held at once; 0, the default,
    // hands it over whole at the swap. A rasterizer on the CPU keeps every triangle it has been
    // given, binned to the screen's tiles, in the process's memory until it has drawn them: a
    // whole frame of a 20,000-object level is about 11 MB there. The picture is the same.
    void setFrameSplit(std::size_t triangles);
    // Pieces for such a rasterizer: one or two megabytes binned each. Smaller ones make the frame
    // wait for the rasterizer more often, which costs more than it saves.
    static constexpr std::size_t kCpuFrameSplit = 4000;
    // The context's driver rasterizes on the CPU (Mesa's llvmpipe or softpipe).
    bool rasterizesOnCpu() const;
    // The last frame's pixels, RGBA, rows from the top. Drawing into the window, they are read
    // from its back buffer: call this before the buffers are swapped.
    bool readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const;

    const RenderStats& stats() const { return stats_; }

    // Compiles and links every program in the current context; false with the log on failure.
    static bool compileAll(bool es, std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
};

// Writes RGBA pixels (rows from the top) as a PNG; false on failure.
bool writePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height);

}  // namespace glom
