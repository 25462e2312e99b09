/*
 * Checks terrain data in memory, its file format, and its use by a running scene. The ramp helper
 * builds surfaces of known slope, so expected heights and angles can be worked out by hand, and
 * sample() fills every kind of data for the file tests. Those encode a terrain, decode it whole,
 * cut short or damaged, and expect either an equal terrain or a refusal with a reason. The last
 * tests cast physics rays at height fields, once with heights set directly and once with a terrain
 * loaded through a scene.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "engine/core/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_data.h"

namespace glom {
namespace {

// A terrain whose heights rise along x (and z) at the given slope in world units per unit.
TerrainData ramp(int res, Vec3 size, float slopeX, float slopeZ) {
    TerrainData d;
    d.setHeightmapResolution(res);
    d.setSize(size);
    Grid<float> h(res, res);
    // res samples along an edge enclose res - 1 cells: 33 samples over 64 units are 2 units apart.
    float cx = size.x / float(res - 1), cz = size.z / float(res - 1);
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) h.at(z, x) = (slopeX * x * cx + slopeZ * z * cz) / size.y;
    // Heights are fractions of size.y, and values above 1 are cut off, so the slope times the
    // length must stay within size.y or the ramp gets a flat top.
    d.setHeights(0, 0, h);
    return d;
}

TEST(TerrainData, HeightsLandRowAlongZAndReadBackInWorldUnits) {
    TerrainData d;
    d.setHeightmapResolution(5);
    d.setSize({4, 10, 4});
    Grid<float> h(2, 3, 0.0f);  // 2 rows (z) x 3 columns (x)
    h.at(1, 2) = 0.5f;
    h.at(0, 1) = 2.0f;  // kept within 0 to 1
    d.setHeights(1, 2, h);
    EXPECT_FLOAT_EQ(d.getHeight(3, 3), 5.0f);  // x = 1 + 2, z = 2 + 1
    EXPECT_FLOAT_EQ(d.getHeight(2, 2), 10.0f);
    EXPECT_FLOAT_EQ(d.getHeight(3, 2), 0.0f);
    // Samples outside read the nearest edge.
    EXPECT_FLOAT_EQ(d.getHeight(-4, 2), d.getHeight(0, 2));
    EXPECT_FLOAT_EQ(d.getHeight(3, 99), d.getHeight(3, 4));
    // Part of an array beyond the heightmap is left out, not written past the end.
    Grid<float> big(9, 9, 1.0f);
    // Only the 2 × 2 corner from (3, 3) to (4, 4) overlaps the 5 × 5 heightmap.
    d.setHeights(3, 3, big);
    EXPECT_FLOAT_EQ(d.getHeight(4, 4), 10.0f);
    EXPECT_FLOAT_EQ(d.getHeight(2, 4), 0.0f);
}

TEST(TerrainData, SteepnessIsTheSlopeOfTheSurfaceInDegrees) {
    struct Case {
        float slopeX, slopeZ, degrees;
    } cases[] = {{0, 0, 0}, {1, 0, 45}, {0, 1, 45}, {std::sqrt(3.0f), 0, 60}, {0.5f, 0.5f, 35.26439f}};
    // The angle is the arctangent of the gradient's length. For slopes of 0.5 along both axes the
    // length is √0.5 ≈ 0.707, which gives 35.26 degrees.
    for (const Case& c : cases) {
        // The steepest ramp climbs √3 × 64 ≈ 111 units, which stays below the height of 200, so no
        // sample is cut off.
        TerrainData d = ramp(33, {64, 200, 64}, c.slopeX, c.slopeZ);
        // The last two positions lie outside 0 to 1 and must give the slope at the nearest edge.
        for (float u : {0.0f, 0.31f, 0.5f, 1.0f, -0.2f, 1.3f})
            EXPECT_NEAR(d.getSteepness(u, 0.47f), c.degrees, 0.05f) << c.slopeX << "," << c.slopeZ << " at " << u;
    }
    // A ridge: steep on its sides, flat along its crest's direction, interpolated between.
    TerrainData d;
    d.setHeightmapResolution(3);
    d.setSize({2, 1, 2});
    Grid<float> h(3, 3, 0.0f);
    // Three samples over 2 units are 1 apart, so the middle column rises by 1 per unit on both
    // sides: 45 degrees at the edge and, between two equal neighbours, 0 on the crest.
    for (int z = 0; z < 3; ++z) h.at(z, 1) = 1;
    d.setHeights(0, 0, h);
    EXPECT_NEAR(d.getSteepness(0.0f, 0.5f), 45.0f, 1e-3f);
    EXPECT_NEAR(d.getSteepness(0.5f, 0.5f), 0.0f, 1e-3f);
    EXPECT_GT(d.getSteepness(0.25f, 0.5f), 0.0f);
    EXPECT_LT(d.getSteepness(0.25f, 0.5f), 45.0f);
}

TEST(TerrainData, ResolutionsKeepTheirDataOnlyWhenUnchanged) {
    TerrainData d;
    d.setHeightmapResolution(9);
    d.setAlphamapResolution(8);
    d.setTerrainLayers({{"a.png", {1, 1}}, {"b.png", {2, 2}}});
    Grid<float> h(1, 1, 0.25f);
    // The last sample of the 9 × 9 map, found below at index 8 × 9 + 8 = 80.
    d.setHeights(8, 8, h);
    Grid3<float> w(1, 1, 2, 0.75f);
    d.setAlphamaps(3, 4, w);
    // Setting the same resolution again must not clear the data, while the change to 17 further
    // down does.
    d.setHeightmapResolution(9);
    d.setAlphamapResolution(8);
    EXPECT_FLOAT_EQ(d.heights()[80], 0.25f);
    EXPECT_FLOAT_EQ(d.alphamap(3, 4, 1), 0.75f);
    // Dropping a layer keeps the others' weights.
    d.setTerrainLayers({{"a.png", {1, 1}}});
    EXPECT_FLOAT_EQ(d.alphamap(3, 4, 0), 0.75f);
    EXPECT_EQ(d.alphamapLayers(), 1);
    d.setHeightmapResolution(17);
    EXPECT_FLOAT_EQ(d.getHeight(8, 8), 0.0f);
    // Trees of a kind that is removed go with it.
    d.setTreePrototypes({{"@A"}, {"@B"}});
    TreeInstance t0, t1;
    t1.prototypeIndex = 1;
    d.setTreeInstances({t0, t1});
    d.setTreePrototypes({{"@A"}});
    // Only t1, of kind 1, loses its prototype; t0 stays.
    EXPECT_EQ(d.treeInstances().size(), 1u);
}

TerrainData sample() {
    TerrainData d = ramp(9, {8, 5, 8}, 0.3f, 0.1f);
    d.setAlphamapResolution(8);
    d.setTerrainLayers({{"textures/terrain/sand.png", {4, 4}}, {"textures/terrain/grass.png", {8, 6}}});
    Grid3<float> w(8, 8, 2);
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x) {
            w.at(z, x, 0) = float(x) / 8;
            w.at(z, x, 1) = -0.5f * float(z);  // the covering rule can leave negatives
        }
    d.setAlphamaps(0, 0, w);
    d.setDetailResolution(8, 8);
    d.setDetailPrototypes({{"textures/terrain/grass_tuft.png"}});
    Grid<int> g(8, 8, 0);
    // Row 2 is z and column 5 is x, so the round-trip test reads this back as detail(5, 2, 0).
    g.at(2, 5) = 10;
    d.setDetailLayer(0, 0, 0, g);
    d.setTreePrototypes({{"@PalmTree"}, {"@Pine"}});
    TreeInstance t;
    // The position reaches past the terrain's edge in x, and the file has to keep it as it is.
    t.position = {-0.1f, 0.5f, 1.0f};
    t.widthScale = 0.6f;
    t.heightScale = 1.4f;
    t.color = {100, 200, 254, 255};
    t.prototypeIndex = 1;
    d.setTreeInstances({t, TreeInstance{}});
    return d;
}

TEST(TerrainFile, RoundTripKeepsEverything) {
    TerrainData d = sample();
    std::vector<std::uint8_t> bytes = encodeTerrain(d);
    TerrainData back;
    std::string err;
    ASSERT_TRUE(decodeTerrain(bytes.data(), bytes.size(), "t.terrain", back, &err)) << err;
    EXPECT_TRUE(back == d);
    EXPECT_EQ(back.detail(5, 2, 0), 10);
    EXPECT_EQ(back.treeInstances()[0].color, (Rgba8{100, 200, 254, 255}));

    // The process id keeps test runs going on at the same time from sharing a file.
    auto file = std::filesystem::temp_directory_path() / ("glom-terrain-" + std::to_string(getpid()) + ".terrain");
    ASSERT_TRUE(saveTerrainFile(d, file, &err)) << err;
    // A finished save must not leave its temporary file beside the real one.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    TerrainData loaded;
    ASSERT_TRUE(loadTerrainFile(file, loaded, &err)) << err;
    EXPECT_TRUE(loaded == d);
    std::filesystem::remove(file);
}

// Every prefix of a terrain file is refused (never read past its end), with the reason.
TEST(TerrainFile, RefusesEveryTruncation) {
    std::vector<std::uint8_t> bytes = encodeTerrain(sample());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        TerrainData out;
        std::string err;
        // A copy of exactly n bytes, so that a read past the cut also leaves the vector's memory,
        // where a memory checker can notice it.
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        ASSERT_FALSE(decodeTerrain(cut.data(), cut.size(), "cut.terrain", out, &err)) << n;
        EXPECT_NE(err.find("cut.terrain: "), std::string::npos) << err;
        EXPECT_NE(err.find("truncated"), std::string::npos) << n << ": " << err;
    }
}

TEST(TerrainFile, RefusesDamagedFilesNamingWhatIsWrong) {
    const std::vector<std::uint8_t> good = encodeTerrain(sample());
    // Writes the lowest byte first, whatever the machine's own byte order, to match the file.
    auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    };
    auto putF = [&](std::vector<std::uint8_t>& b, std::size_t at, float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        put32(b, at, v);
    };
    // Offsets of the header: magic 0, version 8, heightmap resolution 12, size 16..27,
    // alphamap resolution 28, layer count 32.
    const std::size_t heightsAt = good.size() - (81 + 8 * 8 * 2 + 8 * 8) * 4 - 2 * 36;
    // Offsets into the data count back from the end. Last come two trees of 36 bytes, before them
    // 64 detail counts, 128 layer weights and 81 heights of 4 bytes each, so heightsAt lies 1164
    // bytes before the end. In the same way, size - 36 is where the last tree starts, size - 4 is
    // its kind, and size - 76 is the last detail count. A change to sample() or to the format
    // moves these places.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    } cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "not a terrain file"},
        {"newer version", [&](auto& b) { put32(b, 8, 2); }, "version 2 is not supported"},
        {"tiny heightmap", [&](auto& b) { put32(b, 12, 1); }, "heightmap resolution 1"},
        {"huge heightmap", [&](auto& b) { put32(b, 12, 0x7fffffff); }, "heightmap resolution 2147483647"},
        {"negative size", [&](auto& b) { putF(b, 20, -1.0f); }, "size must be finite"},
        {"layer count", [&](auto& b) { put32(b, 32, 1000); }, "1000 texture layers"},
        // The first layer's name takes 4 + 25 bytes from offset 36; its tile size follows.
        {"infinite tile size", [&](auto& b) { putF(b, 36 + 4 + 25, std::numeric_limits<float>::infinity()); },
         "layer 0 has a tile size of inf x 4"},
        {"NaN tile size", [&](auto& b) { putF(b, 36 + 4 + 25 + 4, std::numeric_limits<float>::quiet_NaN()); },
         "layer 0 has a tile size of 4 x nan"},
        {"trailing byte", [](auto& b) { b.push_back(0); }, "trailing bytes"},
        {"height above 1", [&](auto& b) { putF(b, heightsAt, 1.5f); }, "a height of 1.5"},
        {"NaN height", [&](auto& b) { putF(b, heightsAt + 4, std::numeric_limits<float>::quiet_NaN()); }, "outside 0 to 1"},
        {"negative density", [&](auto& b) { put32(b, good.size() - 2 * 36 - 4, 0xffffffffu); }, "density of -1"},
        {"tree kind", [&](auto& b) { put32(b, good.size() - 4, 7); }, "a tree of kind 7 with 2 tree kinds"},
        {"tree position", [&](auto& b) { putF(b, good.size() - 36, std::numeric_limits<float>::infinity()); }, "not a finite"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = good;
        c.damage(b);
        // Filled beforehand, so the last check can show that a refused file leaves the target
        // wholly as it was, even when the error comes late in the data.
        TerrainData out = sample();
        const TerrainData before = out;
        std::string err;
        EXPECT_FALSE(decodeTerrain(b.data(), b.size(), "bad.terrain", out, &err)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_TRUE(out == before) << c.what << ": a refused file changed the data";
    }
}

// A ray is cast in growing pieces (4, 8, 16 ... units); ground exactly where one piece ends
// and the next begins must still be met.
TEST(TerrainComponent, RaysMeetFlatGroundWhereverTheirPiecesEnd) {
    World w;
    SceneObject& o = w.create("Flat");
    // Shifts the 16 × 16 field so that it spans -8 to 8 on both axes and lies under the rays at x
    // = 1, z = 2.
    o.transform().setPosition(Vec3(-8, 0, -8));
    auto& hc = o.addComponent<HeightfieldCollider>();
    hc.setHeights(5, std::vector<float>(25, 0.0f), Vec3(16, 4, 16));
    w.frame(1.0f / 60);
    // The pieces add up to 4, 12, 28, 60 and 124, so from these heights the ground lies exactly on
    // a joint; from 7.5 it falls inside the second piece.
    for (float from : {4.0f, 12.0f, 28.0f, 60.0f, 124.0f, 7.5f}) {
        RaycastHit hit;
        ASSERT_TRUE(physics(w).raycast(Vec3(1, from, 2), Vec3(0, -1, 0), &hit, 500)) << from;
        EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f) << from;
        EXPECT_NEAR(hit.distance, from, 1e-3f) << from;
    }
}

TEST(TerrainComponent, SceneNamesItsFileAndTheColliderGetsTheHeights) {
    auto dir = std::filesystem::temp_directory_path() / ("glom-terrain-scene-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Nine samples over 16 units are 2 apart, and the ramp rises 0.25 × 16 = 4, just the full
    // height of the terrain.
    TerrainData d = ramp(9, {16, 4, 16}, 0.25f, 0);
    std::string err;
    ASSERT_TRUE(saveTerrainFile(d, dir / "Hill.terrain", &err)) << err;
    auto writeScene = [&](const std::string& name, const std::string& file) {
        // The stream is a temporary that closes at the end of this statement, so the scene file is
        // complete before it is loaded. The collider entry names no heights of its own.
        std::ofstream(dir / (name + ".json")) << R"({"objects": [{"name": "Terrain", "tag": "Ground", "components": [
            {"type": "Terrain", "terrainData": ")" + file +
                                                     R"("}, {"type": "HeightfieldCollider"}]},
            {"name": "Probe", "position": [8, 20, 8], "components": [{"type": "SphereCollider"}]}]})";
    };
    writeScene("Hill", "Hill.terrain");
    writeScene("Missing", "Nope.terrain");
    writeScene("Escape", "../Hill.terrain");
    {
        // The inner scope ends the world before the folder it reads from is removed.
        World w;
        w.addSceneFolder(dir);
        ASSERT_TRUE(w.loadScene("Hill", &err)) << err;
        Terrain* t = activeTerrain(w);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->data() == d);
        auto* hc = w.find("Terrain")->getComponent<HeightfieldCollider>();
        // The scene gives the collider no resolution, so the 9 can only have come from the
        // terrain's file.
        EXPECT_EQ(hc->resolution(), 9);
        w.frame(1.0f / 60);
        // A ray straight down meets the ramp where it is drawn: 0.25 × 8 at x = 8.
        RaycastHit hit;
        ASSERT_TRUE(physics(w).raycast(Vec3(8, 20, 3), Vec3(0, -1, 0), &hit, 50));
        EXPECT_NEAR(hit.point.y, 2.0f, 0.05f);
        EXPECT_NEAR(t->sampleHeight(Vec3(8, 0, 3)), 2.0f, 1e-4f);
        // The lowest stretch, at the foot of the ramp, is met too.
        ASSERT_TRUE(physics(w).raycast(Vec3(0.2f, 20, 3), Vec3(0, -1, 0), &hit, 50));
        // The ramp is 0.25 × 0.2 = 0.05 high at this point.
        EXPECT_NEAR(hit.point.y, 0.05f, 0.05f);

        EXPECT_FALSE(w.loadScene("Missing", &err));
        EXPECT_NE(err.find("terrainData: terrain file 'Nope.terrain' is not in any scene folder"), std::string::npos) << err;
        EXPECT_FALSE(w.loadScene("Escape", &err));
        EXPECT_NE(err.find("must be a plain file name"), std::string::npos) << err;
        // Neither failed load may replace the active terrain, so the pointer taken earlier still
        // matches.
        EXPECT_EQ(activeTerrain(w), t);  // the running scene stays
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace glom
