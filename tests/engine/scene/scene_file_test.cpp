// Scene files: what a level designer writes, and what a broken file gets back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

// Scene loading is tested here through World: a test writes JSON into its own temporary folder,
// which SetUp registers as a scene folder, loads it by name, and checks the built objects or the
// error text. The component Settings is registered as "TestSettings", and its registered names are
// the JSON keys that reach its C++ members, including lists of the record PriceEntry. The refusal
// tests load a small good scene first, so that a failed load can be seen to leave it running.
struct PriceEntry {
    std::string item;
    int price = 0;
    static void describe(RecordFields<PriceEntry>& r) {
        r.field("item", &PriceEntry::item);
        r.field("price", &PriceEntry::price);
    }
};

// Holds one field of each kind the loader has to convert: numbers, a vector, text, a curve,
// references, and lists of references and records. The initial values matter, because a key left
// out of the JSON must leave them as they are; kLevel omits "speed" and the test expects 1.5.
class Settings : public Component {
public:
    Settings() { setHooks(kHookNone); }
    int count = 3;
    float speed = 1.5f;
    Vec3 offset{0, 1, 0};
    std::string title = "untitled";
    Curve fade;
    // A reference is written in JSON as an object's path, and the type of the Ref decides what it
    // ends up pointing at: the object itself, its Transform, or the Settings component on it.
    Ref<SceneObject> other;
    Ref<Transform> holder;
    Ref<Settings> peer;
    std::vector<Ref<SceneObject>> spawnPoints;
    std::vector<PriceEntry> prices;
};
// Being a namespace-scope object, this registers the type during static initialisation, before a
// test can load a file that names it. The strings are both the accepted keys and the names that
// error paths show, so renaming one means changing the JSON texts below as well.
const TypeRegistration<Settings> settingsReg("TestSettings", [](auto& t) {
    t.field("count", &Settings::count);
    t.field("speed", &Settings::speed);
    t.field("offset", &Settings::offset);
    t.field("title", &Settings::title);
    t.field("fade", &Settings::fade);
    t.field("other", &Settings::other);
    t.field("holder", &Settings::holder);
    t.field("peer", &Settings::peer);
    t.field("spawnPoints", &Settings::spawnPoints);
    t.field("prices", &Settings::prices);
});

class SceneFiles : public ::testing::Test {
protected:
    // The test's name is part of the folder's name, so tests of one run don't see each other's
    // files. The folder has to exist before write() is called, since std::ofstream creates files
    // but no directories.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("glom-scenes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        world.addSceneFolder(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before the next line loads it. Writing a name again replaces the file, which the case loops
    // rely on.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }

    std::filesystem::path dir;
    World world;
};

// Ball stands before Level yet refers to "Level/Spawn A" and to Level's component, so references
// can only be resolved once the later objects exist too. The single number in "scale": 2 stands
// for all three axes, and a leading "@" in a path names a template.
const char* kLevel = R"({
  "objects": [
    {"name": "Ball", "tag": "StickyBall", "position": [1, 2, 3], "scale": 2,
     "components": [{"type": "TestSettings", "count": 7, "title": "ball",
                     "other": "Level/Spawn A", "holder": "Ball/Holder", "peer": "Level",
                     "fade": [[0, 0, 0, 1], [1, 1, 1, 0]],
                     "spawnPoints": ["Level/Spawn A", "Level/Spawn B"],
                     "prices": [{"item": "red", "price": 50}, {"item": "gold", "price": 200}]}],
     "children": [{"name": "Holder"}]},
    {"name": "Level", "active": true, "components": [{"type": "TestSettings"}],
     "children": [{"name": "Spawn A", "position": [5, 0, 0]}, {"name": "Spawn B", "active": false}]}
  ],
  "templates": [{"name": "Crate", "tag": "Sticky1", "components": [{"type": "TestSettings", "other": "@Crate"}]}]
})";

