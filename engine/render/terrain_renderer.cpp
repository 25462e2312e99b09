/*
 * Draws a heightmap terrain with its grass and trees. The heightmap is uploaded once as a vertex
 * grid cut into chunks; each frame picks a detail level per chunk and rebuilds one shared index
 * buffer only when a pick changes. Grass and trees are instanced through a second program: tufts
 * are gathered around the camera and kept while it stays near, trees are sorted into solid and
 * faded lists every frame. draw() is the entry: it builds the programs on first need, rebuilds the
 * GPU state when the terrain data changes, then draws ground, trees and grass in that order. All
 * of it needs a current GL context.
 */
#include "engine/render/terrain_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/gl_program.h"
#include "engine/render/shaders.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"

namespace glom {

namespace {

// Positions are local to the terrain and uOrigin moves them into the world, so moving the terrain
// needs no new vertex buffer. vLocal stays unmoved because the weights and the layer tiling are
// laid out from the terrain's own corner.
const char* kGroundVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform vec3 uOrigin;
out vec3 vNormal;
out vec3 vLocal;
out vec3 vWorld;
void main() {
    vLocal = aPos;
    vWorld = aPos + uOrigin;
    vNormal = aNormal;
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
)";

// Weights of layers 0-3 in uWeights0, 4-7 in uWeights1; each layer repeats over its tile size.
const char* kGroundFragment = R"(
in vec3 vNormal;
in vec3 vLocal;
in vec3 vWorld;
uniform vec3 uSize;
uniform int uLayers;
uniform sampler2D uWeights0;
uniform sampler2D uWeights1;
uniform sampler2D uLayer[8];
uniform vec2 uTile[8];
)" GLOM_LIGHT_AND_FOG_GLSL R"(
out vec4 fragColor;
void main() {
    vec2 uv = vLocal.xz / uSize.xz;
    vec4 w0 = max(texture(uWeights0, uv), 0.0);
    vec4 w1 = max(texture(uWeights1, uv), 0.0);
    float w[8] = float[8](w0.r, w0.g, w0.b, w0.a, w1.r, w1.g, w1.b, w1.a);
    vec3 base = vec3(0.0);
    float total = 0.0;
    // Unrolled by hand: GLSL ES 3.0 indexes sampler arrays only with constants.
    if (uLayers > 0) { base += texture(uLayer[0], vLocal.xz / uTile[0]).rgb * w[0]; total += w[0]; }
    if (uLayers > 1) { base += texture(uLayer[1], vLocal.xz / uTile[1]).rgb * w[1]; total += w[1]; }
    if (uLayers > 2) { base += texture(uLayer[2], vLocal.xz / uTile[2]).rgb * w[2]; total += w[2]; }
    if (uLayers > 3) { base += texture(uLayer[3], vLocal.xz / uTile[3]).rgb * w[3]; total += w[3]; }
    if (uLayers > 4) { base += texture(uLayer[4], vLocal.xz / uTile[4]).rgb * w[4]; total += w[4]; }
    if (uLayers > 5) { base += texture(uLayer[5], vLocal.xz / uTile[5]).rgb * w[5]; total += w[5]; }
    if (uLayers > 6) { base += texture(uLayer[6], vLocal.xz / uTile[6]).rgb * w[6]; total += w[6]; }
    if (uLayers > 7) { base += texture(uLayer[7], vLocal.xz / uTile[7]).rgb * w[7]; total += w[7]; }
    if (total > 0.001) base /= total;
    else if (uLayers > 0) base = texture(uLayer[0], vLocal.xz / uTile[0]).rgb;
    else base = vec3(0.45, 0.6, 0.35);
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 rgb = base * (uAmbient + uLightColor * diffuse);
    fragColor = vec4(fogged(rgb, vWorld), 1.0);
}
)";

// Instanced, lit, cut out where the texture is see-through (grass tufts; tree parts).
const char* kFoliageVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(model) * aNormal;
    vUv = aUv;
    vColor = iColor;
    gl_Position = uViewProj * world;
}
)";

// Diffuse light uses the absolute dot product, so a thin leaf or blade is lit alike from both
// sides. The alpha test at 0.5 takes the place of blending, which would need the instances sorted.
const char* kFoliageFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
)" GLOM_LIGHT_AND_FOG_GLSL R"(
uniform float uFade;
out vec4 fragColor;
)" GLOM_SEE_THROUGH_GLSL R"(
void main() {
    if (uFade > 0.0 && seeThroughDrops(uFade)) discard;
    vec4 base = vColor * texture(uTex, vUv);
    if (base.a < 0.5) discard;
    vec3 n = normalize(vNormal);
    float diffuse = abs(dot(n, -uLightDir));
    vec3 rgb = base.rgb * (uAmbient + uLightColor * diffuse);
    fragColor = vec4(fogged(rgb, vWorld), 1.0);
}
)";

