#include "engine/render/render.h"
#include "engine/render/particles.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"

namespace glom {

// --- materials ----------------------------------------------------------------------------------

bool Material::isShader(std::string_view name) { return name == "standard" || name == "outline"; }

bool Material::setShader(std::string_view name) {
    if (!isShader(name)) {
        log().errorf("material {}: unknown shader '{}' (known: standard, outline)",
                     assetName().empty() ? "(inline)" : assetName(), name);
        return false;
    }
    shader_ = std::string(name);
    return true;
}

Material::Material(const Material& o)
    : Asset(o),
      std::enable_shared_from_this<Material>(),
      color(o.color),
      texture(o.texture),
      outlineColor(o.outlineColor),
      outlineWidth(o.outlineWidth),
      shader_(o.shader_) {}

Material& Material::operator=(const Material& o) {
    if (this == &o) return *this;
    Asset::operator=(o);
    color = o.color;
    texture = o.texture;
    outlineColor = o.outlineColor;
    outlineWidth = o.outlineWidth;
    shader_ = o.shader_;
    return *this;
}

std::shared_ptr<Material> Material::withShader(std::string_view name) {
    if (name == shader_) return shared_from_this();
    if (auto base = base_.lock()) return base->withShader(name);
    if (!isShader(name)) {
        setShader(name);  // refuses it, naming this material
        return nullptr;
    }
    for (auto it = variants_.begin(); it != variants_.end(); ++it) {
        if ((*it)->shader_ != name) continue;
        if ((*it)->sameSurface(*this)) return *it;
        variants_.erase(it);
        break;
    }
    auto v = std::make_shared<Material>(*this);
    v->setAssetName("");
    v->shader_ = std::string(name);
    // A variant whose base has gone (the asset replaced, its renderers gone) stands alone.
    v->base_ = weak_from_this();
    variants_.push_back(v);
    return v;
}

std::shared_ptr<Material> Material::fromJson(const Json& j, ValueContext& c) {
    if (!j.is_object()) throw SchemaError(c.jsonPath, "expected a material object {color, texture, shader}");
    auto m = std::make_shared<Material>();
    std::string base = c.jsonPath;
    for (auto& [key, value] : j.items()) {
        c.jsonPath = base + "." + key;
        if (key == "color")
            Codec<Color>::fromJson(m->color, value, c);
        else if (key == "outlineColor")
            Codec<Color>::fromJson(m->outlineColor, value, c);
        else if (key == "outlineWidth")
            Codec<float>::fromJson(m->outlineWidth, value, c);
        else if (key == "texture") {
            checkAssetPath(value, c);
            Codec<std::string>::fromJson(m->texture, value, c);
        } else if (key == "shader") {
            std::string s;
            Codec<std::string>::fromJson(s, value, c);
            if (!isShader(s)) throw SchemaError(c.jsonPath, "unknown shader '" + s + "' (known: standard, outline)");
            m->shader_ = s;
        } else {
            throw SchemaError(c.jsonPath,
                              "unknown material field '" + key + "' (known: color, texture, shader, outlineColor, outlineWidth)");
        }
    }
    c.jsonPath = base;
    return m;
}

Json Material::toJson() const {
    Json j = {{"color", Codec<Color>::toJson(color)}, {"shader", shader_}};
    if (!texture.empty()) j["texture"] = texture;
    return j;
}

Json Codec<std::shared_ptr<Material>>::toJson(const std::shared_ptr<Material>& v) {
    if (!v) return nullptr;
    if (!v->assetName().empty()) return v->assetName();
    return v->toJson();
}

void Codec<std::shared_ptr<Material>>::fromJson(std::shared_ptr<Material>& v, const Json& j, ValueContext& c) {
    if (j.is_null()) {
        v.reset();
    } else if (j.is_string()) {
        v = assets().find<Material>(j.get<std::string>());
        if (!v) throw SchemaError(c.jsonPath, "unknown material '" + j.get<std::string>() + "'");
    } else if (j.is_object()) {
        v = Material::fromJson(j, c);
    } else {
        throw SchemaError(c.jsonPath, std::string("expected ") + name);
    }
}

// A scene's "materials" section names materials for its renderers: {"Red": {"color": ...}}.
// They are registered while the file is read (components after the section name them); a
// material of the same name from an earlier scene is replaced.
static const SceneSectionRegistration materialSection("materials", [](World&, const Json& j, ValueContext& c) {
    if (!j.is_object()) throw SchemaError(c.jsonPath, "expected an object of named materials");
    std::string base = c.jsonPath;
    std::vector<std::pair<std::string, std::shared_ptr<Material>>> read;
    for (auto& [name, value] : j.items()) {
        c.jsonPath = base + "." + name;
        read.emplace_back(name, Material::fromJson(value, c));
    }
    c.jsonPath = base;
    for (auto& [name, m] : read) assets().add(name, m);
    return std::function<void()>([] {});
});

// Materials not defined by a scene come from assets/materials/<name>.json.
static const bool materialLoader = [] {
    assets().setLoader<Material>([](std::string_view name) -> std::shared_ptr<Material> {
        std::filesystem::path file = std::filesystem::path(GLOM_ASSETS_DIR) / "materials" / (std::string(name) + ".json");
        std::ifstream in(file);
        if (!in) return nullptr;
        try {
            Json j = Json::parse(in);
            struct FileContext : ValueContext {
                SceneObject* findObject(std::string_view) override { return nullptr; }
                void defer(std::function<void()> f) override { f(); }
                World* world() override { return nullptr; }
            } ctx;
            ctx.jsonPath = "$";
            return Material::fromJson(j, ctx);
        } catch (const std::exception& e) {
            log().errorf("{}: {}", file.string(), e.what());
            return nullptr;
        }
    });
    return true;
}();

// --- registries -----------------------------------------------------------------------------------

// Each world's lists of what there is to draw, and the quality its renderer draws at.
class RenderLists : public Service {
public:
    std::vector<MeshRenderer*> renderers;
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    std::vector<ParticleSystem*> particles;
    int quality = 0;

