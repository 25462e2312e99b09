// A setting changed through the console acts like the same change made by game code: it reaches
// the physics world (and the renderer's and audio's own objects), not only the stored value.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/asset.h"
#include "engine/core/schema_json.h"
#include "engine/platform/console.h"
#include "engine/platform/headless.h"
#include "engine/render/render.h"
#include "physics_fixture.h"

namespace glom::test {
namespace {

// Sends text commands to a console bound to a live scene and checks that physics bodies and the
// mesh renderer change with them. loadArena puts a fresh scene in the world, set and get pass
// lines to the console, and steps advances the simulation so that a setting shows in where bodies
// end up. The arena and at least one step come before the lines.
class FieldChange : public PhysicsScene {
protected:
    // The ball falls from y 2 and rests at 0.5, its radius. At x 3 it lies outside a ground
    // collider cut to 2 units wide (x -1 to 1). The crate hangs weightless out of the way until a
    // test moves it.
    void loadArena() {
        load(std::string(kGround) + R"(,
            {"name": "Ball", "position": [3, 2, 0], "components": [
                {"type": "SphereCollider", "radius": 0.5}, {"type": "Rigidbody"},
                {"type": "MeshRenderer", "mesh": "cube"}]},
            {"name": "Crate", "position": [8, 30, 0], "components": [
                {"type": "BoxCollider"}, {"type": "Rigidbody", "useGravity": false}]})");
    }
    // ASSERT_TRUE leaves only this helper: a refused line is recorded as a failure and the calling
    // test runs on.
    void set(const std::string& line) {
        auto r = console.execute(line);
        ASSERT_TRUE(r && r->ok) << line << ": " << (r ? r->line : "<none>");
    }
    Json get(const std::string& line) {
        auto r = console.execute(line);
        EXPECT_TRUE(r && r->ok) << line << ": " << (r ? r->line : "<none>");
        return r && r->ok ? Json::parse(r->line) : Json();
    }
    Vec3 pos(const char* path) { return obj(path).transform().position(); }