// Copied byte for byte into the instance buffer, so the layout must match the attributes set in
// uploadMesh: matrix columns at bytes 0, 16, 32 and 48, the colour at 64, 80 bytes in all.
struct PlantInstance {
    float model[16];
    float color[4];
};

// One mesh with its own instance buffer. A vao of 0 means that nothing is uploaded yet.
struct InstancedMesh {
    GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
    GLsizei indexCount = 0;
    // Tells whether the buffers still belong to the mesh they were filled from, see buildTrees.
    // Being weak, it does not keep that mesh alive.
    std::weak_ptr<const Mesh> source;
};

// Interleaves position, normal and uv into 8 floats per vertex (offsets 0, 12 and 24 bytes) and
// records the whole attribute layout in the vertex array. Calling it again for the same entry
// refills the existing buffers instead of making new ones.
void uploadMesh(InstancedMesh& g, const Mesh& m) {
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glGenBuffers(1, &g.instances);
    }
    std::vector<float> v;
    v.reserve(m.positions.size() * 8);
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        Vec3 p = m.positions[i];
        // A mesh with too few normals or uvs still gets full vertices: normals point up and uvs
        // are zero.
        Vec3 n = i < m.normals.size() ? m.normals[i] : Vec3(0, 1, 0);
        Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
        v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 4), m.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    // An attribute pointer remembers the buffer bound when it is set, so the instance buffer must
    // be bound before attributes 3 to 7. It is still empty here; drawInstanced fills it.
    glBindBuffer(GL_ARRAY_BUFFER, g.instances);
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(PlantInstance),
                              reinterpret_cast<void*>(std::uintptr_t(c * 4 * sizeof(float))));
        // A divisor of 1 advances the attribute once per instance instead of once per vertex. A
        // mat4 takes four attribute slots, one for each column.
        glVertexAttribDivisor(3 + c, 1);
    }
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(PlantInstance), reinterpret_cast<void*>(16 * sizeof(float)));
    glVertexAttribDivisor(7, 1);
    glBindVertexArray(0);
    g.indexCount = GLsizei(m.indices.size());
}

// Resetting the entry makes a second call do nothing and lets uploadMesh start afresh.
void releaseMesh(InstancedMesh& g) {
    if (!g.vao) return;
    glDeleteVertexArrays(1, &g.vao);
    GLuint b[] = {g.vbo, g.ibo, g.instances};
    glDeleteBuffers(3, b);
    g = InstancedMesh{};
}

// Uploads the instances on every call, because one mesh's buffer serves several lists in a frame:
// all the grass kinds share the tuft, and a tree mesh may have a solid and a faded list.
void drawInstanced(InstancedMesh& g, const std::vector<PlantInstance>& inst, RenderStats& stats) {
    if (inst.empty() || !g.vao) return;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.instances);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(inst.size() * sizeof(PlantInstance)), inst.data(), GL_STREAM_DRAW);
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(inst.size()));
    ++stats.drawCalls;
    stats.instances += int(inst.size());
}

// Two crossed quads, a unit wide and tall, standing on the origin.
std::shared_ptr<Mesh> tuftMesh() {
    auto m = std::make_shared<Mesh>();
    m->name = "grass tuft";
    for (int q = 0; q < 2; ++q) {
        float a = q == 0 ? 0.0f : 1.5707963f;
        Vec3 side(std::cos(a) * 0.5f, 0, std::sin(a) * 0.5f);
        auto base = std::uint32_t(m->positions.size());
        m->positions.insert(m->positions.end(), {-side, side, side + Vec3(0, 1, 0), -side + Vec3(0, 1, 0)});
        // Both quads take an upward normal, so a tuft is lit like level ground and not by the way
        // each quad faces.
        m->normals.insert(m->normals.end(), 4, Vec3(0, 1, 0));
        m->uvs.insert(m->uvs.end(), {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)});
        m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    m->computeBounds();
    return m;
}

// Mixes a cell and a tuft number into a repeatable pseudo-random value. The same tuft must get the
// same place, size and shade whenever the grass is gathered again, or it would jump as the camera
// moves.
std::uint32_t hash2(int x, int z, int k) {
    std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(z) * 0xd8163841u ^ std::uint32_t(k) * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}
// Maps a hash to 0 up to but not including 1. The top 24 bits fit a float exactly: 0x80000000
// gives 8388608 / 16777216 = 0.5.
float unit(std::uint32_t h) { return float(h >> 8) / 16777216.0f; }

