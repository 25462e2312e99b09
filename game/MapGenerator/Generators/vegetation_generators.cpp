/*
 * Fills the active terrain with grass counts per detail cell and with single tree instances. Both
 * generators build one noise map from their settings, walk the alphamap cells, sample height and a
 * jittered steepness, and let the same band test decide where something grows. Kinds are set on
 * the terrain before anything is placed, since grass layers and trees refer to them by index. The
 * noise follows from the settings alone, while the jitter and the tree variation come from the
 * component's random source.
 */
#include "game/MapGenerator/Generators/vegetation_generators.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "game/MapGenerator/Generators/generator_common.h"
#include "game/MapGenerator/Generators/optional_field.h"
#include "game/MapGenerator/Maps/perlin_map.h"

namespace glom {

namespace {

// Works on a throwaway map, so the replacement of a zero or negative Scale inside PerlinMap never
// reaches the component's settings. The recorded range is dropped: callers compare the raw sums
// with IslandsSize, so that threshold is not a 0 to 1 share. Negative Octaves throw from here.
Grid<float> patchNoise(const VegetationSettings& s, int size) {
    PerlinMap p;
    p.Size = size;
    p.Octaves = s.Octaves;
    p.Scale = s.Scale;
    p.Offset = s.Offset;
    p.Persistance = s.Persistance;
    p.Lacunarity = s.Lacunarity;
    float maxH = 0, minH = 0;
    return p.Generate(maxH, minH);
}

// All four limits are exclusive. With the default settings, noise -0.2, steepness 30 and height 12
// pass, while a cell at height exactly 0 stays bare because MinLevel is 0. Raising IslandsSize
// widens the patches.
bool inBand(const VegetationSettings& s, float noise, float steepness, float h) {
    return noise < s.IslandsSize && steepness < s.MaxSteepness && h > s.MinLevel && h < s.MaxLevel;
}

// The shared members belong to VegetationSettings, so their pointers are cast to pointers into G,
// the type being registered. Density needs no cast: each generator declares its own, a whole count
// for grass and a probability for trees.
template <typename G>
void describeShared(TypeBuilder<G>& t) {
    t.field("Octaves", static_cast<int G::*>(&G::Octaves));
    t.field("Scale", static_cast<float G::*>(&G::Scale));
    t.field("Lacunarity", static_cast<float G::*>(&G::Lacunarity));
    t.field("Persistance", static_cast<float G::*>(&G::Persistance));
    t.field("Offset", static_cast<float G::*>(&G::Offset));
    t.field("MinLevel", static_cast<float G::*>(&G::MinLevel));
    t.field("MaxLevel", static_cast<float G::*>(&G::MaxLevel));
    t.field("MaxSteepness", static_cast<float G::*>(&G::MaxSteepness));
    t.field("IslandsSize", static_cast<float G::*>(&G::IslandsSize));
    t.field("Density", &G::Density);
    t.field("Randomize", static_cast<bool G::*>(&G::Randomize));
    t.field("AutoUpdate", static_cast<bool G::*>(&G::AutoUpdate));
    t.op("Generate", &G::Generate);
    t.op("Clear", &G::Clear);
}

}  // namespace

void GrassGenerator::Generate() {
    TerrainData& data = generators::activeTerrainData(*this);
    if (!GrassTextures) throw std::runtime_error("GrassTextures is not set");
    Random& rng = random();
    // The drawn value stays in Offset, so switching Randomize off afterwards keeps the same noise
    // patches.
    if (Randomize) Offset = rng.range(0.0f, 9999.0f);
    std::vector<DetailPrototype> kinds;
    for (const std::string& tex : *GrassTextures) kinds.push_back(DetailPrototype{tex});
    data.setDetailPrototypes(std::move(kinds));

    const int dw = data.detailWidth(), dh = data.detailHeight();
    // One map serves every grass kind, so all kinds share the same patches and differ only through
    // the jittered steepness samples.
    Grid<float> n = patchNoise(*this, dw);
    const int aw = data.alphamapWidth(), ah = data.alphamapHeight();
    const int layers = static_cast<int>(GrassTextures->size());
    for (int l = 0; l < layers; ++l) {
        Grid<int> d = data.getDetailLayer(0, 0, dw, dh, l);
        for (int i = 0; i < aw; ++i) {
            for (int j = 0; j < ah; ++j) {
                float h = data.getHeight(i, j);
                // Drawn before the bounds check below, so skipped cells use up random numbers too
                // and the sequence does not depend on the detail map's size.
                float r1 = rng.range(-1.0f, 1.0f);
                float r2 = rng.range(-1.0f, 1.0f);
                float s = data.getSteepness((static_cast<float>(i) + r1) / static_cast<float>(aw),
                                            (static_cast<float>(j) + r2) / static_cast<float>(ah));
                // An alphamap larger than the detail map: its extra cells have nowhere to go.
                if (i >= d.size0 || j >= d.size1 || i >= n.size0 || j >= n.size1) continue;
                // Writing 0 matters as much as writing Density: it removes grass the layer already
                // held in this cell.
                d.at(i, j) = inBand(*this, n.at(i, j), s, h) ? Density : 0;
            }
        }
        data.setDetailLayer(0, 0, l, d);
    }
}

// Only the terrain's kinds are emptied; GrassTextures keeps its entries for the next Generate.
void GrassGenerator::Clear() { generators::activeTerrainData(*this).setDetailPrototypes({}); }

void TreeGenerator::Generate() {
    TerrainData& data = generators::activeTerrainData(*this);
    if (!TreePrototypes) throw std::runtime_error("TreePrototypes is not set");
    Random& rng = random();
    if (Randomize) Offset = rng.range(0.0f, 9999.0f);
    std::vector<TreePrototype> kinds;
    for (std::size_t i = 0; i < TreePrototypes->size(); ++i) {
        SceneObject* o = (*TreePrototypes)[i].get();
        if (!o) throw std::runtime_error("TreePrototypes[" + std::to_string(i) + "] is empty");
        kinds.push_back(TreePrototype{o->path()});
    }
    // Taken before the move below empties the list; the kind draw for each tree needs it.
    const int kindCount = static_cast<int>(kinds.size());
    data.setTreePrototypes(std::move(kinds));
    // Existing trees carry indices into the previous kinds, so they go before new ones are placed.
    data.setTreeInstances({});

    std::vector<Vec3> positions;
    const int aw = data.alphamapWidth(), ah = data.alphamapHeight();
    Grid<float> n = patchNoise(*this, aw);
    const float Y = data.size().y;
    for (int i = 0; i < aw; ++i) {
        for (int j = 0; j < ah; ++j) {
            float h = data.getHeight(i, j);
            float r1 = rng.range(-1.0f, 1.0f);
            float r2 = rng.range(-1.0f, 1.0f);
            float px = (static_cast<float>(i) + r1) / static_cast<float>(aw);
            float pz = (static_cast<float>(j) + r2) / static_cast<float>(ah);
            float s = data.getSteepness(px, pz);
            float t = rng.range(0.0f, 1.0f);
            // The noise map is aw cells on both sides, so only j can run past it, when the
            // alphamap is higher than wide.
            if (j >= n.size1) continue;
            // At most one tree per cell, and Density 0.5 keeps about half of the cells that pass
            // the band test. The position is in fractions of the terrain: height 30 on a terrain
            // 120 high is stored as 0.25. That height is the cell's own, not one sampled at the
            // jittered point.
            if (t < Density && inBand(*this, n.at(i, j), s, h)) positions.push_back(Vec3(px, h / Y, pz));
        }
    }

    std::vector<TreeInstance> trees(positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
        TreeInstance& tree = trees[k];
        tree.position = positions[k];
        // With no kinds the draw comes from an empty range and gives kind 0, which is not drawn.
        tree.prototypeIndex = rng.range(0, kindCount);
        // Each channel is drawn separately, so tints differ in hue as well as brightness, and none
        // falls below 100.
        std::uint8_t r = static_cast<std::uint8_t>(rng.range(100, 255));
        std::uint8_t g = static_cast<std::uint8_t>(rng.range(100, 255));
        std::uint8_t b = static_cast<std::uint8_t>(rng.range(100, 255));
        tree.color = {r, g, b, 255};
        tree.lightmapColor = {255, 255, 255, 255};
        // Heights vary from 0.75 to 1.5 and widths from 0.5 to 1.25, so trees lean towards tall
        // and narrow.
        tree.heightScale = 1 + rng.range(-0.25f, 0.5f);
        tree.widthScale = 1 + rng.range(-0.5f, 0.25f);
        tree.rotation = 0;
    }
    const std::size_t count = trees.size();
    data.setTreeInstances(std::move(trees));
    log().info(std::to_string(count) + " trees were created");
}

void TreeGenerator::Clear() { generators::activeTerrainData(*this).setTreePrototypes({}); }

static const TypeRegistration<GrassGenerator> grassReg("GrassGenerator", [](auto& t) {
    describeShared(t);
    t.field("GrassTextures", &GrassGenerator::GrassTextures);
});

static const TypeRegistration<TreeGenerator> treeReg("TreeGenerator", [](auto& t) {
    describeShared(t);
    t.field("TreePrototypes", &TreeGenerator::TreePrototypes);
});

}  // namespace glom
