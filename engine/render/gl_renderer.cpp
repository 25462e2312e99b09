#include "engine/render/gl_renderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/render/gl_program.h"
#include "engine/render/particles.h"
#include "engine/render/shaders.h"
#include "engine/render/terrain_renderer.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace glom {

namespace {

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locations;
    GLint loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        locations.emplace(name, l);
        return l;
    }
    void set(const char* n, const Mat4& m) { glUniformMatrix4fv(loc(n), 1, GL_FALSE, &m[0][0]); }
    void set(const char* n, Vec2 v) { glUniform2f(loc(n), v.x, v.y); }
    void set(const char* n, Vec3 v) { glUniform3f(loc(n), v.x, v.y, v.z); }
    void set(const char* n, Vec4 v) { glUniform4f(loc(n), v.x, v.y, v.z, v.w); }
    void set(const char* n, Color c) { glUniform4f(loc(n), c.r, c.g, c.b, c.a); }
    void set(const char* n, float f) { glUniform1f(loc(n), f); }
    void set(const char* n, int i) { glUniform1i(loc(n), i); }
};

Vec3 rgb(Color c) { return Vec3(c.r, c.g, c.b); }
Color mul(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// --- GPU data ---------------------------------------------------------------------------------------

struct MeshGpu {
    std::weak_ptr<const Mesh> source;
    std::uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

struct Instance {
    float model[16];
    float color[4];
    float fade = 0;  // share of the pixels left out: the object stands between camera and focus
};

struct BatchKey {
    const Mesh* mesh;
    int shader;  // 0 standard, 1 outline
    GLuint texture;
    bool transparent;
    Color outlineColor;
    float outlineWidth;
    bool operator==(const BatchKey& o) const {
        return mesh == o.mesh && shader == o.shader && texture == o.texture && transparent == o.transparent &&
               outlineColor == o.outlineColor && outlineWidth == o.outlineWidth;
    }
};
struct BatchKeyHash {
    std::size_t operator()(const BatchKey& k) const {
        std::size_t h = std::hash<const void*>()(k.mesh);
        h ^= (std::size_t(k.shader) * 31 + k.texture * 131 + k.transparent) + 0x9e3779b9 + (h << 6) + (h >> 2);
        return h;
    }
};
struct Batch {
    BatchKey key;
    std::vector<Instance> instances;
};

struct LabelTexture {
    Ref<Label> label;
    std::uint64_t version = 0;
    std::string text;
    int px = 0;
    int wrap = 0;
    bool bold = false;
    bool outline = false;
    GLuint texture = 0;
    int width = 0, height = 0;
    int inkWidth = 0;  // of the text itself: a wrapped texture is as wide as its wrap
    std::uint64_t lastUsed = 0;
};

struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    bool colorIsTexture = false;
};

void releaseTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.colorIsTexture) {
        if (t.color) glDeleteTextures(1, &t.color);
    } else if (t.color) {
        glDeleteRenderbuffers(1, &t.color);
    }
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = Target{};
}

void ensureTarget(Target& t, int w, int h, int samples) {
    if (t.fbo && t.width == w && t.height == h && t.samples == samples) return;
    releaseTarget(t);
    t.width = w;
    t.height = h;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log().errorf("renderer: frame buffer {}x{} ({} samples) is incomplete", w, h, samples);
}

const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace

// --- the renderer's state --------------------------------------------------------------------------

struct GlRenderer::Impl {
    Program mesh, depth, sky, particle, ui;
    GLuint emptyVao = 0;
    GLuint instanceVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint particleVao = 0, particleCornerVbo = 0, particleInstanceVbo = 0;
    GLuint whiteTexture = 0;
    float pulse = 0;         // seconds of unscaled time, for the rims' breathing
    float pixelNdc = 0.01f;  // one pixel of the scene target's height, in clip units
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    Target scene, final;
    std::unordered_map<const Mesh*, MeshGpu> meshes;
    std::unordered_map<std::string, GLuint> textures;
    std::unordered_map<const Label*, LabelTexture> labels;
    // By size, weight and rim width. A label's dark rim is drawn with a font of its own whose
    // outline is set once: setting the outline on the fill's font empties its glyph cache, and
    // every outlined label then loaded each glyph three times.
    std::map<std::tuple<int, bool, int>, TTF_Font*> fonts;
    // The font files, read once: glyphs load from memory rather than by a seek and a read each.
    std::map<std::string, std::vector<char>> fontFiles;
    bool ttfReady = false;
    std::uint64_t frame = 0;

    // Reused every frame.
    std::vector<Batch> batches;
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> batchIndex;
    std::vector<Batch> shadowBatches;
    std::unordered_map<const Mesh*, std::size_t> shadowIndex;
    std::vector<Instance> staging;
    TerrainRenderer terrain;