// A multiple of the coarsest step (8), so a full chunk ends exactly on its border at every level.
constexpr int kChunk = 32;      // cells a side of one chunk
constexpr int kLevels = 4;      // steps of 1, 2, 4 and 8 cells
constexpr float kSkirt = 2.0f;  // world units the chunk borders hang down, hiding cracks

// A square piece of the grid with ready-made index lists, one per detail level. They all point
// into the one vertex buffer, so changing the level touches indices only.
struct Chunk {
    int x0 = 0, z0 = 0, cells = 0;  // in heightmap cells
    Bounds bounds;
    std::vector<std::uint32_t> indices[kLevels];
};

}  // namespace

struct TerrainRenderer::Impl {
    GLuint ground = 0, foliage = 0;
    bool es = false;
    bool failed = false;  // the programs did not build: said once, then the terrain is left out
    bool buildPrograms();
    std::unordered_map<std::string, GLint> groundLoc, foliageLoc;

    // The terrain's GPU state, rebuilt when its data changes.
    const TerrainData* data = nullptr;
    // Guards against a new data object at the address of a freed one, which the raw pointer alone
    // could not tell apart.
    std::weak_ptr<const TerrainData> dataHandle;
    std::uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLuint weights[2] = {0, 0};
    std::vector<Chunk> chunks;
    std::vector<int> chosen;  // level per chunk, -1 for culled, as last uploaded
    std::vector<std::uint32_t> staging;
    GLsizei indexCount = 0;
    int vertexCount = 0;

    InstancedMesh tuft;
    std::vector<std::vector<PlantInstance>> grass;  // per grass kind
    // Camera position at the last gathering. The far start value makes the first drawGrass gather.
    Vec3 grassAt{1e9f, 0, 0};
    std::uint64_t grassVersion = 0;

    struct TreePart {
        std::shared_ptr<const Mesh> mesh;
        Mat4 local{1};
        Color color{1, 1, 1, 1};
        std::string texture;
    };
    std::vector<std::vector<TreePart>> treeParts;  // per tree kind
    // Keyed by mesh, so parts and tree kinds that share a mesh share its buffers.
    std::unordered_map<const Mesh*, InstancedMesh> treeMeshes;
    std::vector<std::vector<std::vector<PlantInstance>>> treeInstances;  // [kind][part]
    std::vector<std::vector<std::vector<PlantInstance>>> treeFaded;      // [kind][part], before the ball

    // Remembers each location by name, -1 for a uniform the program lacks included; GL ignores a
    // value set at -1. A cache must always be used with the same program, as locations differ
    // between programs.
    GLint loc(GLuint p, std::unordered_map<std::string, GLint>& cache, const char* n) {
        auto it = cache.find(n);
        if (it != cache.end()) return it->second;
        GLint l = glGetUniformLocation(p, n);
        cache.emplace(n, l);
        return l;
    }
    void releaseGround() {
        if (vao) glDeleteVertexArrays(1, &vao);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
        // GL skips names that are 0, so this needs no test before the first build.
        glDeleteTextures(2, weights);
        vao = vbo = ibo = 0;
        weights[0] = weights[1] = 0;
    }
    ~Impl() {
        releaseGround();
        releaseMesh(tuft);
        for (auto& [m, g] : treeMeshes) releaseMesh(g);
        if (ground) glDeleteProgram(ground);
        if (foliage) glDeleteProgram(foliage);
    }

    void build(const Terrain& t);
    void buildTrees(World& w, const TerrainData& d);
    void drawGround(const Terrain& t, const TerrainFrame& f, RenderStats& stats);
    void drawGrass(const Terrain& t, const TerrainFrame& f, RenderStats& stats);
    void drawTrees(World& w, const Terrain& t, const TerrainFrame& f, RenderStats& stats);
    void setFrameUniforms(GLuint p, std::unordered_map<std::string, GLint>& c, const TerrainFrame& f);
};

TerrainRenderer::TerrainRenderer() : impl_(std::make_unique<Impl>()) {}
TerrainRenderer::~TerrainRenderer() = default;

// Uploads only the tuft mesh; es is kept for buildPrograms, which runs at the first draw of a
// terrain.
bool TerrainRenderer::init(bool es, std::string* /*error*/) {
    impl_->es = es;
    uploadMesh(impl_->tuft, *tuftMesh());
    return true;
}

// Built when a level with a terrain is first drawn: the driver keeps each linked program's code
// (over a megabyte on llvmpipe), and most levels have no terrain.
bool TerrainRenderer::Impl::buildPrograms() {
    if (ground && foliage) return true;
    if (failed) return false;
    std::string error;
    if (!ground)
        ground =
            buildProgram({"terrain", shaders::withHeader(kGroundVertex, es), shaders::withHeader(kGroundFragment, es)}, &error);
    if (ground && !foliage)
        foliage =
            buildProgram({"foliage", shaders::withHeader(kFoliageVertex, es), shaders::withHeader(kFoliageFragment, es)}, &error);
    if (ground && foliage) return true;
    // Remembered so that a failed build is not tried and logged again on every frame.
    failed = true;
    log().errorf("renderer: the terrain is not drawn: {}", error);
    return false;
}

