#include "engine/render/render.h"
#include "engine/render/particles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <unordered_map>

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
    // Everything fromJson reads, so a material read back (the console's get, then set) keeps its rim.
    Json j = {{"color", Codec<Color>::toJson(color)},
              {"shader", shader_},
              {"outlineColor", Codec<Color>::toJson(outlineColor)},
              {"outlineWidth", Codec<float>::toJson(outlineWidth)}};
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
        r.gridCell_ = -1;
        r.gridSlot_ = static_cast<std::uint32_t>(moving.size());
        r.movedAt_ = r.movingSince_ = static_cast<std::uint32_t>(queries);
        r.pivot_ = nullptr;
        moving.push_back(&r);
    }
    static void remove(MeshRenderer& r) {
        if (!r.listedIn_) return;
        RenderLists& l = *r.listedIn_;
        auto& list = l.renderers;
        MeshRenderer* last = list.back();
        list[r.registrySlot_] = last;
        last->registrySlot_ = r.registrySlot_;
        list.pop_back();
        l.leaveGridOrMoving(r);
        r.listedIn_ = nullptr;
    }

    // --- the grid of resting renderers ---
    //
    // A renderer rests in the cell of its box's centre. A cell keeps the union of its renderers'
    // boxes (grown as they come, reset when it empties) and the largest bounding-sphere radius
    // among them, so testing the cell against a query is never stricter than testing each of
    // them. A renderer wider than a cell (the ground, a hill) rests in cell 0, which every query
    // visits, so it does not widen a cell's box over its neighbours. A renderer whose box changes
    // leaves its cell for the moving list; once its box has stayed put for kSettleQueries frames
    // it rests again. A renderer that only turns with an object about that object's origin (a
    // spinning coin) rests, or goes on resting, in a box that holds it at every such turn, so
    // those turns cost it nothing; any other change takes it out.
    static constexpr float kCellSize = 16;
    static constexpr std::uint32_t kSettleQueries = 30;
    // Float rounding between a renderer's own distance test and the cell's.
    static constexpr float kReachMargin = 0.5f;

    // A resting renderer's box is kept beside it, so the ones in a visited cell that the query
    // misses are passed over without touching the renderer.
    struct Resting {
        MeshRenderer* renderer;
        Bounds box;
        float radius;
    };
    struct Cell {
        Bounds box{Vec3(0), Vec3(0)};
        float radius = 0;
        std::vector<Resting> items;
    };
    std::vector<Cell> cells = std::vector<Cell>(1);  // cell 0: the wide ones
    std::unordered_map<std::uint64_t, std::int32_t> cellAt;
    std::vector<MeshRenderer*> moving;
    std::uint64_t queries = 0;

    void leaveGridOrMoving(MeshRenderer& r) {
        if (r.gridCell_ < 0) {
            MeshRenderer* last = moving.back();
            moving[r.gridSlot_] = last;
            last->gridSlot_ = r.gridSlot_;
            moving.pop_back();
            return;
        }
        auto& items = cells[static_cast<std::size_t>(r.gridCell_)].items;
        Resting last = items.back();
        items[r.gridSlot_] = last;
        last.renderer->gridSlot_ = r.gridSlot_;
        items.pop_back();
    }

    void moved(MeshRenderer& r) {
        const auto now = static_cast<std::uint32_t>(queries);
        r.movedAt_ = now;
        const SceneObject* turning = Transform::turningNow();
        if (r.gridCell_ < 0) {
            if (!turning || turning != r.pivot_) r.movingSince_ = now;
            r.pivot_ = turning;
            return;
        }
        if (turning && turning == r.pivot_) return;  // its kept box holds it at every turn of that object
        if (turning && !r.pivot_ && keepForTurns(r, *turning)) return;
        leaveGridOrMoving(r);
        r.gridCell_ = -1;
        r.gridSlot_ = static_cast<std::uint32_t>(moving.size());
        r.movingSince_ = now;
        r.pivot_ = turning;
        moving.push_back(&r);
    }

    // What a resting renderer keeps: the centre that picks its cell, its box and bounding radius.
    struct Kept {
        Vec3 centre;
        Bounds box;
        float radius;
    };
    static Kept exactBox(const WorldBox& b) { return Kept{b.centre, b.bounds, glm::length(b.extent)}; }

    // The box that holds `r` at every turn of `pivot` (its object or an ancestor) about the
    // pivot's origin, while nothing else changes: a sphere round that origin through the far
    // side of the renderer's box (its centre's distance plus the sum of its box's half axes).
    // Turns keep those lengths only where what lies above the pivot scales evenly, without
    // shear; elsewhere there is no such box. A little wider, for rounding in later matrices.
    static bool turningBox(const MeshRenderer& r, const SceneObject& pivot, Kept& out) {
        const Mesh* m = r.mesh();
        if (!m) return false;
        const SceneObject* o = &r.object();
        while (o && o != &pivot) o = o->parent();
        if (!o) return false;
        if (const Transform* above = pivot.transform().parent()) {
            const glm::mat3 a(above->localToWorld());
            const float s = glm::dot(a[0], a[0]);
            constexpr float kEven = 1e-4f;
            for (int i = 0; i < 3; ++i)
                if (std::abs(glm::dot(a[i], a[i]) - s) > kEven * s || std::abs(glm::dot(a[i], a[(i + 1) % 3])) > kEven * s)
                    return false;
        }
        const Mat4 matrix = r.drawMatrix();
        const Vec3 centre = worldBox(matrix, m->bounds).centre;
        const Vec3 half = (m->bounds.max - m->bounds.min) * 0.5f;
        const Vec3 origin(pivot.transform().localToWorld()[3]);
        float reach = glm::length(centre - origin) + half.x * glm::length(Vec3(matrix[0])) +
                      half.y * glm::length(Vec3(matrix[1])) + half.z * glm::length(Vec3(matrix[2]));
        reach = reach * (1 + kTurnSlack) + kTurnSlack;
        if (!std::isfinite(reach)) return false;
        out = Kept{origin, Bounds{origin - Vec3(reach), origin + Vec3(reach)}, reach};
        return true;
    }
    static constexpr float kTurnSlack = 1e-3f;

    // A cell's box and radius grown to hold what a renderer in it keeps.
    static void widen(Cell& c, const Kept& k) {
        c.box.min = glm::min(c.box.min, k.box.min);
        c.box.max = glm::max(c.box.max, k.box.max);
        c.radius = std::max(c.radius, k.radius);
    }

    // A resting renderer's first turn with `pivot`: its kept box grows to hold every such turn.
    bool keepForTurns(MeshRenderer& r, const SceneObject& pivot) {
        Kept k;
        if (!turningBox(r, pivot, k)) return false;
        if (r.gridCell_ > 0 && 2 * k.radius > kCellSize) return false;  // it would widen its cell over the next ones
        Cell& c = cells[static_cast<std::size_t>(r.gridCell_)];
        Resting& e = c.items[r.gridSlot_];
        e.box = k.box;
        e.radius = k.radius;
        widen(c, k);
        r.pivot_ = &pivot;
        return true;
    }

    void rest(MeshRenderer& r, const Kept& k, const SceneObject* pivot) {
        auto cellOf = [](float v) { return static_cast<std::int32_t>(std::floor(v / kCellSize)); };
        std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cellOf(k.centre.x))) << 32) |
                            static_cast<std::uint32_t>(cellOf(k.centre.z));
        std::int32_t index = 0;
        if (std::max(k.box.max.x - k.box.min.x, k.box.max.z - k.box.min.z) <= kCellSize) {
            auto [it, added] = cellAt.emplace(key, static_cast<std::int32_t>(cells.size()));
            if (added) cells.emplace_back();
            index = it->second;
        }
        Cell& c = cells[static_cast<std::size_t>(index)];
        if (c.items.empty()) {
            c.box = k.box;
            c.radius = 0;
        }
        widen(c, k);
        leaveGridOrMoving(r);
        r.gridCell_ = index;
        r.gridSlot_ = static_cast<std::uint32_t>(c.items.size());
        r.pivot_ = pivot;
        c.items.push_back(Resting{&r, k.box, k.radius});
    }

    static float distanceToBox(Vec3 p, const Bounds& b) { return glm::length(p - glm::clamp(p, b.min, b.max)); }

    bool reaches(const RenderQuery& q, const Bounds& box, float radius) const {
        if (q.view.intersects(box) && distanceToBox(q.eye, box) <= q.reach + radius + kReachMargin) return true;
        return q.light && q.lightBox.intersects(box);
    }

    std::size_t query(const RenderQuery& q, std::vector<MeshRenderer*>& out) {
        ++queries;
        out.clear();
        // Renderers that have stayed put go to rest (the list shrinks as it is walked).
        // So do those that have only turned with one object for as long, in the box that holds
        // them at every such turn.
        const auto now = static_cast<std::uint32_t>(queries);
        for (std::size_t i = 0; i < moving.size();) {
            MeshRenderer& r = *moving[i];
            if (now - r.movedAt_ > kSettleQueries) {
                if (const Mesh* m = r.mesh()) {
                    rest(r, exactBox(worldBox(r.drawMatrix(), m->bounds)), nullptr);
                    continue;  // the last one took this slot
                }
            } else if (r.pivot_ && now - r.movingSince_ > kSettleQueries) {
                Kept k;
                if (turningBox(r, *r.pivot_, k)) {
                    rest(r, k, r.pivot_);
                    continue;
                }
                r.pivot_ = nullptr;  // no box holds its turns: it waits to stay put instead
            }
            out.push_back(&r);
            ++i;
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            if (c.items.empty() || (i > 0 && !reaches(q, c.box, c.radius))) continue;
            for (const Resting& e : c.items)
                if (reaches(q, e.box, e.radius)) out.push_back(e.renderer);
        }
        return out.size();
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
MeshRenderer::~MeshRenderer() {
    if (listedIn_) object().removeTransformListener();
    RenderLists::remove(*this);
}
void MeshRenderer::onEnable() {
    if (listedIn_) return;
    listsOf(world()).add(*this);
    object().addTransformListener();
}
void MeshRenderer::onDisable() {
    if (!listedIn_) return;
    object().removeTransformListener();
    RenderLists::remove(*this);
}
void MeshRenderer::onTransformChanged() { boundsChanged(); }
void MeshRenderer::boundsChanged() {
    if (listedIn_) listedIn_->moved(*this);
}

std::size_t renderersFor(const World& w, const RenderQuery& q, std::vector<MeshRenderer*>& out) {
    return listsOf(w).query(q, out);
}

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
    boundsChanged();
}

