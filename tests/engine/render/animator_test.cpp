// The procedural animator: motion around the rest pose, its pace parameter, and living
// alongside code that moves the same object.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/render/animator.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

// Checks the procedural animator by running it on one object and comparing its transform with a
// known rest pose. Most tests call make() to build an object resting at (1, 2, 3), then drive it
// directly with advance() or through whole world frames, and read the result back through t().
// That lookup goes by name, so make() has to run first. The last test starts from scene files on
// disk instead, covering both accepted and rejected component data.
class Animating : public ::testing::Test {
protected:
    Animator& make(AnimatorMotion m) {
        auto& o = world.create("Thing");
        o.transform().setLocalPosition(Vec3(1, 2, 3));
        auto& a = o.addComponent<Animator>();
        a.motion = m;
        a.speed = 1;  // one cycle per second
        a.amplitude = 0.5f;
        return a;
    }
    Transform& t() { return world.find("Thing")->transform(); }
    World world;
};

TEST_F(Animating, EachMotionAtAQuarterAndHalfCycle) {
    struct Case {
        AnimatorMotion motion;
        float atQuarterY, atHalfY;  // lift above the rest height
        float atQuarterRoll;        // degrees about Z
        float atQuarterYaw;         // degrees about Y
        float atHalfScale;
    };
    // With amplitude 0.5, Bob is halfway up at a quarter cycle and at full height at half. Waddle
    // peaks at half the amplitude, leaning 0.5 radians (about 28.6 degrees), and is down again at
    // half. Pulse reaches scale 1 + 0.5.
    const Case cases[] = {
        {AnimatorMotion::Bob, 0.25f, 0.5f, 0, 0, 1},
        {AnimatorMotion::Waddle, 0.25f, 0.0f, 0.5f / kDegToRad, 0, 1},
        {AnimatorMotion::Pulse, 0, 0, 0, 0, 1.5f},
        {AnimatorMotion::Spin, 0, 0, 0, 90, 1},
    };
    for (const Case& c : cases) {
        // Names are looked up by t(), so the previous case's object must be gone before the next
        // "Thing" is made.
        if (SceneObject* old = world.find("Thing")) world.destroyImmediate(*old);
        Animator& a = make(c.motion);
        a.advance(0.25f);
        const std::string name = Codec<AnimatorMotion>::toJson(c.motion).get<std::string>();
        EXPECT_NEAR(t().localPosition().y, 2 + c.atQuarterY, 1e-4) << name;
        Vec3 e = eulerFromQuat(t().localRotation());
        // Folds angles into -180 to 180, so a tiny negative roll reported as 359.99 compares as
        // -0.01.
        auto wrap = [](float d) { return std::remainder(d, 360.0f); };
        EXPECT_NEAR(wrap(e.z), c.atQuarterRoll, 1e-2) << name;
        EXPECT_NEAR(wrap(e.y), c.atQuarterYaw, 1e-2) << name;
        // Advances add up: this second quarter brings the phase to 0.5.
        a.advance(0.25f);
        EXPECT_NEAR(t().localPosition().y, 2 + c.atHalfY, 1e-4) << name;
        EXPECT_NEAR(t().localScale().x, c.atHalfScale, 1e-4) << name;
        EXPECT_EQ(t().localPosition().x, 1) << name;
    }
}