// Makes the vertex grid, the chunks with their index lists, and the weight textures. It frees the
// old ground objects first, so it may be called again on any change. A resolution of 65 gives 64
// cells a side and 2x2 chunks.
void TerrainRenderer::Impl::build(const Terrain& t) {
    const TerrainData& d = t.data();
    releaseGround();
    chunks.clear();
    chosen.clear();
    const int r = d.heightmapResolution();
    const int cells = r - 1;
    const Vec3 size = d.size();
    const float cx = size.x / float(cells), cz = size.z / float(cells);
    // Every sample twice: once on the surface, once hanging down for the chunk skirts.
    std::vector<float> v;
    // Two passes of 6 floats (position and normal) for each sample.
    v.reserve(std::size_t(r) * r * 12);
    for (int pass = 0; pass < 2; ++pass)
        for (int z = 0; z < r; ++z)
            for (int x = 0; x < r; ++x) {
                float u = float(x) / float(cells), w = float(z) / float(cells);
                Vec3 n = d.getInterpolatedNormal(u, w);
                // The lowered copy keeps the normal and the x and z of the surface sample, so a
                // skirt takes the same light and layers as the border above it.
                float h = d.getHeight(x, z) - (pass == 1 ? kSkirt : 0.0f);
                v.insert(v.end(), {float(x) * cx, h, float(z) * cz, n.x, n.y, n.z});
            }
    vertexCount = r * r;
    auto idx = [r](int x, int z) { return std::uint32_t(z * r + x); };
    // Added to a surface index, this gives the lowered copy of that sample. With r = 65, sample
    // (3, 2) is 2 * 65 + 3 = 133 and its copy 133 + 4225 = 4358.
    const std::uint32_t skirt = std::uint32_t(r * r);
    for (int z0 = 0; z0 < cells; z0 += kChunk)
        for (int x0 = 0; x0 < cells; x0 += kChunk) {
            Chunk c;
            c.x0 = x0;
            c.z0 = z0;
            c.cells = std::min(kChunk, std::min(cells - x0, cells - z0));
            int cw = std::min(kChunk, cells - x0), ch = std::min(kChunk, cells - z0);
            float lo = 1e30f, hi = -1e30f;
            // Both ends are included, since neighbouring chunks share their border samples. The
            // box also reaches down by kSkirt below, so that culling takes the skirts into
            // account.
            for (int z = z0; z <= z0 + ch; ++z)
                for (int x = x0; x <= x0 + cw; ++x) lo = std::min(lo, d.getHeight(x, z)), hi = std::max(hi, d.getHeight(x, z));
            c.bounds =
                Bounds{Vec3(float(x0) * cx, lo - kSkirt, float(z0) * cz), Vec3(float(x0 + cw) * cx, hi, float(z0 + ch) * cz)};
            // A full chunk holds 6144 surface and 768 skirt indices at level 0, but only 96 and 96
            // at level 3.
            for (int level = 0; level < kLevels; ++level) {
                int step = 1 << level;
                auto& out = c.indices[level];
                // Cut the last step at the chunk's end when its width is not a multiple of the
                // step: a chunk from 96 to 100 at step 8 gets one quad 4 cells wide.
                auto sx = [&](int x) { return std::min(x, x0 + cw); };
                auto sz = [&](int z) { return std::min(z, z0 + ch); };
                for (int z = z0; z < z0 + ch; z += step)
                    for (int x = x0; x < x0 + cw; x += step) {
                        std::uint32_t a = idx(x, z), b = idx(sx(x + step), z), e = idx(x, sz(z + step)),
                                      g = idx(sx(x + step), sz(z + step));
                        out.insert(out.end(), {a, e, b, b, e, g});
                    }
                // Skirts along the four borders.
                auto edge = [&](int ax, int az, int bx, int bz) {
                    std::uint32_t a = idx(ax, az), b = idx(bx, bz);
                    // Opposite borders use the same vertex order, so some skirts face inwards;
                    // drawGround therefore draws without face culling.
                    out.insert(out.end(), {a, b, a + skirt, b, b + skirt, a + skirt});
                };
                for (int x = x0; x < x0 + cw; x += step) {
                    edge(x, z0, sx(x + step), z0);
                    edge(x, z0 + ch, sx(x + step), z0 + ch);
                }
                for (int z = z0; z < z0 + ch; z += step) {
                    edge(x0, z, x0, sz(z + step));
                    edge(x0 + cw, z, x0 + cw, sz(z + step));
                }
            }
            chunks.push_back(std::move(c));
        }
    // drawGround never picks -2, so its first pass sees every chunk as changed and fills the index
    // buffer.
    chosen.assign(chunks.size(), -2);
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    // The vertex array remembers the index buffer bound while it is bound itself, so this must
    // come before the unbind. The indices follow in drawGround.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBindVertexArray(0);

    // Weights as two RGBA textures, four layers each, blended between cells by the sampler.
    const int ar = d.alphamapResolution(), layers = std::min(d.alphamapLayers(), 8);
    glGenTextures(2, weights);
    for (int tex = 0; tex < 2; ++tex) {
        std::vector<std::uint8_t> px(std::size_t(ar) * ar * 4, 0);
        for (int z = 0; z < ar; ++z)
            for (int x = 0; x < ar; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Layer 5, for example, lands in the second texture's green channel (1 * 4 +
                    // 1). Channels past the last layer stay 0.
                    int l = tex * 4 + c;
                    if (l >= layers) continue;
                    float w = std::clamp(d.alphamap(x, z, l), 0.0f, 1.0f);
                    // Rounds to the nearest byte: a weight of 0.5 becomes 128.
                    px[(std::size_t(z) * ar + x) * 4 + c] = std::uint8_t(w * 255.0f + 0.5f);
                }
        glBindTexture(GL_TEXTURE_2D, weights[tex]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ar, ar, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Throws the camera position away, so drawGrass gathers the tufts again on the new ground.
    grassAt = Vec3(1e9f);
}

// Sets what both programs share. glUniform acts on the program in use, so p must already be
// current and c must be its own cache.
void TerrainRenderer::Impl::setFrameUniforms(GLuint p, std::unordered_map<std::string, GLint>& c, const TerrainFrame& f) {
    glUniformMatrix4fv(loc(p, c, "uViewProj"), 1, GL_FALSE, &f.viewProj[0][0]);
    glUniform3f(loc(p, c, "uLightDir"), f.lightDir.x, f.lightDir.y, f.lightDir.z);
    glUniform3f(loc(p, c, "uLightColor"), f.lightColor.x, f.lightColor.y, f.lightColor.z);
    glUniform3f(loc(p, c, "uAmbient"), f.ambient.x, f.ambient.y, f.ambient.z);
    glUniform3f(loc(p, c, "uCameraPos"), f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
    glUniform3f(loc(p, c, "uFogColor"), f.fogColor.x, f.fogColor.y, f.fogColor.z);
    glUniform1f(loc(p, c, "uFogStart"), f.fogStart);
    glUniform1f(loc(p, c, "uFogEnd"), f.fogEnd);
}

// Picks a level for each chunk, refreshes the index buffer if a pick differs from the last
// frame's, and draws all visible chunks in one call.
void TerrainRenderer::Impl::drawGround(const Terrain& t, const TerrainFrame& f, RenderStats& stats) {
    const TerrainData& d = t.data();
    const Vec3 origin = t.transform().position();
    // Detail by distance: a chunk's level steps up with every doubling of its distance.
    bool changed = false;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        Bounds wb{c.bounds.min + origin, c.bounds.max + origin};
        Vec3 centre = (wb.min + wb.max) * 0.5f;
        // The distance runs to the nearest point of the box, so it is 0 for a camera inside the
        // chunk and a chunk underfoot gets full detail.
        Vec3 nearest = glm::clamp(f.cameraPos, wb.min, wb.max);
        float dist = glm::length(nearest - f.cameraPos);
        int level = -1;
        // The reach test takes the sphere around the box: a chunk is left out only when even that
        // sphere lies wholly beyond the draw distance.
        if (f.frustum.intersects(wb) && glm::length(centre - f.cameraPos) - glm::length(wb.max - centre) <= f.drawDistance) {
            // At a distance of 100 the level is 2, a step of 4 cells. Neighbours may differ in
            // level; the skirts fill the gaps between them.
            level = dist < 40 ? 0 : dist < 90 ? 1 : dist < 180 ? 2 : 3;
        }
        if (level != chosen[i]) changed = true;
        chosen[i] = level;
    }
    // A chunk that was culled or came back counts as a change too, since the buffer holds visible
    // chunks only. A still camera uploads nothing.
    if (changed) {
        staging.clear();
        for (std::size_t i = 0; i < chunks.size(); ++i)
            if (chosen[i] >= 0)
                staging.insert(staging.end(), chunks[i].indices[chosen[i]].begin(), chunks[i].indices[chosen[i]].end());
        glBindVertexArray(vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(staging.size() * 4), staging.data(), GL_DYNAMIC_DRAW);
        indexCount = GLsizei(staging.size());
    }
    if (indexCount == 0) return;
    glUseProgram(ground);
    setFrameUniforms(ground, groundLoc, f);
    glUniform3f(loc(ground, groundLoc, "uOrigin"), origin.x, origin.y, origin.z);
    Vec3 s = d.size();
    // The shader divides by the size and by the tile sizes, so they are kept above zero.
    glUniform3f(loc(ground, groundLoc, "uSize"), std::max(s.x, 1e-3f), std::max(s.y, 1e-3f), std::max(s.z, 1e-3f));
    const int layers = std::min(d.alphamapLayers(), 8);
    glUniform1i(loc(ground, groundLoc, "uLayers"), layers);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, weights[0]);
    glUniform1i(loc(ground, groundLoc, "uWeights0"), 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, weights[1]);
    glUniform1i(loc(ground, groundLoc, "uWeights1"), 1);
    // The weights hold texture units 0 and 1, and the eight layer samplers take units 2 to 9.
    // Unused ones are set as well; uLayers keeps the shader from reading them.
    for (int l = 0; l < 8; ++l) {
        const std::string n = "uLayer[" + std::to_string(l) + "]";
        const std::string tn = "uTile[" + std::to_string(l) + "]";
        glActiveTexture(GLenum(GL_TEXTURE2 + l));
        if (l < layers) {
            const TerrainLayer& tl = d.terrainLayers()[std::size_t(l)];
            glBindTexture(GL_TEXTURE_2D, f.texture(tl.texture));
            glUniform2f(loc(ground, groundLoc, tn.c_str()), std::max(tl.tileSize.x, 1e-3f), std::max(tl.tileSize.y, 1e-3f));
        } else {
            glBindTexture(GL_TEXTURE_2D, f.texture(""));
            glUniform2f(loc(ground, groundLoc, tn.c_str()), 1, 1);
        }
        glUniform1i(loc(ground, groundLoc, n.c_str()), 2 + l);
    }
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    // Culling is left switched on, whatever it was before.
    glEnable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
}

// Gathers the tufts in reach of the camera into one list per grass kind, then draws each list with
// that kind's texture. Between gatherings the lists are drawn as they are, without a frustum test.
void TerrainRenderer::Impl::drawGrass(const Terrain& t, const TerrainFrame& f, RenderStats& stats) {
    const TerrainData& d = t.data();
    const int kinds = int(d.detailPrototypes().size());
    const int dr = d.detailWidth();
    if (kinds == 0 || dr == 0 || t.detailObjectDistance <= 0) return;
    const Vec3 origin = t.transform().position();
    const float range = std::min(t.detailObjectDistance, f.drawDistance);
    // The tufts around the camera are gathered again only once it has moved a few units.
    if (glm::length(f.cameraPos - grassAt) > 3.0f || grassVersion != d.version() || int(grass.size()) != kinds) {
        grassAt = f.cameraPos;
        grassVersion = d.version();
        grass.assign(std::size_t(kinds), {});
        const Vec3 size = d.size();
        const float cellX = size.x / float(dr), cellZ = size.z / float(dr);
        Vec3 local = f.cameraPos - origin;
        // The window of cells around the camera, cut to the map. With the camera far off the
        // terrain the end falls below the start and the loops do not run.
        int xa = std::max(0, int((local.x - range) / cellX)), xb = std::min(dr - 1, int((local.x + range) / cellX));
        int za = std::max(0, int((local.z - range) / cellZ)), zb = std::min(dr - 1, int((local.z + range) / cellZ));
        // Half a cell wide, but never under 0.3 or over 0.8 units, however coarse or fine the
        // detail map is.
        const float tuftSize = std::clamp(std::min(cellX, cellZ) * 0.5f, 0.3f, 0.8f);
        for (int z = za; z <= zb; ++z)
            for (int x = xa; x <= xb; ++x)
                for (int k = 0; k < kinds; ++k) {
                    int density = d.detail(x, z, k);
                    if (density <= 0) continue;
                    // One to three tufts per cell: densities 1 to 5 give one, 6 to 10 two, and
                    // anything higher three.
                    int tufts = std::clamp((density + 4) / 5, 1, 3);
                    for (int n = 0; n < tufts; ++n) {
                        // Steps of 8 per kind leave room for the tuft number (0 to 2), so no two
                        // tufts of a cell share a key.
                        std::uint32_t h = hash2(x, z, k * 8 + n);
                        float px = (float(x) + unit(h)) * cellX, pz = (float(z) + unit(hash2(z, x, k * 8 + n))) * cellZ;
                        Vec3 p = origin + Vec3(px, 0, pz);
                        // The cell window is square; this cuts it to a circle. Height is left out,
                        // so a high camera does not thin the grass below it.
                        if (glm::length(Vec3(p.x, 0, p.z) - Vec3(grassAt.x, 0, grassAt.z)) > range) continue;
                        p.y = t.sampleHeight(p);
                        // Ankle-high tufts: grass must not hide the smallest things to pick up.
                        float sc = tuftSize * (0.8f + 0.4f * unit(h * 2654435761u));
                        float tall = sc * (0.85f + 0.3f * unit(h * 40503u));
                        // Half a turn is enough, as it brings each quad back into its own plane.
                        float a = unit(h ^ 0x9e3779b9u) * 3.14159f;
                        Mat4 m = glm::translate(Mat4(1), p) * glm::rotate(Mat4(1), a, Vec3(0, 1, 0)) *
                                 glm::scale(Mat4(1), Vec3(sc, tall, sc));
                        PlantInstance inst;
                        std::memcpy(inst.model, &m[0][0], sizeof inst.model);
                        // Varies the brightness between 0.85 and 1.15, so that the tufts do not
                        // look all alike.
                        float shade = 0.85f + 0.3f * unit(h >> 3);
                        inst.color[0] = inst.color[1] = inst.color[2] = shade;
                        inst.color[3] = 1;
                        grass[std::size_t(k)].push_back(inst);
                    }
                }
    }
    glUseProgram(foliage);
    setFrameUniforms(foliage, foliageLoc, f);
    glUniform1i(loc(foliage, foliageLoc, "uTex"), 0);
    // The quads have no back, so both of their sides must be drawn.
    glDisable(GL_CULL_FACE);
    for (int k = 0; k < kinds; ++k) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, f.texture(d.detailPrototypes()[std::size_t(k)].texture));
        drawInstanced(tuft, grass[std::size_t(k)], stats);
    }
    glEnable(GL_CULL_FACE);
}

