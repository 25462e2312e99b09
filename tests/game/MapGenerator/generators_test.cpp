/*
 * Runs the height, texture, grass and tree generators on small terrains in a real world and
 * compares what they write with values worked out independently. The fixture builds one terrain
 * and one object carrying the four generators; a test changes their settings, calls Generate or
 * Clear, and reads the result back from the terrain's data. Heights come first, since texture
 * weights and plants are derived from the heights and slopes already stored there. Expected values
 * come from a fresh noise or falloff map with the same settings, or from a second random generator
 * replaying the same seed. The log and the random generator are shared by the whole process, so
 * set-up clears the one and seeds the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "game/MapGenerator/Generators/heights_generator.h"
#include "game/MapGenerator/Generators/textures_generator.h"
#include "game/MapGenerator/Generators/vegetation_generators.h"
#include "game/MapGenerator/Maps/falloff_map.h"
#include "game/MapGenerator/Maps/perlin_map.h"

namespace glom {
namespace {

// Gives its input back, so 0.3 stays 0.3. Tests using it can compare stored values with the
// normalised height or slope directly.
Curve identity() { return Curve({{0, 0, 1, 1}, {1, 1, 1, 1}}); }

// The pointers refer to components owned by `world` and are valid as long as it lives; GoogleTest
// builds a new fixture, and so a new world, for each test.
class TerrainGenerators : public ::testing::Test {
protected:
    void SetUp() override {
        log().setEcho(false);
        log().clear();
        // A fixed seed makes the draws the same on each run, so the statistical checks below
        // cannot fail by chance from one run to the next.
        random().setSeed(7);
        terrain = &world.create("Terrain").addComponent<Terrain>();
        SceneObject& g = world.create("Generators");
        heights = &g.addComponent<HeightsGenerator>();
        textures = &g.addComponent<TexturesGenerator>();
        grass = &g.addComponent<GrassGenerator>();
        trees = &g.addComponent<TreeGenerator>();
        // Generate throws on an empty height curve, so the fixture sets one before a test
        // generates anything.
        heights->HeightCurve = identity();
    }
    // Echo is a setting of the shared log, so it would stay off for tests that run after this
    // fixture.
    void TearDown() override { log().setEcho(true); }

    TerrainData& data() { return terrain->data(); }
    // Counts lines equal to the whole text, not lines that contain it, since the log was last
    // cleared. A test that generates repeatedly must clear the log or expect the sum.
    int logged(const std::string& text) {
        int n = 0;
        for (auto& l : log().lines()) n += l.text == text;
        return n;
    }
    // Small terrains keep the tests quick.
    void generateHeights(int width) {
        // Makes a square terrain but leaves Depth as the test set it. With the default Depth of 10
        // heights run from 0 to 10, which is why the tests divide by 10.
        heights->Width = width;
        heights->Height = width;
        heights->Generate();
    }

    World world;
    Terrain* terrain = nullptr;
    HeightsGenerator* heights = nullptr;
    TexturesGenerator* textures = nullptr;
    GrassGenerator* grass = nullptr;
    TreeGenerator* trees = nullptr;
};

TEST_F(TerrainGenerators, DefaultsGiveTheTerrainItsSizesAndResolutions) {
    HeightsGenerator fresh;
    EXPECT_EQ(fresh.Width, 256);
    EXPECT_EQ(fresh.Height, 256);
    EXPECT_EQ(fresh.Depth, 10);
    EXPECT_EQ(fresh.Octaves, 4);
    EXPECT_EQ(fresh.Scale, 50);
    EXPECT_EQ(fresh.Offset, 100);
    EXPECT_EQ(fresh.FalloffDirection, 3);
    EXPECT_EQ(fresh.FalloffRange, 3);
    EXPECT_FALSE(fresh.UseFalloffMap || fresh.Randomize || fresh.AutoUpdate);
    heights->Generate();
    EXPECT_EQ(data().size(), Vec3(256, 10, 256));
    // Samples sit on cell corners, so 256 cells need 257 samples along a side, while weights and
    // grass are held per cell.
    EXPECT_EQ(data().heightmapResolution(), 257);
    EXPECT_EQ(data().alphamapResolution(), 256);
    EXPECT_EQ(data().detailWidth(), 256);
    EXPECT_EQ(data().detailResolutionPerPatch(), 8);
    GrassGenerator g;
    TreeGenerator t;
    EXPECT_EQ(g.Density, 10);
    EXPECT_EQ(t.Density, 0.5f);
    EXPECT_EQ(g.Scale, 40);
    EXPECT_EQ(t.MaxSteepness, 70);
    EXPECT_EQ(t.MaxLevel, 100);
    // The lists are optional: by default they are present but empty, which differs from a missing
    // list, on which Generate throws.
    ASSERT_TRUE(g.GrassTextures && t.TreePrototypes && TexturesGenerator().textures);
    EXPECT_TRUE(g.GrassTextures->empty());
}

TEST_F(TerrainGenerators, IdentityCurveWritesTheNormalisedNoiseWithAxesSwapped) {
    generateHeights(64);
    // These settings must equal the height generator's defaults, or the reference map would be a
    // different noise.
    PerlinMap p;
    p.Size = 64;
    p.Octaves = 4;
    p.Scale = 50;
    p.Offset = 100;
    p.Persistance = 0.5f;
    p.Lacunarity = 2;
    float maxH, minH;
    Grid<float> n = p.Generate(maxH, minH);
    // Both start at the opposite end of the range, so that the first values seen move them.
    float lo = 1, hi = 0;
    for (int c = 0; c < 64; ++c)
        for (int r = 0; r < 64; ++r) {
            // The clamp matters because the map's minimum can miss its first cell: if that cell is
            // the lowest, its quotient is below 0.
            float t = std::clamp((n.at(c, r) - minH) / (maxH - minH), 0.0f, 1.0f);
            // The map's first index runs along z: N[c, r] lands at sample (x = r, z = c).
            ASSERT_NEAR(data().getHeight(r, c) / 10.0f, t, 1e-6f) << c << ", " << r;
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    // Exact equality holds because the lowest cell gives 0 divided by the range and the highest
    // gives the range divided by itself.
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
}

TEST_F(TerrainGenerators, FalloffMaskSinksTheBorders) {
    heights->UseFalloffMap = true;
    generateHeights(64);
    // A copy, because the next Generate overwrites the terrain. Offset is not randomised, so both
    // runs use the same noise and differ by the mask alone.
    TerrainData withMask = data();
    heights->UseFalloffMap = false;
    heights->Generate();
    FalloffMap f;
    f.FalloffDirection = 3;
    f.FalloffRange = 3;
    f.Size = 64;
    Grid<float> mask = f.Generate();
    for (int c = 0; c < 64; ++c)
        for (int r = 0; r < 64; ++r) {
            float plain = data().getHeight(r, c) / 10.0f, masked = withMask.getHeight(r, c) / 10.0f;
            // Maps an index to -1..1 around the centre: 0 gives -1, 32 gives 0 and 56 gives 0.75.
            float a = float(c) / 64 * 2 - 1, b = float(r) / 64 * 2 - 1;
            // At distance 0.75 the mask has reached 0.5, so for indices up to 8 or from 56 on, a
            // height loses at least half the full range, stopping at 0.
            if (std::max(std::fabs(a), std::fabs(b)) >= 0.75f) {
                EXPECT_LE(masked, std::max(0.0f, plain - 0.5f) + 1e-6f);
            }
            EXPECT_NEAR(masked, std::max(0.0f, plain - mask.at(c, r)), 1e-6f);
            // Index 0 lies at distance 1, where the mask is 1 and takes everything. The far side
            // ends at index 63, which is 63 / 64 × 2 − 1 = 0.96875, so an exact 0 is not asked for
            // there.
            if ((c == 0 || r == 0) && plain < 1) {
                EXPECT_EQ(masked, 0.0f) << c << ", " << r;
            }
        }
}

TEST_F(TerrainGenerators, RandomizeDrawsANewOffsetEachTime) {
    generateHeights(32);
    TerrainData first = data();
    heights->Generate();
    // Without Randomize, generating again gives an equal terrain and leaves Offset alone.
    EXPECT_TRUE(data() == first);
    EXPECT_EQ(heights->Offset, 100);
    heights->Randomize = true;
    heights->Generate();
    // The drawn offset is written back into the setting, which is how the test can read it; it
    // lies between 0 and 9999.
    float o1 = heights->Offset;
    TerrainData second = data();
    heights->Generate();
    EXPECT_NE(heights->Offset, o1);
    EXPECT_FALSE(data().heights() == second.heights());
    EXPECT_GE(o1, 0);
    EXPECT_LE(o1, 9999);
}

TEST_F(TerrainGenerators, ClearFlattensAndKeepsResolutionsAndSize) {
    // A depth other than the default shows that Clear keeps the current size instead of restoring
    // 10.
    heights->Depth = 7;
    generateHeights(32);
    heights->Clear();
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(data().getHeight(x, z), 0.0f);
    EXPECT_EQ(data().heightmapResolution(), 33);
    EXPECT_EQ(data().size(), Vec3(32, 7, 32));
}

// Sets fields through the type registry and reads them back, so the limits are tested as part of
// the field's setter. Width, Height and Lacunarity stop at 1, Octaves at 0 and Scale at 0.0001,
// while Depth and Persistance accept negative values.
TEST_F(TerrainGenerators, SettingsCheckRunsOnEveryEdit) {
    const ComponentType* type = TypeRegistry::instance().find("HeightsGenerator");
    ASSERT_NE(type, nullptr);
    struct Case {
        const char* field;
        Json value;
        Json expected;
    } cases[] = {
        {"Width", 0, 1},        {"Height", -3, 1}, {"Lacunarity", 0.5, 1},  {"Octaves", -2, 0},       {"Scale", 0, 0.0001f},
        {"Scale", -5, 0.0001f}, {"Depth", -5, -5}, {"Persistance", -1, -1}, {"Lacunarity", 1.5, 1.5}, {"Width", 300, 300},
    };
    for (const Case& c : cases) {
        // A new component for each case, so no case sees a value left by another.
        auto comp = type->make();
        const FieldInfo* f = type->field(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        LiveContext ctx(world);
        f->set(comp.get(), c.value, ctx);
        EXPECT_EQ(f->get(comp.get()), c.expected) << c.field << " = " << c.value;
    }
}

TEST_F(TerrainGenerators, FailuresLeaveTheTerrainUntouched) {
    generateHeights(16);
    TerrainData before = data();
    heights->HeightCurve = Curve();
    EXPECT_THROW(heights->Generate(), std::runtime_error);
    EXPECT_TRUE(data().heights() == before.heights());
    textures->textures.reset();
    // Written out instead of EXPECT_THROW because the exact message is checked too.
    try {
        textures->Generate();
        FAIL() << "a missing list must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Textures list not setted");
    }
    // Compares the whole terrain after both failures, so neither may leave a partial change such
    // as new layers.
    EXPECT_TRUE(data() == before);
    // A world without a terrain: there is nothing to write to, and Generate must throw.
    World empty;
    auto& lone = empty.create("G").addComponent<HeightsGenerator>();
    EXPECT_THROW(lone.Generate(), std::runtime_error);
}

// Type 0 takes its weight from the height curve and Type 1 from the angle curve; other types get
// no weight. A curve left out stays empty, which matters if the type reads it.
_Texture layer(int type, Curve height, Curve angle = {}) {
    _Texture t;
    t.Texture = "textures/terrain/sand.png";
    t.Type = type;
    t.HeightCurve = std::move(height);
    t.AngleCurve = std::move(angle);
    return t;
}

// A layer of weight w scales those before it by 1 − w. So 0.8 under 0.5 becomes 0.4, and three
// layers of 0.5 end as 0.125, 0.25 and 0.5. The scaling uses the unclamped weight: 1.5 is stored
// as 1 but turns 0.6 into 0.6 × (1 − 1.5) = −0.3. Constant curves make the result the same in
// every cell, whatever its height or slope.
TEST_F(TerrainGenerators, TextureLayersCoverEarlierOnesByTheirWeight) {
    generateHeights(16);
    struct Case {
        const char* what;
        std::vector<_Texture> layers;
        std::vector<float> expected;
    } cases[] = {
        {"one height layer at 1", {layer(0, Curve::constant(1))}, {1}},
        {"height 0.8 under steepness 0.5", {layer(0, Curve::constant(0.8f)), layer(1, {}, Curve::constant(0.5f))}, {0.4f, 0.5f}},
        {"Type 2 gets nothing and covers nothing", {layer(0, Curve::constant(0.8f)), layer(2, Curve::constant(0.5f))}, {0.8f, 0}},
        {"1.5 is clamped for its own layer only", {layer(0, Curve::constant(0.6f)), layer(0, Curve::constant(1.5f))}, {-0.3f, 1}},
        {"three layers",
         {layer(0, Curve::constant(0.5f)), layer(0, Curve::constant(0.5f)), layer(0, Curve::constant(0.5f))},
         {0.125f, 0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        textures->textures = std::vector<std::optional<_Texture>>(c.layers.begin(), c.layers.end());
        textures->Generate();
        ASSERT_EQ(data().alphamapLayers(), int(c.expected.size())) << c.what;
        for (int z = 0; z < 16; z += 5)
            for (int x = 0; x < 16; x += 3)
                for (std::size_t i = 0; i < c.expected.size(); ++i)
                    ASSERT_NEAR(data().alphamap(x, z, int(i)), c.expected[i], 1e-6f) << c.what << " layer " << i;
    }
    // Weights and terrain are both 16 across, so no mismatch may be reported.
    EXPECT_EQ(logged("terrainData.alphamapResolution must fit terrain size"), 0);
    textures->Clear();
    EXPECT_EQ(data().alphamapLayers(), 0);
    ASSERT_TRUE(textures->textures);
    // Clear leaves an empty list, not a missing one, so a later Generate does not fail for want of
    // it.
    EXPECT_TRUE(textures->textures->empty());
}

TEST_F(TerrainGenerators, TextureWeightsFollowHeightAndSlopeOfTheSameSample) {
    generateHeights(32);
    textures->textures = std::vector<std::optional<_Texture>>{layer(0, identity()), layer(1, {}, identity())};
    textures->Generate();
    // The slope is looked up at index / resolution, not index / cells: with 33 samples, cell 31 is
    // asked for at 31 / 33, about 0.94.
    const int R = data().heightmapResolution();
    for (int a = 0; a < 32; a += 3)
        for (int b = 0; b < 32; b += 4) {
            float v0 = data().getHeight(a, b) / 10.0f;
            float v1 = data().getSteepness(float(a) / R, float(b) / R) / 90.0f;
            // Row b and column a of the weights: the alphamap cell (x = a, z = b).
            EXPECT_NEAR(data().alphamap(a, b, 0), v0 * (1 - v1), 1e-5f);
            EXPECT_NEAR(data().alphamap(a, b, 1), v1, 1e-5f);
        }
}

// A terrain without height (Depth 0) makes every normalised height 0 / 0: the weights must
// still be numbers, or the terrain file the authoring command writes could not be read back.
TEST_F(TerrainGenerators, TextureWeightsOfAFlatTerrainOfNoHeightAreNumbers) {
    heights->Depth = 0;
    generateHeights(8);
    textures->textures =
        std::vector<std::optional<_Texture>>{layer(0, Curve({{0, 0.25f, 0, 0}, {1, 0.75f, 0, 0}})), layer(1, {}, identity())};
    textures->Generate();
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x)
            for (int l = 0; l < 2; ++l) ASSERT_TRUE(std::isfinite(data().alphamap(x, z, l))) << x << ", " << z << ", " << l;
    TerrainData back;
    std::string err;
    // Encodes and decodes the terrain in memory; on a refusal the decoder's reason is printed.
    const std::vector<std::uint8_t> bytes = encodeTerrain(data());
    EXPECT_TRUE(decodeTerrain(bytes.data(), bytes.size(), "flat.terrain", back, &err)) << err;
}

TEST_F(TerrainGenerators, SizeMismatchIsLoggedOncePerGenerationAndWeightsStillWritten) {
    generateHeights(16);
    // Changes one axis only, 300 against 16 weights, which is enough to count as a mismatch.
    data().setSize({300, 10, 16});
    textures->textures = std::vector<std::optional<_Texture>>{layer(0, Curve::constant(1))};
    textures->Generate();
    textures->Generate();
    // Two calls give two lines: the message comes once per call, not once per cell.
    EXPECT_EQ(logged("terrainData.alphamapResolution must fit terrain size"), 2);
    EXPECT_EQ(log().lines().back().level, Log::Level::Error);
    EXPECT_EQ(data().alphamap(7, 9, 0), 1.0f);
}

TEST_F(TerrainGenerators, EmptyEntryOrMissingCurveFails) {
    generateHeights(8);
    textures->textures = std::vector<std::optional<_Texture>>{layer(0, Curve::constant(1)), std::nullopt};
    EXPECT_THROW(textures->Generate(), std::runtime_error);
    // A steepness layer given just a height curve: the curve its type reads is empty.
    textures->textures = std::vector<std::optional<_Texture>>{layer(1, Curve::constant(1))};
    EXPECT_THROW(textures->Generate(), std::runtime_error);
    EXPECT_EQ(data().alphamapLayers(), 1);  // installed before the weights failed
}

// Grass and trees on a 32-cell terrain with every cell inside the patches.
class Vegetation : public TerrainGenerators {
protected:
    // The base set-up must run first, as it fills in the generator pointers; heights follow, since
    // plants depend on them.
    void SetUp() override {
        TerrainGenerators::SetUp();
        generateHeights(32);
        grass->GrassTextures = std::vector<std::string>{"textures/terrain/grass_tuft.png", "textures/terrain/flower_tuft.png"};
        SceneObject& tree = world.create("PalmTree");
        trees->TreePrototypes = std::vector<Ref<SceneObject>>{Ref<SceneObject>(&tree)};
    }
    // Counts cells with any grass of this kind, whatever the amount in them.
    int grassCells(int layer) {
        int n = 0;
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x) n += data().detail(x, z, layer) != 0;
        return n;
    }
};

// Each case starts from settings under which everything grows, then closes one condition, so a
// count of 0 is due to that condition alone. Four octaves sum to within ±1.875, so −2 is below
// every sum. Ground runs from 0 to 10, and the level limits themselves are excluded, so even the
// highest and lowest points stay bare.
TEST_F(Vegetation, NothingGrowsOutsidePatchesBandsOrSlopes) {
    struct Case {
        const char* what;
        std::function<void(VegetationSettings&)> set;
    } cases[] = {
        {"IslandsSize below the smallest sum", [](auto& s) { s.IslandsSize = -2; }},
        {"MaxSteepness 0", [](auto& s) { s.MaxSteepness = 0; }},
        {"MinLevel at the highest point", [](auto& s) { s.MinLevel = 10; }},
        {"MaxLevel at the ground", [](auto& s) { s.MaxLevel = 0; }},
    };
    for (const Case& c : cases) {
        GrassGenerator& g = *grass;
        TreeGenerator& t = *trees;
        g.IslandsSize = t.IslandsSize = 10;
        g.MaxSteepness = t.MaxSteepness = 90;
        g.MinLevel = t.MinLevel = -1;
        g.MaxLevel = t.MaxLevel = 100;
        t.Density = 1;
        c.set(g);
        c.set(t);
        // Cleared per case, so that the count of the tree message below is 1 and not a running
        // total.
        log().clear();
        g.Generate();
        t.Generate();
        EXPECT_EQ(grassCells(0) + grassCells(1), 0) << c.what;
        EXPECT_TRUE(data().treeInstances().empty()) << c.what;
        EXPECT_EQ(logged("0 trees were created"), 1) << c.what;
    }
}

TEST_F(Vegetation, GrassFillsQualifyingCellsOfEveryKindAtTheDensity) {
    // 10 lies above the largest possible noise sum, so the patches cover everything; MinLevel −1
    // lets in the lowest ground at height 0.
    grass->IslandsSize = 10;
    grass->MaxSteepness = 90;
    grass->MinLevel = -1;
    grass->Density = 7;
    grass->Generate();
    EXPECT_EQ(data().detailPrototypes().size(), 2u);
    EXPECT_EQ(grassCells(0), 32 * 32);
    EXPECT_EQ(grassCells(1), 32 * 32);
    EXPECT_EQ(data().detail(5, 9, 1), 7);
    // With the default patches about half the ground is covered; D[i, j] is the cell (x = j, z = i).
    grass->IslandsSize = 0;
    grass->Generate();
    PerlinMap p;
    p.Size = 32;
    p.Octaves = 4;
    p.Scale = 40;
    p.Offset = 100;
    p.Persistance = 0.5f;
    p.Lacunarity = 2;
    // Holds raw sums, not normalised ones: IslandsSize is compared with the raw sum, so at 0 grass
    // stands exactly where the sum is negative.
    Grid<float> n = p.Generate();
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) ASSERT_EQ(data().detail(j, i, 0) != 0, n.at(i, j) < 0) << i << ", " << j;
    grass->Clear();
    EXPECT_TRUE(data().detailPrototypes().empty());
    EXPECT_EQ(data().heightmapResolution(), 33);
}

TEST_F(Vegetation, TreeDensityIsTheChanceOfAQualifyingCell) {
    trees->IslandsSize = 10;
    trees->MaxSteepness = 90;
    trees->MinLevel = -1;
    // A cell gets a tree if its draw is below Density, so 0 gives none, even for a draw of exactly
    // 0.
    trees->Density = 0;
    trees->Generate();
    EXPECT_TRUE(data().treeInstances().empty());
    trees->Density = 1;
    trees->Generate();
    // Every cell but where the draw is exactly 1 (one chance in 2^24 each).
    EXPECT_GE(data().treeInstances().size(), 32u * 32u - 1u);
    EXPECT_EQ(logged(std::to_string(data().treeInstances().size()) + " trees were created"), 1);
    trees->Density = 0.5f;
    trees->Generate();
    // With 1024 cells at a chance of one half, the share has a standard deviation of about 0.016,
    // so 0.08 allows about five of them.
    EXPECT_NEAR(double(data().treeInstances().size()) / 1024.0, 0.5, 0.08);
}

TEST_F(Vegetation, TreesCarryJitteredUnclampedPositionsAndTheirDrawnLooks) {
    trees->IslandsSize = 10;
    trees->MaxSteepness = 90;
    trees->MinLevel = -1;
    trees->Density = 1;
    random().setSeed(3);
    trees->Generate();
    const auto& all = data().treeInstances();
    ASSERT_FALSE(all.empty());
    float minX = 1, maxX = 0;
    for (const TreeInstance& t : all) {
        minX = std::min(minX, t.position.x);
        maxX = std::max(maxX, t.position.x);
        // A cell's index is shifted by −1 to 1 and divided by 32, so x runs from (0 − 1) / 32 to
        // (31 + 1) / 32.
        EXPECT_GE(t.position.x, -1.0f / 32);
        EXPECT_LE(t.position.x, 1.0f);
        // Both scales are 1 plus a draw: −0.25 to 0.5 for the height, −0.5 to 0.25 for the width.
        EXPECT_GE(t.heightScale, 0.75f);
        EXPECT_LE(t.heightScale, 1.5f);
        EXPECT_GE(t.widthScale, 0.5f);
        EXPECT_LE(t.widthScale, 1.25f);
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(t.color[c], 100);
            // The integer draw from 100 to 255 leaves out its upper end.
            EXPECT_LE(t.color[c], 254);
        }
        EXPECT_EQ(t.color[3], 255);
        EXPECT_EQ(t.lightmapColor, (Rgba8{255, 255, 255, 255}));
        EXPECT_EQ(t.rotation, 0);
        EXPECT_EQ(t.prototypeIndex, 0);
    }
    // The first column's trees reach below 0; none is clamped.
    EXPECT_LT(minX, 0.0f);
    EXPECT_GT(maxX, 31.0f / 32);
    // The height is that of the un-jittered sample (i, j).
    const TreeInstance& first = all.front();
    // A tree's height is stored as a fraction of the terrain's depth, hence the division by 10.
    EXPECT_EQ(first.position.y, data().getHeight(0, 0) / 10.0f);
    EXPECT_EQ(data().treePrototypes()[0].prefab, "PalmTree");
}

// The draws in their order: per cell r1, r2 and t whatever the outcome, then per tree its
// kind, red, green, blue, height and width. A replay of the same seed must give every tree.
TEST_F(Vegetation, TreesFollowTheDrawOrderCellByCellThenTreeByTree) {
    SceneObject& pine = world.create("Pine");
    trees->TreePrototypes->push_back(Ref<SceneObject>(&pine));
    trees->IslandsSize = 10;
    trees->MaxSteepness = 90;
    trees->MinLevel = -1;
    trees->Density = 0.5f;
    // Seeded immediately before Generate: any draw in between would shift the sequence and the
    // replay would no longer match.
    random().setSeed(11);
    trees->Generate();
    const auto& all = data().treeInstances();

    Random replay(11);
    // Collected for the whole grid first, because the looks are drawn after the last cell and not
    // as each tree is placed.
    std::vector<Vec3> positions;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            // Named variables fix the order of the draws; as arguments of one call they could be
            // evaluated in either order.
            float r1 = replay.range(-1.0f, 1.0f), r2 = replay.range(-1.0f, 1.0f);
            float t = replay.range(0.0f, 1.0f);
            if (t < 0.5f) positions.push_back(Vec3((float(i) + r1) / 32, data().getHeight(i, j) / 10.0f, (float(j) + r2) / 32));
        }
    ASSERT_EQ(all.size(), positions.size());
    int kinds[2] = {0, 0};
    for (std::size_t k = 0; k < all.size(); ++k) {
        TreeInstance want;
        want.position = positions[k];
        want.prototypeIndex = replay.range(0, 2);
        std::uint8_t r = std::uint8_t(replay.range(100, 255)), g = std::uint8_t(replay.range(100, 255)),
                     b = std::uint8_t(replay.range(100, 255));
        want.color = {r, g, b, 255};
        want.heightScale = 1 + replay.range(-0.25f, 0.5f);
        want.widthScale = 1 + replay.range(-0.5f, 0.25f);
        // Compares whole instances exactly, so the positions above must use the same float
        // arithmetic as the generator. Rotation and lightmap colour keep their defaults.
        ASSERT_TRUE(all[k] == want) << "tree " << k;
        ++kinds[want.prototypeIndex];
    }
    // Both kinds must occur, or the draw of the kind would be tested for one outcome only.
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
}

TEST_F(Vegetation, SamePatchesButFreshJitterOnEachGeneration) {
    trees->Density = 1;
    trees->MaxSteepness = 90;  // the jittered slope must not decide here
    trees->Generate();
    // Copied, because the next Generate replaces the terrain's trees.
    auto a = data().treeInstances();
    trees->Generate();
    auto b = data().treeInstances();
    ASSERT_FALSE(a.empty());
    // The patch test is the same; a draw of exactly 1 could drop one tree either time.
    EXPECT_NEAR(double(a.size()), double(b.size()), 2.0);
    // The random generator is not seeded again between the runs, so the first tree gets new draws
    // although the patches are unchanged.
    EXPECT_NE(a[0].position, b[0].position);
    EXPECT_NE(a[0].color, b[0].color);
    trees->Clear();
    EXPECT_TRUE(data().treePrototypes().empty());
    EXPECT_TRUE(data().treeInstances().empty());
    EXPECT_EQ(data().size(), Vec3(32, 10, 32));
}

TEST_F(Vegetation, MissingListsFailAtTheStart) {
    grass->GrassTextures.reset();
    trees->TreePrototypes.reset();
    float offset = grass->Offset;
    // With Randomize on, a draw made before the list is checked would change Offset; finding it
    // unchanged at the end shows that the check comes first.
    grass->Randomize = true;
    EXPECT_THROW(grass->Generate(), std::runtime_error);
    EXPECT_THROW(trees->Generate(), std::runtime_error);
    EXPECT_EQ(grass->Offset, offset);
}

}  // namespace
}  // namespace glom
