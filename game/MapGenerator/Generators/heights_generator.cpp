/*
 * Builds terrain heights from Perlin noise, optionally lowered by a falloff mask and shaped by a
 * curve, and writes them to the scene's active terrain. Generate sizes the terrain, makes the
 * mask, and hands it to GenerateNoise, which returns the finished grid. The public fields are the
 * only input, and OnValidate keeps some of them in range whenever one is set from data.
 */
#include "game/MapGenerator/Generators/heights_generator.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "game/MapGenerator/Generators/generator_common.h"
#include "game/MapGenerator/Maps/falloff_map.h"
#include "game/MapGenerator/Maps/perlin_map.h"

namespace glom {

using generators::activeTerrainData;

// Raises out-of-range values to the nearest usable one; Scale has to stay above zero, so 0 or less
// becomes 0.0001. Code that assigns the fields directly must call this itself.
void HeightsGenerator::OnValidate() {
    if (Width <= 0) Width = 1;
    if (Height <= 0) Height = 1;
    if (Lacunarity < 1) Lacunarity = 1;
    if (Octaves < 0) Octaves = 0;
    if (Scale <= 0) Scale = 0.0001f;
}

void HeightsGenerator::Generate() {
    // Fetched first because it throws without an active terrain, before Offset is redrawn.
    TerrainData& data = activeTerrainData(*this);
    // The drawn value stays in Offset, so turning Randomize off afterwards reuses it.
    if (Randomize) Offset = random().range(0.0f, 9999.0f);
    data.setHeightmapResolution(Width + 1);
    data.setAlphamapResolution(Width);
    data.setDetailResolution(Width, 8);
    data.setSize(Vec3(static_cast<float>(Width), static_cast<float>(Depth), static_cast<float>(Height)));
    Grid<float> mask;
    if (UseFalloffMap) {
        FalloffMap f;
        f.FalloffDirection = FalloffDirection;
        f.FalloffRange = FalloffRange;
        // Same side length as the noise map, so both grids share the same indices.
        f.Size = Width;
        mask = f.Generate();
    }
    Grid<float> heights = GenerateNoise(UseFalloffMap ? &mask : nullptr);
    data.setHeights(0, 0, heights);
}

Grid<float> HeightsGenerator::GenerateNoise(const Grid<float>* falloffMap) {
    if (HeightCurve.empty()) throw std::runtime_error("HeightCurve has no keys");
    const Curve curve(HeightCurve.keys());
    PerlinMap p;
    p.Size = Width;
    p.Octaves = Octaves;
    p.Scale = Scale;
    p.Offset = Offset;
    p.Persistance = Persistance;
    p.Lacunarity = Lacunarity;
    float maxH = 0, minH = 0;
    Grid<float> n = p.Generate(maxH, minH);
    // The map has Width × Width entries: a taller terrain normalises only the rows it has.
    const int rows = std::min(Height, Width);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < Width; ++c) {
            float t = 0;
            // Rescales the sample to 0..1 over the map's own range; a flat map would divide by
            // zero, so it stays at 0. With a range of 0.2 to 0.8, a sample of 0.5 gives 0.5. A
            // mask value of 0.3 lowers that to 0.2, which goes through the curve, while 0.7 makes
            // it negative and the height becomes 0.
            if (maxH != minH) t = std::clamp((n.at(c, r) - minH) / (maxH - minH), 0.0f, 1.0f);
            if (falloffMap) t = t - falloffMap->at(c, r);
            n.at(c, r) = t >= 0 ? curve.evaluate(t) : 0.0f;
        }
    }
    return n;
}

// Flattens the heights only; the terrain's size and resolutions stay as they are.
void HeightsGenerator::Clear() {
    TerrainData& data = activeTerrainData(*this);
    data.setHeights(0, 0, Grid<float>(Width, Height, 0.0f));
}

static const TypeRegistration<HeightsGenerator> heightsGeneratorReg("HeightsGenerator", [](auto& t) {
    using G = HeightsGenerator;
    t.field("Width", &G::Width).afterSet(&G::OnValidate);
    t.field("Height", &G::Height).afterSet(&G::OnValidate);
    t.field("Depth", &G::Depth).afterSet(&G::OnValidate);
    t.field("Octaves", &G::Octaves).afterSet(&G::OnValidate);
    t.field("Scale", &G::Scale).afterSet(&G::OnValidate);
    t.field("Lacunarity", &G::Lacunarity).afterSet(&G::OnValidate);
    t.field("Persistance", &G::Persistance).afterSet(&G::OnValidate);
    t.field("HeightCurve", &G::HeightCurve).afterSet(&G::OnValidate);
    t.field("Offset", &G::Offset).afterSet(&G::OnValidate);
    t.field("FalloffDirection", &G::FalloffDirection).afterSet(&G::OnValidate);
    t.field("FalloffRange", &G::FalloffRange).afterSet(&G::OnValidate);
    t.field("UseFalloffMap", &G::UseFalloffMap).afterSet(&G::OnValidate);
    t.field("Randomize", &G::Randomize).afterSet(&G::OnValidate);
    t.field("AutoUpdate", &G::AutoUpdate).afterSet(&G::OnValidate);
    t.op("Generate", &G::Generate);
    t.op("Clear", &G::Clear);
    t.op("OnValidate", &G::OnValidate);
});

}  // namespace glom