    void add(ParticleSystem& p) {
        if (p.listedIn_) return;
        p.listedIn_ = this;
        particles.push_back(&p);
    }
    static void remove(ParticleSystem& p) {
        if (!p.listedIn_) return;
        std::erase(p.listedIn_->particles, &p);  // a handful per world: keep the order
        p.listedIn_ = nullptr;
    }

    void add(MeshRenderer& r) {
        r.listedIn_ = this;
        r.registrySlot_ = renderers.size();
        renderers.push_back(&r);
    }
    static void remove(MeshRenderer& r) {
        if (!r.listedIn_) return;
        auto& list = r.listedIn_->renderers;
        MeshRenderer* last = list.back();
        list[r.registrySlot_] = last;
        last->registrySlot_ = r.registrySlot_;
        list.pop_back();
        r.listedIn_ = nullptr;
    }
    // Cameras and lights keep the order they were made in: with equal depth the first camera
    // wins, and the scene's light is its first.
    template <typename T>
    static void addInOrder(std::vector<T*>& list, T& t, RenderLists* owner) {
        t.listedIn_ = owner;
        auto at =
            std::upper_bound(list.begin(), list.end(), t.madeAt_, [](std::uint64_t m, const T* o) { return m < o->madeAt_; });
        list.insert(at, &t);
    }
    template <typename T>
    static void removeFrom(std::vector<T*> RenderLists::*member, T& t) {
        if (!t.listedIn_) return;
        auto& list = t.listedIn_->*member;
        list.erase(std::remove(list.begin(), list.end(), &t), list.end());
        t.listedIn_ = nullptr;
    }
};

namespace {
const bool renderListsFactory = [] {
    World::registerServiceFactory([](World& w) { w.addService<RenderLists>(); });
    return true;
}();

RenderLists& listsOf(const World& w) {
    RenderLists* lists = w.service<RenderLists>();
    GLOM_EXPECTS(lists, "every world has its render lists");
    return *lists;
}

std::uint64_t nextMadeAt() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
}  // namespace

const std::vector<MeshRenderer*>& meshRenderers(const World& w) { return listsOf(w).renderers; }
const std::vector<Camera*>& cameras(const World& w) { return listsOf(w).cameras; }
const std::vector<Light*>& lights(const World& w) { return listsOf(w).lights; }
const std::vector<ParticleSystem*>& particleSystems(const World& w) { return listsOf(w).particles; }

ParticleSystem::~ParticleSystem() { RenderLists::remove(*this); }
void ParticleSystem::onEnable() { listsOf(world()).add(*this); }
void ParticleSystem::onDisable() { RenderLists::remove(*this); }

MeshRenderer::MeshRenderer() { setHooks(kHookNone); }
MeshRenderer::~MeshRenderer() { RenderLists::remove(*this); }
void MeshRenderer::onEnable() { listsOf(world()).add(*this); }
void MeshRenderer::onDisable() { RenderLists::remove(*this); }

Camera::Camera() : madeAt_(nextMadeAt()) { setHooks(kHookNone); }
Camera::~Camera() { RenderLists::removeFrom(&RenderLists::cameras, *this); }
void Camera::onEnable() {
    RenderLists& l = listsOf(world());
    RenderLists::addInOrder(l.cameras, *this, &l);
}
void Camera::onDisable() { RenderLists::removeFrom(&RenderLists::cameras, *this); }

Light::Light() : madeAt_(nextMadeAt()) { setHooks(kHookNone); }
Light::~Light() { RenderLists::removeFrom(&RenderLists::lights, *this); }
void Light::onEnable() {
    RenderLists& l = listsOf(world());
    RenderLists::addInOrder(l.lights, *this, &l);
}
void Light::onDisable() { RenderLists::removeFrom(&RenderLists::lights, *this); }

// --- MeshRenderer -------------------------------------------------------------------------------

void MeshRenderer::setMesh(std::string_view primitive) {
    meshName_ = std::string(primitive);
    mesh_ = primitiveMesh(primitive);
    if (!mesh_) log().errorf("MeshRenderer: unknown mesh '{}' (known: cube, sphere, cylinder, capsule, cone, plane)", primitive);
}

void MeshRenderer::setMesh(std::shared_ptr<const Mesh> mesh) {
    mesh_ = std::move(mesh);
    meshName_ = mesh_ ? mesh_->name : std::string();
}

void MeshRenderer::setMeshName(std::string name) {
    meshName_ = std::move(name);
    mesh_.reset();
}

const Mesh* MeshRenderer::mesh() const {
    if (!mesh_ && isPrimitiveMesh(meshName_)) const_cast<MeshRenderer*>(this)->mesh_ = primitiveMesh(meshName_);
    return mesh_.get();
}

void MeshRenderer::setMaterial(std::shared_ptr<Material> m) {
    material_ = std::move(m);
    ownMaterial_ = false;
}

bool MeshRenderer::setShader(std::string_view name) {
    if (ownMaterial_ || !material_) return material().setShader(name);
    std::shared_ptr<Material> v = material_->withShader(name);
    if (!v) return false;
    material_ = std::move(v);
    return true;
}

Material& MeshRenderer::material() {
    if (!ownMaterial_) {
        auto own = material_ ? std::make_shared<Material>(*material_) : std::make_shared<Material>();
        own->setAssetName("");
        material_ = std::move(own);
        ownMaterial_ = true;
    }
    return *material_;
}

Bounds MeshRenderer::worldBounds() const {
    const Mesh* m = mesh();
    Bounds local = m ? m->bounds : Bounds{};
    Mat4 w = object().transform().localToWorld();
    Vec3 c = Vec3(w * Vec4((local.min + local.max) * 0.5f, 1));
    Vec3 e = (local.max - local.min) * 0.5f;
    // Extent of a box under a linear map: sum of the absolute columns.
    Vec3 we = glm::abs(Vec3(w[0])) * e.x + glm::abs(Vec3(w[1])) * e.y + glm::abs(Vec3(w[2])) * e.z;
    return Bounds{c - we, c + we};
}

bool MeshRenderer::isVisible() const {
    if (!isActiveAndEnabled() || !mesh()) return false;
    const World& w = world();
    Vec2 screen = screenSize(w);
    float aspect = screen.y > 0 ? screen.x / screen.y : 16.0f / 9.0f;
    Bounds b = worldBounds();
    // An enabled renderer knows its world's lists; asked for often, it skips the service lookup.
    const std::vector<Camera*>& cams = listedIn_ ? listedIn_->cameras : cameras(w);
    for (Camera* cam : cams) {
        if (!cam->isActiveAndEnabled()) continue;
        if (Frustum::fromMatrix(cam->projection(aspect) * cam->view()).intersects(b)) return true;
    }
    return false;
}

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.field("mesh", &MeshRenderer::meshName, &MeshRenderer::setMeshName);
    t.field("material", &MeshRenderer::sharedMaterial, &MeshRenderer::setMaterial);
    t.field("castShadows", &MeshRenderer::castShadows);
    t.field("displayScale", &MeshRenderer::displayScale);
}

