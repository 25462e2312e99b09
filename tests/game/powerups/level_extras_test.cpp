// The four-egg reward counted on the real ball, a power-up taken by the ball, and the
// level-start thinning of small objects and trees.
#include <algorithm>
#include <string>
#include <vector>

#include "game/powerups/level_extras.h"
#include "game/powerups/powerup_spawn.h"
#include "tests/game/ball/ball_test_level.h"
#include "tests/game/powerups/json_scene.h"

namespace glom {
namespace {

// --- on the ball ----------------------------------------------------------------------------------

class OnTheBall : public balltest::BallLevel {
protected:
    // The base SetUp has to run first, because load() and ballObject() work on the level it
    // prepares. EasterEgg is added to the ball after loading, so its label and reward are wired
    // here by hand rather than by the scene. The reward is switched off first, so a later
    // activeSelf() of true can only come from the counting.
    void SetUp() override {
        BallLevel::SetUp();
        load();
        progress = &world.create("Progress").addComponent<Label>();
        reward = &world.create("Reward");
        reward->setActive(false);
        eggs = &ballObject().addComponent<EasterEgg>();
        eggs->EasterEggText = progress;
        eggs->EasterEggs = reward;
        eggPaths = {"Pickups/EasterEgg0", "Pickups/EasterEgg1"};
        // The level is used for two eggs and three more are copied from the first, giving five:
        // four to earn the reward and one to go past it. Each copy gets a new name because touch()
        // finds eggs by path, and copies sharing one name could not be told apart.
        for (int i = 2; i < 5; ++i) {
            SceneObject& copy = world.instantiate(*obj("Pickups/EasterEgg0"), obj("Pickups"));
            copy.setName("EasterEgg" + std::to_string(i));
            eggPaths.push_back("Pickups/EasterEgg" + std::to_string(i));
        }
    }
    // Counts since the log was last cleared, so the tests compare two readings instead of
    // expecting a fixed total.
    std::size_t completeLines() { return log().count("Easter Egg Complete"); }

