// The spawner's schedule, its limit and log lines, and spawn points switched on and off by the
// ball and by the activation volume that travels with it.
#include <algorithm>

#include "tests/game/creatures/creature_scene.h"

namespace glom::creaturetest {
namespace {

// A test calls loadLevel before anything else. The helpers below look their object up again on
// each call and dereference the result, so they hold no pointers across a reload but need the
// named object to exist.
class Spawning : public CreatureScene {
protected:
    // Two spawn points (P0 at x = 20, P1 at x = -20, turned 90 degrees), a template, the
    // `people` parent, the spawner, and the activation volume under the ball (layer 9).
    void loadLevel(const std::string& more = "", const std::string& spawner = "") {
        // The box is 4 units wide, so P0 at x = 20 covers x from 18 to 22. The ball positions in
        // the tests below are chosen against these edges.
        auto point = [](const char* name, const char* at, const char* rotation) {
            return std::string(R"({"name": ")") + name + R"(", "tag": "AISpawn", "layer": 8, "position": )" + at +
                   R"(, "rotation": )" + rotation +
                   R"(, "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}, {"type": "AISpawnActive"}]})";
        };
        // The extra spawner settings are inserted right after the last property, so that text has
        // to bring its own leading comma. The comma before additional objects, in contrast, is
        // added below.
        std::string objects = point("P0", "[20, 1, 0]", "[0, 0, 0]") + "," + point("P1", "[-20, 1, 0]", "[0, 90, 0]") + R"(,
            {"name": "People"},
            {"name": "Spawner", "components": [{"type": "AISpawning", "aiSpawns": ["P0", "P1"],
              "RunAwayAITemplates": ["@Critter"], "people": "People")" +
                              spawner + R"(}]})";
        if (!more.empty()) objects += "," + more;
        std::string templates = "\"templates\": [" + creature("Critter", Vec3(0), "", 0.8f) + "]";
        load(objects, templates);
        // The volume rides the ball, as in the levels.
        SceneObject& volume = world.create("Radius", &obj("Ball"));
        volume.setTag("AIRadius");
        volume.setLayer(9);
        volume.addComponent<SphereCollider>().setTrigger(true);
        volume.getComponent<SphereCollider>()->setRadius(3);
        volume.addComponent<AIRadius>();
    }
    AISpawning& spawner() { return *obj("Spawner").getComponent<AISpawning>(); }
    AISpawnActive& point(const char* name) { return *obj(name).getComponent<AISpawnActive>(); }
    // Counts how often a point occurs in spawnActive. The list can hold the same point several
    // times, one entry more for each check made while it is active.
    std::size_t entries(const char* name) {
        SceneObject* p = &obj(name);
        auto& list = spawner().spawnActive;
        return std::count_if(list.begin(), list.end(), [&](const Ref<SceneObject>& e) { return e.get() == p; });
    }
};

// The checks are bracketed in time: nothing at about 4.9 seconds, one line by 5.1, still one at
// 14.8 and the second just after 15. The starting count of 7 is there to show that the first step
// resets it.
TEST_F(Spawning, TheFirstCheckComesAfterFiveSecondsThenEveryTen) {
    loadLevel();
    AISpawning::currentAIAmount = 7;
    steps(1);
    EXPECT_EQ(AISpawning::currentAIAmount, 0) << "reset when the level starts";
    seconds(4.9);
    EXPECT_EQ(log().count("0Current AI Spawned"), 0u);
    seconds(0.2);
    EXPECT_EQ(log().count("0Current AI Spawned"), 1u);
    EXPECT_FALSE(log().contains("AI Spawned From Template Index #")) << "no active point, no creature, no further line";
    seconds(9.7);
    EXPECT_EQ(log().count("0Current AI Spawned"), 1u);
    seconds(0.2);
    EXPECT_EQ(log().count("0Current AI Spawned"), 2u);
}

TEST_F(Spawning, TheLimitLinesAtTwentyFourAndTwentyFiveLiveCreatures) {
    loadLevel();
    placeBall(Vec3(20, 1, 0));  // in P0's own volume
    steps(2);
    ASSERT_TRUE(point("P0").active);
    // Sets the static count directly instead of spawning 24 creatures. The first check still makes
    // one, which brings the count to 25, and reports the limit in the same call; the second finds
    // 25 and makes none.
    AISpawning::currentAIAmount = 24;
    log().clear();
    spawner().SpawnCheck();
    EXPECT_TRUE(log().contains("24Current AI Spawned"));
    EXPECT_TRUE(log().contains("AI Spawned From Template Index #0"));
    EXPECT_TRUE(log().contains("Too many AI currently in level, waiting for despawning"));
    EXPECT_EQ(AISpawning::currentAIAmount, 25);

    log().clear();
    spawner().SpawnCheck();
    std::vector<std::string> lines;
    for (const auto& l : log().lines()) lines.push_back(l.text);
    // Compares the whole log, so a stray spawn line at the limit fails the test even though both
    // expected lines are present.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"25Current AI Spawned", "Too many AI currently in level, waiting for despawning"}));
    EXPECT_EQ(obj("People").children().size(), 1u);
}

TEST_F(Spawning, ASpawnedCreatureTakesThePointsPlaceAndTurnUnderPeople) {
    loadLevel();
    placeBall(Vec3(-20, 1, 0));  // P1, turned 90 degrees
    steps(2);
    spawner().SpawnCheck();
    ASSERT_EQ(obj("People").children().size(), 1u);
    SceneObject& made = *obj("People").children().front();
    EXPECT_EQ(made.tag(), "People");
    EXPECT_NEAR(glm::length(made.transform().position() - Vec3(-20, 1, 0)), 0, 1e-4f);
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(glm::dot(made.transform().rotation(), obj("P1").transform().rotation())), 1, 1e-4f);
    EXPECT_EQ(spawner().currentSpawn.get(), &obj("P1"));
    EXPECT_EQ(AISpawning::currentAIAmount, 1);
}