static const TypeRegistration<MeshRenderer> meshRendererReg("MeshRenderer", [](auto& t) { MeshRenderer::describe(t); });

// --- Camera and Light ---------------------------------------------------------------------------

Mat4 Camera::view() const {
    const Transform& t = object().transform();
    Vec3 p = t.position();
    return glm::lookAtLH(p, p + t.forward(), t.up());
}

Mat4 Camera::projection(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)), aspect, std::max(nearClip, 1e-4f),
                                 std::max(farClip, nearClip + 1e-3f));
}

Vec3 Light::direction() const { return glm::normalize(object().transform().forward()); }

static const TypeRegistration<Camera> cameraReg("Camera", [](auto& t) {
    t.field("fieldOfView", &Camera::fieldOfView);
    t.field("nearClip", &Camera::nearClip);
    t.field("farClip", &Camera::farClip);
    t.field("skyTop", &Camera::skyTop);
    t.field("skyHorizon", &Camera::skyHorizon);
    t.field("depth", &Camera::depth);
    t.field("seeThrough", &Camera::seeThrough);
    t.field("seeThroughFade", &Camera::seeThroughFade);
});

static const TypeRegistration<Light> lightReg("Light", [](auto& t) {
    t.field("color", &Light::color);
    t.field("intensity", &Light::intensity);
    t.field("ambient", &Light::ambient);
    t.field("shadows", &Light::shadows);
});