// Flattens each tree kind's template object into a list of parts (mesh, place, colour, texture)
// and uploads the meshes they use. drawTrees calls it when treeParts does not match the number of
// kinds.
void TerrainRenderer::Impl::buildTrees(World& w, const TerrainData& d) {
    treeParts.clear();
    for (const TreePrototype& p : d.treePrototypes()) {
        std::vector<TreePart> parts;
        SceneObject* root = w.find(p.prefab);
        // A plain name that is not found is tried once more with "@" in front: "oak" also finds
        // "@oak".
        if (!root && !p.prefab.empty() && p.prefab[0] != '@') root = w.find("@" + p.prefab);
        if (!root) {
            log().errorf("terrain: tree kind '{}' names no template object of the scene", p.prefab);
        } else {
            // Takes the template's own place in the scene out of the parts, so a part's matrix is
            // relative to the root and fits any tree instance.
            Mat4 toRoot = glm::inverse(root->transform().localToWorld());
            std::vector<SceneObject*> stack{root};
            while (!stack.empty()) {
                SceneObject* o = stack.back();
                stack.pop_back();
                for (SceneObject* c : o->children()) stack.push_back(c);
                auto* mr = o->getComponent<MeshRenderer>();
                // An object without a mesh adds no part, but its children are already on the stack
                // and are still visited.
                if (!mr || !mr->meshHandle()) continue;
                TreePart part;
                part.mesh = mr->meshHandle();
                part.local = toRoot * o->transform().localToWorld();
                if (mr->sharedMaterial()) {
                    part.color = mr->sharedMaterial()->color;
                    part.texture = mr->sharedMaterial()->texture;
                }
                parts.push_back(std::move(part));
            }
        }
        // Added even when empty, to keep the index equal to prototypeIndex. It also makes the
        // sizes match, so a missing template is not looked up and reported again on every frame.
        treeParts.push_back(std::move(parts));
    }
    for (auto& parts : treeParts)
        for (TreePart& part : parts) {
            InstancedMesh& g = treeMeshes[part.mesh.get()];
            // True for a new entry, whose source is empty, and for an entry left by a freed mesh
            // whose address a new mesh now has.
            if (g.source.lock() != part.mesh) {
                uploadMesh(g, *part.mesh);
                g.source = part.mesh;
            }
        }
}