TEST_F(Animating, ThePaceFollowsItsParameterAndEasesInsteadOfSnapping) {
    Animator& a = make(AnimatorMotion::Bob);
    a.parameters.values["isRunning"] = false;
    a.paceParameter = "isRunning";
    a.idlePace = 0;
    // The parameter was set after make() had added the component, so switching off and on lets it
    // start with the idle pace already in force.
    a.setEnabled(false);
    a.setEnabled(true);  // switched on idle: no motion at all
    // Half a second is half a cycle, where a Bob at full pace would stand at its highest.
    for (int i = 0; i < 10; ++i) world.frame(0.05f);
    EXPECT_EQ(t().localPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(a.weight(), 0);

    a.setBool("isRunning", true);
    EXPECT_TRUE(a.getBool("isRunning"));
    world.frame(0.05f);
    EXPECT_GT(a.weight(), 0.1f);
    EXPECT_LT(a.weight(), 0.5f);  // eases in over a few frames
    for (int i = 0; i < 40; ++i) world.frame(0.05f);
    EXPECT_NEAR(a.weight(), 1, 1e-3);
    const float phase = a.phase();
    world.frame(0.05f);
    // Adding 1 before fmod covers a phase that wraps: from 0.98 to 0.03 gives 0.05, not -0.95.
    EXPECT_NEAR(std::fmod(a.phase() - phase + 1, 1.0f), 0.05f, 1e-3);  // full pace: a cycle a second

    a.setBool("isRunning", false);
    for (int i = 0; i < 40; ++i) world.frame(0.05f);
    // Compared exactly: the weight has to arrive at zero, not merely approach it.
    EXPECT_EQ(a.weight(), 0);
    EXPECT_NEAR(t().localPosition().y, 2, 1e-4);  // settled back to rest
}

TEST_F(Animating, AddsToMovementByOtherCodeAndReturnsToRestWhenDisabled) {
    Animator& a = make(AnimatorMotion::Waddle);
    for (int i = 0; i < 7; ++i) {
        // The position read here already includes the last frame's lift, so the animator must take
        // its own offset out before adding the next, or the lifts would pile up.
        t().setLocalPosition(t().localPosition() + Vec3(0, 0, 1));  // a controller walking it
        world.frame(0.1f);
    }
    // The walk is kept whole; only the waddle's lift sits on top of it.
    EXPECT_NEAR(t().localPosition().z, 10, 1e-4);
    // Seven frames of 0.1 s give phase 0.7, where |sin| is about 0.951, so y is about 2.238.
    EXPECT_NEAR(t().localPosition().y, 2 + 0.25f * std::abs(std::sin(6.2831853f * 0.7f)), 1e-4);
    a.setEnabled(false);
    // No frame runs in between: disabling itself must restore the pose.
    EXPECT_NEAR(t().localPosition().y, 2, 1e-5);
    // A quaternion and its negative are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(t().localRotation(), Quat(1, 0, 0, 0))), 1, 1e-6);
    world.frame(0.1f);  // a disabled animator does nothing
    EXPECT_NEAR(t().localPosition().y, 2, 1e-5);
}

TEST_F(Animating, UnknownParametersAreReportedOnceAndReadFalse) {
    Animator& a = make(AnimatorMotion::Bob);
    log().clear();
    a.setBool("isFlying", true);
    a.setBool("isFlying", true);
    EXPECT_FALSE(a.getBool("isFlying"));
    // Two writes and one read of the unknown name leave a single message.
    EXPECT_EQ(log().count("Thing (Animator): no parameter 'isFlying'; the value is ignored"), 1u);
}

TEST(AnimatorScene, FieldsFromSceneDataAndClearErrors) {
    const auto dir = std::filesystem::temp_directory_path() / ("glom-animator-scene-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto scene = [&](const char* name, const char* component) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any scene is loaded.
        std::ofstream(dir / (std::string(name) + ".json"))
            << R"({"objects": [{"name": "Duck", "components": [)" << component << "]}]}";
    };
    scene("Good", R"({"type": "Animator", "enabled": false, "motion": "waddle", "speed": 2, "amplitude": 0.2,
                      "paceParameter": "isRunning", "parameters": {"isRunning": true}})");
    scene("BadMotion", R"({"type": "Animator", "motion": "jump"})");
    scene("BadParam", R"({"type": "Animator", "parameters": {"isRunning": "yes"}})");
    World w;
    w.addSceneFolder(dir);
    std::string err;
    ASSERT_TRUE(w.loadScene("Good", &err)) << err;
    auto* a = w.find("Duck")->getComponent<Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->enabled());
    EXPECT_EQ(a->motion, AnimatorMotion::Waddle);
    EXPECT_FLOAT_EQ(a->speed, 2);
    EXPECT_TRUE(a->getBool("isRunning"));

    EXPECT_FALSE(w.loadScene("BadMotion", &err));
    EXPECT_NE(err.find("motion"), std::string::npos) << err;
    // The message must quote the rejected value as well as name the field.
    EXPECT_NE(err.find("\"jump\""), std::string::npos) << err;
    EXPECT_FALSE(w.loadScene("BadParam", &err));
    EXPECT_NE(err.find("isRunning"), std::string::npos) << err;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace glom