TEST_F(SceneFiles, LoadsObjectsSettingsReferencesCurvesAndRecords) {
    write("Level", kLevel);
    std::string err;
    ASSERT_TRUE(world.loadScene("Level", &err)) << err;
    EXPECT_EQ(world.sceneName(), "Level");
    auto* ball = world.find("Ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->tag(), "StickyBall");
    EXPECT_EQ(ball->transform().localScale(), Vec3(2, 2, 2));
    auto* s = ball->getComponent<Settings>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 7);
    EXPECT_FLOAT_EQ(s->speed, 1.5f);  // construction default kept
    EXPECT_EQ(s->other.get(), world.find("Level/Spawn A"));
    EXPECT_EQ(&s->holder->object(), world.find("Ball/Holder"));
    EXPECT_EQ(s->peer.get(), world.find("Level")->getComponent<Settings>());
    ASSERT_EQ(s->spawnPoints.size(), 2u);
    // Spawn B is written with "active": false, and a reference must still find it.
    EXPECT_FALSE(s->spawnPoints[1]->activeInHierarchy());
    ASSERT_EQ(s->prices.size(), 2u);
    EXPECT_EQ(s->prices[1].item, "gold");
    EXPECT_EQ(s->prices[1].price, 200);
    EXPECT_FLOAT_EQ(s->fade.evaluate(-1), 0);  // clamped outside the keys
    EXPECT_FLOAT_EQ(s->fade.evaluate(2), 1);
    EXPECT_NEAR(s->fade.evaluate(0.5f), 0.5f, 0.05f);

    auto* crate = world.find("@Crate");
    ASSERT_NE(crate, nullptr);
    auto& copy = world.instantiate(*crate, Vec3(0, 0, 9), Quat(1, 0, 0, 0));
    EXPECT_EQ(copy.getComponent<Settings>()->other.get(), &copy);  // a self-reference follows the copy
    // The template carries the tag Sticky1 as well, so a count of one shows that the lookup
    // returns the copy and leaves the template out.
    EXPECT_EQ(world.findAllWithTag("Sticky1").size(), 1u);
}

TEST_F(SceneFiles, BrokenFilesAreRefusedWithTheirPathAndTheRunningSceneStays) {
    write("Good", R"({"objects": [{"name": "Keeper"}]})");
    ASSERT_TRUE(world.loadScene("Good"));
    struct Case {
        const char* text;
        const char* mustMention;
    };
    // Each text has one mistake, paired with the part of the message that lets a designer find it:
    // a type name, a full JSON path, or the reference that could not be resolved. In the
    // "ambiguous" case A has two children named B, so the path "A/B" fits both.
    const Case cases[] = {
        {R"({"objects": [ {"name": "A", })", "Broken.json"},
        {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})", "NoSuchThing"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "cuont": 1}]}]})",
         "$.objects[0].components[0].cuont"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "count": "many"}]}]})",
         "$.objects[0].components[0].count"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "other": "Nowhere"}]}]})", "Nowhere"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B"}, {"name": "B"}]},
                         {"name": "C", "components": [{"type": "TestSettings", "other": "A/B"}]}]})",
         "ambiguous"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "prices": [{"item": 3}]}]}]})", "prices[0].item"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "fade": [[0]]}]}]})", "fade[0]"},
        {R"({"objects": [{"name": "A", "colour": "red"}]})", "colour"},
    };
    // Good stays loaded through the whole loop, so the last two checks of each round also show
    // that no earlier refusal damaged the running scene.
    for (const Case& c : cases) {
        write("Broken", c.text);
        std::string err;
        EXPECT_FALSE(world.loadScene("Broken", &err)) << c.text;
        EXPECT_NE(err.find("Broken.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.mustMention), std::string::npos) << "error: " << err << "\nfor: " << c.text;
        EXPECT_EQ(world.sceneName(), "Good");
        EXPECT_NE(world.find("Keeper"), nullptr);
    }
    std::string err;
    EXPECT_FALSE(world.loadScene("Missing", &err));
    EXPECT_NE(err.find("Missing"), std::string::npos) << err;
}

// Levels of megabytes are read in pieces, their paths written into reused buffers and their
// trees freed apart: back-to-back loads of large files give the objects and, for a mistake deep
// inside, the full path of the field, exactly as a small file does.
TEST_F(SceneFiles, LargeLevelsLoadOneAfterAnotherAndNameTheirMistakesByFullPath) {
    // Builds `groups` groups of `each` children, every child with two components. Only the second
    // component of the very last child is replaced by `odd`, so whatever is being tested sits at
    // the far end of the text.
    auto level = [](int groups, int each, const std::string& odd) {
        std::string t = R"({"objects": [{"name": "Level", "children": [)";
        for (int g = 0; g < groups; ++g) {
            // The std::string around the conditional is needed: without it this would add two
            // plain character pointers, which does not compile.
            t += std::string(g ? "," : "") + R"({"name": "G)" + std::to_string(g) + R"(", "children": [)";
            for (int i = 0; i < each; ++i) {
                t += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) +
                     R"(", "position": [1, 2, 3], "components": [)";
                t += R"({"type": "TestSettings", "count": 1, "title": "some padding to make the file large"},)";
                t += (g == groups - 1 && i == each - 1 ? odd : std::string(R"({"type": "TestSettings", "count": 2})")) + "]}";
            }
            t += "]}";
        }
        return t + "]}]}";
    };
    const std::string good = level(3, 4000, R"({"type": "TestSettings", "count": 3})");
    ASSERT_GT(good.size(), 2u << 20);
    write("BigA", good);
    write("BigB", level(2, 5000, R"({"type": "TestSettings", "count": 4})"));
    write("BigBroken", level(3, 4000, R"({"type": "TestSettings", "cuont": 3})"));
    // Two rounds make each load follow one of a different outcome or shape: BigA, the broken file,
    // BigB, then BigA again. State left over from one load would show up in the next.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(world.loadScene("BigA"));
        ASSERT_NE(world.find("Level/G2/C3999"), nullptr);
        // The first component of every child has count 1, so back() is needed to reach the one
        // that tells the files apart: 3 in BigA, 4 in BigB.
        EXPECT_EQ(world.find("Level/G2/C3999")->getComponents<Settings>().back()->count, 3);
        std::string err;
        EXPECT_FALSE(world.loadScene("BigBroken", &err));
        // With 3 groups of 4000 children the last child is children[2].children[3999], and its odd
        // component is the second, components[1]. The colon after the key pins the end of the
        // path.
        EXPECT_NE(err.find("BigBroken.json: $.objects[0].children[2].children[3999].components[1].cuont: "), std::string::npos)
            << err;
        EXPECT_EQ(world.sceneName(), "BigA");
        ASSERT_TRUE(world.loadScene("BigB"));
        EXPECT_EQ(world.find("Level/G1/C4999")->getComponents<Settings>().back()->count, 4);
        // BigB has just the groups G0 and G1, so finding a G2 would mean that objects of BigA were
        // left behind.
        EXPECT_EQ(world.find("Level/G2"), nullptr);
    }
}

