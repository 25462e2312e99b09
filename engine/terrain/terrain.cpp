/*
 * Ties a terrain file to a scene object and keeps a process-wide list of terrain components.
 * Loading a scene runs the codec's fromJson, which turns a plain file name into a path and decoded
 * data; onCreate then hands the heights to the collider, and sampleHeight answers queries from the
 * same data. Constructor and destructor maintain the list that activeTerrain searches. Authoring
 * tools must call setTerrainFilesMayBeNew before loading a scene that names a file not yet
 * written.
 */
#include "engine/terrain/terrain.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/physics/colliders.h"
#include "engine/scene/world.h"

namespace glom {

namespace {

std::vector<Terrain*>& registry() {
    static std::vector<Terrain*> list;
    return list;
}

bool g_mayBeNew = false;
std::filesystem::path g_newFolder;

}  // namespace

void setTerrainFilesMayBeNew(bool allowed, std::filesystem::path folder) {
    g_mayBeNew = allowed;
    g_newFolder = std::move(folder);
}

Json Codec<TerrainFileRef>::toJson(const TerrainFileRef& v) { return v.file.empty() ? Json(nullptr) : Json(v.file); }

void Codec<TerrainFileRef>::fromJson(TerrainFileRef& v, const Json& j, ValueContext& c) {
    if (j.is_null()) {
        v = TerrainFileRef{};
        return;
    }
    if (!j.is_string()) throw SchemaError(c.jsonPath, "expected the name of a terrain file");
    std::string name = j.get<std::string>();
    // Only a plain name: a scene must not reach files outside the scene folders.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..")
        throw SchemaError(c.jsonPath, "terrain file '" + name + "' must be a plain file name in a scene folder");
    std::filesystem::path found;
    if (World* w = c.world()) {
        const auto& folders = w->sceneFolders();
        // Later folders win: the search runs from the back and stops at the first hit, so a name
        // present in two folders resolves to the last one.
        for (auto it = folders.rbegin(); it != folders.rend() && found.empty(); ++it) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(*it / name, ec)) found = *it / name;
        }
    }
    if (found.empty() && g_mayBeNew && !g_newFolder.empty() && std::filesystem::is_regular_file(g_newFolder / name))
        found = g_newFolder / name;
    // Everything is built in locals and moved into v at the end, so a throw leaves the old
    // reference untouched.
    auto data = std::make_shared<TerrainData>();
    if (found.empty()) {
        if (!g_mayBeNew) throw SchemaError(c.jsonPath, "terrain file '" + name + "' is not in any scene folder");
        found = g_newFolder / name;
    } else {
        std::string err;
        if (!loadTerrainFile(found, *data, &err)) throw SchemaError(c.jsonPath, err);
    }
    v.file = std::move(name);
    v.resolved = std::move(found);
    v.data = std::move(data);
}

Terrain::Terrain() {
    setHooks(kHookNone);
    auto& list = registry();
    static std::uint64_t made = 0;
    serial_ = ++made;
    registrySlot_ = list.size();
    list.push_back(this);
}

Terrain::~Terrain() {
    auto& list = registry();
    // The last entry fills the hole and learns its new slot, so removal takes constant time: with
    // four terrains, removing slot 1 puts the one from slot 3 there. It also works when this is
    // the last entry itself.
    Terrain* last = list.back();
    list[registrySlot_] = last;
    last->registrySlot_ = registrySlot_;
    list.pop_back();
}

const std::vector<Terrain*>& allTerrains() { return registry(); }

TerrainData& Terrain::data() {
    if (!terrainData.data) terrainData.data = std::make_shared<TerrainData>();
    return *terrainData.data;
}

const TerrainData& Terrain::data() const {
    static const TerrainData kEmpty;
    return terrainData.data ? *terrainData.data : kEmpty;
}

void Terrain::onCreate() { refreshCollider(); }

void Terrain::refreshCollider() {
    auto* hc = getComponent<HeightfieldCollider>();
    if (!hc) return;
    const TerrainData& d = data();
    hc->setHeights(d.heightmapResolution(), d.heights(), d.size());
}

// Only the object's position counts, not its rotation or scale. With the corner at x = 100 and a
// width of 200, p.x = 150 gives u = 0.25; a point beyond the edge is clamped to the border by
// getInterpolatedHeight.
float Terrain::sampleHeight(Vec3 p) const {
    const TerrainData& d = data();
    Vec3 origin = transform().position();
    Vec3 s = d.size();
    float u = s.x > 0 ? (p.x - origin.x) / s.x : 0;
    float v = s.z > 0 ? (p.z - origin.z) / s.z : 0;
    return origin.y + d.getInterpolatedHeight(u, v);
}

Terrain* activeTerrain(World& w) {
    Terrain* best = nullptr;
    bool bestLive = false;
    // Removal shuffles the registry, so its order says nothing about age; serial_ decides instead.
    for (Terrain* t : registry()) {
        if (&t->world() != &w || t->destroyed() || !t->enabled() || !t->object().activeSelf()) continue;
        if (t->object().isTemplate() || t->object().destroyed()) continue;
        bool live = t->isActiveAndEnabled();
        // Among several, the earliest made wins; a live one before one still being loaded.
        if (!best || (live && !bestLive) || (live == bestLive && t->serial_ < best->serial_)) {
            best = t;
            bestLive = live;
        }
    }
    return best;
}

void Terrain::describe(TypeBuilder<Terrain>& t) {
    t.field("terrainData", &Terrain::terrainData);
    t.field("detailObjectDistance", &Terrain::detailObjectDistance);
    t.field("treeDistance", &Terrain::treeDistance);
    t.field("drawTreesAndFoliage", &Terrain::drawTreesAndFoliage);
    t.field("castShadows", &Terrain::castShadows);
}

static const TypeRegistration<Terrain> terrainReg("Terrain", [](auto& t) { Terrain::describe(t); });

}  // namespace glom
