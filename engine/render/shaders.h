#pragma once
// The renderer's GLSL programs. Each source is written once in the common subset of GLSL 3.30
// core and GLSL ES 3.00; only the header differs, so the desktop build and a phone build compile
// the same text.
#include <string>
#include <vector>

// The see-through pattern for what stands before the ball, shared by every program that draws
// such things: `seeThroughDrops(fade)` is true for the share `fade` of the pixels, in an ordered
// 4x4 pattern (so layers of see-through things leave the same pixels open). Pasted into a
// fragment source between two raw string pieces.
#define GLOM_SEE_THROUGH_GLSL                                                                                \
    "bool seeThroughDrops(float fade) {\n"                                                                   \
    "    ivec2 q = ivec2(gl_FragCoord.xy) & 3;\n"                                                            \
    "    int b = ((q.x ^ q.y) & 1) * 8 + (q.y & 1) * 4 + (((q.x ^ q.y) >> 1) & 1) * 2 + ((q.y >> 1) & 1);\n" \
    "    return (float(b) + 0.5) / 16.0 < fade;\n"                                                           \
    "}\n"

// The light, the camera and the fog every lit program shares: their uniforms, which the renderer
// sets by these names, and `fogged(rgb, world)`, the colour at a point of the world as seen through
// the fog from the camera. Pasted into a fragment source like the pattern above.
#define GLOM_LIGHT_AND_FOG_GLSL                                                             \
    "uniform vec3 uLightDir;\n"                                                             \
    "uniform vec3 uLightColor;\n"                                                           \
    "uniform vec3 uAmbient;\n"                                                              \
    "uniform vec3 uCameraPos;\n"                                                            \
    "uniform vec3 uFogColor;\n"                                                             \
    "uniform float uFogStart;\n"                                                            \
    "uniform float uFogEnd;\n"                                                              \
    "vec3 fogged(vec3 rgb, vec3 world) {\n"                                                 \
    "    float d = length(uCameraPos - world);\n"                                           \
    "    float fog = clamp((d - uFogStart) / max(uFogEnd - uFogStart, 0.001), 0.0, 1.0);\n" \
    "    return mix(rgb, uFogColor, fog * fog);\n"                                          \
    "}\n"

namespace glom::shaders {

struct Program {
    const char* name;
    std::string vertex;    // with header
    std::string fragment;  // with header
};

// The mesh program comes in variants, each compiled with only the features it draws: a software
// rasterizer (llvmpipe) runs both sides of a branch under a mask, so a feature switched off by a
// uniform would still cost every pixel its work. Features that do not apply together are folded
// (meshVariant), so fewer than kMeshVariants programs exist.
constexpr unsigned kMeshShadows = 1;     // the shadow map's 3x3 lookup
constexpr unsigned kMeshTexture = 2;     // the material's texture
constexpr unsigned kMeshSeeThrough = 4;  // the screen-door pattern of what stands before the ball
constexpr unsigned kMeshRim = 8;         // the outline's rim: pushed out, one flat colour
constexpr unsigned kMeshVariants = 16;
// The variant that draws `features` (an index below kMeshVariants).
unsigned meshVariant(unsigned features);
Program mesh(unsigned features, bool es);

// Every program with the desktop header ("#version 330 core") or the ES one ("#version 300 es"
// with default precisions).
// Every mesh variant is among them.
std::vector<Program> all(bool es);
// By name; "mesh" is the variant with every feature but the rim.
Program get(const char* name, bool es);
// A source of another part of the renderer (the terrain's programs) with the same header.
std::string withHeader(const char* source, bool es);

}  // namespace glom::shaders
