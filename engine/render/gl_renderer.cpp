#include "engine/render/gl_renderer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>

#include "engine/core/image_file.h"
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
    std::uint64_t frameSet = 0;  // the frame whose per-frame uniforms it holds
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
    std::size_t offset = 0;            // of its first instance in the frame's instance buffer
    bool seeThrough = false;           // some instance fades: drawn with the variant that can leave pixels out
    std::size_t firstSlot = SIZE_MAX;  // the lowest list slot of its renderers: batches draw in that order
};

// A font file mapped read-only (data is null when it cannot be).
struct FontFile {
    explicit FontFile(const char* file);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    void* data = nullptr;
    std::size_t size = 0;
};

// One text laid out into a texture.
struct TextImage {
    std::string text;
    int px = 0;
    int wrap = 0;
    bool bold = false;
    bool outline = false;
    TextAlign align = TextAlign::Center;
    GLuint texture = 0;
    int width = 0, height = 0;
    int inkWidth = 0;  // of the text itself: a wrapped texture is as wide as its wrap

    bool sameLayout(const TextImage& o) const {
        return text == o.text && px == o.px && wrap == o.wrap && bold == o.bold && outline == o.outline && align == o.align;
    }
    void release() {
        if (texture) glDeleteTextures(1, &texture);
        texture = 0;
    }
};

struct LabelTexture : TextImage {
    Ref<Label> label;
    std::uint64_t version = 0;
    std::uint64_t lastUsed = 0;
    // The label's expected texts, laid out at the size and in the box it is drawn in; a text it
    // then shows is swapped in instead of laid out in that frame.
    std::vector<TextImage> ahead;
    std::uint64_t aheadVersion = 0;
    TextImage aheadFor;  // the layout the ahead texts were made for (its text unused)

    void releaseAll() {
        release();
        for (TextImage& a : ahead) a.release();
        ahead.clear();
    }
};

struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    GLenum format = 0;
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

// A colour buffer of `format` and, with `depth`, a depth buffer; multisampled with `samples`.
void ensureTarget(Target& t, int w, int h, int samples, GLenum format, bool depth) {
    if (t.fbo && t.width == w && t.height == h && t.samples == samples && t.format == format && (t.depth != 0) == depth) return;
    releaseTarget(t);
    t.width = w;
    t.height = h;
    t.samples = samples;
    t.format = format;
    auto storage = [&](GLenum f) {
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f, w, h);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, f, w, h);
    };
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenRenderbuffers(1, &t.color);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    storage(format);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    if (depth) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        storage(GL_DEPTH_COMPONENT24);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        log().errorf("renderer: frame buffer {}x{} ({} samples) is incomplete", w, h, samples);
}

// The default frame buffer's colour format when it is one a multisampled target can be resolved
// into (OpenGL ES resolves only between equal formats), else 0.
GLenum windowColorFormat(bool es) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLenum back = es ? GL_BACK : GL_BACK_LEFT;
    GLint bits[4] = {};
    const GLenum sizes[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    for (int i = 0; i < 4; ++i) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, back, sizes[i], &bits[i]);
    if (glGetError() != GL_NO_ERROR) return 0;
    if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8) return 0;
    if (bits[3] == 8) return GL_RGBA8;
    return bits[3] == 0 ? GL_RGB8 : 0;
}

// --- the frame's numbers ---------------------------------------------------------------------------

// Without a light in the scene.
const Vec3 kDefaultLightDir = glm::normalize(Vec3(0.3f, -1, 0.4f));
const Vec3 kDefaultAmbient(0.4f);
// Fog starts at this share of the draw distance and is full at the draw distance.
constexpr float kFogStartShare = 0.6f;

// The shadow camera: an orthographic box around the part of the view near the camera.
constexpr float kShadowAhead = 18;      // the box's centre, this far ahead of the camera
constexpr float kShadowHalfWidth = 32;  // half the box's width and height
constexpr float kShadowEyeBack = 120;   // the light's eye, this far back from the centre
constexpr float kShadowNear = 0.1f, kShadowFar = 240;
constexpr float kShadowOffsetFactor = 1.5f, kShadowOffsetUnits = 2.0f;  // against shadow acne

// A round primitive farther than this many times its radius is drawn from its coarse twin.
constexpr float kLowDetailRadii = 30;
// A rim on something fewer pixels across than this is only a yellow speck.
constexpr float kRimMinScreenRadius = 6;

// Contact blobs, where the shadow pass is off: under the focus and under things that stand up
// (footprint, the larger half width on the ground, within these; at least this share as tall).
constexpr float kBlobMinFootprint = 0.4f, kBlobMaxFootprint = 6.0f, kBlobMinHeightShare = 0.25f;
constexpr float kBlobSpread = 2.6f;  // blob diameter per footprint
constexpr float kBlobLift = 0.03f;   // above the box's bottom
constexpr float kBlobFocusDarkness = 0.5f, kBlobDarkness = 0.35f;
constexpr float kBlobOffsetFactor = -1.0f, kBlobOffsetUnits = -4.0f;  // drawn over the ground