    Label* progress = nullptr;
    SceneObject* reward = nullptr;
    EasterEgg* eggs = nullptr;
    std::vector<std::string> eggPaths;
};

// The count has to equal four for the line to be written. At 3 there is no line and no reward, at
// 4 both appear, and at 5 the line stops while the reward stays on, since nothing switches it off
// again.
TEST_F(OnTheBall, FourEggsRevealTheRewardWithALineEachFrameAndAFifthEndsTheLineButNotTheReward) {
    EXPECT_EQ(progress->text(), "");  // the label shows nothing before the first egg
    for (int i = 0; i < 3; ++i) touch(eggPaths[static_cast<std::size_t>(i)]);
    EXPECT_EQ(eggs->EasterEggSteps, 3);
    EXPECT_EQ(progress->text(), "Steps Completed 3 /4");
    EXPECT_FALSE(reward->activeSelf());
    EXPECT_EQ(completeLines(), 0u);
    // The ball absorbed each egg on the same contact.
    EXPECT_EQ(obj("Ball/Holder")->children().size(), 3u);

    touch(eggPaths[3]);
    EXPECT_EQ(progress->text(), "Steps Completed 4 /4");
    EXPECT_TRUE(reward->activeSelf());
    // Only a lower bound is checked on the touch itself, then the reading becomes the baseline:
    // ten more frames must add exactly ten lines, one for each frame.
    const std::size_t lines = completeLines();
    EXPECT_GE(lines, 1u);
    frames(10);
    EXPECT_EQ(completeLines(), lines + 10);

    touch(eggPaths[4]);
    EXPECT_EQ(progress->text(), "Steps Completed 5 /4");
    // The baseline is read again after the fifth egg, so lines written before the count moved on
    // to 5 are not held against it.
    const std::size_t after = completeLines();
    frames(10);
    EXPECT_EQ(completeLines(), after);
    EXPECT_TRUE(reward->activeSelf());
}

TEST_F(OnTheBall, OtherPickupsDoNotCountAsEggs) {
    // One power-up and one ordinary small object, both taken by the ball, so the count must depend
    // on the egg itself and not on any contact.
    for (const char* p : {"Pickups/SizeUp0", "Category1/C1_0"}) touch(p);
    EXPECT_EQ(eggs->EasterEggSteps, 0);
    EXPECT_EQ(progress->text(), "");
}

TEST_F(OnTheBall, TheBallTakingAPowerupLowersTheLiveCountInThatFrame) {
    // A marker added by hand does not raise the live count, so the count is set to 4 below and
    // must read 3 once the pickup is gone.
    obj("Pickups/SizeUp0")->addComponent<PowerupRotate>();
    PowerupSpawn::currentPowerupAmount = 4;
    SceneObject& p = *obj("Pickups/SizeUp0");
    p.transform().setPosition(ballObject().transform().position());
    // The Ref turns false when the object is destroyed, which ends the loop early; five frames are
    // the most the contact may take. The plain reference p must not be used after that.
    const Ref<SceneObject> pickup(&p);
    for (int i = 0; i < 5 && pickup; ++i) frames(1);
    EXPECT_FALSE(pickup);
    EXPECT_EQ(log().count("size up powerup"), 1u);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 3);
}

// --- thinning ---------------------------------------------------------------------------------

class Thinning : public scenetest::JsonScene {
protected:
    // `small` small objects and `trees` trees, every third one switched off in the scene.
    void loadThinner(int small, int trees, float keepSmall, float keepTrees) {
        // Objects 0, 3, 6 and so on start switched off, so a thinner that only switched objects
        // off would fail: it has to set both states. The path lists follow the order of creation,
        // which is also the order the draws are compared in.
        Json smallObjects = Json::array(), treeObjects = Json::array(), smallPaths = Json::array(), treePaths = Json::array();
        for (int i = 0; i < small; ++i) {
            smallObjects.push_back({{"name", "S" + std::to_string(i)}, {"active", i % 3 != 0}});
            smallPaths.push_back("Small/S" + std::to_string(i));
        }
        for (int i = 0; i < trees; ++i) {
            treeObjects.push_back({{"name", "T" + std::to_string(i)}, {"active", i % 3 != 0}});
            treePaths.push_back("Trees/T" + std::to_string(i));
        }
        load(Json{{"objects",
                   {{{"name", "Small"}, {"children", smallObjects}},
                    {{"name", "Trees"}, {"children", treeObjects}},
                    {{"name", "Thinner"},
                     {"components",
                      {{{"type", "RandomActiveObjects"},
                        {"Category1Objects", smallPaths},
                        {"PercentActive", keepSmall},
                        {"Trees", treePaths},
                        {"PercentTreesActive", keepTrees}}}}}}}});
    }
    std::vector<bool> activity(const char* group, int n) {
        std::vector<bool> out;
        // The group's first letter doubles as the name prefix, so "Trees" with index 4 reads
        // "Trees/T4". A new group needs children named the same way.
        for (int i = 0; i < n; ++i) out.push_back(obj(std::string(group) + "/" + group[0] + std::to_string(i)).activeSelf());
        return out;
    }
};

TEST_F(Thinning, OneDrawPerObjectSmallObjectsFirstAndAnObjectStaysOnlyBelowTheFraction) {
    struct Case {
        int small, trees;
        float keepSmall, keepTrees;
    };
    const Case cases[] = {{40, 30, 0.8f, 0.7f}, {20, 20, 1, 0}, {20, 20, 0, 1}, {5, 1000, 0.5f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keepSmall) + " / " + std::to_string(c.keepTrees));
        loadThinner(c.small, c.trees, c.keepSmall, c.keepTrees);
        // Seeding comes after loading, so that draws made while loading cannot shift the sequence.
        // The replica with the same seed then repeats the draws the thinner makes in its first
        // frame.
        random().setSeed(77);
        Random replica(77);
        std::vector<bool> wantSmall, wantTrees;
        // Small objects take their draws before trees. With 5 small objects and 1000 trees, the
        // first tree must get the sixth draw; a swapped order or a skipped draw would shift the
        // whole pattern. The comparison is strict, so a fraction of 0 keeps nothing.
        for (int i = 0; i < c.small; ++i) wantSmall.push_back(replica.value() < c.keepSmall);
        for (int i = 0; i < c.trees; ++i) wantTrees.push_back(replica.value() < c.keepTrees);
        frames(1);
        EXPECT_EQ(activity("Small", c.small), wantSmall);
        EXPECT_EQ(activity("Trees", c.trees), wantTrees);
    }
}

TEST_F(Thinning, FractionsOneAndZeroKeepAllOrNoneAndPointThreeKeepsAboutThirtyInAHundred) {
    loadThinner(30, 30, 1, 0);
    frames(1);
    EXPECT_EQ(activity("Small", 30), std::vector<bool>(30, true));  // the ones off in the scene too
    EXPECT_EQ(activity("Trees", 30), std::vector<bool>(30, false));

    // Over twenty levels of 100 trees the share kept stays near 0.3.
    int kept = 0;
    // The generator is not reseeded between runs here, so the runs can differ. About 30 of 100
    // trees are expected with a spread of roughly 4.6, which makes 13 to 47 a wide band for a
    // single run.
    for (int run = 0; run < 20; ++run) {
        loadThinner(0, 100, 0, 0.3f);
        frames(1);
        std::vector<bool> a = activity("Trees", 100);
        const int n = static_cast<int>(std::count(a.begin(), a.end(), true));
        EXPECT_GT(n, 12);
        EXPECT_LT(n, 48);
        kept += n;
    }
    // Twenty runs of 100 give 2000 trees, so the tolerance allows 540 to 660 kept around the
    // expected 600, much tighter than the band for one run.
    EXPECT_NEAR(kept / 2000.0, 0.3, 0.03);
}

}  // namespace
}  // namespace glom
