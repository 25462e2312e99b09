#pragma once
// What the game sees of rendering: meshes, materials, mesh renderers, the camera, the light, the
// quality level and renderer visibility. All of it works headless (visibility is frustum math on
// the scene); the GL side (engine/render/gl_renderer.h) only reads this state to draw it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace glom {

class World;
class RenderLists;

// --- meshes -------------------------------------------------------------------------------------

struct Bounds {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    bool contains(Vec3 p) const { return glm::all(glm::greaterThanEqual(p, min)) && glm::all(glm::lessThanEqual(p, max)); }
};

// Triangle mesh in the object's local space; counter-clockwise front faces seen from outside in
// the engine's left-handed space (the renderer culls accordingly).
struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<std::uint32_t> indices;
    Bounds bounds;
    // Changes whenever the vertex data is rebuilt, so the GL side uploads it again.
    std::uint64_t version = 1;
    // A coarser version of the same shape for objects far away (primitives have one).
    std::shared_ptr<const Mesh> lowDetail;

    void computeBounds();
};

// The built-in primitives, unit sized like common engines: "cube" (1×1×1), "sphere"
// (diameter 1), "cylinder" (diameter 1, height 2), "capsule" (diameter 1, height 2), "cone"
// (base diameter 1, height 1, base at y = 0), "plane" (10×10 on XZ, facing +Y). nullptr for
// an unknown name.
std::shared_ptr<const Mesh> primitiveMesh(std::string_view name);
bool isPrimitiveMesh(std::string_view name);

// A grid mesh over `cellsX` × `cellsZ` cells covering `size` (x, z) from the local origin, with
// the heights given row by row ((cellsX+1) × (cellsZ+1) samples, already in world units).
std::shared_ptr<Mesh> meshFromHeights(int cellsX, int cellsZ, Vec2 size, const std::vector<float>& heights);

// --- materials ----------------------------------------------------------------------------------

// A surface: colour, optional texture (a PNG/JPEG path, relative to the assets folder unless
// absolute), and a shader by name: "standard" (lit) or "outline" (lit, with a bright rim drawn
// around the silhouette). Named materials are assets shared by renderers; a renderer's own copy
// (MeshRenderer::material()) may then be changed without touching the others.
class Material : public Asset, public std::enable_shared_from_this<Material> {
public:
    static constexpr const char* kind = "material";

    Material() = default;
    // A copy takes the values only: the copy has its own variants.
    Material(const Material& o);
    Material& operator=(const Material& o);

    Color color{1, 1, 1, 1};
    std::string texture;
    Color outlineColor{1.0f, 0.86f, 0.2f, 1};
    float outlineWidth = 0.05f;  // in object units, pushed out along the normals

    const std::string& shader() const { return shader_; }
    // Unknown names are refused (false, and a log line) so a typo never draws nothing.
    bool setShader(std::string_view name);

    // This material drawn with another shader, as one material shared by everyone who asks: a
    // category of thousands of renderers turning to "outline" shares one variant instead of
    // copying the material thousands of times. The variant of a variant is a variant of the
    // same base, and the base's own shader gives the base back. A base changed since its variant
    // was made gets a fresh variant (renderers already on the old one keep it, as they would keep
    // a copy). nullptr, and a log line, for an unknown shader. Asked only of a material held by a
    // shared_ptr, as assets and renderers hold theirs.
    std::shared_ptr<Material> withShader(std::string_view name);

    static bool isShader(std::string_view name);
    // Reads {"color", "texture", "shader", "outlineColor", "outlineWidth"}; throws SchemaError
    // naming the field for anything else.
    static std::shared_ptr<Material> fromJson(const Json& j, ValueContext& c);
    Json toJson() const;

private:
    std::string shader_ = "standard";
    bool sameSurface(const Material& o) const {
        return color == o.color && texture == o.texture && outlineColor == o.outlineColor && outlineWidth == o.outlineWidth;
    }
    // Variants by shader, made on first use; a variant knows its base instead.
    std::vector<std::shared_ptr<Material>> variants_;
    std::weak_ptr<Material> base_;
};

// A material field reads either the name of a material asset or an inline material object.
template <>
struct Codec<std::shared_ptr<Material>> {
    static constexpr const char* name = "material name or {color, texture, shader}";
    static Json toJson(const std::shared_ptr<Material>& v);
    static void fromJson(std::shared_ptr<Material>& v, const Json& j, ValueContext& c);
};