// The rim breathes: its width swings by this share at this rate (radians per second).
constexpr float kRimBreath = 0.15f, kRimBreathRate = 5.0f;
constexpr float kRimWidthToScreen = 0.05f;  // of outlineWidth, as a share of the screen's height
constexpr float kRimMinPixels = 2;

const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// How many candidates ahead gather() fetches a renderer's memory, and its object's (found
// through the renderer, so later).
constexpr std::size_t kFetchRendererAhead = 24, kFetchObjectAhead = 10;

// The cache lines of [from, to) bytes into *p.
template <typename T>
void prefetchPart(const T* p, std::size_t from, std::size_t to) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    for (std::uintptr_t line = (at + from) & ~std::uintptr_t(63); line < at + std::min(to, sizeof(T)); line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
// What gather reads of a renderer (flags, object, mesh, material, display scale, list slot):
// everything past the vtable and type. Of its object: the active flags just before the
// transform, the transform, and the parent just after it.
void prefetchRenderer(const MeshRenderer* r) { prefetchPart(r, sizeof(void*) * 3, sizeof(MeshRenderer)); }
void prefetchObject(const SceneObject& o) {
    const std::size_t transformAt =
        std::size_t(reinterpret_cast<const char*>(&o.transform()) - reinterpret_cast<const char*>(&o));
    prefetchPart(&o, transformAt >= 24 ? transformAt - 24 : 0, transformAt + sizeof(Transform) + sizeof(void*));
}

}  // namespace

// --- the renderer's state --------------------------------------------------------------------------

struct GlRenderer::Impl {
    // What every step of one frame reads: the camera's matrices and frustum, the shadow camera,
    // the focus that must stay in view.
    struct View {
        Camera* cam = nullptr;
        Light* light = nullptr;
        int width = 0, height = 0;  // the window's drawable
        int sw = 0, sh = 0;         // the 3D scene's target
        float aspect = 1;
        Mat4 view{1}, proj{1}, viewProj{1};
        Vec3 camPos{0}, camFwd{0};
        Frustum frustum{};
        float drawDistance = 0;
        bool shadows = false;
        int shadowMapSize = 0;
        Mat4 lightViewProj{1};
        Frustum lightFrustum{};
        SceneObject* focus = nullptr;
        Vec3 focusPos{0};
        float focusRadius = 0;
        float fade = 0;
        float tanHalfFov = 1;
    };

    Program meshLooks[shaders::kMeshVariants];
    bool meshLookFailed[shaders::kMeshVariants] = {};
    bool depthFailed = false;
    Program depth, sky, particle, ui;
    Program* current = nullptr;
    GLuint emptyVao = 0;
    GLuint instanceVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint particleVao = 0, particleCornerVbo = 0, particleInstanceVbo = 0;
    GLuint whiteTexture = 0;
    float pulse = 0;         // seconds of unscaled time, for the rims' breathing
    float pixelNdc = 0.01f;  // one pixel of the scene target's height, in clip units
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    Target scene, final;  // final: the frame with its interface, when it is not drawn into the window
    bool es = false;
    bool intoWindow = false;
    GLenum windowFormat = 0;  // the window's colour format once looked up; 0: no straight drawing
    bool windowFormatKnown = false;
    int frameWidth = 0, frameHeight = 0;  // the last frame's
    bool frameInWindow = false;
    std::unordered_map<const Mesh*, MeshGpu> meshes;
    std::unordered_map<std::string, GLuint> textures;
    std::unordered_map<const Label*, LabelTexture> labels;
    // By size, weight and rim width. A label's dark rim is drawn with a font of its own whose
    // outline is set once: setting the outline on the fill's font empties its glyph cache, and
    // every outlined label then loaded each glyph three times.
    std::map<std::tuple<int, bool, int>, TTF_Font*> fonts;
    // The font files, mapped once: glyphs load from memory rather than by a seek and a read
    // each, and only the pages of the glyphs drawn are resident.
    std::map<std::string, FontFile> fontFiles;
    bool ttfReady = false;
    std::uint64_t frame = 0;
    bool quadsWarmed = false;  // see drawBlobsAndParticles

    // Reused every frame.
    std::vector<Batch> batches;
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> batchIndex;
    std::vector<Batch> shadowBatches;
    std::unordered_map<const Mesh*, std::size_t> shadowIndex;
    std::vector<Instance> staging;
    std::vector<MeshRenderer*> candidates;
    TerrainRenderer terrain;

    // The frame's steps, in order.
    View frameView(World& w, const QualitySettings& q, int width, int height);
    void gather(const World& w, const View& v, RenderStats& stats);
    void drawShadowMap(const View& v, RenderStats& stats);
    void drawSky(const View& v, RenderStats& stats);
    void drawTerrain(World& w, const View& v, RenderStats& stats);
    void drawMeshes(World& w, const View& v, RenderStats& stats);
    void drawBlobsAndParticles(World& w, const View& v, RenderStats& stats);
    void present(World& w, const View& v, bool direct, RenderStats& stats);
    // The mesh variant for `features`, in use, with this frame's uniforms set.
    Program& useMesh(unsigned features, const View& v);
    void use(Program& p);