// Creatures placed in the scene are not added to the count when they appear but are taken off when
// destroyed. Starting from 0, two of them leave -2, and one spawned creature then brings it to -1.
TEST_F(Spawning, HandPlacedCreaturesTakeTheCountBelowZero) {
    loadLevel(creature("Extra1", Vec3(5, 0.81f, 5), "", 0.8f) + "," + creature("Extra2", Vec3(-5, 0.81f, 5), "", 0.8f));
    placeBall(Vec3(0, 1, 10));
    steps(2);
    world.destroy(obj("Extra1"));
    world.destroy(obj("Extra2"));
    steps(1);
    EXPECT_EQ(AISpawning::currentAIAmount, -2);
    // The spawner still makes one while below its limit.
    placeBall(Vec3(20, 1, 0));
    steps(2);
    spawner().SpawnCheck();
    EXPECT_EQ(AISpawning::currentAIAmount, -1);
}

TEST_F(Spawning, TheBallInAPointsOwnVolumeSetsAndClearsIt) {
    loadLevel();
    placeBall(Vec3(20, 1, 0));
    steps(2);
    EXPECT_TRUE(point("P0").active);
    steps(60);
    EXPECT_TRUE(point("P0").active) << "switching the pair off does not end the overlap";
    // Forty units along z takes the ball and the volume it carries well out of the box, whose half
    // width is 2, so nothing keeps the point active.
    placeBall(Vec3(20, 1, 40));
    steps(2);
    EXPECT_FALSE(point("P0").active);
    placeBall(Vec3(20, 1, 0));
    steps(2);
    EXPECT_TRUE(point("P0").active) << "and it comes back";
}

TEST_F(Spawning, TheVolumeKeepsAPointActiveAndItsEntriesDrainOnePerFrameAfterItLeaves) {
    loadLevel();
    // The volume (radius 3) reaches P0's box, the ball's own collider does not.
    placeBall(Vec3(24.5f, 1, 0));
    // The volume reaches from x = 24.5 down to 21.5 and so overlaps the box, which ends at 22, by
    // half a unit.
    steps(2);
    ASSERT_TRUE(point("P0").active);
    // Long enough for the checks at about 5, 15 and 25 seconds, so the point collects several
    // entries to drain afterwards.
    seconds(30);
    EXPECT_TRUE(point("P0").active);
    ASSERT_FALSE(obj("People").children().empty()) << "a creature spawned there";
    EXPECT_NEAR(obj("People").children().front()->transform().position().x, 20, 1.5f);
    const std::size_t n = entries("P0");
    ASSERT_GE(n, 2u) << "one more entry per check while active";

    placeBall(Vec3(24.5f, 1, 60));
    // The exit arrives after the next physics step; from then on one entry goes per frame.
    world.frame(kStep);
    ASSERT_FALSE(point("P0").active);
    EXPECT_EQ(entries("P0"), n - 1);
    // With n = 3, the frame above leaves 2 entries, and this loop expects 1 and then 0. Removing
    // all entries at once would fail at the first comparison.
    for (std::size_t k = 2; k <= n; ++k) {
        world.frame(kStep);
        EXPECT_EQ(entries("P0"), n - k);
    }
}

// The volume is moved over the rock and away again, so a handler for entering or leaving would
// have had its chance to run. The layer pair must be ignored as a whole, while the two colliders
// must not have been marked as an ignored pair.
TEST_F(Spawning, TheVolumeNeverMeetsWhatIsOnLayerZero) {
    loadLevel(R"({"name": "Rock", "position": [60, 1, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]})");
    steps(1);
    EXPECT_TRUE(physics(world).getIgnoreLayerCollision(0, 9));
    placeBall(Vec3(61, 1, 0));
    steps(2);
    placeBall(Vec3(61, 1, 50));
    steps(2);
    EXPECT_FALSE(
        physics(world).getIgnoreCollision(*obj("Ball/Radius").getComponent<Collider>(), *obj("Rock").getComponent<Collider>()))
        << "the volume's handler never heard of it";
}

}  // namespace
}  // namespace glom::creaturetest