// --- components ---------------------------------------------------------------------------------

// Draws a mesh with a material at its object's transform.
class MeshRenderer : public Component {
public:
    MeshRenderer();
    ~MeshRenderer() override;
    // Joins (leaves) its world's list of renderers to draw.
    void onEnable() final;
    void onDisable() final;

    // A primitive's name, or the name of a mesh given by code (terrain).
    const std::string& meshName() const { return meshName_; }
    void setMesh(std::string_view primitive);
    void setMesh(std::shared_ptr<const Mesh> mesh);
    // By name, as scene data gives it: a primitive now, or a name the mesh is looked up by later.
    void setMeshName(std::string name);
    const Mesh* mesh() const;
    std::shared_ptr<const Mesh> meshHandle() const { return mesh() ? mesh_ : nullptr; }

    // The shared material as the scene set it.
    const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
    // Replaces the material (a ball material); the renderer uses it shared.
    void setMaterial(std::shared_ptr<Material> m);
    // This renderer's own material: copied from the shared one on first use, so changing it
    // (colour, shader "outline" and back) affects this renderer only.
    Material& material();
    // Draws this renderer with another shader, everything else as before. A renderer without its
    // own material keeps sharing: it moves to the shared material's variant (Material::withShader)
    // rather than copying it, so the look changes for this renderer only and costs no copy.
    bool setShader(std::string_view name);
    // setShader on each (null entries skipped), for thousands at once (a category unlocking):
    // renderers that share a material ask it for its variant once, and each renderer's memory
    // is fetched a few ahead of its turn.
    static void setShaders(std::span<MeshRenderer* const> renderers, std::string_view name);

    bool castShadows = true;
    // Drawn this many times its object's size about the object's origin, without touching the
    // transform that the game and physics read: a pick-up's pop, a pulse.
    float displayScale() const { return displayScale_; }
    void setDisplayScale(float s);
    // The matrix it is drawn with: its object's world matrix, times the display scale.
    Mat4 drawMatrix() const;

    // Inside the view of any enabled camera this frame (the object's bounds against each camera's
    // frustum). A disabled renderer or an inactive object is never visible.
    bool isVisible() const;

    // World-space bounds of the mesh at the object's current transform.
    Bounds worldBounds() const;
    // Place in its world's list of renderers (meshRenderers()). The renderer draws its batches in
    // this order, so where two surfaces lie in one plane the same one wins whichever the spatial
    // grid finds first.
    std::size_t listSlot() const { return registrySlot_; }

    static void describe(TypeBuilder<MeshRenderer>& t);

private:
    void onTransformChanged() final;
    void boundsChanged();

    std::string meshName_ = "cube";
    std::shared_ptr<const Mesh> mesh_;
    std::shared_ptr<Material> material_;
    bool ownMaterial_ = false;
    float displayScale_ = 1;
    friend class RenderLists;
    // Place in its world's list of renderers: a level's thousands of renderers leave it in
    // constant time each when the level unloads.
    RenderLists* listedIn_ = nullptr;
    std::size_t registrySlot_ = 0;
    // Place in the lists' grid of resting renderers (cell and slot), or in its list of moving
    // ones (cell -1), the query count (modulo 2^32) when its box last changed and when it began
    // to change as it does now, and the object whose turns alone have been changing it since
    // then (moving) or whose every turn its kept box holds (resting); null for any other change.
    std::int32_t gridCell_ = -1;
    std::uint32_t gridSlot_ = 0;
    std::uint32_t movedAt_ = 0, movingSince_ = 0;
    const SceneObject* pivot_ = nullptr;
};

// A perspective camera looking along its object's +Z. The background is a vertical gradient
// from skyHorizon (at the horizon and below) to skyTop (straight up); equal colours give a
// plain sky.
class Camera : public Component {
public:
    Camera();
    ~Camera() override;
    void onEnable() final;
    void onDisable() final;

    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    Color skyTop{0.36f, 0.62f, 0.93f, 1};
    Color skyHorizon{0.80f, 0.89f, 0.97f, 1};
    int depth = 0;  // several cameras: the highest depth is drawn
    // What must stay in view (the player's ball): whatever stands between the camera and it is
    // drawn see-through, and renderers under it draw no rim (what it carries is not to be taken).
    Ref<SceneObject> seeThrough;
    float seeThroughFade = 0.6f;  // share of an occluder's pixels left out, 0 to 1