    ~Impl();
    MeshGpu* gpuMesh(const std::shared_ptr<const Mesh>& m);
    GLuint texture(const std::string& path);
    TTF_Font* font(int px, bool bold, int outline = 0);
    TTF_Font* openFont(const char* file, int px);
    SDL_Surface* withOutline(TTF_Font* f, SDL_Surface* fill, const std::string& text, int wrap, int px, bool bold);
    const LabelTexture* labelTexture(const Label& l, int px, int wrap, RenderStats& stats);
    // Lays `img.text` out with img's size, box, weight, rim and alignment; false when it cannot.
    bool layOut(TextImage& img, RenderStats& stats);
    void layOutAhead(LabelTexture& t, const Label& l, const TextImage& layout, RenderStats& stats);
    int fittedPx(const std::string& text, int px, bool bold, int wrap);
    void drawShadowBatches(RenderStats& stats);
    void drawBatches(const View& v, RenderStats& stats);
    void drawInstances(MeshGpu& g, const Batch& b, RenderStats& stats);
    // Every batch's instances, the view's and the shadow pass's, in one upload a frame.
    void uploadInstances();
    // Instance lists of the batches of frames before, emptied: a batch opened this frame takes
    // one, so the lists grow once rather than every frame.
    std::vector<std::vector<Instance>> spareInstances;
    std::vector<Instance> takeSpare();
    void retireBatches(std::vector<Batch>& list);
    void drawUi(World& w, int width, int height, RenderStats& stats);
    void uiQuad(UiRect r, Color c, int shape, float radius, float fill, GLuint tex, Vec2 screen, RenderStats& stats);
    void drawParticles(World& w, const Mat4& viewProj, const Mat4& view, RenderStats& stats);
    // Soft round quads, 8 floats each (centre, edge, colour), spanned by `right` and `up`.
    void drawQuads(const std::vector<float>& packed, const Mat4& viewProj, Vec3 right, Vec3 up, RenderStats& stats);
    std::vector<float> blobs;  // contact shadows of this frame, where the shadow pass is off
    void ensureShadowMap(int size);
    // The frame handed over in pieces (see setFrameSplit): triangles per piece (0: whole), those
    // drawn since the last hand-over, and the fence of the piece before.
    std::size_t pieceTriangles = 0, pieceDrawn = 0;
    GLsync pieceBefore = nullptr;
    bool cpuRaster = false;
    void handOver(std::size_t triangles);
    void endPieces();
};