void MeshRenderer::setMesh(std::shared_ptr<const Mesh> mesh) {
    mesh_ = std::move(mesh);
    meshName_ = mesh_ ? mesh_->name : std::string();
    boundsChanged();
}

void MeshRenderer::setMeshName(std::string name) {
    meshName_ = std::move(name);
    mesh_.reset();
    boundsChanged();
}

void MeshRenderer::setDisplayScale(float s) {
    if (s == displayScale_) return;
    displayScale_ = s;
    boundsChanged();
}

Mat4 MeshRenderer::drawMatrix() const {
    Mat4 m = object().transform().localToWorld();
    return displayScale_ != 1 ? glm::scale(m, Vec3(displayScale_)) : m;
}

WorldBox worldBox(const Mat4& m, const Bounds& local) {
    WorldBox b;
    b.centre = Vec3(m * Vec4((local.min + local.max) * 0.5f, 1));
    Vec3 e = (local.max - local.min) * 0.5f;
    b.extent = glm::abs(Vec3(m[0])) * e.x + glm::abs(Vec3(m[1])) * e.y + glm::abs(Vec3(m[2])) * e.z;
    b.bounds = Bounds{b.centre - b.extent, b.centre + b.extent};
    return b;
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

void MeshRenderer::setShaders(std::span<MeshRenderer* const> renderers, std::string_view name) {
    constexpr std::size_t kAhead = 8;
    const Material* lastBase = nullptr;
    std::shared_ptr<Material> lastVariant;
    for (std::size_t i = 0; i < renderers.size(); ++i) {
        if (i + kAhead < renderers.size() && renderers[i + kAhead]) __builtin_prefetch(&renderers[i + kAhead]->material_);
        MeshRenderer* r = renderers[i];
        if (!r) continue;
        const bool sharing = !r->ownMaterial_ && r->material_;
        const Material* base = r->material_.get();
        if (sharing && base == lastBase) {
            r->material_ = lastVariant;
            continue;
        }
        if (r->setShader(name) && sharing) {
            lastBase = base;
            lastVariant = r->material_;
        }
    }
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
    return worldBox(object().transform().localToWorld(), m ? m->bounds : Bounds{}).bounds;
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
    t.field("displayScale", &MeshRenderer::displayScale, &MeshRenderer::setDisplayScale);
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
