// A creature's vertical motion: keeping to the ground, hovering, sinking, and the periodic
// estimates, with their rates of 2 and 20 units per second.
#include <cmath>

#include "tests/game/creatures/creature_scene.h"

namespace glom::creaturetest {
namespace {

using GroundFollowing = CreatureScene;

// The ball hovers 5 units above the creature: in sight, nearer than attackRange, so with both
// flight flags off the creature makes no move step and only its vertical motion moves it.
void ballAbove(CreatureScene& s, World& w, const char* name) {
    (void)s;
    Vec3 p = w.find(name)->transform().position();
    w.find("Ball")->transform().setPosition(p + Vec3(0, 5, 0));
}

TEST_F(GroundFollowing, RisesHoldsAndSinksAtTheirRates) {
    struct Case {
        const char* what;
        const char* settings;
        float height;  // of the creature's origin above the ground; < 0: no ground below at all
        float rate;    // expected vertical speed
    } cases[] = {
        {"walker well above the ground sinks slowly", "", 3, -2},
        {"walker within half a unit holds", "", 0.3f, 0},
        {"hover over ground too near rises", R"("floatHeight": 2)", 1.5f, 2},
        {"hover at a comfortable height holds", R"("floatHeight": 2)", 2.5f, 0},
        {"hover with no ground within reach drops", R"("floatHeight": 2)", 8, -20},
        {"flyer over nothing keeps its height", R"("canFly": true)", -1, 0},
        {"flyer with a hover height sinks slowly", R"("canFly": true, "floatHeight": 2)", 5, -2},
        {"flyer under its hover height rises", R"("canFly": true, "floatHeight": 2)", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Origin at the creature's feet; with no ground, far beyond the ground's edge.
        const Vec3 at = c.height < 0 ? Vec3(300, 10, 0) : Vec3(0, c.height, 0);
        load(creature("Critter", at, c.settings, 0.f));
        ballAbove(*this, world, "Critter");
        steps(2);
        const float y0 = pos("Critter").y;
        steps(5);
        EXPECT_NEAR((pos("Critter").y - y0) / (5 * kStep), c.rate, 0.05f);
    }
}

TEST_F(GroundFollowing, EstimatesCoverTheEstimatedHeightThenHold) {
    // Ground 5 below a hover height of 2: sink at 20 per second until 3 units are covered.
    load(creature("Critter", Vec3(0, 5, 0), R"("floatHeight": 2, "estimateElevation": true, "estRayTimer": 1)", 0.f));
    ballAbove(*this, world, "Critter");
    RunAway& r = brain("Critter");
    steps(1);
    EXPECT_EQ(r.estCheckDirection, 2);
    const float y0 = pos("Critter").y;
    steps(4);
    EXPECT_NEAR((pos("Critter").y - y0) / (4 * kStep), -20, 0.05f);
    steps(20);
    EXPECT_NEAR(pos("Critter").y, 5 - 3, 0.4f + 1e-3f) << "covered the estimate, in whole steps";
    EXPECT_LT(r.estHeight, 0);
    const float held = pos("Critter").y;
    steps(20);
    EXPECT_EQ(pos("Critter").y, held) << "holds until the next cast";

    // A cast that finds nothing in the hover case sets a sink of twice the hover height.
    load(creature("Critter", Vec3(300, 10, 0), R"("floatHeight": 2, "estimateElevation": true)", 0.f));
    ballAbove(*this, world, "Critter");
    steps(1);
    EXPECT_EQ(brain("Critter").estCheckDirection, 2);
    EXPECT_NEAR(brain("Critter").estHeight, 4 - 20 * kStep, 1e-4f);
}

TEST_F(GroundFollowing, AWalkerFollowsTheReliefOverAKerb) {
    // A kerb lower than the controller's default step offset, across the way of a fleeing walker.
    load(creature("Critter", Vec3(0, 0.01f, 0), R"("rotationSpeed": 50, "walkSpeed": 3, "visualRadius": 0)", 0.f) + R"(,
         {"name": "Kerb", "position": [19, 0.1, 0], "components": [{"type": "BoxCollider", "size": [30, 0.2, 20]}]})");
    placeBall(Vec3(-15, 0.81f, 0));
    steps(200);
    EXPECT_GT(pos("Critter").x, 5.f);
    EXPECT_NEAR(pos("Critter").y, 0.2f, 0.05f) << "stands on the kerb";
}

}  // namespace
}  // namespace glom::creaturetest