// A software rasterizer frees a piece's binned triangles only when it takes that piece's slot
// for new work, and takes a new slot while the older ones are still being drawn: flushing alone
// lets the pieces pile up. A piece is therefore handed over only once the one before it has been
// drawn, so two at most are held. Until then the current piece grows while the one before is
// rasterized on the driver's threads; only at twice its size does the frame wait for it.
void GlRenderer::Impl::handOver(std::size_t triangles) {
    pieceDrawn += triangles;
    if (!pieceTriangles || pieceDrawn < pieceTriangles) return;
    if (pieceBefore) {
        const GLuint64 wait = pieceDrawn >= 2 * pieceTriangles ? GLuint64(1'000'000'000) : 0;
        if (glClientWaitSync(pieceBefore, 0, wait) == GL_TIMEOUT_EXPIRED) return;
        glDeleteSync(pieceBefore);
    }
    pieceDrawn = 0;
    pieceBefore = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
}

void GlRenderer::Impl::endPieces() {
    if (pieceBefore) glDeleteSync(pieceBefore);
    pieceBefore = nullptr;
    pieceDrawn = 0;
}

GlRenderer::Impl::~Impl() {
    for (auto& [m, g] : meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (auto& [p, t] : textures) glDeleteTextures(1, &t);
    for (auto& [l, t] : labels) t.releaseAll();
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
    for (Program* p : {&depth, &sky, &particle, &ui}) glDeleteProgram(p->id);
    for (Program& p : meshLooks)
        if (p.id) glDeleteProgram(p.id);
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
    d.es = es;
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
        d.cpuRaster = std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe");
    struct {
        Program* p;
        const char* name;
    } list[] = {{&d.sky, "sky"}, {&d.particle, "particle"}, {&d.ui, "ui"}};  // the shadow pass's with its first map
    for (auto& e : list) {
        e.p->id = buildProgram(shaders::get(e.name, es), error);
        if (!e.p->id) return false;
    }
    // The plain mesh program now; each other variant when a frame first draws with it, since
    // the driver keeps every linked program's code (about 1.4 MB each on llvmpipe) and a level at
    // one quality uses few of them.
    d.meshLooks[0].id = buildProgram(shaders::mesh(0, es), error);
    if (!d.meshLooks[0].id) return false;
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

    // Counted: each renderer's own init is paired with its TTF_Quit, so a second renderer that
    // goes away leaves the library to the first.
    if (TTF_Init() != 0) {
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
    // The per-instance attributes (model matrix columns 3-6, colour 7, fade 9): switched on and
    // stepped per instance once here, so a draw only points them into the frame's instances.
    for (GLuint a : {3u, 4u, 5u, 6u, 7u, 9u}) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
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
    const ImageFile image(file.string(), 4, /*bottomRowFirst=*/true);
    GLuint t = whiteTexture;
    if (!image.ok()) {
        log().errorf("texture {}: cannot read it ({})", file.string(), image.error());
    } else {
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    textures.emplace(path, t);  // a missing file is reported once, then drawn white
    return t;
}

// --- text ----------------------------------------------------------------------------------------------

FontFile::FontFile(const char* file) {
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* at = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            data = at;
            size = std::size_t(st.st_size);
        }
    }
    close(fd);
}

FontFile::~FontFile() {
    if (data) munmap(data, size);
}

TTF_Font* GlRenderer::Impl::openFont(const char* file, int px) {
    auto it = fontFiles.find(file);
    if (it == fontFiles.end()) it = fontFiles.try_emplace(file, file).first;
    const FontFile& f = it->second;
    if (!f.data) return TTF_OpenFont(file, px);  // SDL_ttf names what is wrong
    SDL_RWops* rw = SDL_RWFromConstMem(f.data, int(f.size));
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

// The dark rim's width around outlined text of `px` pixels: the rim font is opened with it, and the
// rim widens the letters by it on both sides.
static int rimWidth(int px) { return std::max(2, px / 10); }

// A dark rim baked under the white text: the label's colour tints the texture by
// multiplication, so the fill takes the colour and the rim stays dark, and the text reads on any
// ground (a pale label on a sunny level).
SDL_Surface* GlRenderer::Impl::withOutline(TTF_Font* f, SDL_Surface* fill, const std::string& text, int wrap, int px, bool bold) {
    const int o = rimWidth(px);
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
    const bool sameLabel = t.label.get() == &l;
    // The fast path for labels rewritten every frame with the same text: the version did not move.
    if (sameLabel && t.version == l.version() && t.px == px && t.wrap == wrap) return &t;
    TextImage want;
    want.text = l.text();
    want.px = px;
    want.wrap = wrap;
    want.bold = l.bold();
    want.outline = l.outline();
    want.align = l.align();
    if (!sameLabel) t.releaseAll();  // another label drawn where a gone one was
    t.label = Ref<Label>(const_cast<Label*>(&l));
    t.version = l.version();
    layOutAhead(t, l, want, stats);
    if (sameLabel && t.sameLayout(want)) return &t;  // only the colour moved: it is applied when drawing
    for (TextImage& a : t.ahead)
        if (a.sameLayout(want)) {
            std::swap(static_cast<TextImage&>(t), a);
            return &t;
        }
    // The texture is kept for the new text, unless what it holds is one of the expected texts:
    // that one joins them.
    GLuint texture = t.texture;
    if (texture && !t.text.empty() && t.aheadFor.px == t.px && t.aheadFor.wrap == t.wrap &&
        std::find(l.expectedTexts().begin(), l.expectedTexts().end(), t.text) != l.expectedTexts().end()) {
        t.ahead.push_back(static_cast<const TextImage&>(t));
        texture = 0;
    }
    static_cast<TextImage&>(t) = want;
    t.texture = texture;
    if (t.text.empty()) {
        // A label shown empty is written later (a message when a category unlocks): its fonts are
        // opened now, so that frame does not pay for them.
        if (font(px, t.bold) && t.outline) font(px, t.bold, rimWidth(px));
        return &t;
    }
    layOut(t, stats);
    return &t;
}

void GlRenderer::Impl::layOutAhead(LabelTexture& t, const Label& l, const TextImage& layout, RenderStats& stats) {
    TextImage key = layout;
    key.text.clear();
    if (t.aheadVersion == l.expectedVersion() && t.aheadFor.sameLayout(key)) return;
    t.aheadVersion = l.expectedVersion();
    t.aheadFor = key;
    for (TextImage& a : t.ahead) a.release();
    t.ahead.clear();
    for (const std::string& text : l.expectedTexts()) {
        TextImage img = key;
        img.text = text;
        if (text.empty() || img.sameLayout(t)) continue;
        if (layOut(img, stats)) t.ahead.push_back(std::move(img));
    }
}

bool GlRenderer::Impl::layOut(TextImage& t, RenderStats& stats) {
    t.width = t.height = t.inkWidth = 0;
    const int drawPx = fittedPx(t.text, t.px, t.bold, t.wrap);
    TTF_Font* f = font(drawPx, t.bold);
    if (!f) return false;
    if (t.align == TextAlign::Left)
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_LEFT);
    else if (t.align == TextAlign::Right)
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_RIGHT);
    else
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* s =
        TTF_RenderUTF8_Blended_Wrapped(f, t.text.c_str(), SDL_Color{255, 255, 255, 255}, Uint32(std::max(0, t.wrap)));
    if (!s) return false;
    if (t.outline) s = withOutline(f, s, t.text, t.wrap, drawPx, t.bold);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!rgba) return false;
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
        inkW += 2 * rimWidth(drawPx);
    t.inkWidth = std::min(inkW, t.width);
    SDL_FreeSurface(rgba);
    ++stats.labelTexturesBuilt;
    return true;
}

// --- 3D ------------------------------------------------------------------------------------------------------

std::vector<Instance> GlRenderer::Impl::takeSpare() {
    if (spareInstances.empty()) return {};
    std::vector<Instance> v = std::move(spareInstances.back());
    spareInstances.pop_back();
    return v;
}