    Mat4 view() const;
    Mat4 projection(float aspect) const;

private:
    friend class RenderLists;
    RenderLists* listedIn_ = nullptr;
    std::uint64_t madeAt_;
};

// The scene's one directional light, shining along its object's +Z.
class Light : public Component {
public:
    Light();
    ~Light() override;
    void onEnable() final;
    void onDisable() final;

    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    Color ambient{0.38f, 0.42f, 0.5f, 1};
    bool shadows = true;  // drawn from quality level 1 up

    Vec3 direction() const;

private:
    friend class RenderLists;
    RenderLists* listedIn_ = nullptr;
    std::uint64_t madeAt_;
};

// --- frustum math -------------------------------------------------------------------------------

// Planes of a view-projection matrix (OpenGL clip conventions), normals pointing inwards.
struct Frustum {
    Vec4 planes[6];
    static Frustum fromMatrix(const Mat4& viewProjection);
    bool intersects(const Bounds& b) const;
};

// World-space box of local bounds under a matrix (the sum of the absolute columns gives the
// extent), with its centre and half extent.
struct WorldBox {
    Bounds bounds;
    Vec3 centre{0};
    Vec3 extent{0};
};
WorldBox worldBox(const Mat4& m, const Bounds& local);

// A frame's question to the render lists: what lies in the view (its frustum, and no farther
// from the eye than `reach`, by the box's bounding sphere) and, with `light`, what lies in the
// light's box (the shadow pass).
struct RenderQuery {
    Frustum view{};
    Vec3 eye{0};
    float reach = 0;
    bool light = false;
    Frustum lightBox{};
};

// Fills `out` with the enabled renderers of world `w` that may pass the query: every one that
// does, and fewer of those that do not than the whole list. Renderers whose boxes have not moved
// for a while rest in a grid over the ground with their boxes kept: only the cells the query
// reaches are visited, and only renderers whose kept box meets the query are handed out; moving
// ones (their transform, mesh or display scale changed lately) are always included. Returns the
// number handed out.
std::size_t renderersFor(const World& w, const RenderQuery& q, std::vector<MeshRenderer*>& out);

// The renderers, cameras and lights of world `w` that are active and enabled: renderers in no
// particular order, cameras and lights in the order they were made. Each world's render service
// keeps them as the components are enabled and disabled, so per-frame passes need not walk the
// whole scene, and two worlds never see each other's.
const std::vector<MeshRenderer*>& meshRenderers(const World& w);
const std::vector<Camera*>& cameras(const World& w);
const std::vector<Light*>& lights(const World& w);

// The camera the scene is drawn from: the highest-depth enabled camera on an object tagged
// "MainCamera", else the highest-depth enabled camera; nullptr if the scene has none.
Camera* mainCamera(const World& w);
Light* sceneLight(const World& w);

// --- quality and the screen --------------------------------------------------------------------

// What each quality level switches; project configuration (docs/rendering.md).
struct QualitySettings {
    float renderScale = 1;  // 3D scene resolution relative to the window
    int msaaSamples = 0;    // anti-aliasing
    bool shadows = false;
    int shadowMapSize = 0;
    float drawDistance = 0;  // objects farther than this from the camera are not drawn
};

// Levels 0 (low), 1 (medium), 2 (high), a setting of each world's renderer. Any value is
// accepted: values outside the range apply the nearest level, and qualityLevel() returns the
// value as it was set. The window applies a change at its next frame.
void setQualityLevel(World& w, int level);
int qualityLevel(const World& w);
QualitySettings qualitySettings(int level);
QualitySettings currentQualitySettings(const World& w);

// The size in pixels that visibility and layout use: the window's drawable size while a window
// is open, 1920×1080 headless.
Vec2 screenSize(const World& w);

// What the last drawn frame cost.
struct RenderStats {
    int drawCalls = 0;
    int instances = 0;
    int batches = 0;
    int uiDrawCalls = 0;
    int labelTexturesBuilt = 0;  // label textures rebuilt this frame
    int terrainDrawCalls = 0;    // of drawCalls: the terrain, its grass and its trees
    int renderersVisited = 0;    // renderers the frame looked at (the spatial grid leaves out the rest)
    bool intoWindow = false;     // resolved and finished in the window's own frame buffer, without a copy
};

}  // namespace glom