    ~Impl();
    MeshGpu* gpuMesh(const std::shared_ptr<const Mesh>& m);
    GLuint texture(const std::string& path);
    TTF_Font* font(int px, bool bold, int outline = 0);
    TTF_Font* openFont(const char* file, int px);
    SDL_Surface* withOutline(TTF_Font* f, SDL_Surface* fill, const std::string& text, int wrap, int px, bool bold);
    const LabelTexture* labelTexture(const Label& l, int px, int wrap, RenderStats& stats);
    int fittedPx(const std::string& text, int px, bool bold, int wrap);
    void drawBatches(std::vector<Batch>& list, Program& p, bool depthOnly, RenderStats& stats);
    void drawInstances(MeshGpu& g, const std::vector<Instance>& inst, RenderStats& stats);
    void drawUi(World& w, int width, int height, RenderStats& stats);
    void uiQuad(UiRect r, Color c, int shape, float radius, float fill, GLuint tex, Vec2 screen, RenderStats& stats);
    void drawParticles(World& w, const Mat4& viewProj, const Mat4& view, RenderStats& stats);
    // Soft round quads, 8 floats each (centre, edge, colour), spanned by `right` and `up`.
    void drawQuads(const std::vector<float>& packed, const Mat4& viewProj, Vec3 right, Vec3 up, RenderStats& stats);
    std::vector<float> blobs;  // contact shadows of this frame, where the shadow pass is off
    void ensureShadowMap(int size);
};

GlRenderer::Impl::~Impl() {
    for (auto& [m, g] : meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (auto& [p, t] : textures) glDeleteTextures(1, &t);
    for (auto& [l, t] : labels)
        if (t.texture) glDeleteTextures(1, &t.texture);
    for (auto& [k, f] : fonts) TTF_CloseFont(f);
    if (ttfReady) TTF_Quit();
    releaseTarget(scene);
    releaseTarget(final);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    GLuint bufs[] = {instanceVbo, uiVbo, particleCornerVbo, particleInstanceVbo};
    glDeleteBuffers(4, bufs);
    GLuint vaos[] = {emptyVao, uiVao, particleVao};
    glDeleteVertexArrays(3, vaos);
    glDeleteTextures(1, &whiteTexture);
    for (Program* p : {&mesh, &depth, &sky, &particle, &ui}) glDeleteProgram(p->id);
}

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

bool GlRenderer::compileAll(bool es, std::string* error) {
    for (const shaders::Program& p : shaders::all(es)) {
        GLuint id = buildProgram(p, error);
        if (!id) return false;
        glDeleteProgram(id);
    }
    return true;
}

bool GlRenderer::init(bool es, std::string* error) {
    Impl& d = *impl_;
    struct {
        Program* p;
        const char* name;
    } list[] = {{&d.mesh, "mesh"}, {&d.depth, "depth"}, {&d.sky, "sky"}, {&d.particle, "particle"}, {&d.ui, "ui"}};
    for (auto& e : list) {
        e.p->id = buildProgram(shaders::get(e.name, es), error);
        if (!e.p->id) return false;
    }
    if (!d.terrain.init(es, error)) return false;
    glGenVertexArrays(1, &d.emptyVao);
    glGenBuffers(1, &d.instanceVbo);

    // Interface quad: the unit square, drawn as a triangle strip.
    const float quad[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glGenVertexArrays(1, &d.uiVao);
    glBindVertexArray(d.uiVao);
    glGenBuffers(1, &d.uiVbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    glGenVertexArrays(1, &d.particleVao);
    glBindVertexArray(d.particleVao);
    glGenBuffers(1, &d.particleCornerVbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.particleCornerVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &d.particleInstanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, d.particleInstanceVbo);
    for (int a = 1; a <= 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                              reinterpret_cast<void*>(std::uintptr_t((a - 1) * 4 * sizeof(float))));
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);

    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &d.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, d.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        log().errorf("renderer: SDL_ttf: {}", TTF_GetError());
    } else {
        d.ttfReady = true;
    }
    return true;
}

// --- meshes and textures --------------------------------------------------------------------------------

MeshGpu* GlRenderer::Impl::gpuMesh(const std::shared_ptr<const Mesh>& m) {
    MeshGpu& g = meshes[m.get()];
    bool stale = g.source.expired() || g.source.lock() != m;
    if (g.vao && !stale && g.version == m->version) return &g;
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.source = m;
    g.version = m->version;
    // The rim is pushed out along normals averaged over the vertices that share a position: with
    // the faces' own normals a box's or a cone's rim splits at every edge into separate slabs.
    std::map<std::tuple<float, float, float>, Vec3> shared;
    for (std::size_t i = 0; i < m->positions.size(); ++i) {
        Vec3 p = m->positions[i];
        shared[{p.x, p.y, p.z}] += i < m->normals.size() ? m->normals[i] : Vec3(0, 1, 0);
    }
    std::vector<float> v;
    v.reserve(m->positions.size() * 11);
    for (std::size_t i = 0; i < m->positions.size(); ++i) {
        Vec3 p = m->positions[i];
        Vec3 n = i < m->normals.size() ? m->normals[i] : Vec3(0, 1, 0);
        Vec2 uv = i < m->uvs.size() ? m->uvs[i] : Vec2(0);
        Vec3 sn = shared[{p.x, p.y, p.z}];
        sn = glm::length(sn) > 1e-5f ? glm::normalize(sn) : n;
        v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y, sn.x, sn.y, sn.z});
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m->indices.size() * 4), m->indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 11 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    glBindVertexArray(0);
    g.indexCount = GLsizei(m->indices.size());
    return &g;
}