// Sorts the visible trees into solid and faded lists by kind and part, then draws each list that
// is not empty with one instanced call.
void TerrainRenderer::Impl::drawTrees(World& w, const Terrain& t, const TerrainFrame& f, RenderStats& stats) {
    const TerrainData& d = t.data();
    if (d.treeInstances().empty() || d.treePrototypes().empty()) return;
    if (treeParts.size() != d.treePrototypes().size()) buildTrees(w, d);
    const Vec3 origin = t.transform().position();
    const Vec3 size = d.size();
    const float range = std::min(t.treeDistance, f.drawDistance);
    treeInstances.resize(treeParts.size());
    treeFaded.resize(treeParts.size());
    for (std::size_t k = 0; k < treeParts.size(); ++k) {
        treeInstances[k].resize(treeParts[k].size());
        treeFaded[k].resize(treeParts[k].size());
        // Clearing keeps the vectors' memory, so a frame with as many trees as the last one
        // allocates nothing here.
        for (auto& list : treeInstances[k]) list.clear();
        for (auto& list : treeFaded[k]) list.clear();
    }
    for (const TreeInstance& tree : d.treeInstances()) {
        if (tree.prototypeIndex < 0 || std::size_t(tree.prototypeIndex) >= treeParts.size()) continue;
        // Tree positions are shares of the terrain's size: x = 0.5 on a terrain 200 wide is 100
        // units from its corner.
        Vec3 p = origin + Vec3(tree.position.x * size.x, tree.position.y * size.y, tree.position.z * size.z);
        // A rough half extent used for the distance, frustum and occlusion tests alike: scales of
        // 1.5 and 1 give 6 units to every side.
        float reach = 4.0f * std::max(tree.heightScale, tree.widthScale);
        if (glm::length(p - f.cameraPos) - reach > range) continue;
        if (!f.frustum.intersects(Bounds{p - Vec3(reach), p + Vec3(reach)})) continue;
        Mat4 base = glm::translate(Mat4(1), p) * glm::rotate(Mat4(1), tree.rotation, Vec3(0, 1, 0)) *
                    glm::scale(Mat4(1), Vec3(tree.widthScale, tree.heightScale, tree.widthScale));
        Vec3 tint = Vec3(tree.color[0], tree.color[1], tree.color[2]) / 255.0f;
        const auto& parts = treeParts[std::size_t(tree.prototypeIndex)];
        // occludes may be empty, so it is tested before it is called; with no fade wanted the call
        // is saved. The whole tree goes into one list, so its parts fade together.
        const bool before = f.fade > 0 && f.occludes && f.occludes(Bounds{p - Vec3(reach), p + Vec3(reach)});
        auto& into = before ? treeFaded : treeInstances;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // The part is placed within the template first, then scaled, turned and moved with the
            // tree.
            Mat4 m = base * parts[i].local;
            PlantInstance inst;
            std::memcpy(inst.model, &m[0][0], sizeof inst.model);
            inst.color[0] = parts[i].color.r * tint.x;
            inst.color[1] = parts[i].color.g * tint.y;
            inst.color[2] = parts[i].color.b * tint.z;
            inst.color[3] = 1;
            into[std::size_t(tree.prototypeIndex)][i].push_back(inst);
        }
    }
    glUseProgram(foliage);
    setFrameUniforms(foliage, foliageLoc, f);
    glUniform1i(loc(foliage, foliageLoc, "uTex"), 0);
    for (auto* lists : {&treeInstances, &treeFaded}) {
        // A fade of 0 turns the see-through test off, so solid trees keep all their pixels.
        glUniform1f(loc(foliage, foliageLoc, "uFade"), lists == &treeFaded ? f.fade : 0.0f);
        for (std::size_t k = 0; k < treeParts.size(); ++k)
            for (std::size_t i = 0; i < treeParts[k].size(); ++i) {
                if ((*lists)[k][i].empty()) continue;
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, f.texture(treeParts[k][i].texture));
                drawInstanced(treeMeshes[treeParts[k][i].mesh.get()], (*lists)[k][i], stats);
            }
    }
    // drawGrass uses the same program and does not set uFade, so a value left over from faded
    // trees would punch holes in the grass.
    glUniform1f(loc(foliage, foliageLoc, "uFade"), 0.0f);
}

// Does nothing without an active terrain. The programs come last in the test, so they are not
// built until there is one to draw.
void TerrainRenderer::draw(World& w, const TerrainFrame& f, RenderStats& stats) {
    Impl& d = *impl_;
    Terrain* t = activeTerrain(w);
    if (!t || !t->isActiveAndEnabled() || !d.buildPrograms()) return;
    const TerrainData& data = t->data();
    // The pointer and handle catch another data object, the version a change within the same one.
    // All three are stored after the build, so the next frame finds them equal.
    if (d.data != &data || d.dataHandle.lock() != t->dataHandle() || d.version != data.version()) {
        d.build(*t);
        // Emptied here and filled again by drawTrees, since the new data may name other tree kinds
        // even if their number is the same.
        d.treeParts.clear();
        d.data = &data;
        d.dataHandle = t->dataHandle();
        d.version = data.version();
    }
    d.drawGround(*t, f, stats);
    if (t->drawTreesAndFoliage) {
        d.drawTrees(w, *t, f, stats);
        d.drawGrass(*t, f, stats);
    }
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace glom