void GlRenderer::Impl::retireBatches(std::vector<Batch>& list) {
    for (Batch& b : list) {
        b.instances.clear();
        spareInstances.push_back(std::move(b.instances));
    }
    list.clear();
}

void GlRenderer::Impl::uploadInstances() {
    std::size_t total = 0;
    for (std::vector<Batch>* list : {&batches, &shadowBatches})
        for (Batch& b : *list) {
            b.offset = total;
            total += b.instances.size();
        }
    if (!total) return;
    // Written straight into fresh storage of the driver's, without a copy of the frame's own.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const auto bytes = GLsizeiptr(total * sizeof(Instance));
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    for (std::vector<Batch>* list : {&batches, &shadowBatches})
        for (const Batch& b : *list) {
            if (b.instances.empty()) continue;
            const auto size = GLsizeiptr(b.instances.size() * sizeof(Instance));
            if (mapped)
                std::memcpy(static_cast<char*>(mapped) + b.offset * sizeof(Instance), b.instances.data(), std::size_t(size));
            else
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(b.offset * sizeof(Instance)), size, b.instances.data());
        }
    if (mapped) glUnmapBuffer(GL_ARRAY_BUFFER);
}

void GlRenderer::Impl::drawInstances(MeshGpu& g, const Batch& b, RenderStats& stats) {
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const std::size_t count = b.instances.size();
    const std::size_t perInstance = std::max<std::size_t>(1, std::size_t(g.indexCount / 3));
    for (std::size_t first = 0; first < count;) {
        std::size_t n = count - first;
        if (pieceTriangles) {
            // Up to the end of the piece; past it (the piece before is still being drawn), a
            // piece's worth before asking again.
            const std::size_t room = pieceDrawn < pieceTriangles ? pieceTriangles - pieceDrawn : pieceTriangles;
            n = std::min(n, std::max<std::size_t>(1, room / perInstance));
        }
        const std::uintptr_t base = (b.offset + first) * sizeof(Instance);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + std::uintptr_t(c * 4 * sizeof(float))));
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + 16 * sizeof(float)));
        glVertexAttribPointer(9, 1, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + 20 * sizeof(float)));
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(n));
        ++stats.drawCalls;
        handOver(perInstance * n);
        first += n;
    }
}

void GlRenderer::Impl::drawShadowBatches(RenderStats& stats) {
    for (Batch& b : shadowBatches) {
        auto it = meshes.find(b.key.mesh);
        if (it != meshes.end() && !b.instances.empty()) drawInstances(it->second, b, stats);
    }
}

void GlRenderer::Impl::use(Program& p) {
    if (current == &p) return;
    glUseProgram(p.id);
    current = &p;
}

Program& GlRenderer::Impl::useMesh(unsigned features, const View& v) {
    const unsigned variant = shaders::meshVariant(features);
    if (!meshLooks[variant].id && !meshLookFailed[variant]) {
        std::string error;
        meshLooks[variant].id = buildProgram(shaders::mesh(variant, es), &error);
        if (!meshLooks[variant].id) {
            meshLookFailed[variant] = true;
            log().errorf("renderer: mesh variant {} does not build ({}); drawn with the plain one", variant, error);
        }
    }
    Program& p = meshLooks[variant].id ? meshLooks[variant] : meshLooks[0];
    use(p);
    if (p.frameSet == frame) return p;
    p.frameSet = frame;
    p.set("uViewProj", v.viewProj);
    p.set("uLightViewProj", v.lightViewProj);
    p.set("uAspect", v.aspect);
    p.set("uLightDir", v.light ? v.light->direction() : kDefaultLightDir);
    p.set("uLightColor", v.light ? rgb(v.light->color) * v.light->intensity : Vec3(1));
    p.set("uAmbient", v.light ? rgb(v.light->ambient) : kDefaultAmbient);
    p.set("uCameraPos", v.camPos);
    p.set("uFogColor", rgb(v.cam->skyHorizon));
    p.set("uFogStart", v.drawDistance * kFogStartShare);
    p.set("uFogEnd", v.drawDistance);
    p.set("uTex", 0);
    p.set("uShadow", 1);
    return p;
}

