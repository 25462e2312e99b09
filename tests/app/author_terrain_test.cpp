// glom-author terrain on a small island scene: it runs a generator on the scene's terrain,
// writes the scene and the terrain file back, and on any error names the scene, the object
// or the field and leaves both files as they were.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/terrain/terrain_data.h"

namespace glom {
namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind: its exit status and its standard output and error merged
// into one text.
struct Result {
    int status = 0;
    std::string out;
};

// Gives each test a fresh copy of the island scene in a scratch folder, so that edits the tool
// writes back never reach the shared test data.
class AuthorTerrain : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Leftovers under the same name are removed first, since copy_file fails when its
        // target exists.
        dir = fs::temp_directory_path() / ("glom-author-terrain-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(GLOM_TEST_DATA "/terrain/Island.json", dir / "Island.json");
        scene = (dir / "Island.json").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The shell splits args at blanks, so one string can carry several options, and a value with a
    // blank would need its own quotes. Output is read to its end before pclose, so the tool can't
    // block on a full pipe while this side waits for it to exit.
    Result author(const std::string& args) {
        std::string cmd = std::string(GLOM_AUTHOR_BINARY) + " terrain " + args + " 2>&1";
        Result r;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
        int st = pclose(p);
        // A run ended by a signal has no exit code; -1 matches none of the statuses the tests
        // expect.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }
    // Options in extra go before the word generate, where --set edits apply to the component just
    // named.
    Result generate(const std::string& component, const std::string& extra = "") {
        return author(scene + " --object Generators --component " + component + " " + extra + " generate");
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Reads the file from disk each time, so a test sees what the last run wrote. A failed load
    // fails the test but still returns the default-made data.
    TerrainData terrain() {
        TerrainData d;
        std::string err;
        EXPECT_TRUE(loadTerrainFile(dir / "Island.terrain", d, &err)) << err;
        return d;
    }
    nlohmann::json sceneJson() { return nlohmann::json::parse(read(scene)); }
    // Returns a copy, because the parsed scene is local to this call. With no such component under
    // Generators the result is JSON null, and the checks on its values then fail.
    nlohmann::json component(const std::string& type) {
        nlohmann::json s = sceneJson();
        for (auto& o : s["objects"])
            if (o["name"] == "Generators")
                for (auto& c : o["components"])
                    if (c["type"] == type) return c;
        return nullptr;
    }

    fs::path dir;
    std::string scene;
};

// Heights come first, then the three other generators, each in a process of its own. What a later
// one needs from an earlier one must therefore come from the files.
TEST_F(AuthorTerrain, GeneratorsRunInTurnAndTheirResultsAreWritten) {
    Result r = generate("HeightsGenerator");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("terrain: 64 x 12 x 64 world units, heightmap 65 samples a side"), std::string::npos) << r.out;
    EXPECT_EQ(terrain().heightmapResolution(), 65);
    for (const char* c : {"TexturesGenerator", "GrassGenerator", "TreeGenerator"}) {
        r = generate(c);
        ASSERT_EQ(r.status, 0) << c << ": " << r.out;
    }
    // r holds the output of the last run of the loop, which is TreeGenerator's.
    EXPECT_NE(r.out.find(" trees were created"), std::string::npos) << r.out;
    TerrainData d = terrain();
    EXPECT_EQ(d.alphamapLayers(), 3);
    EXPECT_EQ(d.detailPrototypes().size(), 1u);
    EXPECT_FALSE(d.treeInstances().empty());
    EXPECT_EQ(d.treePrototypes()[0].prefab, "@Palm");
    // A finished run must leave no temporary file beside the scene or the terrain.
    EXPECT_FALSE(fs::exists(dir / "Island.terrain.tmp"));
    EXPECT_FALSE(fs::exists(dir / "Island.json.tmp"));

    r = author(scene + " preview --out " + (dir / "island.png").string() + " --pixels 128");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("(128 x 128)"), std::string::npos) << r.out;
    std::string png = read(dir / "island.png");
    ASSERT_GT(png.size(), 100u);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");

    // Clearing one generator must take away its own results only: the trees go, the three texture
    // layers remain.
    r = author(scene + " --object Generators --component TreeGenerator clear");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(terrain().treeInstances().empty());
    EXPECT_EQ(terrain().alphamapLayers(), 3);  // the other layers stay
}

TEST_F(AuthorTerrain, SetEditsRunTheSettingsCheckAndAreKeptInTheScene) {
    // Two of the values are out of range on purpose: Width 0 is raised to 1 and Scale -3 to
    // 0.0001. The run still succeeds and prints the corrected values.
    Result r = generate("HeightsGenerator", "--set Width=0 --set Scale=-3 --set Randomize=true");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("HeightsGenerator.Width = 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("HeightsGenerator.Scale = 0.0001"), std::string::npos) << r.out;
    nlohmann::json c = component("HeightsGenerator");
    EXPECT_EQ(c["Width"], 1);
    EXPECT_TRUE(c["Randomize"].get<bool>());
    // The offset the generation drew is written back; unrelated settings stay out.
    EXPECT_NE(c["Offset"].get<double>(), 100.0);
    EXPECT_FALSE(c.contains("AutoUpdate"));
    // The corrected Width reached the generator too: one cell has a sample at each end, so 2 a
    // side, as 64 units gave 65 in the first test.
    EXPECT_EQ(terrain().heightmapResolution(), 2);
}

TEST_F(AuthorTerrain, ErrorsNameWhatIsWrongAndLeaveTheFilesAlone) {
    // A good run first, so that a terrain file exists to compare with after each failure.
    ASSERT_EQ(generate("HeightsGenerator").status, 0);
    const std::string sceneBefore = read(scene), terrainBefore = read(dir / "Island.terrain");
    // Status 2 stands for a command line that can't be understood, 1 for a well-formed one that
    // fails on the scene, a field or the generator. The message need only occur somewhere in the
    // output.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {scene + " --object Nowhere --component HeightsGenerator generate", 1, "Island.json: no object at path 'Nowhere'"},
        {scene + " --object Generators --component RunAway generate", 1, "object 'Generators' has no RunAway component"},
        {scene + " --object Generators --component HeightsGenerator --set Widht=3 generate", 1,
         "Generators (HeightsGenerator): no field 'Widht'"},
        {scene + " --object Generators --component HeightsGenerator --set Width=wide generate", 1,
         "Generators.HeightsGenerator.Width: expected an integer"},
        {scene + " --object Generators --component TexturesGenerator --set textures=null generate", 1,
         "Generators (TexturesGenerator): Generate failed: Textures list not setted"},
        {scene + " --object Generators --component HeightsGenerator --set HeightCurve=[] generate", 1,
         "Generate failed: HeightCurve has no keys"},
        {scene + " --object Generators --component HeightsGenerator", 2, "say generate, clear, preview or place"},
        {scene + " --object Generators generate", 2, "generate needs --object PATH and --component TYPE"},
        {scene + " preview", 2, "preview needs --out FILE.png"},
        {scene + " preview --out x.png --pixels lots", 2, "--pixels needs a whole number from 16 to 4096, not 'lots'"},
        {scene + " preview --out x.png --pixels 9", 2, "--pixels needs a whole number from 16 to 4096, not '9'"},
        {(dir / "Missing.json").string() + " preview --out x.png", 1, "Missing.json: cannot be read"},
        {scene + " --object Generators --component HeightsGenerator generate --bogus", 2, "unknown option '--bogus'"},
    };
    // The cases share one folder and rely on each failure changing nothing. The byte comparison
    // after every case therefore also guards the starting point of the next one.
    for (const Case& c : cases) {
        Result r = author(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_EQ(read(scene), sceneBefore) << c.args;
        EXPECT_EQ(read(dir / "Island.terrain"), terrainBefore) << c.args;
        EXPECT_FALSE(fs::exists(dir / "Island.json.tmp"));
    }
    // A damaged terrain file is refused with its name, and stays as it was for a look.
    std::ofstream(dir / "Island.terrain", std::ios::binary | std::ios::trunc) << "GLTERR";
    Result r = generate("HeightsGenerator");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Island.terrain: truncated"), std::string::npos) << r.out;
    EXPECT_EQ(read(dir / "Island.terrain"), "GLTERR");
}

// Adds a box at the middle of the terrain, generates the heights and lets the tool place it. The
// expected height is then worked out from the terrain file on its own.
TEST_F(AuthorTerrain, PlaceLiftsObjectsOntoTheSurface) {
    nlohmann::json s = sceneJson();
    nlohmann::json box = {{"name", "Box"}, {"position", {32, 0.5, 32}}};
    box["components"] = nlohmann::json::array({{{"type", "BoxCollider"}}});
    nlohmann::json things = {{"name", "Things"}};
    things["children"] = nlohmann::json::array({box});
    s["objects"].push_back(things);
    // The stream is a temporary that closes at the end of this statement, so the whole scene is on
    // disk before the tool opens it.
    std::ofstream(scene) << s.dump();
    ASSERT_EQ(generate("HeightsGenerator").status, 0);
    Result r = author(scene + " --object Things place");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("placed 1 object(s) under Things"), std::string::npos) << r.out;
    TerrainData d = terrain();
    // The start value lies above any height of this terrain, so the first sample replaces it. The
    // corners lie half a unit from the centre at 32, so x and z are 31.5 or 32.5, divided by 64 to
    // give the 0 to 1 position the lookup takes.
    float lowest = 1e9f;
    for (int dx : {-1, 1})
        for (int dz : {-1, 1}) lowest = std::min(lowest, d.getInterpolatedHeight((32 + 0.5f * dx) / 64, (32 + 0.5f * dz) / 64));
    // The centre counts as well, since the ground there may lie lower than at the four corners.
    lowest = std::min(lowest, d.getInterpolatedHeight(0.5f, 0.5f));
    nlohmann::json after = sceneJson();
    for (auto& o : after["objects"])
        if (o["name"] == "Things") {
            // The box began at height 0.5 and is lifted by the lowest sample: with a lowest ground
            // of 3 it would end at 3.5. The tolerance allows for float heights stored as decimal
            // text.
            EXPECT_NEAR(o["children"][0]["position"][1].get<double>(), 0.5 + lowest, 1e-3);
        }
}

}  // namespace
}  // namespace glom
