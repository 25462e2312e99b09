// Particle bursts: what the renderer is handed each frame.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/random.h"

#include "engine/core/schema_json.h"
#include "engine/render/particles.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

// Drives a particle emitter through a World that is stepped by hand: a test plays a burst,
// advances world.frame by a chosen time and reads back the particle array. The fixture places one
// emitter at (10, 5, 0) with fixed settings, and tests override what they need before Play. Since
// frame is the only thing that moves time on, ages and positions can be worked out exactly. The
// later tests load an emitter from a scene and follow a world's list of systems.
class Bursts : public ::testing::Test {
protected:
    void SetUp() override {
        auto& o = world.create("Effect");
        o.transform().setPosition(Vec3(10, 5, 0));
        ps = &o.addComponent<ParticleSystem>();
        ps->count = 40;
        ps->lifetime = 1.0f;
        ps->speed = 4.0f;
        ps->size = 0.5f;
        ps->endSize = 0.1f;
        ps->startColor = Color{1, 0.5f, 0, 1};
        ps->endColor = Color{0, 0.5f, 1, 0};
    }
    World world;
    ParticleSystem* ps = nullptr;
};

TEST_F(Bursts, ABurstStartsAtTheEmitterSpreadsFadesAndDiesWithinItsLifetime) {
    EXPECT_FALSE(ps->isPlaying());
    ps->Play();
    ASSERT_EQ(ps->particles().size(), 40u);
    EXPECT_TRUE(ps->isPlaying());
    Vec3 mean(0);
    for (const Particle& p : ps->particles()) {
        EXPECT_EQ(p.position, Vec3(10, 5, 0));
        float v = glm::length(p.velocity);
        // A speed setting of 4 gives start speeds between half and full, 2 to 4; the slack is for
        // rounding.
        EXPECT_GE(v, 2.0f - 1e-4f);
        EXPECT_LE(v, 4.0f + 1e-4f);
        mean += p.velocity;
    }
    // Every way out, not a jet: the velocities nearly cancel.
    EXPECT_LT(glm::length(mean / 40.0f), 1.5f);

    // At 0.35 s even the shortest life of 0.7 s is only half over, so t below lies between 0.35
    // and 0.5 and size between 0.36 and 0.3.
    world.frame(0.35f);
    for (const Particle& p : ps->particles()) {
        EXPECT_NEAR(glm::length(p.position - Vec3(10, 5, 0)), glm::length(p.velocity) * 0.35f, 1e-3);
        // The particle's own lifetime, not the emitter's: each one fades on its own clock.
        const float t = 0.35f / p.lifetime;
        EXPECT_NEAR(p.color.r, 1 - t, 1e-4);
        EXPECT_NEAR(p.color.a, 1 - t, 1e-4);
        EXPECT_NEAR(p.color.b, t, 1e-4);
        EXPECT_NEAR(p.size, 0.5f + (0.1f - 0.5f) * t, 1e-4);
    }
    world.frame(0.35f);  // 0.7 s: the shortest-lived (70 % of the lifetime) are going
    EXPECT_TRUE(ps->isPlaying());
    // The steps add up to 1.01 s, just past the longest possible life of 1 s.
    world.frame(0.31f);
    EXPECT_TRUE(ps->particles().empty());
    EXPECT_FALSE(ps->isPlaying());
}

TEST_F(Bursts, GravityPullsDownAndTheBurstStaysWhereItWasEmitted) {
    // Without a start speed gravity alone moves the particles, so they share one path.
    ps->speed = 0;
    ps->gravity = 1;
    ps->Play();
    // The emitter moves after Play; x must stay 10, so live particles do not follow it.
    world.find("Effect")->transform().setPosition(Vec3(-50, 0, 0));
    // Ten steps make 0.5 s, within the shortest life, so there are still particles to check.
    for (int i = 0; i < 10; ++i) world.frame(0.05f);
    for (const Particle& p : ps->particles()) {
        EXPECT_NEAR(p.position.x, 10, 1e-4);
        // Semi-implicit Euler over ten steps: 9.81 * 0.05² * (1 + 2 + ... + 10).
        EXPECT_NEAR(p.position.y, 5 - 9.81f * 0.0025f * 55, 1e-3);
        EXPECT_NEAR(p.velocity.y, -9.81f * 0.5f, 1e-3);
    }
}

