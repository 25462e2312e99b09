#pragma once
// Draws a World with OpenGL 3.3 core (or GLES 3.0): sky, instanced meshes batched by mesh,
// shader and texture, the outline rim, shadows at quality 2, particles, then the interface.
// Needs a current GL context for its whole life.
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