void GlRenderer::Impl::drawBatches(const View& v, RenderStats& stats) {
    const unsigned shadowBit = v.shadows ? shaders::kMeshShadows : 0;
    // What the batch before left set is not set again: the see-through batches come last, and
    // most batches share the white texture.
    glActiveTexture(GL_TEXTURE0);
    GLuint boundTexture = 0;
    bool bound = false, blending = false;
    for (Batch& b : batches) {
        if (b.instances.empty()) continue;
        auto it = meshes.find(b.key.mesh);
        if (it == meshes.end()) continue;
        MeshGpu& g = it->second;
        const unsigned seeThrough = b.seeThrough ? shaders::kMeshSeeThrough : 0;
        if (!bound || boundTexture != b.key.texture) {
            glBindTexture(GL_TEXTURE_2D, b.key.texture);
            boundTexture = b.key.texture;
            bound = true;
        }
        if (b.key.transparent != blending) {
            blending = b.key.transparent;
            if (blending) {
                glEnable(GL_BLEND);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
        }
        if (b.key.shader == 1) {
            // The rim: the back faces of an inflated copy, in one flat colour. Its width is a share
            // of the screen's height, never under two pixels, breathing gently so what can be taken
            // catches the eye.
            Program& rim = useMesh(shaders::kMeshRim | seeThrough, v);
            glCullFace(GL_FRONT);
            float width = std::max(b.key.outlineWidth * kRimWidthToScreen, kRimMinPixels * pixelNdc);
            rim.set("uExtrude", width * (1 - kRimBreath + kRimBreath * std::sin(pulse * kRimBreathRate)));
            rim.set("uFlatColor", b.key.outlineColor);
            drawInstances(g, b, stats);
            glCullFace(GL_BACK);
        }
        useMesh(shadowBit | (b.key.texture != whiteTexture ? shaders::kMeshTexture : 0) | seeThrough, v);
        drawInstances(g, b, stats);
    }
    if (blending) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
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
    use(particle);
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
    use(ui);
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
                it->second.releaseAll();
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

GlRenderer::Impl::View GlRenderer::Impl::frameView(World& w, const QualitySettings& q, int width, int height) {
    View v;
    v.width = width;
    v.height = height;
    v.sw = std::max(1, int(width * q.renderScale));
    v.sh = std::max(1, int(height * q.renderScale));
    v.cam = mainCamera(w);
    v.light = sceneLight(w);
    if (!v.cam) return v;
    Camera& cam = *v.cam;
    v.aspect = float(width) / float(height);
    v.view = cam.view();
    v.proj = cam.projection(v.aspect);
    v.viewProj = v.proj * v.view;
    v.camPos = cam.object().transform().position();
    v.camFwd = cam.object().transform().forward();
    v.frustum = Frustum::fromMatrix(v.viewProj);
    v.drawDistance = std::min(cam.farClip, q.drawDistance);
    v.tanHalfFov = std::tan(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);

    v.shadows = q.shadows && v.light && v.light->shadows;
    v.shadowMapSize = q.shadowMapSize;
    if (v.shadows) {
        Vec3 dir = v.light->direction();
        Vec3 centre = v.camPos + v.camFwd * kShadowAhead;
        Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const float r = kShadowHalfWidth;
        v.lightViewProj =
            glm::orthoLH_NO(-r, r, -r, r, kShadowNear, kShadowFar) * glm::lookAtLH(centre - dir * kShadowEyeBack, centre, up);
        v.lightFrustum = Frustum::fromMatrix(v.lightViewProj);
    }

    // The focus: a sphere around the object that must stay in view.
    v.focus = cam.seeThrough.get();
    if (v.focus) {
        v.focusPos = v.focus->transform().position();
        Vec3 s = v.focus->transform().lossyScale();
        v.focusRadius = 0.5f * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
    }
    v.fade = std::clamp(cam.seeThroughFade, 0.0f, 1.0f);
    return v;
}

// Instances by mesh, look and texture, for the view and for the shadow map, and the contact
// blobs. Only the renderers the render lists' grid finds near the view or the light are looked at.
void GlRenderer::Impl::gather(const World& w, const View& v, RenderStats& stats) {
    retireBatches(batches);
    batchIndex.clear();
    retireBatches(shadowBatches);
    shadowIndex.clear();
    blobs.clear();
    SceneObject* focus = v.focus;
    auto underFocus = [focus](const SceneObject& o) {
        for (const SceneObject* p = &o; p; p = p->parent())
            if (p == focus) return true;
        return false;
    };
    RenderQuery query{v.frustum, v.camPos, v.drawDistance, v.shadows, v.lightFrustum};
    stats.renderersVisited = int(renderersFor(w, query, candidates));
    // The candidates lie all over the heap, and each is read only here: its memory is fetched
    // some turns ahead, and its object's (found through the renderer) a few turns after that.
    const std::size_t count = candidates.size();
    for (std::size_t i = 0; i < std::min(count, kFetchRendererAhead); ++i) prefetchRenderer(candidates[i]);
    for (std::size_t i = 0; i < std::min(count, kFetchObjectAhead); ++i) prefetchObject(candidates[i]->object());
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kFetchRendererAhead < count) prefetchRenderer(candidates[i + kFetchRendererAhead]);
        if (i + kFetchObjectAhead < count) prefetchObject(candidates[i + kFetchObjectAhead]->object());
        MeshRenderer* mr = candidates[i];
        if (!mr->isActiveAndEnabled()) continue;
        // Renderers are looked at through plain pointers; a counted handle is taken only to
        // check a mesh's vertex buffers.
        const Mesh* meshSeen = mr->mesh();
        if (!meshSeen || meshSeen->indices.empty()) continue;
        const Mat4 model = mr->drawMatrix();
        const WorldBox box = worldBox(model, meshSeen->bounds);
        const Bounds& wb = box.bounds;
        const Vec3 c = box.centre, we = box.extent;
        const bool inView = v.frustum.intersects(wb) && glm::length(c - v.camPos) - glm::length(we) <= v.drawDistance;
        const bool casts = v.shadows && mr->castShadows && v.lightFrustum.intersects(wb);
        if (!inView && !casts) continue;
        // Far away, a round primitive is drawn from its coarse twin (same bounds).
        const bool coarse = meshSeen->lowDetail && glm::length(c - v.camPos) > kLowDetailRadii * glm::length(we);
        const Mesh* mesh = coarse ? meshSeen->lowDetail.get() : meshSeen;
        // The vertex buffers are checked once per mesh and frame, when its first batch opens.
        auto upload = [&] { gpuMesh(coarse ? meshSeen->lowDetail : mr->meshHandle()); };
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
        if (inView && focus && v.fade > 0 && &mr->object() != focus && occludes(wb, v.camPos, v.focusPos, v.focusRadius) &&
            (underFocus(mr->object()) || !wb.contains(v.focusPos)))
            inst.fade = v.fade;
        // Without the shadow pass, the ball and anything sizeable standing on the ground get a
        // soft dark blob under them, so they sit on the ground instead of floating over it.
        if (inView && !v.shadows && mr->castShadows) {
            const float footprint = std::max(we.x, we.z);
            const bool isFocus = &mr->object() == focus;
            // Things that stand up: not flat ground drawings, not hills or the ground itself.
            const bool standing =
                footprint >= kBlobMinFootprint && footprint <= kBlobMaxFootprint && we.y >= kBlobMinHeightShare * footprint;
            if (isFocus || (standing && !(focus && underFocus(mr->object()))))
                blobs.insert(blobs.end(), {c.x, wb.min.y + kBlobLift, c.z, footprint * kBlobSpread, 0, 0, 0,
                                           isFocus ? kBlobFocusDarkness : kBlobDarkness});
        }
        if (inView) {
            const float screenRadius =
                glm::length(we) / std::max(glm::length(c - v.camPos) * v.tanHalfFov, 1e-4f) * float(v.sh) * 0.5f;
            bool outline =
                mat->shader() == "outline" && screenRadius >= kRimMinScreenRadius && !(focus && underFocus(mr->object()));
            BatchKey key{mesh,
                         outline ? 1 : 0,
                         texture(mat->texture),
                         mat->color.a < 0.999f,
                         outline ? mat->outlineColor : Color{},
                         outline ? mat->outlineWidth : 0.0f};
            auto [it, added] = batchIndex.emplace(key, batches.size());
            if (added) batches.push_back(Batch{key, takeSpare()}), upload();
            Batch& b = batches[it->second];
            b.instances.push_back(inst);
            b.seeThrough |= inst.fade > 0;
            b.firstSlot = std::min(b.firstSlot, mr->listSlot());
            ++stats.instances;
        }
        if (casts) {
            auto [it, added] = shadowIndex.emplace(mesh, shadowBatches.size());
            if (added) shadowBatches.push_back(Batch{BatchKey{mesh, 0, 0, false, {}, 0}, takeSpare()}), upload();
            shadowBatches[it->second].instances.push_back(inst);
        }
    }
    // In the order of the renderers' list, as a walk over the whole list met them; opaque
    // first, then see-through ones (over what they cover).
    std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.firstSlot < b.firstSlot; });
    std::stable_partition(batches.begin(), batches.end(), [](const Batch& b) { return !b.key.transparent; });
    stats.batches = int(batches.size());
    uploadInstances();
}

