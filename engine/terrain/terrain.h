#pragma once
// The scene's terrain: a component that names its terrain file (found in the scene folders
// like the scene itself) and holds the data read from it. On creation it gives its heights to
// a HeightfieldCollider on the same object, so what is drawn is what the ball rolls on.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/schema.h"
#include "engine/terrain/terrain_data.h"

namespace glom {

class World;

// A terrain file named by a scene: a plain file name (no folders), and the data read from it.
struct TerrainFileRef {
    std::string file;
    std::filesystem::path resolved;  // where it was found (or, when authoring, where it goes)
    std::shared_ptr<TerrainData> data;
};

template <>
struct Codec<TerrainFileRef> {
    static constexpr const char* name = "terrain file name";
    static Json toJson(const TerrainFileRef& v);
    static void fromJson(TerrainFileRef& v, const Json& j, ValueContext& c);
};

class Terrain : public Component {
public:
    Terrain();
    ~Terrain() override;

    TerrainFileRef terrainData;
    float detailObjectDistance = 60;  // grass is drawn this close to the camera
    float treeDistance = 600;         // trees are drawn this close
    bool drawTreesAndFoliage = true;
    bool castShadows = true;

    // The data; an empty terrain when the scene names no file.
    TerrainData& data();
    const TerrainData& data() const;
    std::shared_ptr<const TerrainData> dataHandle() const { return terrainData.data; }

    void onCreate() override;
    // Hands the current heights to the HeightfieldCollider on this object, if there is one.
    void refreshCollider();
    // World-space height of the surface below (x, z); the corner's height outside the terrain.
    float sampleHeight(Vec3 worldPosition) const;

    static void describe(TypeBuilder<Terrain>& t);

private:
    friend Terrain* activeTerrain(World& w);
    std::size_t registrySlot_ = 0;
    std::uint64_t serial_ = 0;  // creation order
};

// Every existing terrain component, in no particular order.
const std::vector<Terrain*>& allTerrains();

// The scene's one current terrain: the first enabled terrain on an active object of the world
// (a live one before one still being loaded); nullptr when there is none.
Terrain* activeTerrain(World& w);

// For the authoring tools: a scene may name a terrain file that does not exist yet; it then
// starts as an empty terrain to be generated and written (where the scene file's folder is).
void setTerrainFilesMayBeNew(bool allowed, std::filesystem::path folder = {});

}  // namespace glom