// A large level's objects are built while its later parts are still being parsed. A part that is
// not JSON still makes the whole text's own error the answer: over a mistake the builder met
// earlier, in a value it never reads, and in a repeated key's value that the last one replaces.
// Of a repeated key the last value is the one built, as a whole parse keeps it.
TEST_F(SceneFiles, ALargeLevelBuiltWhileItIsReadAnswersAsTheWholeTextWould) {
    write("Good", R"({"objects": [{"name": "Keeper"}]})");
    ASSERT_TRUE(world.loadScene("Good"));
    // `first` goes in the first object, `last` in the last one.
    auto objects = [](const std::string& first, const std::string& last) {
        std::string t = R"([{"name": "Level", "children": [)";
        for (int g = 0; g < 3; ++g) {
            t += std::string(g ? "," : "") + R"({"name": "G)" + std::to_string(g) + R"(", "children": [)";
            for (int i = 0; i < 3000; ++i) {
                // Both insertions bring their own leading comma, so an empty one leaves the object
                // valid. `first` lands in G0/C0 and `last` in G2/C2999, as far apart as the text
                // allows.
                std::string extra = g == 0 && i == 0 ? first : g == 2 && i == 2999 ? last : "";
                t += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) + R"(", "position": [1, 2, 3])" + extra +
                     R"(, "components": [{"type": "TestSettings", "title": "padding to make the file large"}]})";
            }
            t += "]}";
        }
        return t + "]}]";
    };
    const std::string plain = objects("", "");
    ASSERT_GT(plain.size(), 1u << 20);
    // 1e400 is well-formed as a number but beyond the range of a double, whose largest value is
    // about 1.8e308, so the parser itself refuses it.
    const std::string overflow = R"(, "scale": [1, 1e400, 1])";
    struct Case {
        std::string text;
        const char* path;  // where the error is, or nullptr: loads
        const char* mention;
    };
    // In order: a builder's mistake in the first object loses to the parse error in the last one;
    // a bad number under the top-level "name" counts although it builds nothing; a bad number
    // inside the first "objects" counts although a second "objects" replaces it; with nothing
    // wrong in the JSON the unknown key is reported after all; and a valid repeated key loads its
    // last value. The loading case has to stay last, because it replaces the scene whose Keeper
    // the refused cases look for.
    const Case cases[] = {
        {R"({"objects": )" + objects(R"(, "cuont": 1)", overflow) + "}", "$.objects[0].children[2].children[2999].scale[1]",
         "not valid JSON"},
        {R"({"name": 1e400, "objects": )" + plain + "}", "$.name", "not valid JSON"},
        {R"({"objects": )" + objects("", overflow) + R"(, "objects": [{"name": "Second"}]})",
         "$.objects[0].children[2].children[2999].scale[1]", "not valid JSON"},
        {R"({"objects": )" + objects(R"(, "cuont": 1)", "") + "}", "$.objects[0].children[0].children[0].cuont", "unknown key"},
        {R"({"objects": )" + plain + R"(, "objects": [{"name": "Second"}]})", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The texts are over a megabyte long, so a failure prints just their two ends, which is
        // where the cases differ most visibly.
        SCOPED_TRACE(c.text.substr(0, 80) + " ... " + c.text.substr(c.text.size() - 80));
        write("Big", c.text);
        std::string err;
        if (!c.path) {
            ASSERT_TRUE(world.loadScene("Big", &err)) << err;
            EXPECT_NE(world.find("Second"), nullptr);
            EXPECT_EQ(world.find("Level"), nullptr) << "the first of a repeated key is replaced";
            continue;
        }
        EXPECT_FALSE(world.loadScene("Big", &err));
        // rfind with position 0 can match only at the very start, so the message must begin with
        // the file's path followed at once by the JSON path.
        EXPECT_EQ(err.rfind((dir / "Big.json").string() + ": " + c.path + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
        EXPECT_NE(world.find("Keeper"), nullptr) << "the running scene stays";
    }
}

// Inputs a fuzzer found: each is refused naming the file and the JSON path, nothing crashes,
// hangs or reads outside what it was given, and the running scene stays.
TEST_F(SceneFiles, HostileFilesAreRefusedWithFileAndPathAndTheRunningSceneStays) {
    write("Good", R"({"objects": [{"name": "Keeper"}]})");
    ASSERT_TRUE(world.loadScene("Good"));
    // Each level adds an object and its "children" array, so the JSON depth is 2 + 2 * depth. One
    // level past the object limit of 64 gives 2 + 2 * 65 = 132, still under the JSON limit of 200,
    // so it is the object limit that answers.
    auto nestedObjects = [](int depth) {
        std::string s = R"({"objects": [)";
        for (int i = 0; i < depth; ++i) s += R"({"name": "N", "children": [)";
        for (int i = 0; i < depth; ++i) s += "]}";
        return s + "]}";
    };
    // The key "x" is unknown too, but the expected error is the nesting one, so the depth has to
    // be checked before the keys are.
    auto nestedArrays = [](int depth) {
        return R"({"objects": [{"name": "A", "x": )" + std::string(depth, '[') + std::string(depth, ']') + "}]}";
    };
    // `comp` is pasted inside the array brackets, so it may hold several components separated by
    // commas.
    auto crate = [](const std::string& comp) { return R"({"objects": [{"name": "Crate", "components": [)" + comp + "]}]}"; };
    struct Case {
        std::string text;
        const char* path;     // the JSON path the error names
        const char* mention;  // and what it says
    };
    // Many values are chosen to slip past a check made too late. 1e39 fits a double but not a
    // float, whose largest value is about 3.4e38, so it turns infinite when narrowed. 4294967296
    // is 2^32 and would wrap to 0 in 32 bits, a valid layer and count, so the range must be tested
    // on the wide value. "textures/../../secret.png" starts inside the assets but climbs one
    // folder above them.
    const Case cases[] = {
        {nestedObjects(kMaxObjectDepth + 1), ".children", "nested deeper than 64"},
        {nestedArrays(5000), "$.objects[0].x[0][0]", "nested deeper than 200"},
        {nestedArrays(100000), "...", "nested deeper than 200"},
        {R"({"objects": [{"name": "A", "position": [0, 1e400, 0]}]})", "$.objects[0].position[1]", "1e400"},
        {R"({"objects": [{"name": "A", "position": [0, 1e39, 0]}]})", "$.objects[0].position", "finite"},
        {R"({"objects": [{"name": "A", "scale": 1e39}]})", "$.objects[0].scale", "finite"},
        {R"({"objects": [{"name": "A", "scale": 0}]})", "$.objects[0].scale", "above 0"},
        {R"({"objects": [{"name": "A", "scale": [1, -1, 1]}]})", "$.objects[0].scale", "above 0"},
        {R"({"objects": [{"name": "A", "layer": 4294967296}]})", "$.objects[0].layer", "0-31"},
        {R"({"objects": [{"name": "A", "layer": -4294967296}]})", "$.objects[0].layer", "0-31"},
        {crate(R"({"type": "TestSettings", "count": 4294967296})"), ".components[0].count", "integer from"},
        {crate(R"({"type": "TestSettings", "speed": 1e39})"), ".components[0].speed", "finite"},
        {crate(R"({"type": "TestSettings", "fade": [[0, 1], [1, 1e39]]})"), ".components[0].fade[1]", "finite"},
        {crate(R"({"type": "BoxCollider2D", "size": [0, 0]})"), ".components[0].size", "from 0.01 to 100000"},
        {crate(R"({"type": "BoxCollider2D", "size": [1e-9, 1]})"), ".components[0].size", "0.01"},
        {crate(R"({"type": "CircleCollider2D", "radius": 1e30})"), ".components[0].radius", "100000"},
        {crate(R"({"type": "BoxCollider2D", "offset": [1e30, 0]})"), ".components[0].offset", "100000"},
        {crate(R"({"type": "SphereCollider", "radius": 1e30})"), ".components[0].radius", "1e+06"},
        {crate(R"({"type": "BoxCollider", "center": [0, -1e9, 0]})"), ".components[0].center", "1e+06"},
        {crate(R"({"type": "Rigidbody", "mass": 1e39}, {"type": "SphereCollider"})"), ".components[0].mass", "1e+06"},
        {crate(R"({"type": "Rigidbody", "mass": 1e20}, {"type": "SphereCollider"})"), ".components[0].mass", "1e+06"},
        {crate(R"({"type": "ParticleSystem", "count": 2147483647})"), ".components[0].count", "100000"},
        {crate(R"({"type": "ParticleSystem", "lifetime": -1})"), ".components[0].lifetime", "from 0"},
        {crate(R"({"type": "MeshRenderer", "material": {"texture": "../../../../etc/passwd"}})"), ".material.texture",
         "inside the assets"},
        {crate(R"({"type": "MeshRenderer", "material": {"texture": "/etc/passwd"}})"), ".material.texture", "inside the assets"},
        {crate(R"({"type": "Image", "texture": "textures/../../secret.png"})"), ".components[0].texture", "inside the assets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 160));
        write("Hostile", c.text);
        std::string err;
        EXPECT_FALSE(world.loadScene("Hostile", &err));
        EXPECT_EQ(err.rfind((dir / "Hostile.json").string() + ": $", 0), 0u) << err;
        EXPECT_NE(err.find(c.path), std::string::npos) << err;
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
        // A path through thousands of nested arrays would otherwise fill the message; the
        // 100000-deep case expects "..." in it.
        EXPECT_LT(err.size(), 400u) << "a deep path is shortened";
        EXPECT_EQ(world.sceneName(), "Good");
        EXPECT_NE(world.find("Keeper"), nullptr);
    }
    // Edge values the levels use on purpose still load.
    write("Edges", nestedObjects(kMaxObjectDepth));
    EXPECT_TRUE(world.loadScene("Edges"));
    // Values right at the bounds: 0.01 and 100000 are allowed sizes for the 2D box, while a 3D box
    // may have a side of 0. The two dots in "a..b.png" are part of a file name and not a step to
    // the parent folder.
    write("Edges", crate(R"({"type": "Rigidbody", "mass": 0, "isKinematic": true}, {"type": "BoxCollider", "size": [0, 1, 1]},
                            {"type": "ParticleSystem", "count": 0, "lifetime": 0}, {"type": "BoxCollider2D", "size": [0.01, 100000]},
                            {"type": "MeshRenderer", "material": {"texture": "textures/a..b.png"}})"));
    std::string err;
    EXPECT_TRUE(world.loadScene("Edges", &err)) << err;
}

// A scene name names a file in the scene folders, never a path out of them.
TEST_F(SceneFiles, SceneNamesArePlainNames) {
    write("Good", R"({"objects": [{"name": "Keeper"}]})");
    std::filesystem::create_directories(dir / "sub");
    // The file exists and is valid, so "sub/Inner" can be refused only for its name and not
    // because nothing was found.
    std::ofstream(dir / "sub" / "Inner.json") << R"({"objects": [{"name": "Inner"}]})";
    ASSERT_TRUE(world.loadScene("Good"));
    const std::string absolute = (dir / "Good").string();
    // ".." has no separator and the empty name has no characters at all, so looking for slashes
    // alone would not catch them. `absolute` points at the existing Good.json, without its
    // extension.
    for (const std::string& name : {std::string("../Good"), std::string("sub/Inner"), std::string("sub\\Inner"),
                                    std::string(".."), std::string(), std::string("/etc/passwd"), absolute}) {
        std::string err;
        EXPECT_FALSE(world.loadScene(name, &err)) << name;
        EXPECT_NE(err.find("must not be empty nor hold"), std::string::npos) << err;
        EXPECT_NE(world.find("Keeper"), nullptr);
    }
}

// The text of a scene file loads under the same rules as the file: the name stays a plain name, a
// broken text is refused naming the file it stands for, and the running scene stays.
TEST_F(SceneFiles, ATextLoadsAsItsFileUnderTheSameRules) {
    std::string err;
    ASSERT_TRUE(world.loadSceneFromText("Level", kLevel, "given/Level.json", &err)) << err;
    EXPECT_EQ(world.sceneName(), "Level");
    auto* s = world.find("Ball")->getComponent<Settings>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->other.get(), world.find("Level/Spawn A"));
    EXPECT_EQ(s->prices.size(), 2u);

    // Two bad texts under a plain name, then two bad names with a valid text, so each refusal has
    // a single cause and the loop can tell which message to expect.
    const std::pair<std::string, std::string> refused[] = {
        {"Broken", R"({"objects": [ {"name": "A", })"},
        {"Broken", R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "count": "many"}]}]})"},
        {"../Level", R"({"objects": []})"},
        {"", R"({"objects": []})"},
    };
    for (const auto& [name, text] : refused) {
        // Emptied each round, so that a message from the previous case cannot satisfy the checks
        // of this one.
        err.clear();
        EXPECT_FALSE(world.loadSceneFromText(name, text, "given/Broken.json", &err)) << text;
        if (name == "Broken")
            EXPECT_EQ(err.rfind("given/Broken.json: ", 0), 0u) << err;
        else
            EXPECT_NE(err.find("must not be empty nor hold"), std::string::npos) << err;
        EXPECT_EQ(world.sceneName(), "Level");
        EXPECT_NE(world.find("Ball"), nullptr);
    }
}