TEST_F(Bursts, PlayWhilePlayingKeepsOneBurstAndAPausedGameFreezesIt) {
    ps->Play();
    for (int i = 0; i < 5; ++i) {
        // The loop covers 0.5 s, before any particle can die: a count of 40 afterwards means that
        // no call added or restarted anything.
        ps->Play();  // asked every frame, as a won level does
        world.frame(0.1f);
    }
    EXPECT_EQ(ps->particles().size(), 40u);
    world.time().timeScale = 0;
    // A copy, as the particle itself changes in later frames.
    const Vec3 before = ps->particles()[0].position;
    world.frame(0.5f);
    EXPECT_EQ(ps->particles()[0].position, before);
    ps->useUnscaledTime = true;
    world.frame(0.1f);
    EXPECT_NE(ps->particles()[0].position, before);
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    ps->Play();  // a new burst once the old one is gone
    EXPECT_EQ(ps->particles().size(), 40u);
}

TEST_F(Bursts, WithoutRepeatOnlyStopRearmsTheBurst) {
    ps->repeat = false;
    ps->Play();
    // 3 s is three times the longest life, so the later Play calls come after the burst has died.
    for (int i = 0; i < 30; ++i) {
        ps->Play();
        world.frame(0.1f);
    }
    EXPECT_FALSE(ps->isPlaying()) << "one burst, however often it is asked for";
    ps->Stop();
    ps->Play();
    EXPECT_EQ(ps->particles().size(), 40u);
}

TEST_F(Bursts, TheSameSeedGivesTheSameBurstWithoutTouchingTheGamesRandomSequence) {
    random().setSeed(42);
    // Taken from a separate generator with the same seed. Had a burst drawn from the shared one,
    // the last check would read a later number.
    const std::uint32_t expected = Random(42).nextU32();
    ps->setSeed(7);
    ps->Play();
    std::vector<Vec3> first;
    for (const Particle& p : ps->particles()) first.push_back(p.velocity);
    ps->Stop();
    ps->setSeed(7);
    ps->Play();
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(ps->particles()[i].velocity, first[i]);
    EXPECT_EQ(random().nextU32(), expected);
}

TEST(ParticleScene, PlayOnAwakeAndSceneFields) {
    const auto dir = std::filesystem::temp_directory_path() / ("glom-particles-scene-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // scene loads.
    std::ofstream(dir / "Fx.json") << R"({"objects": [{"name": "Confetti", "position": [0, 2, 0], "components": [
        {"type": "ParticleSystem", "count": 12, "lifetime": 2, "speed": 1, "size": 0.3,
         "startColor": "#ff0000", "endColor": [0, 0, 1, 0], "gravity": 0.5, "playOnAwake": true}]}]})";
    World w;
    w.addSceneFolder(dir);
    std::string err;
    ASSERT_TRUE(w.loadScene("Fx", &err)) << err;
    auto* ps = w.find("Confetti")->getComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    // Neither Play nor frame has been called: loading alone starts the burst.
    EXPECT_EQ(ps->particles().size(), 12u);
    EXPECT_EQ(ps->particles()[0].color, (Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(ps->gravity, 0.5f);
    std::filesystem::remove_all(dir);
}

// The renderer draws the world's list, not a search: the list must hold exactly the enabled
// systems on active objects, through every way of leaving and coming back.
TEST_F(Bursts, TheWorldsListHoldsTheEnabledSystemsOnActiveObjects) {
    // Counts instead of searching, so a system listed twice would show as 2. Both iterators must
    // belong to one container, which relies on particleSystems returning a reference.
    auto listed = [&] { return std::count(particleSystems(world).begin(), particleSystems(world).end(), ps); };
    SceneObject& other = world.create("Other");
    ParticleSystem& second = other.addComponent<ParticleSystem>();
    EXPECT_EQ(particleSystems(world), (std::vector<ParticleSystem*>{ps, &second}));
    ps->setEnabled(false);
    EXPECT_EQ(listed(), 0);
    ps->setEnabled(true);
    EXPECT_EQ(listed(), 1);
    ps->object().setActive(false);
    EXPECT_EQ(listed(), 0);
    ps->object().setActive(true);
    EXPECT_EQ(listed(), 1);
    World elsewhere;
    EXPECT_TRUE(particleSystems(elsewhere).empty());
    world.destroyImmediate(other);
    EXPECT_EQ(particleSystems(world), (std::vector<ParticleSystem*>{ps}));
}

}  // namespace
}  // namespace glom