    // loop must stay above console, whose initializer takes it: members are built in declaration
    // order.
    HeadlessLoop loop{world, HeadlessOptions{}};
    Console console{world, loop};
};

TEST_F(FieldChange, ConsoleSetsReachTheSimulation) {
    struct Case {
        const char* what;
        std::vector<const char*> lines;  // after one frame of the loaded scene
        int frames;
        std::function<bool(Vec3 ball)> holds;
    };
    // A step is 0.02 s, so 100 steps are 2 s. The lowered ground has its top at -0.5 - 3 + 0.5 =
    // -3, so the ball rests at -2.5. Drag 20 holds the fall near 9.81 / 20 = 0.49 units per
    // second, under 0.2 in 20 steps, where free fall would lose 0.8.
    const Case cases[] = {
        {"nothing set: the ball rests on the ground", {}, 100, [](Vec3 b) { return std::fabs(b.y - 0.5f) < 0.05f; }},
        {"ground made a trigger", {"set Ground BoxCollider isTrigger true"}, 100, [](Vec3 b) { return b.y < -2; }},
        {"ground collider disabled", {"set Ground BoxCollider enabled false"}, 100, [](Vec3 b) { return b.y < -2; }},
        {"ground collider shrunk away from the ball",
         {"set Ground BoxCollider size [2, 1, 2]"},
         100,
         [](Vec3 b) { return b.y < -2; }},
        {"ground collider moved down",
         {"set Ground BoxCollider center [0, -3, 0]"},
         150,
         [](Vec3 b) { return std::fabs(b.y + 2.5f) < 0.05f; }},
        {"ball radius grown", {"set Ball SphereCollider radius 1"}, 100, [](Vec3 b) { return std::fabs(b.y - 1.0f) < 0.05f; }},
        {"gravity off and stopped",
         {"set Ball Rigidbody useGravity false", "set Ball Rigidbody velocity [0, 0, 0]"},
         100,
         [](Vec3 b) { return std::fabs(b.y - 2) < 0.01f; }},
        {"made kinematic", {"set Ball Rigidbody isKinematic true"}, 100, [](Vec3 b) { return std::fabs(b.y - 2) < 0.01f; }},
        {"heavy drag", {"set Ball Rigidbody drag 20"}, 20, [](Vec3 b) { return b.y > 1.7f; }},
        {"velocity set",
         {"set Ball Rigidbody useGravity false", "set Ball Rigidbody velocity [0, 0, 5]"},
         50,
         [](Vec3 b) { return std::fabs(b.z - 5) < 0.2f && std::fabs(b.y - 2) < 0.01f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadArena();
        // This step already gives the ball about 0.2 of downward speed. With gravity merely off it
        // would drift 0.4 in 100 steps, which is why that case also zeroes the velocity.
        steps(1);
        for (const char* l : c.lines) set(l);
        steps(c.frames);
        Vec3 b = pos("Ball");
        EXPECT_TRUE(c.holds(b)) << "ball at " << b.x << ", " << b.y << ", " << b.z;
    }
}

TEST_F(FieldChange, LiveVelocitiesReadBackAndMassActsInCollisions) {
    loadArena();
    steps(20);
    Json v = get("get Ball Rigidbody velocity");
    EXPECT_LT(v[1].get<double>(), -1) << "a falling body reads its live velocity";

    set("set Ball Rigidbody useGravity false");
    set("set Ball Rigidbody angularVelocity [0, 3, 0]");
    Json w = get("get Ball Rigidbody angularVelocity");
    EXPECT_NEAR(w[1].get<double>(), 3, 1e-4);
    Quat before = obj("Ball").transform().rotation();
    // 25 steps are 0.5 s, and 3 radians per second turn about 86 degrees; 60 leaves room for
    // slowing.
    steps(25);
    float turned = glm::degrees(glm::angle(glm::inverse(before) * obj("Ball").transform().rotation()));
    EXPECT_GT(turned, 60) << "the spin reached the body";

    // The same push from balls of two masses: the heavier one shoves the crate further.
    auto crateAfterHit = [&](const char* mass) {
        // Reloading gives both runs the same start, so mass is the one difference. At 4 units per
        // second the ball covers the 3 units to the crate in under 38 of the 60 steps.
        loadArena();
        steps(1);
        set("set Crate Transform position [6, 2, 0]");
        set("set Ball Rigidbody useGravity false");
        set(std::string("set Ball Rigidbody mass ") + mass);
        set("set Ball Rigidbody velocity [4, 0, 0]");
        steps(60);
        return pos("Crate").x;
    };
    float light = crateAfterHit("0.2"), heavy = crateAfterHit("20");
    EXPECT_GT(heavy, light + 1) << "light " << light << ", heavy " << heavy;
}

TEST_F(FieldChange, RendererAndSoundSettingsTakeEffect) {
    loadArena();
    steps(1);
    MeshRenderer& r = comp<MeshRenderer>("Ball");
    ASSERT_NE(r.mesh(), nullptr);
    EXPECT_EQ(r.mesh()->name, "cube");
    set(R"(set Ball MeshRenderer mesh "sphere")");
    // No step runs in between: the new mesh has to be there as soon as the line returns.
    ASSERT_NE(r.mesh(), nullptr);
    EXPECT_EQ(r.mesh()->name, "sphere");

    // A shared material set from data is not written into by the renderer's later own changes.
    auto shared = std::make_shared<Material>();
    shared->color = Color{0, 0, 1, 1};
    assets().add<Material>("FieldChangeShared", shared);
    r.material().color = Color{1, 0, 0, 1};  // the renderer has its own copy now
    set(R"(set Ball MeshRenderer material "FieldChangeShared")");
    EXPECT_EQ(r.material().color.b, 1.0f);
    // This write has to land in a private copy, leaving the shared material at green 0 and blue 1.
    r.material().color = Color{0, 1, 0, 1};
    EXPECT_EQ(shared->color.g, 0.0f) << "the shared material was changed through one renderer";
    EXPECT_EQ(shared->color.b, 1.0f);
}

}  // namespace
}  // namespace glom::test
