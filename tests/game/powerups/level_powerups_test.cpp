// The shipped levels' power-ups and extras: the spawner's lists and points, markers that differ
// by kind, the hidden eggs and their reward, and the thinning lists.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "game/ball/screen_helpers.h"
#include "game/powerups/level_extras.h"
#include "game/powerups/powerup_spawn.h"

namespace glom {
namespace {

// Kept in alphabetical order, because the survival list's sorted tags are compared with this array
// directly. A new kind has to go in at its sorted place.
const char* const kKinds[] = {"CategoryPowerup", "DoubleAbsorb", "SizeDown",          "SizeUp",
                              "SpeedDown",       "SpeedUp",      "SurvivalHalfReduce"};

// Has no world of its own: the game runs as a separate process, so the level is not loaded in this
// one.
class LevelPowerupsDemo : public ::testing::TestWithParam<const char*> {};

class LevelPowerups : public ::testing::TestWithParam<const char*> {
protected:
    // The statics are reset before loading because the live power-up count is static and would
    // carry over from an earlier test. A failed load ends SetUp with a fatal failure, and the test
    // body is then not run.
    void SetUp() override {
        audio::useSilentBackend();
        Statics::instance().resetAll();
        log().setEcho(false);
        world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
        std::string err;
        ASSERT_TRUE(world.loadScene(GetParam(), &err)) << err;
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
    }
    // Follows each reference without a check, so the list must hold live objects; the caller
    // expects listProblem() to be empty first. The tags come out in list order.
    std::vector<std::string> tags(const std::vector<Ref<SceneObject>>& list) {
        std::vector<std::string> out;
        for (const Ref<SceneObject>& o : list) out.push_back(o->tag());
        return out;
    }
    World world;
};

TEST_P(LevelPowerups, TheSpawnerDrawsEveryKindFromEqualListsAtPointsOverTheGround) {
    std::vector<PowerupSpawn*> spawners = world.findComponents<PowerupSpawn>();
    ASSERT_EQ(spawners.size(), 1u);
    const PowerupSpawn& s = *spawners[0];
    EXPECT_EQ(s.listProblem(), "");
    // One index, drawn over the normal list, serves both lists. A shorter survival list would be
    // read past its end, and a longer one would hold templates that are never drawn.
    ASSERT_EQ(s.powerupTemplates.size(), s.powerupTemplatesSurvival.size());

    // Sorting the copies leaves the order in the scene free while still checking how often each
    // tag occurs. The normal list fills its seven places with SizeUp twice and has no
    // SurvivalHalfReduce; the survival list has each kind once.
    std::vector<std::string> normal = tags(s.powerupTemplates), survival = tags(s.powerupTemplatesSurvival);
    std::sort(normal.begin(), normal.end());
    std::sort(survival.begin(), survival.end());
    EXPECT_EQ(normal, (std::vector<std::string>{"CategoryPowerup", "DoubleAbsorb", "SizeDown", "SizeUp", "SizeUp", "SpeedDown",
                                                "SpeedUp"}));
    EXPECT_EQ(survival, std::vector<std::string>(std::begin(kKinds), std::end(kKinds)));

    // No power-up lies in the level before the spawner places one.
    for (const char* kind : kKinds) EXPECT_TRUE(world.findAllWithTag(kind).empty()) << kind;

    // This frame also gives the spawner its first pass, which is why the live count is expected to
    // be 1 at the end.
    world.frame(1.0f / 60);
    Physics& ph = physics(world);
    ASSERT_GE(s.powerupSpawnPoints.size(), 10u);
    for (const Ref<SceneObject>& p : s.powerupSpawnPoints) {
        RaycastHit hit;
        const Vec3 at = p->transform().position();
        // The ray starts half a unit above the point and goes straight down. A point at height 1
        // over ground at height 0 gives a difference of 1, and hitting anything not tagged Ground,
        // such as a prop below the point, fails the test.
        ASSERT_TRUE(ph.raycast(at + Vec3(0, 0.5f, 0), Vec3(0, -1, 0), &hit)) << p->path();
        EXPECT_TRUE(hit.collider->object().compareTag("Ground")) << p->path() << " stands on " << hit.collider->object().path();
        EXPECT_NEAR(at.y - hit.point.y, 1.0f, 0.05f) << p->path();
    }
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 1);
}

TEST_P(LevelPowerups, EachKindHasItsOwnColourAndShapeAndABadgeFacingTheCamera) {
    std::set<std::string> looks;
    std::map<std::string, int> perTag;
    // Looks at the templates, not at placed copies, so no frame is needed and no random draw
    // decides which kinds are seen.
    for (const SceneObject* t : world.templates()) {
        if (!t->getComponent<PowerupRotate>()) continue;
        ++perTag[t->tag()];
        const SceneObject* body = t->child("Body");
        ASSERT_NE(body, nullptr) << t->path();
        std::string look;
        for (const SceneObject* part : body->children()) {
            const MeshRenderer* r = part->getComponent<MeshRenderer>();
            ASSERT_NE(r, nullptr);
            const Color c = r->sharedMaterial()->color;
            // The look is a text made of each part's mesh name and its colour in hundredths, cut
            // to whole numbers: a cube coloured 1, 0.5, 0 adds "100500;" after its mesh name.
            // Colours that differ by less than a hundredth can therefore count as equal.
            look += r->meshName() + std::to_string(static_cast<int>(c.r * 100)) + std::to_string(static_cast<int>(c.g * 100)) +
                    std::to_string(static_cast<int>(c.b * 100)) + ";";
        }
        looks.insert(look);
        const SceneObject* face = t->child("Face");
        ASSERT_NE(face, nullptr) << t->path();
        const Billboard* b = face->getComponent<Billboard>();
        ASSERT_NE(b, nullptr);
        // The badge has to hold the scene's own camera transform; the pointers are compared, so a
        // second camera at the same place would not do.
        EXPECT_EQ(b->camera.get(), &world.find("Main Camera")->transform());
        ASSERT_NE(face->child("Icon"), nullptr);
        EXPECT_GE(face->child("Icon")->children().size(), 1u);
    }
    EXPECT_EQ(perTag.size(), 7u);
    for (const auto& [tag, n] : perTag) EXPECT_EQ(n, 1) << tag;
    // Seven tags with one template each mean seven templates, so seven different looks leave no
    // two alike.
    EXPECT_EQ(looks.size(), 7u);  // no two kinds look alike
}

TEST_P(LevelPowerups, FourHiddenEggsAHiddenRewardAndTheThinningLists) {
    const std::vector<SceneObject*> eggs = world.findAllWithTag("EasterEgg");
    ASSERT_EQ(eggs.size(), 4u);
    // The inner loop starts after i, so each pair is measured once, six pairs for four eggs.
    for (std::size_t i = 0; i < eggs.size(); ++i)
        for (std::size_t j = i + 1; j < eggs.size(); ++j)
            EXPECT_GT(glm::distance(eggs[i]->transform().position(), eggs[j]->transform().position()), 20) << "eggs too close";

    SceneObject* ball = world.findWithTag("StickyBall");
    const EasterEgg* egg = ball->getComponent<EasterEgg>();
    ASSERT_NE(egg, nullptr);
    ASSERT_NE(egg->EasterEggs.get(), nullptr);
    // The reward must start hidden and the label empty, since both are meant to change only as
    // eggs are taken.
    EXPECT_FALSE(egg->EasterEggs->activeSelf());
    EXPECT_GE(egg->EasterEggs->children().size(), 5u);
    ASSERT_NE(egg->EasterEggText.get(), nullptr);
    EXPECT_EQ(egg->EasterEggText->text(), "");
    EXPECT_TRUE(egg->EasterEggText->outline()) << "the progress line lies over the bright ground like the other texts";

    std::vector<RandomActiveObjects*> thin = world.findComponents<RandomActiveObjects>();
    ASSERT_EQ(thin.size(), 1u);
    EXPECT_NEAR(thin[0]->PercentActive, 0.8f, 1e-6);
    EXPECT_NEAR(thin[0]->PercentTreesActive, 0.7f, 1e-6);
    EXPECT_GE(thin[0]->Category1Objects.size(), 300u);
    EXPECT_GE(thin[0]->Trees.size(), 10u);
    for (const Ref<SceneObject>& t : thin[0]->Trees) EXPECT_NE(t->name().find("Tree"), std::string::npos) << t->path();

    // The thinning happens in the first frame, so the share kept can be counted only after it.
    world.frame(1.0f / 60);
    std::size_t kept = 0;
    for (const Ref<SceneObject>& o : thin[0]->Category1Objects) kept += o->activeSelf();
    // The fixture sets no seed, so the band is wide: with 300 objects it accepts 216 to 264 kept
    // around the expected 240.
    EXPECT_NEAR(static_cast<double>(kept) / thin[0]->Category1Objects.size(), 0.8, 0.08);
}

// The egg line appears over the game among the other texts and panels of the corner: at every
// phone shape its words stay clear of them (the size meter under the category line, the track
// name, the category message).
TEST_P(LevelPowerups, TheEggLineStaysClearOfTheOtherTextsAndPanelsAtEveryPhoneShape) {
    SceneObject* ball = world.findWithTag("StickyBall");
    Label& line = *ball->getComponent<EasterEgg>()->EasterEggText;
    line.setText("Steps Completed 4 /4");
    // Empty labels are skipped by the overlap check below, so the category message gets its text
    // here to take part in it.
    world.find("Canvas/GameUI/UpgradeText")->getComponent<Label>()->setText("Increased Absorbable Mass");
    world.frame(1.0f / 60);
    const Vec2 shapes[] = {{1920, 1080}, {2340, 1080}, {1560, 720}, {1080, 1920}, {1080, 2340}, {720, 1560}};
    for (const Vec2& screen : shapes) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        const std::vector<UiElement> all = layoutInterface(world, screen);
        const UiElement* mine = nullptr;
        // The pointer leads into this round's vector, so it is valid only while that vector lives
        // and is looked up again for each screen shape.
        for (const UiElement& e : all)
            if (e.object == &line.object()) mine = &e;
        ASSERT_NE(mine, nullptr);
        // The words, not the whole box: one line as wide as the text at a bold advance of 0.7 em.
        UiRect words = mine->rect;
        // The font size is scaled to this screen before the box is estimated. The 20 characters at
        // 0.7 em make 14 em, so an em of 40 pixels gives words 560 wide and 48 high, starting at
        // the box's left edge and centred on its height.
        const float em = static_cast<float>(line.fontSize()) * mine->scale;
        words.max.x = words.min.x + static_cast<float>(line.text().size()) * em * 0.7f;
        const float mid = (words.min.y + words.max.y) / 2;
        words.min.y = mid - em * 0.6f;
        words.max.y = mid + em * 0.6f;
        EXPECT_GE(words.min.x, 0);
        EXPECT_LE(words.max.x, screen.x);
        for (const UiElement& e : all) {
            // Only elements of the same canvas are compared, and the line is not compared with
            // itself.
            if (&e == mine || e.canvas != mine->canvas) continue;
            const UiRect& r = e.rect;
            // Anything that fills the screen in both directions, give or take a pixel, lies behind
            // or over everything and would always overlap.
            if (r.max.x - r.min.x >= screen.x - 1 && r.max.y - r.min.y >= screen.y - 1) continue;  // a layer
            const Image* image = e.object->getComponent<Image>();
            const Label* text = e.object->getComponent<Label>();
            // Nearly transparent images, switched-off widgets and empty labels take up layout
            // space but show nothing, so they may overlap the line.
            const bool drawn =
                (image && image->enabled() && image->color().a > 0.05f) || (text && text->enabled() && !text->text().empty());
            if (!drawn) continue;
            // Being clear on one side is enough, and boxes that only share an edge count as apart.
            const bool apart =
                words.max.x <= r.min.x || r.max.x <= words.min.x || words.max.y <= r.min.y || r.max.y <= words.min.y;
            EXPECT_TRUE(apart) << "the egg line runs into " << e.object->path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPowerups, ::testing::Values("MainLevel", "Level02"));

// Both levels stay winnable with fewer small objects and trees and the pick-ups placed over time:
// the demo run of the real game, which ends with its outcome.
TEST_P(LevelPowerupsDemo, TheAutopilotStillWins) {
    // The process id and level name keep runs going on at the same time from sharing a folder. The
    // log lies beside the folder, not in it, so it needs its own removal at the end.
    const std::string dir = ::testing::TempDir() + "glom-powerups-demo-" + std::to_string(::getpid()) + "-" + GetParam();
    const std::string log = dir + ".log";
    // Standard error goes to the log and standard output is thrown away, so the lines read below
    // must come from standard error. The quotes keep paths with spaces whole.
    const std::string cmd = std::string("'") + GLOM_BINARY + "' --headless --autoplay --scene " + GetParam() +
                            " --frames 60000 --data-dir '" + dir + "' 2>'" + log + "' >/dev/null";
    // The result is a wait status, not an exit code, so it must be unpacked: a run killed by a
    // signal fails the first half of the check. The check is not fatal, so the outcome is still
    // read and the files removed.
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    std::ifstream in(log);
    std::string line, outcome;
    std::size_t spawned = 0;
    while (std::getline(in, line)) {
        // Calling rfind with position 0 tests only the start of the line. If several outcome lines
        // appear, the last one counts.
        if (line.rfind("autoplay: won", 0) == 0 || line.rfind("autoplay: lost", 0) == 0) outcome = line;
        spawned += line.rfind("Powerup Spawned From Template Index #", 0) == 0;
    }
    // With no outcome line the text stays empty and the prefix test fails, so a run that merely
    // used up its frames does not pass as a win.
    EXPECT_EQ(outcome.rfind("autoplay: won", 0), 0u) << outcome;
    EXPECT_GE(spawned, 10u);
    std::filesystem::remove_all(dir);
    std::filesystem::remove(log);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelPowerupsDemo, ::testing::Values("MainLevel", "Level02"));

}  // namespace
}  // namespace glom