GLuint GlRenderer::Impl::texture(const std::string& path) {
    if (path.empty()) return whiteTexture;
    auto it = textures.find(path);
    if (it != textures.end()) return it->second;
    if (!isAssetRelativePath(path)) {
        // Set by code past the scene checks: still never read a file outside the assets.
        log().errorf("texture {}: not a path inside the assets folder; drawn white", path);
        textures.emplace(path, whiteTexture);
        return whiteTexture;
    }
    std::filesystem::path file = std::filesystem::path(GLOM_ASSETS_DIR) / path;
    int w = 0, h = 0, n = 0;
    stbi_set_flip_vertically_on_load(1);
    unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    GLuint t = whiteTexture;
    if (!pixels) {
        log().errorf("texture {}: cannot read it ({})", file.string(), stbi_failure_reason());
    } else {
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        stbi_image_free(pixels);
    }
    textures.emplace(path, t);  // a missing file is reported once, then drawn white
    return t;
}

// --- text ----------------------------------------------------------------------------------------------

TTF_Font* GlRenderer::Impl::openFont(const char* file, int px) {
    auto it = fontFiles.find(file);
    if (it == fontFiles.end()) {
        std::vector<char> bytes;
        std::ifstream in(file, std::ios::binary);
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        it = fontFiles.emplace(file, std::move(bytes)).first;
    }
    if (it->second.empty()) return TTF_OpenFont(file, px);  // SDL_ttf names what is wrong
    SDL_RWops* rw = SDL_RWFromConstMem(it->second.data(), int(it->second.size()));
    return rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
}

TTF_Font* GlRenderer::Impl::font(int px, bool bold, int outline) {
    if (!ttfReady) return nullptr;
    auto key = std::make_tuple(px, bold, outline);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = openFont(bold ? kFontBold : kFontRegular, px);
    if (!f && bold) f = openFont(kFontRegular, px);
    if (!f) {
        log().errorf("renderer: font {}: {}", kFontRegular, TTF_GetError());
    } else {
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
        if (outline > 0) TTF_SetFontOutline(f, outline);
    }
    fonts.emplace(key, f);
    return f;
}

// A dark rim baked under the white text: the label's colour tints the texture by
// multiplication, so the fill takes the colour and the rim stays dark, and the text reads on any
// ground (a pale label on a sunny level).
SDL_Surface* GlRenderer::Impl::withOutline(TTF_Font* f, SDL_Surface* fill, const std::string& text, int wrap, int px, bool bold) {
    const int o = std::max(1, px / 14);
    TTF_Font* rimFont = font(px, bold, o);
    if (!rimFont) return fill;
    TTF_SetFontWrappedAlign(rimFont, TTF_GetFontWrappedAlign(f));
    SDL_Surface* rim =
        TTF_RenderUTF8_Blended_Wrapped(rimFont, text.c_str(), SDL_Color{0, 0, 0, 200}, Uint32(std::max(0, wrap + 2 * o)));
    if (!rim) return fill;
    SDL_Surface* both = SDL_ConvertSurfaceFormat(rim, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rim);
    if (!both) return fill;
    SDL_SetSurfaceBlendMode(fill, SDL_BLENDMODE_BLEND);
    SDL_Rect at{o, o, fill->w, fill->h};
    SDL_BlitSurface(fill, nullptr, both, &at);
    SDL_FreeSurface(fill);
    return both;
}

// The size at which the widest word of `text` fits `wrap`: the font wraps only between words, and
// a word wider than its box would be cut in two ("SETTING" over "S" on an upright phone). Shrinking
// stops at half the asked size, where a word is better cut than unreadable.
int GlRenderer::Impl::fittedPx(const std::string& text, int px, bool bold, int wrap) {
    if (wrap <= 0) return px;
    TTF_Font* f = font(px, bold);
    if (!f) return px;
    int widest = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        int w = 0, h = 0;
        if (end > start && TTF_SizeUTF8(f, text.substr(start, end - start).c_str(), &w, &h) == 0) widest = std::max(widest, w);
        start = end + 1;
    }
    if (widest <= wrap) return px;
    int fitted = std::max(std::max(1, px / 2), int(float(px) * float(wrap) / float(widest)));
    return std::min(px, fitted);
}