TEST_F(SceneFiles, LoadingReplacesTheSceneButKeepsPersistentObjects) {
    write("One", R"({"objects": [{"name": "Menu"}, {"name": "Music"}]})");
    write("Two", R"({"objects": [{"name": "Level"}]})");
    ASSERT_TRUE(world.loadScene("One"));
    world.dontDestroyOnLoad(*world.find("Music"));
    // The Ref empties itself when its object is destroyed, so it can be asked about Menu after the
    // load, when a plain pointer would dangle.
    Ref<SceneObject> menu(world.find("Menu"));
    world.requestSceneLoad("Two");
    EXPECT_EQ(world.sceneName(), "One");  // only at the end of the frame
    world.frame(0.02f);
    EXPECT_EQ(world.sceneName(), "Two");
    EXPECT_FALSE(menu.get());
    EXPECT_NE(world.find("Music"), nullptr);
    EXPECT_NE(world.find("Level"), nullptr);
}

TEST_F(SceneFiles, LaterFoldersOverrideEarlierOnes) {
    // SetUp has already added `dir`, so this folder is the later one. Lying inside `dir`, it is
    // removed by TearDown along with the rest.
    auto other = dir / "override";
    std::filesystem::create_directories(other);
    write("Same", R"({"objects": [{"name": "FromFirst"}]})");
    std::ofstream(other / "Same.json") << R"({"objects": [{"name": "FromSecond"}]})";
    world.addSceneFolder(other);
    ASSERT_TRUE(world.loadScene("Same"));
    EXPECT_NE(world.find("FromSecond"), nullptr);
}

}  // namespace
}  // namespace glom