void GlRenderer::Impl::drawShadowMap(const View& v, RenderStats& stats) {
    if (!depth.id) {
        if (depthFailed) return;
        std::string error;
        depth.id = buildProgram(shaders::get("depth", es), &error);
        if (!depth.id) {
            depthFailed = true;
            log().errorf("renderer: the shadow pass's program does not build ({}); no shadow map", error);
            return;
        }
    }
    ensureShadowMap(v.shadowMapSize);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    use(depth);
    depth.set("uViewProj", v.lightViewProj);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(kShadowOffsetFactor, kShadowOffsetUnits);
    drawShadowBatches(stats);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, scene.fbo);
    glViewport(0, 0, v.sw, v.sh);
}

// Behind everything: drawn first, without depth.
void GlRenderer::Impl::drawSky(const View& v, RenderStats& stats) {
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    use(sky);
    sky.set("uInvViewProj", glm::inverse(v.proj * Mat4(glm::mat3(v.view))));
    sky.set("uTop", rgb(v.cam->skyTop));
    sky.set("uHorizon", rgb(v.cam->skyHorizon));
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

void GlRenderer::Impl::drawTerrain(World& w, const View& v, RenderStats& stats) {
    TerrainFrame tf;
    tf.viewProj = v.viewProj;
    tf.frustum = v.frustum;
    tf.cameraPos = v.camPos;
    tf.lightDir = v.light ? v.light->direction() : kDefaultLightDir;
    tf.lightColor = v.light ? rgb(v.light->color) * v.light->intensity : Vec3(1);
    tf.ambient = v.light ? rgb(v.light->ambient) : kDefaultAmbient;
    tf.fogColor = rgb(v.cam->skyHorizon);
    tf.fogStart = v.drawDistance * kFogStartShare;
    tf.fogEnd = v.drawDistance;
    tf.drawDistance = v.drawDistance;
    tf.texture = [this](const std::string& path) { return unsigned(texture(path)); };
    if (v.focus && v.fade > 0) {
        tf.fade = v.fade;
        tf.occludes = [&v](const Bounds& b) {
            return occludes(b, v.camPos, v.focusPos, v.focusRadius) && !b.contains(v.focusPos);
        };
    }
    int before = stats.drawCalls;
    terrain.draw(w, tf, stats);
    stats.terrainDrawCalls = stats.drawCalls - before;
    current = nullptr;  // the terrain uses programs of its own
}

void GlRenderer::Impl::drawMeshes(World& w, const View& v, RenderStats& stats) {
    pulse = float(w.time().unscaledTime);
    pixelNdc = 2.0f / float(v.sh);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, v.shadows ? shadowTex : 0);
    glActiveTexture(GL_TEXTURE0);
    drawBatches(v, stats);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Blobs lie flat on the ground, drawn over it and under nothing that stands in front.
void GlRenderer::Impl::drawBlobsAndParticles(World& w, const View& v, RenderStats& stats) {
    // A software driver compiles a draw state's code at its first draw. The first burst of
    // particles (a category unlocking, seconds into play) would pay for it in its frame: the
    // renderer's first frame draws both quad states once with a quad of no area, which puts
    // nothing on screen.
    const bool warm = quadsWarmed;
    quadsWarmed = true;
    static const std::vector<float> noArea = {0, 0, 0, 0, 0, 0, 0, 0};
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(kBlobOffsetFactor, kBlobOffsetUnits);
    drawQuads(blobs.empty() && !warm ? noArea : blobs, v.viewProj, Vec3(1, 0, 0), Vec3(0, 0, 1), stats);
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (!warm) drawQuads(noArea, v.viewProj, Vec3(1, 0, 0), Vec3(0, 0, 1), stats);
    drawParticles(w, v.viewProj, v.view, stats);
    glBindVertexArray(0);
}

// Resolves the scene into the frame, draws the interface on top at full resolution, and, when the
// frame is not the window's own, copies it to the window.
void GlRenderer::Impl::present(World& w, const View& v, bool direct, RenderStats& stats) {
    const GLuint frameFbo = direct ? 0 : final.fbo;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo);
    glBlitFramebuffer(0, 0, v.sw, v.sh, 0, 0, v.width, v.height, GL_COLOR_BUFFER_BIT,
                      v.sw == v.width && v.sh == v.height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
    glViewport(0, 0, v.width, v.height);
    drawUi(w, v.width, v.height, stats);
    current = nullptr;
    if (direct) return;

    glBindFramebuffer(GL_READ_FRAMEBUFFER, final.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, v.width, v.height, 0, 0, v.width, v.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::setDrawIntoWindow(bool on) { impl_->intoWindow = on; }

void GlRenderer::setFrameSplit(std::size_t triangles) { impl_->pieceTriangles = triangles; }

bool GlRenderer::rasterizesOnCpu() const { return impl_->cpuRaster; }

void GlRenderer::render(World& w, int width, int height) {
    Impl& d = *impl_;
    stats_ = RenderStats{};
    ++d.frame;
    d.current = nullptr;
    const QualitySettings q = currentQualitySettings(w);
    const Impl::View v = d.frameView(w, q, std::max(width, 1), std::max(height, 1));
    if (d.intoWindow && !d.windowFormatKnown) {
        d.windowFormat = windowColorFormat(d.es);
        d.windowFormatKnown = true;
    }
    // Into the window only where its format takes the resolve; otherwise through a frame of our own.
    const bool direct = d.intoWindow && d.windowFormat != 0;
    ensureTarget(d.scene, v.sw, v.sh, q.renderScale == 1.0f ? q.msaaSamples : 0, direct ? d.windowFormat : GL_RGBA8, true);
    if (direct)
        releaseTarget(d.final);
    else
        ensureTarget(d.final, v.width, v.height, 0, GL_RGBA8, false);  // the interface needs no depth
    d.frameWidth = v.width;
    d.frameHeight = v.height;
    d.frameInWindow = direct;
    stats_.intoWindow = direct;
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    glBindFramebuffer(GL_FRAMEBUFFER, d.scene.fbo);
    glViewport(0, 0, v.sw, v.sh);
    Color clear = v.cam ? v.cam->skyHorizon : Color{0.1f, 0.1f, 0.12f, 1};
    glClearColor(clear.r, clear.g, clear.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (v.cam) {
        d.gather(w, v, stats_);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        if (v.shadows) d.drawShadowMap(v, stats_);
        d.drawSky(v, stats_);
        d.drawTerrain(w, v, stats_);
        d.drawMeshes(w, v, stats_);
        d.drawBlobsAndParticles(w, v, stats_);
    }
    d.present(w, v, direct, stats_);
    d.endPieces();
}

bool GlRenderer::readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
    const Impl& d = *impl_;
    if (!d.frameInWindow && !d.final.fbo) return false;
    width = d.frameWidth;
    height = d.frameHeight;
    rgba.assign(std::size_t(width) * height * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.frameInWindow ? 0 : d.final.fbo);
    if (d.frameInWindow) glReadBuffer(GL_BACK);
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
    return writePngFile(path, rgba.data(), width, height);
}

}  // namespace glom