const LabelTexture* GlRenderer::Impl::labelTexture(const Label& l, int px, int wrap, RenderStats& stats) {
    LabelTexture& t = labels[&l];
    t.lastUsed = frame;
    // The fast path for labels rewritten every frame with the same text: the version did not move.
    bool same = t.label.get() == &l && t.version == l.version() && t.px == px && t.wrap == wrap;
    if (same) return &t;
    if (t.label.get() == &l && t.px == px && t.wrap == wrap && t.text == l.text() && t.bold == l.bold() &&
        t.outline == l.outline()) {
        t.version = l.version();  // only the colour moved: it is applied when drawing
        return &t;
    }
    t.label = Ref<Label>(const_cast<Label*>(&l));
    t.version = l.version();
    t.text = l.text();
    t.px = px;
    t.wrap = wrap;
    t.bold = l.bold();
    t.outline = l.outline();
    t.width = t.height = 0;
    if (t.text.empty()) {
        // A label shown empty is written later (a message when a category unlocks): its fonts are
        // opened now, so that frame does not pay for them.
        if (font(px, t.bold) && t.outline) font(px, t.bold, std::max(1, px / 14));
        return &t;
    }
    const int drawPx = fittedPx(t.text, px, t.bold, wrap);
    TTF_Font* f = font(drawPx, t.bold);
    if (!f) return &t;
    if (l.align() == TextAlign::Left)
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_LEFT);
    else if (l.align() == TextAlign::Right)
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_RIGHT);
    else
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, t.text.c_str(), SDL_Color{255, 255, 255, 255}, Uint32(std::max(0, wrap)));
    if (!s) return &t;
    if (t.outline) s = withOutline(f, s, t.text, wrap, drawPx, t.bold);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!rgba) return &t;
    if (!t.texture) glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    t.width = rgba->w;
    t.height = rgba->h;
    int inkW = 0, inkH = 0;
    if (TTF_SizeUTF8(f, t.text.c_str(), &inkW, &inkH) != 0)
        inkW = t.width;
    else if (t.outline)
        inkW += 2 * std::max(1, drawPx / 14);  // the rim widens the letters on both sides
    t.inkWidth = std::min(inkW, t.width);
    SDL_FreeSurface(rgba);
    ++stats.labelTexturesBuilt;
    return &t;
}

// --- 3D ------------------------------------------------------------------------------------------------------

void GlRenderer::Impl::drawInstances(MeshGpu& g, const std::vector<Instance>& inst, RenderStats& stats) {
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(inst.size() * sizeof(Instance)), inst.data(), GL_STREAM_DRAW);
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(std::uintptr_t(c * 4 * sizeof(float))));
        glVertexAttribDivisor(3 + c, 1);
    }
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(16 * sizeof(float)));
    glVertexAttribDivisor(7, 1);
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 1, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(20 * sizeof(float)));
    glVertexAttribDivisor(9, 1);
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(inst.size()));
    ++stats.drawCalls;
}

void GlRenderer::Impl::drawBatches(std::vector<Batch>& list, Program& p, bool depthOnly, RenderStats& stats) {
    for (Batch& b : list) {
        if (b.instances.empty()) continue;
        auto it = meshes.find(b.key.mesh);
        if (it == meshes.end()) continue;
        MeshGpu& g = it->second;
        if (depthOnly) {
            drawInstances(g, b.instances, stats);
            continue;
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, b.key.texture);
        p.set("uHasTex", b.key.texture != whiteTexture ? 1 : 0);
        if (b.key.transparent) {
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
        }
        if (b.key.shader == 1) {
            // The rim: the back faces of an inflated copy, in one flat colour. Its width is a share
            // of the screen's height, never under two pixels, breathing gently so what can be taken
            // catches the eye.
            glCullFace(GL_FRONT);
            float width = std::max(b.key.outlineWidth * 0.05f, 2 * pixelNdc);
            p.set("uExtrude", width * (0.85f + 0.15f * std::sin(pulse * 5.0f)));
            p.set("uFlat", 1);
            p.set("uFlatColor", b.key.outlineColor);
            drawInstances(g, b.instances, stats);
            glCullFace(GL_BACK);
            p.set("uExtrude", 0.0f);
            p.set("uFlat", 0);
        }
        drawInstances(g, b.instances, stats);
        if (b.key.transparent) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        }
    }
}

void GlRenderer::Impl::ensureShadowMap(int size) {
    if (shadowTex && shadowSize == size) return;
    if (!shadowTex) {
        glGenTextures(1, &shadowTex);
        glGenFramebuffers(1, &shadowFbo);
    }
    shadowSize = size;
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
}

void GlRenderer::Impl::drawParticles(World& w, const Mat4& viewProj, const Mat4& view, RenderStats& stats) {
    staging.clear();
    for (ParticleSystem* ps : particleSystems(w)) {
        for (const Particle& p : ps->particles()) {
            Instance i{};
            i.model[0] = p.position.x;
            i.model[1] = p.position.y;
            i.model[2] = p.position.z;
            i.model[3] = p.size;
            i.model[4] = p.color.r;
            i.model[5] = p.color.g;
            i.model[6] = p.color.b;
            i.model[7] = p.color.a;
            staging.push_back(i);
        }
    }
    if (staging.empty()) return;
    // Pack position/size and colour tightly (8 floats per particle).
    std::vector<float> packed;
    packed.reserve(staging.size() * 8);
    for (const Instance& i : staging) packed.insert(packed.end(), i.model, i.model + 8);
    drawQuads(packed, viewProj, Vec3(view[0][0], view[1][0], view[2][0]), Vec3(view[0][1], view[1][1], view[2][1]), stats);
}