Camera* mainCamera(const World& w) {
    Camera* best = nullptr;
    bool bestTagged = false;
    for (Camera* c : cameras(w)) {
        if (!c->isActiveAndEnabled()) continue;
        bool tagged = c->object().compareTag("MainCamera");
        if (!best || (tagged && !bestTagged) || (tagged == bestTagged && c->depth > best->depth)) {
            best = c;
            bestTagged = tagged;
        }
    }
    return best;
}

Light* sceneLight(const World& w) {
    for (Light* l : lights(w))
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

// --- frustum --------------------------------------------------------------------------------------

Frustum Frustum::fromMatrix(const Mat4& m) {
    Frustum f;
    Vec4 row[4];
    for (int i = 0; i < 4; ++i) row[i] = Vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
    f.planes[0] = row[3] + row[0];
    f.planes[1] = row[3] - row[0];
    f.planes[2] = row[3] + row[1];
    f.planes[3] = row[3] - row[1];
    f.planes[4] = row[3] + row[2];
    f.planes[5] = row[3] - row[2];
    for (Vec4& p : f.planes) p /= glm::length(Vec3(p));
    return f;
}

bool Frustum::intersects(const Bounds& b) const {
    for (const Vec4& p : planes) {
        // The box corner farthest along the plane's normal.
        Vec3 v{p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y, p.z >= 0 ? b.max.z : b.min.z};
        if (glm::dot(Vec3(p), v) + p.w < 0) return false;
    }
    return true;
}

// --- quality ----------------------------------------------------------------------------------------

void setQualityLevel(World& w, int level) { listsOf(w).quality = level; }
int qualityLevel(const World& w) { return listsOf(w).quality; }

QualitySettings qualitySettings(int level) {
    switch (std::clamp(level, 0, 2)) {
        // Low is what a new player sees first: full resolution and smoothed edges stay, only the
        // shadow pass and the far distance go.
        case 0:
            return QualitySettings{1.0f, 2, false, 0, 150};
        case 1:
            return QualitySettings{1.0f, 4, true, 1024, 300};
        default:
            return QualitySettings{1.0f, 4, true, 2048, 1000};
    }
}

QualitySettings currentQualitySettings(const World& w) { return qualitySettings(qualityLevel(w)); }

Vec2 screenSize(const World& w) {
    if (auto* ui = w.service<Interface>()) return ui->screenSize();
    return Vec2(1920, 1080);
}

}  // namespace glom
