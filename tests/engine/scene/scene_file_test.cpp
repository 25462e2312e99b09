// Scene files: what a level designer writes, and what a broken file gets back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

struct PriceEntry {
    std::string item;
    int price = 0;
    static void describe(RecordFields<PriceEntry>& r) {
        r.field("item", &PriceEntry::item);
        r.field("price", &PriceEntry::price);
    }
};

class Settings : public Component {
public:
    Settings() { setHooks(kHookNone); }
    int count = 3;
    float speed = 1.5f;
    Vec3 offset{0, 1, 0};
    std::string title = "untitled";
    Curve fade;
    Ref<SceneObject> other;
    Ref<Transform> holder;
    Ref<Settings> peer;
    std::vector<Ref<SceneObject>> spawnPoints;
    std::vector<PriceEntry> prices;
};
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
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("glom-scenes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        world.addSceneFolder(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }

    std::filesystem::path dir;
    World world;
};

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
    EXPECT_EQ(world.findAllWithTag("Sticky1").size(), 1u);
}

TEST_F(SceneFiles, BrokenFilesAreRefusedWithTheirPathAndTheRunningSceneStays) {
    write("Good", R"({"objects": [{"name": "Keeper"}]})");
    ASSERT_TRUE(world.loadScene("Good"));
    struct Case {
        const char* text;
        const char* mustMention;
    };
    const Case cases[] = {
        {R"({"objects": [ {"name": "A", })", "Broken.json"},
        {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})", "NoSuchThing"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "cuont": 1}]}]})", "$.objects[0].components[0].cuont"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "count": "many"}]}]})", "$.objects[0].components[0].count"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "other": "Nowhere"}]}]})", "Nowhere"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B"}, {"name": "B"}]},
                         {"name": "C", "components": [{"type": "TestSettings", "other": "A/B"}]}]})", "ambiguous"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "prices": [{"item": 3}]}]}]})", "prices[0].item"},
        {R"({"objects": [{"name": "A", "components": [{"type": "TestSettings", "fade": [[0]]}]}]})", "fade[0]"},
        {R"({"objects": [{"name": "A", "colour": "red"}]})", "colour"},
    };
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

TEST_F(SceneFiles, LoadingReplacesTheSceneButKeepsPersistentObjects) {
    write("One", R"({"objects": [{"name": "Menu"}, {"name": "Music"}]})");
    write("Two", R"({"objects": [{"name": "Level"}]})");
    ASSERT_TRUE(world.loadScene("One"));
    world.dontDestroyOnLoad(*world.find("Music"));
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