void GlRenderer::Impl::drawQuads(const std::vector<float>& packed, const Mat4& viewProj, Vec3 right, Vec3 up,
                                 RenderStats& stats) {
    if (packed.empty()) return;
    glUseProgram(particle.id);
    particle.set("uViewProj", viewProj);
    particle.set("uRight", right);
    particle.set("uUp", up);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleInstanceVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packed.size() * sizeof(float)), packed.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(packed.size() / 8));
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// --- the interface ------------------------------------------------------------------------------------------

void GlRenderer::Impl::uiQuad(UiRect r, Color c, int shape, float radius, float fill, GLuint tex, Vec2 screen,
                              RenderStats& stats) {
    if (c.a <= 0 || fill <= 0) return;
    Vec2 size = r.size();
    if (size.x <= 0 || size.y <= 0) return;
    ui.set("uRect", Vec4(r.min.x, r.min.y, size.x, size.y));
    ui.set("uScreen", screen);
    ui.set("uColor", c);
    ui.set("uFill", fill);
    ui.set("uShape", shape);
    ui.set("uRadius", radius);
    ui.set("uSizePx", size);
    ui.set("uHasTex", tex ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : whiteTexture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++stats.uiDrawCalls;
}

void GlRenderer::Impl::drawUi(World& w, int width, int height, RenderStats& stats) {
    Vec2 screen(width, height);
    std::vector<UiElement> elements = layoutInterface(w, screen);
    if (elements.empty()) return;
    glUseProgram(ui.id);
    glBindVertexArray(uiVao);
    glActiveTexture(GL_TEXTURE0);
    ui.set("uTex", 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);

    for (const UiElement& e : elements) {
        SceneObject& o = *e.object;
        UiRect rect = e.rect;
        auto* image = o.getComponent<Image>();
        auto* button = o.getComponent<Button>();
        auto* label = o.getComponent<Label>();
        auto* stick = o.getComponent<Joystick>();
        if (image && !image->enabled()) image = nullptr;
        if (button && !button->enabled()) button = nullptr;
        if (label && !label->enabled()) label = nullptr;
        if (stick && !stick->enabled()) stick = nullptr;

        // A knob follows its joystick's values.
        if (SceneObject* parent = o.parent(); parent && (o.name() == "Knob" || o.name() == "Handle")) {
            if (auto* j = parent->getComponent<Joystick>()) {
                float range = j->range() * e.scale;
                Vec2 off(j->horizontal() * range, j->vertical() * range);
                rect.min += off;
                rect.max += off;
            }
        }

        if (button) {
            // The current choice is not greyed like a button that cannot be used: it keeps its
            // colour and gets a light rim.
            const bool selected = !button->interactable() && button->showsSelected();
            Color tint = selected                  ? button->normalColor()
                         : !button->interactable() ? button->disabledColor()
                         : button->pressed()       ? button->pressedColor()
                                                   : button->normalColor();
            if (selected) {
                const float rim = std::max(3.0f, 6 * e.scale);
                UiRect outer{rect.min - Vec2(rim), rect.max + Vec2(rim)};
                uiQuad(outer, Color{1, 1, 1, 0.95f}, 0, std::min(outer.size().x, outer.size().y) * 0.2f + rim * 0.5f, 1, 0,
                       screen, stats);
            }
            if (button->pressed() && button->interactable()) {
                // The pressed look: a little smaller, as if pushed in.
                Vec2 c = rect.center(), h = rect.size() * 0.5f * 0.95f;
                rect = UiRect{c - h, c + h};
            }
            float radius = std::min(rect.size().x, rect.size().y) * 0.2f;
            Color base = image ? mul(image->color(), tint) : tint;
            int shape = image && image->shape() == "circle" ? 1 : 0;
            uiQuad(rect, base, shape, shape ? 0 : radius, image ? image->fillAmount() : 1, image ? texture(image->texture()) : 0,
                   screen, stats);
        } else if (image) {
            GLuint tex = image->texture().empty() ? 0 : texture(image->texture());
            const int shape = image->shape() == "circle" ? 1 : 0;
            const float radius =
                shape ? 0 : std::min(image->cornerRadius() * e.scale, std::min(rect.size().x, rect.size().y) * 0.5f);
            if (image->fillAmount() < 1) uiQuad(rect, image->trackColor(), shape, radius, 1, 0, screen, stats);
            uiQuad(rect, image->color(), shape, radius, image->fillAmount(), tex, screen, stats);
        } else if (stick) {
            uiQuad(rect, Color{1, 1, 1, 0.25f}, 1, 0, 1, 0, screen, stats);
        }
        if (stick) {
            bool hasKnob = false;
            for (SceneObject* ch : o.children()) hasKnob |= ch->name() == "Knob" || ch->name() == "Handle";
            if (!hasKnob) {
                float range = stick->range() * e.scale;
                Vec2 c = rect.center() + Vec2(stick->horizontal(), stick->vertical()) * range;
                Vec2 h = rect.size() * 0.22f;
                uiQuad(UiRect{c - h, c + h}, Color{1, 1, 1, 0.8f}, 1, 0, 1, 0, screen, stats);
            }
        }
        if (label) {
            int px = std::max(1, int(std::lround(label->fontSize() * e.scale)));
            int wrap = std::max(0, int(rect.size().x));
            const LabelTexture* t = labelTexture(*label, px, wrap, stats);
            if (t && t->texture && t->width > 0) {
                float x = label->align() == TextAlign::Left    ? rect.min.x
                          : label->align() == TextAlign::Right ? rect.max.x - t->width
                                                               : rect.center().x - t->width * 0.5f;
                float y = rect.center().y - t->height * 0.5f;
                x = std::round(x);
                y = std::round(y);
                if (label->backdrop().a > 0 && !label->text().empty()) {
                    const float pad = std::round(t->height * 0.3f);
                    const float spare = float(t->width - t->inkWidth);
                    const float left = x + (label->align() == TextAlign::Left    ? 0
                                            : label->align() == TextAlign::Right ? spare
                                                                                 : spare * 0.5f);
                    UiRect box{{left - pad, y}, {left + t->inkWidth + pad, y + t->height}};
                    uiQuad(box, label->backdrop(), 0, t->height * 0.3f, 1, 0, screen, stats);
                }
                uiQuad(UiRect{{x, y}, {x + t->width, y + t->height}}, label->color(), 0, 0, 1, t->texture, screen, stats);
            }
        }
    }
    glDisable(GL_BLEND);
    glBindVertexArray(0);

    // Textures of labels that were not drawn for a while go away.
    if (frame % 120 == 0) {
        for (auto it = labels.begin(); it != labels.end();) {
            if (frame - it->second.lastUsed > 120) {
                if (it->second.texture) glDeleteTextures(1, &it->second.texture);
                it = labels.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Does a box stand between the camera and the focus sphere? Grown by the sphere's radius, it must
// cross the line from the camera to the focus' centre nearer than the focus' front: so whatever
// covers any part of the ball is caught, while the ground under the ball and what the ball
// carries on its far side stay solid.
static bool occludes(const Bounds& box, Vec3 from, Vec3 to, float radius) {
    const Bounds b{box.min - Vec3(radius), box.max + Vec3(radius)};
    Vec3 d = to - from;
    float len = glm::length(d);
    if (len <= radius) return false;
    float tMax = (len - radius * 1.05f) / len, tMin = 0;
    for (int a = 0; a < 3; ++a) {
        if (std::abs(d[a]) < 1e-6f) {
            if (from[a] < b.min[a] || from[a] > b.max[a]) return false;
            continue;
        }
        float t0 = (b.min[a] - from[a]) / d[a], t1 = (b.max[a] - from[a]) / d[a];
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    return true;
}

// --- one frame ------------------------------------------------------------------------------------------------------

void GlRenderer::render(World& w, int width, int height) {
    Impl& d = *impl_;
    stats_ = RenderStats{};
    ++d.frame;
    width = std::max(width, 1);
    height = std::max(height, 1);
    QualitySettings q = currentQualitySettings(w);
    int sw = std::max(1, int(width * q.renderScale)), sh = std::max(1, int(height * q.renderScale));
    int samples = q.renderScale == 1.0f ? q.msaaSamples : 0;
    ensureTarget(d.scene, sw, sh, samples);
    ensureTarget(d.final, width, height, 0);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    Camera* cam = mainCamera(w);
    Light* light = sceneLight(w);
    glBindFramebuffer(GL_FRAMEBUFFER, d.scene.fbo);
    glViewport(0, 0, sw, sh);
    Color clear = cam ? cam->skyHorizon : Color{0.1f, 0.1f, 0.12f, 1};
    glClearColor(clear.r, clear.g, clear.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (cam) {
        float aspect = float(width) / float(height);
        Mat4 view = cam->view();
        Mat4 proj = cam->projection(aspect);
        Mat4 viewProj = proj * view;
        Vec3 camPos = cam->object().transform().position();
        Vec3 camFwd = cam->object().transform().forward();
        Frustum frustum = Frustum::fromMatrix(viewProj);
        float drawDistance = std::min(cam->farClip, q.drawDistance);

        // Shadow camera: an orthographic box around the part of the view near the camera.
        bool shadows = q.shadows && light && light->shadows;
        Mat4 lightViewProj(1);
        Frustum lightFrustum{};
        if (shadows) {
            Vec3 dir = light->direction();
            Vec3 centre = camPos + camFwd * 18.0f;
            Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
            const float r = 32;
            lightViewProj = glm::orthoLH_NO(-r, r, -r, r, 0.1f, 240.0f) * glm::lookAtLH(centre - dir * 120.0f, centre, up);
            lightFrustum = Frustum::fromMatrix(lightViewProj);
        }

        // Gather instances by mesh, look and texture.
        d.batches.clear();
        d.batchIndex.clear();
        d.shadowBatches.clear();
        d.shadowIndex.clear();
        // The focus: a sphere around the object that must stay in view.
        SceneObject* focus = cam->seeThrough.get();
        Vec3 focusPos(0);
        float focusRadius = 0;
        if (focus) {
            focusPos = focus->transform().position();
            Vec3 s = focus->transform().lossyScale();
            focusRadius = 0.5f * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
        }
        const float fade = std::clamp(cam->seeThroughFade, 0.0f, 1.0f);
        const float tanHalfFov = std::tan(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)) * 0.5f);
        auto underFocus = [focus](const SceneObject& o) {
            for (const SceneObject* p = &o; p; p = p->parent())
                if (p == focus) return true;
            return false;
        };
        d.blobs.clear();
        for (MeshRenderer* mr : meshRenderers(w)) {
            if (!mr->isActiveAndEnabled()) continue;
            // Most renderers are out of view: they are looked at through a plain pointer, and only
            // what is drawn takes a counted handle.
            const Mesh* meshSeen = mr->mesh();
            if (!meshSeen || meshSeen->indices.empty()) continue;
            Mat4 model = mr->object().transform().localToWorld();
            if (mr->displayScale != 1) model = glm::scale(model, Vec3(mr->displayScale));
            const Bounds& lb = meshSeen->bounds;
            Vec3 c = Vec3(model * Vec4((lb.min + lb.max) * 0.5f, 1));
            Vec3 e = (lb.max - lb.min) * 0.5f;
            Vec3 we = glm::abs(Vec3(model[0])) * e.x + glm::abs(Vec3(model[1])) * e.y + glm::abs(Vec3(model[2])) * e.z;
            Bounds wb{c - we, c + we};
            bool inView = frustum.intersects(wb) && glm::length(c - camPos) - glm::length(we) <= drawDistance;
            bool casts = shadows && mr->castShadows && lightFrustum.intersects(wb);
            if (!inView && !casts) continue;
            std::shared_ptr<const Mesh> mesh = mr->meshHandle();
            // Far away, a round primitive is drawn from its coarse twin (same bounds).
            if (mesh->lowDetail && glm::length(c - camPos) > 30.0f * glm::length(we)) mesh = mesh->lowDetail;
            d.gpuMesh(mesh);
            const Material* mat = mr->sharedMaterial().get();
            static const Material kDefault;
            if (!mat) mat = &kDefault;
            Instance inst;
            std::memcpy(inst.model, &model[0][0], sizeof inst.model);
            inst.color[0] = mat->color.r;
            inst.color[1] = mat->color.g;
            inst.color[2] = mat->color.b;
            inst.color[3] = mat->color.a;
            // What the ball rolls in or on (a ramp, a plateau: its box holds the ball) stays solid;
            // what it carries fades even when it wraps round the ball.
            if (inView && focus && fade > 0 && &mr->object() != focus && occludes(wb, camPos, focusPos, focusRadius) &&
                (underFocus(mr->object()) || !wb.contains(focusPos)))
                inst.fade = fade;
            // Without the shadow pass, the ball and anything sizeable standing on the ground get a
            // soft dark blob under them, so they sit on the ground instead of floating over it.
            if (inView && !shadows && mr->castShadows) {
                const float footprint = std::max(we.x, we.z);
                const bool isFocus = &mr->object() == focus;
                // Things that stand up: not flat ground drawings, not hills or the ground itself.
                const bool standing = footprint >= 0.4f && footprint <= 6.0f && we.y >= 0.25f * footprint;
                if (isFocus || (standing && !(focus && underFocus(mr->object()))))
                    d.blobs.insert(d.blobs.end(),
                                   {c.x, wb.min.y + 0.03f, c.z, footprint * 2.6f, 0, 0, 0, isFocus ? 0.5f : 0.35f});
            }
            if (inView) {
                // A rim on something a few pixels across is only a yellow speck: far things go without.
                const float screenRadius =
                    glm::length(we) / std::max(glm::length(c - camPos) * tanHalfFov, 1e-4f) * float(sh) * 0.5f;
                bool outline = mat->shader() == "outline" && screenRadius >= 6 && !(focus && underFocus(mr->object()));
                BatchKey key{mesh.get(),
                             outline ? 1 : 0,
                             d.texture(mat->texture),
                             mat->color.a < 0.999f,
                             outline ? mat->outlineColor : Color{},
                             outline ? mat->outlineWidth : 0.0f};
                auto [it, added] = d.batchIndex.emplace(key, d.batches.size());
                if (added) d.batches.push_back(Batch{key, {}});
                d.batches[it->second].instances.push_back(inst);
                ++stats_.instances;
            }
            if (casts) {
                auto [it, added] = d.shadowIndex.emplace(mesh.get(), d.shadowBatches.size());
                if (added) d.shadowBatches.push_back(Batch{BatchKey{mesh.get(), 0, 0, false, {}, 0}, {}});
                d.shadowBatches[it->second].instances.push_back(inst);
            }
        }
        // Opaque first, then see-through ones (over what they cover).
        std::stable_partition(d.batches.begin(), d.batches.end(), [](const Batch& b) { return !b.key.transparent; });
        stats_.batches = int(d.batches.size());

        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);

        if (shadows) {
            d.ensureShadowMap(q.shadowMapSize);
            glBindFramebuffer(GL_FRAMEBUFFER, d.shadowFbo);
            glViewport(0, 0, d.shadowSize, d.shadowSize);
            glClear(GL_DEPTH_BUFFER_BIT);
            glUseProgram(d.depth.id);
            d.depth.set("uViewProj", lightViewProj);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 2.0f);
            d.drawBatches(d.shadowBatches, d.depth, true, stats_);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glBindFramebuffer(GL_FRAMEBUFFER, d.scene.fbo);
            glViewport(0, 0, sw, sh);
        }

        // Sky behind everything.
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(d.sky.id);
        d.sky.set("uInvViewProj", glm::inverse(proj * Mat4(glm::mat3(view))));
        d.sky.set("uTop", rgb(cam->skyTop));
        d.sky.set("uHorizon", rgb(cam->skyHorizon));
        glBindVertexArray(d.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);

        {
            TerrainFrame tf;
            tf.viewProj = viewProj;
            tf.frustum = frustum;
            tf.cameraPos = camPos;
            tf.lightDir = light ? light->direction() : glm::normalize(Vec3(0.3f, -1, 0.4f));
            tf.lightColor = light ? rgb(light->color) * light->intensity : Vec3(1);
            tf.ambient = light ? rgb(light->ambient) : Vec3(0.4f);
            tf.fogColor = rgb(cam->skyHorizon);
            tf.fogStart = drawDistance * 0.6f;
            tf.fogEnd = drawDistance;
            tf.drawDistance = drawDistance;
            tf.texture = [&d](const std::string& path) { return unsigned(d.texture(path)); };
            if (focus && fade > 0) {
                tf.fade = fade;
                tf.occludes = [&](const Bounds& b) {
                    return occludes(b, camPos, focusPos, focusRadius) && !b.contains(focusPos);
                };
            }
            int before = stats_.drawCalls;
            d.terrain.draw(w, tf, stats_);
            stats_.terrainDrawCalls = stats_.drawCalls - before;
        }

        glUseProgram(d.mesh.id);
        d.mesh.set("uViewProj", viewProj);
        d.mesh.set("uLightViewProj", lightViewProj);
        d.mesh.set("uExtrude", 0.0f);
        d.mesh.set("uAspect", aspect);
        d.pulse = float(w.time().unscaledTime);
        d.pixelNdc = 2.0f / float(sh);
        d.mesh.set("uFlat", 0);
        Vec3 ldir = light ? light->direction() : glm::normalize(Vec3(0.3f, -1, 0.4f));
        Color lc = light ? light->color : Color{1, 1, 1, 1};
        float li = light ? light->intensity : 1.0f;
        d.mesh.set("uLightDir", ldir);
        d.mesh.set("uLightColor", rgb(lc) * li);
        d.mesh.set("uAmbient", light ? rgb(light->ambient) : Vec3(0.4f));
        d.mesh.set("uCameraPos", camPos);
        d.mesh.set("uFogColor", rgb(cam->skyHorizon));
        d.mesh.set("uFogStart", drawDistance * 0.6f);
        d.mesh.set("uFogEnd", drawDistance);
        d.mesh.set("uTex", 0);
        d.mesh.set("uShadow", 1);
        d.mesh.set("uShadowOn", shadows ? 1 : 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadows ? d.shadowTex : 0);
        glActiveTexture(GL_TEXTURE0);
        d.drawBatches(d.batches, d.mesh, false, stats_);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);

        // Blobs lie flat on the ground, drawn over it and under nothing that stands in front.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        d.drawQuads(d.blobs, viewProj, Vec3(1, 0, 0), Vec3(0, 0, 1), stats_);
        glDisable(GL_POLYGON_OFFSET_FILL);
        d.drawParticles(w, viewProj, view, stats_);
        glBindVertexArray(0);
    }

    // Resolve the scene into the frame, then the interface on top at full resolution.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.scene.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.final.fbo);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      sw == width && sh == height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, d.final.fbo);
    glViewport(0, 0, width, height);
    d.drawUi(w, width, height, stats_);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.final.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GlRenderer::readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
    const Target& f = impl_->final;
    if (!f.fbo) return false;
    width = f.width;
    height = f.height;
    rgba.assign(std::size_t(width) * height * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL rows run from the bottom; images from the top.
    std::size_t row = std::size_t(width) * 4;
    std::vector<std::uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = rgba.data() + y * row;
        std::uint8_t* b = rgba.data() + (height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return true;
}

bool writePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height) {
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace glom
