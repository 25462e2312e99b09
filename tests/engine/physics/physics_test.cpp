// Physics scenarios as the game meets them: rolling, forces, triggers, contacts, casts, layers.
#include <algorithm>
#include <cmath>

#include "engine/core/schema_json.h"
#include "tests/engine/physics/physics_fixture.h"

namespace glom::test {
namespace {

// Builds small scenes, steps them and compares positions, velocities, cast results and the logged
// event strings with values worked out by hand. Scenes come from JSON text given to load or from
// objects created in code; steps or world.frame then moves time on, and event logs append to the
// fixture's events list. That list outlives a load, so tests that reload and count events in a
// loop clear it first. This helper writes the ball most of them use into one static string, which
// the next call overwrites, so copy the result before calling again.
const char* kBallAt(const char* pos, const char* velocity, bool gravity = false) {
    static std::string s;
    s = std::string(R"({"name": "Ball", "position": )") + pos +
        R"(, "components": [{"type": "SphereCollider"}, {"type": "Rigidbody", "useGravity": )" + (gravity ? "true" : "false") +
        R"(, "velocity": )" + velocity + R"(}, {"type": "TestEventLog"}]})";
    return s.c_str();
}

using PhysicsTest = PhysicsScene;

TEST_F(PhysicsTest, SphereRollsDownASlopeAndSpeedsUpLikeARollingBall) {
    // A ball touching the tilted slab has its centre 1 / cos(15 deg) = 1.035 above the origin, so
    // from 1.2 it drops about 0.16 before it rolls.
    load(R"({"name": "Slope", "rotation": [0, 0, 15], "components": [{"type": "BoxCollider", "size": [60, 1, 10]}]},
            {"name": "Ball", "position": [0, 1.2, 0], "components": [{"type": "SphereCollider"}, {"type": "Rigidbody"}]})");
    auto& body = comp<Rigidbody>("Ball");
    steps(50);  // lands and starts rolling
    float v1 = glm::length(body.velocity());
    float x1 = body.position().x;
    steps(50);
    float v2 = glm::length(body.velocity());
    EXPECT_GT(v1, 0.5f);
    // A solid ball rolling without slipping: a = 5/7 g sin(15 deg).
    float expected = 5.f / 7.f * 9.81f * std::sin(15 * kDegToRad);
    // The second 50 steps last 1 s, so the gain in speed equals the acceleration, about 1.81.
    // Sliding without friction would gain 2.54, outside the 15 percent band.
    EXPECT_NEAR(v2 - v1, expected, expected * 0.15f);
    EXPECT_LT(body.position().x, x1);                                               // downhill is -X for this slope
    EXPECT_NEAR(glm::length(body.angularVelocity()), v2 / 0.5f, v2 / 0.5f * 0.2f);  // it rolls
}

TEST_F(PhysicsTest, ForcesAddedBetweenStepsAccumulateAndApplyAtTheNextStep) {
    // Masses other than 1 show whether a mode divides by mass. Force gives 4 * 10 / 2 * 0.02 = 0.4
    // and Impulse 4 * 1 / 2 = 2, while Acceleration (0.24) and VelocityChange (2) leave the mass
    // out.
    struct Case {
        ForceMode mode;
        float mass;
        float perFrame;
        float expectedDv;  // after four frames of 5 ms, one step
    } cases[] = {
        {ForceMode::Force, 2, 10, 4 * 10 / 2.f * 0.02f},
        {ForceMode::Acceleration, 5, 3, 4 * 3 * 0.02f},
        {ForceMode::Impulse, 2, 1, 4 * 1 / 2.f},
        {ForceMode::VelocityChange, 5, 0.5f, 4 * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto& o = world.create("Body");
        o.addComponent<SphereCollider>();
        auto& rb = o.addComponent<Rigidbody>();
        rb.setUseGravity(false);
        rb.setMass(c.mass);
        for (int f = 0; f < 4; ++f) {
            // The step falls due in the fourth frame, after this check, so the velocity still
            // reads 0 at the start of all four frames.
            EXPECT_EQ(rb.velocity().x, 0) << "applied before the step, frame " << f;
            rb.addForce(Vec3(c.perFrame, 0, 0), c.mode);
            world.frame(0.005f);
        }
        EXPECT_NEAR(rb.velocity().x, c.expectedDv, 1e-4f);
        // A full step with no new force: a sum that was not cleared would be applied a second time
        // here.
        world.frame(0.02f);  // nothing added: nothing more applied
        EXPECT_NEAR(rb.velocity().x, c.expectedDv, 1e-4f);
        // The bodies are all created at the origin, so one left behind would overlap the next
        // case's body and push it.
        world.destroyImmediate(o);
    }
}

// Scales the whole velocity vector down to cap on every update, so falling speed counts towards
// the limit too. Needs a Rigidbody on the same object.
class SpeedCap : public Component {
public:
    float cap = 3;
    void onUpdate() override {
        auto* rb = getComponent<Rigidbody>();
        rb->setVelocity(clampMagnitude(rb->velocity(), cap));
    }
};

TEST_F(PhysicsTest, ClampingTheWholeVelocityAlsoCapsFalling) {
    auto& o = world.create("Ball");
    o.transform().setPosition(Vec3(0, 100, 0));
    o.addComponent<SphereCollider>();
    auto& rb = o.addComponent<Rigidbody>();
    o.addComponent<SpeedCap>();
    rb.setVelocity(Vec3(2, 0, 0));
    for (int i = 0; i < 100; ++i) {
        world.frame(0.02f);
        // One step of gravity adds about 0.2 to the speed, far more than the 0.0001 allowed, so
        // this holds only if the cap acts after the physics step within a frame.
        ASSERT_LE(glm::length(rb.velocity()), 3.0001f) << "frame " << i;
    }
    // 100 frames of 0.02 s at no more than 3 units per second lose at most 6 units of height; 0.5
    // more is slack.
    EXPECT_GT(o.transform().position().y, 100 - 3 * 2.f - 0.5f);  // free fall would drop 19.6
}

TEST_F(PhysicsTest, ATriggerReportsOneBeginAndOneEndToBothSides) {
    load(std::string(kBallAt("[-3, 0, 0]", "[5, 0, 0]")) + R"(,
         {"name": "Gate", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "TestEventLog"}]})");
    // In 2 s the ball covers 10 units, from x -3 to 7, right through the gate and out again.
    steps(100);
    std::vector<std::string> expected = {"Ball.triggerEnter:Gate", "Gate.triggerEnter:Ball", "Ball.triggerExit:Gate",
                                         "Gate.triggerExit:Ball"};
    // Comparing the whole list fixes the order as well: the ball hears before the gate, and a
    // repeated event or a stray contact would fail the test.
    EXPECT_EQ(events, expected);
    EXPECT_NEAR(comp<Rigidbody>("Ball").velocity().x, 5, 1e-4f);  // overlapping, not bumping
}

TEST_F(PhysicsTest, SwitchingTheTriggerFlagTurnsBumpingIntoOverlappingAndBack) {
    load(std::string(kBallAt("[-3, 0, 0]", "[3, 0, 0]")) + R"(,
         {"name": "Wall", "components": [{"type": "BoxCollider", "size": [1, 3, 3]}]})");
    auto& ball = comp<Rigidbody>("Ball");
    auto& wall = comp<BoxCollider>("Wall");
    // Unhindered, the ball would reach x 3. Wall half-width 0.5 plus ball radius 0.5 stops its
    // centre at -1, and -0.9 allows for a little sinking in.
    steps(100);
    EXPECT_LT(ball.position().x, -0.9f) << "a solid wall stops the ball";
    EXPECT_EQ(count("Ball.contactEnter:Wall"), 1u);

    wall.setTrigger(true);
    // The wall took the ball's speed, so it is given again before the second pass.
    ball.setVelocity(Vec3(3, 0, 0));
    steps(100);
    EXPECT_GT(ball.position().x, 1.f) << "a trigger lets it through";
    EXPECT_EQ(count("Ball.triggerEnter:Wall"), 1u);
    EXPECT_EQ(count("Ball.triggerExit:Wall"), 1u);

    wall.setTrigger(false);
    ball.setVelocity(Vec3(-3, 0, 0));
    steps(100);
    EXPECT_GT(ball.position().x, 0.9f) << "solid again";
    // The events were not cleared, so this count is the first bump plus this one.
    EXPECT_EQ(count("Ball.contactEnter:Wall"), 2u);
}

TEST_F(PhysicsTest, CollisionsSwitchedOffPerPairOrPerLayerLetTheBallThroughSilently) {
    enum Way { kNone, kPair, kLayers };
    // kNone is the control: it shows that the ball does hit the wall and does log events, without
    // which the silence in the other two ways would prove nothing.
    for (Way way : {kNone, kPair, kLayers}) {
        SCOPED_TRACE(way);
        events.clear();
        load(std::string(kBallAt("[-3, 0, 0]", "[3, 0, 0]")) + R"(,
             {"name": "Wall", "layer": 9, "components": [{"type": "BoxCollider", "size": [1, 3, 3]}, {"type": "TestEventLog"}]})");
        // The ball's layer is set by code on a loaded object, the wall's comes from the scene
        // text; the layer rule has to work for both.
        obj("Ball").setLayer(8);
        if (way == kPair) phys().ignoreCollision(comp<SphereCollider>("Ball"), comp<BoxCollider>("Wall"));
        if (way == kLayers) phys().ignoreLayerCollision(8, 9);
        steps(100);
        float x = comp<Rigidbody>("Ball").position().x;
        if (way == kNone) {
            EXPECT_LT(x, -0.9f);
            EXPECT_FALSE(events.empty());
            continue;
        }
        EXPECT_GT(x, 2.f);
        EXPECT_TRUE(events.empty());
        // Lifted again: the pair collides once more.
        if (way == kPair) phys().ignoreCollision(comp<SphereCollider>("Ball"), comp<BoxCollider>("Wall"), false);
        if (way == kLayers) phys().ignoreLayerCollision(8, 9, false);
        // The ball is now beyond the wall near x 3 and is sent back. The wall should hold it at x
        // 1, and the silent first pass leaves this contact as the only one counted.
        comp<Rigidbody>("Ball").setVelocity(Vec3(-3, 0, 0));
        steps(100);
        EXPECT_GT(comp<Rigidbody>("Ball").position().x, 0.9f);
        EXPECT_EQ(count("Ball.contactEnter:Wall"), 1u);
    }
}

TEST_F(PhysicsTest, SwitchingOffATouchingPairEndsItsContact) {
    load(std::string(kGround) + "," + kBallAt("[0, 0.5, 0]", "[0, 0, 0]", true));
    steps(5);
    ASSERT_EQ(count("Ball.contactEnter:Ground"), 1u);
    phys().ignoreCollision(comp<SphereCollider>("Ball"), comp<BoxCollider>("Ground"));
    // A single step is enough: the contact ends because the pair was switched off, not because the
    // ball has moved away.
    steps(1);
    EXPECT_EQ(count("Ball.contactExit:Ground"), 1u);
    // Half a second of free fall is about 1.2 units, which takes the centre from 0.5 to well below
    // 0.
    steps(25);
    EXPECT_LT(comp<Rigidbody>("Ball").position().y, 0) << "falls through the ground it ignores";
}

TEST_F(PhysicsTest, ContactBeginsPersistsEachStepAndEnds) {
    load(std::string(kGround) + R"(,{"name": "Ground2", "position": [0, -10, 0]},)" + kBallAt("[0, 1, 0]", "[0, 0, 0]", true));
    // The ground text carries no event log, so one is added here to hear the ground's side.
    obj("Ground").addComponent<EventLog>();
    // The ball needs about 15 steps to fall from y 1 to its rest at 0.5, which leaves some 60
    // steps of contact.
    steps(75);
    comp<Rigidbody>("Ball").setVelocity(Vec3(0, 10, 0));
    // Thrown up at 10 units per second, the ball is still rising after 0.2 s, so it cannot land
    // again and log a second enter.
    steps(10);
    std::vector<std::string> ball;
    // The ground logs into the same list, so the ball's own events are picked out by their prefix.
    for (auto& e : events)
        if (e.rfind("Ball.", 0) == 0) ball.push_back(e);
    ASSERT_GE(ball.size(), 3u);
    EXPECT_EQ(ball.front(), "Ball.contactEnter:Ground");
    EXPECT_EQ(ball.back(), "Ball.contactExit:Ground");
    for (std::size_t i = 1; i + 1 < ball.size(); ++i) EXPECT_EQ(ball[i], "Ball.contactStay:Ground") << i;
    EXPECT_GT(ball.size(), 60u) << "a stay for every step of resting";
    EXPECT_EQ(count("Ground.contactEnter:Ball"), 1u);
    EXPECT_EQ(count("Ground.contactExit:Ball"), 1u);
}

TEST_F(PhysicsTest, AColliderSwitchedOffMidOverlapEndsItAndComesBack) {
    enum Way { kCollider, kObject };
    for (Way way : {kCollider, kObject}) {
        SCOPED_TRACE(way);
        // The second way must not count the events of the first.
        events.clear();
        load(std::string(kBallAt("[0, 0, 0]", "[0, 0, 0]")) + R"(,
             {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}, {"type": "TestEventLog"}]})");
        steps(2);
        ASSERT_EQ(count("Ball.triggerEnter:Zone"), 1u);
        // Switches the zone off or on, either through its collider alone or through its whole
        // object.
        auto off = [&](bool on) {
            if (way == kCollider)
                comp<BoxCollider>("Zone").setEnabled(on);
            else
                obj("Zone").setActive(on);
        };
        off(false);
        steps(2);
        EXPECT_EQ(count("Ball.triggerExit:Zone"), 1u);
        EXPECT_EQ(count("Zone.triggerExit:Ball"), way == kCollider ? 1u : 0u);  // an inactive object hears nothing
        off(true);
        steps(2);
        // The ball has not moved, so the second enter can come only from the zone being switched
        // back on.
        EXPECT_EQ(count("Ball.triggerEnter:Zone"), 2u);
    }
}

// Removes its own object from inside the event handler, so the object disappears while trigger
// events are still being handed out.
class DestroyOnEnter : public Component {
public:
    void onTriggerEnter(Collider&) override { world().destroyImmediate(object()); }
};

TEST_F(PhysicsTest, DestroyedObjectsGetNoEventsAndLeaveNoDanglingOverlap) {
    load(std::string(kBallAt("[0, 0, 0]", "[0, 0, 0]")) + R"(,
         {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}, {"type": "TestEventLog"}]},
         {"name": "Mine", "position": [0, 0.5, 0], "components": [{"type": "SphereCollider", "isTrigger": true}, {"type": "TestEventLog"}]})");
    obj("Mine").addComponent<DestroyOnEnter>();
    steps(2);
    EXPECT_EQ(world.find("Mine"), nullptr);
    // Unlike destroyImmediate, this waits for the end of the frame, so the zone still overlaps the
    // ball during the next step.
    world.destroy(obj("Zone"));
    steps(3);  // the zone goes at the end of the frame, while overlapping
    EXPECT_EQ(count("Zone.triggerExit:Ball"), 0u);
    EXPECT_EQ(count("Mine.triggerExit:Ball"), 0u);
    // Pushes the ball on after both removals, to show that the simulation still runs: 20 steps at
    // 5 units per second are 2 units.
    comp<Rigidbody>("Ball").setVelocity(Vec3(5, 0, 0));
    steps(20);
    EXPECT_GT(comp<Rigidbody>("Ball").position().x, 1.5f);
}

TEST_F(PhysicsTest, RaysAndSegmentsHitSolidCollidersOnlyAndCanLeaveOutTheCaster) {
    load(std::string(kBallAt("[0, 0, 0]", "[0, 0, 0]")) + R"(,
         {"name": "Veil", "position": [2, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
         {"name": "Wall", "position": [5, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 3, 3]}]})");
    const Collider* self = &comp<SphereCollider>("Ball");
    // For a segment (line true), dir holds the end point and maxDistance is not used. The wall's
    // near face is at 5 - 0.5 = 4.5, and distances are in world units: the direction of length 7
    // still gives 4.5.
    struct Case {
        const char* what;
        Vec3 from, dir;
        float maxDistance;
        bool line;
        const char* hit;  // nullptr: no hit
        float distance;
    } cases[] = {
        {"through the trigger to the wall", {0, 0, 0}, {1, 0, 0}, INFINITY, false, "Wall", 4.5f},
        {"unnormalised direction", {0, 0, 0}, {7, 0, 0}, INFINITY, false, "Wall", 4.5f},
        {"short of the wall", {0, 0, 0}, {1, 0, 0}, 3, false, nullptr, 0},
        {"nothing behind", {0, 0, 0}, {-1, 0, 0}, INFINITY, false, nullptr, 0},
        {"segment ends in the trigger", {0, 0, 0}, {4, 0, 0}, 0, true, nullptr, 0},
        {"segment reaches the wall", {0, 0, 0}, {6, 0, 0}, 0, true, "Wall", 4.5f},
        {"from outside at the ball", {-3, 0, 0}, {1, 0, 0}, INFINITY, false, "Ball", 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        // Casts from the origin start inside the ball, so it is left out; the one from x -3 leaves
        // out nothing and must hit the ball at -3 + 2.5 = -0.5.
        const Collider* ignore = c.from == Vec3(0) ? self : nullptr;
        bool got =
            c.line ? phys().linecast(c.from, c.dir, &hit, ignore) : phys().raycast(c.from, c.dir, &hit, c.maxDistance, ignore);
        ASSERT_EQ(got, c.hit != nullptr);
        if (!got) continue;
        EXPECT_EQ(hit.collider->object().name(), c.hit);
        EXPECT_NEAR(hit.distance, c.distance, 0.02f);
        // The cases that hit all travel along +X, so the point is simply the start plus the
        // distance, and the normal faces back along -X.
        EXPECT_NEAR(hit.point.x, c.from.x + c.distance, 0.02f);
        EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
    }
    comp<BoxCollider>("Wall").setEnabled(false);
    EXPECT_FALSE(phys().raycast(Vec3(0), Vec3(1, 0, 0), nullptr, INFINITY, self)) << "a disabled collider is out of casts";
}

TEST_F(PhysicsTest, StaticCollidersMovedOrReparentedByCodeAreWhereTheirObjectIs) {
    load(std::string(kBallAt("[-3, 0, 0]", "[3, 0, 0]")) + R"(,
         {"name": "Wall", "position": [0, 0, 50], "components": [{"type": "BoxCollider", "size": [1, 3, 3]}]},
         {"name": "Holder", "position": [0, 0, 80]})");
    // Two steps run while the wall is still off the ball's path at z 50, so the move that follows
    // is made on a collider already in the simulation.
    steps(2);
    obj("Wall").transform().setPosition(Vec3(0, 0, 0));
    steps(100);
    EXPECT_LT(comp<Rigidbody>("Ball").position().x, -0.9f);
    // The ball now rests against the wall on the ray's path, so it is left out of the casts along
    // that line.
    const Collider* ball = &comp<SphereCollider>("Ball");
    EXPECT_TRUE(phys().raycast(Vec3(-5, 0, 0), Vec3(1, 0, 0), nullptr, INFINITY, ball));
    obj("Wall").setParent(&obj("Holder"), true);
    // The wall kept its world place when it was attached, so it sits 80 before the holder in z.
    // With the holder at 30 it is at -50. No step runs before the casts, so they must see the move
    // by themselves.
    obj("Holder").transform().setPosition(Vec3(0, 0, 30));
    EXPECT_FALSE(phys().raycast(Vec3(-5, 0, 0), Vec3(1, 0, 0), nullptr, INFINITY, ball)) << "moved away with its new parent";
    EXPECT_TRUE(phys().raycast(Vec3(-5, 0, -50), Vec3(1, 0, 0))) << "kept its place relative to the parent";
}

TEST_F(PhysicsTest, ABallsColliderGrowsWithItsScale) {
    load(std::string(kGround) + "," + kBallAt("[0, 0.5, 0]", "[0, 0, 0]", true));
    steps(20);
    EXPECT_NEAR(comp<Rigidbody>("Ball").position().y, 0.5f, 0.03f);
    obj("Ball").transform().setLocalScale(Vec3(3));
    // The radius becomes 0.5 * 3 = 1.5 while the centre is still at 0.5, so the ball starts 1 unit
    // deep in the ground and has to be pushed out.
    steps(50);
    EXPECT_NEAR(comp<Rigidbody>("Ball").position().y, 1.5f, 0.05f);
}

TEST_F(PhysicsTest, ACharacterControllerStandsSlidesAndIsStoppedByWalls) {
    load(std::string(kGround) + R"(,
         {"name": "Wall", "position": [2, 2, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 40]}]},
         {"name": "Walker", "position": [0, 1.5, 0], "components": [{"type": "CharacterController"}]})");
    auto& cc = comp<CharacterController>("Walker");
    Transform& t = obj("Walker").transform();
    unsigned flags = 0;
    // Move acts at once, without a world step. From y 1.5, 20 moves of 0.2 are far more than the
    // 0.5 down to the ground.
    for (int i = 0; i < 20; ++i) flags = cc.Move(Vec3(0, -0.2f, 0));
    EXPECT_TRUE(cc.isGrounded());
    EXPECT_TRUE(flags & CharacterController::kBelow);
    EXPECT_NEAR(t.position().y, 1.0f, 0.05f) << "stands on the ground";

    float z0 = t.position().z;
    for (int i = 0; i < 20; ++i) flags = cc.Move(Vec3(0.3f, -0.05f, 0.3f));
    EXPECT_TRUE(flags & CharacterController::kSides);
    // The wall's face is at x 1.5 and the controller's radius 0.5, so the centre stops at 1. The z
    // part of the moves adds up to 6 units and goes on.
    EXPECT_LE(t.position().x, 1.0f + 0.02f) << "held by the wall";
    EXPECT_GT(t.position().z - z0, 5.f) << "slides along it";
    EXPECT_NEAR(t.position().y, 1.0f, 0.05f);

    // One move of 10 units would end far behind the wall, which is only 1 unit thick.
    cc.Move(Vec3(10, 0, 0));
    EXPECT_LE(t.position().x, 1.0f + 0.02f) << "one long move does not tunnel";

    // Without collisions the same move from about x 1 ends near 11.
    cc.setDetectCollisions(false);
    cc.Move(Vec3(10, 0, 0));
    EXPECT_GT(t.position().x, 10.f) << "collisions off: straight through";
}

TEST_F(PhysicsTest, ABodyRunningIntoACharacterControllerGetsAContact) {
    load(std::string(kBallAt("[-3, 1, 0]", "[4, 0, 0]")) + R"(,
         {"name": "Walker", "position": [0, 1, 0], "components": [{"type": "CharacterController"}, {"type": "TestEventLog"}]})");
    // The ball touches at x -1 after 0.5 s and would reach 1.8 by the end if nothing stopped it.
    // The walker makes no Move, so the contact comes from the ball's motion alone.
    steps(60);
    EXPECT_EQ(count("Ball.contactEnter:Walker"), 1u);
    EXPECT_EQ(count("Walker.contactEnter:Ball"), 1u);
    EXPECT_LT(comp<Rigidbody>("Ball").position().x, -0.9f);
}

TEST_F(PhysicsTest, SensorsIn2DReportBeginOnceForObjectsMovedByTheirTransform) {
    // Rock and Pebble are both solid and overlap from the start; Rock has a log, so an event from
    // that pair would show up.
    load(R"({"name": "Head", "components": [{"type": "CircleCollider2D", "radius": 0.4}, {"type": "TestEventLog"}]},
            {"name": "Segment", "position": [3, 0, 0], "components": [{"type": "BoxCollider2D", "isTrigger": false}, {"type": "TestEventLog"}]},
            {"name": "Rock", "position": [0, 5, 0], "components": [{"type": "BoxCollider2D", "isTrigger": false}, {"type": "TestEventLog"}]},
            {"name": "Pebble", "position": [0.2, 5, 0], "components": [{"type": "BoxCollider2D", "isTrigger": false}]})");
    // The head is set to x 0, 0.1 and so on up to 4, passing through Segment at 3. It overlaps for
    // several frames but may report only one begin.
    for (int i = 0; i <= 40; ++i) {
        obj("Head").transform().setPosition(Vec3(i * 0.1f, 0, 0));
        world.frame(Time::kFixedDeltaTime);
    }
    std::vector<std::string> expected = {"Head.trigger2D:Segment", "Segment.trigger2D:Head"};
    EXPECT_EQ(events, expected) << "two solid 2D colliders overlapping report nothing";
}

// A small shape far out on its offset (a fuzzer's find: Box2D's inertia about the body's centre
// came out at or below zero in float and its assertion aborted the game on the first step).
TEST_F(PhysicsTest, SensorsIn2DFarOutOnTheirOffsetStillMeetThere) {
    // North and West sit exactly where the offsets put the shapes of Head and Tail, and carry no
    // log, so one event is expected per pair.
    load(
        R"({"name": "Head", "components": [{"type": "CircleCollider2D", "radius": 0.5, "offset": [0, 100000]}, {"type": "TestEventLog"}]},
            {"name": "Tail", "components": [{"type": "BoxCollider2D", "size": [0.01, 0.01], "offset": [-100000, 3]}, {"type": "TestEventLog"}]},
            {"name": "North", "position": [0, 100000, 0], "components": [{"type": "BoxCollider2D", "isTrigger": false}]},
            {"name": "West", "position": [-100000, 3, 0], "components": [{"type": "BoxCollider2D", "isTrigger": false}]})");
    for (int i = 0; i < 3; ++i) world.frame(Time::kFixedDeltaTime);
    std::vector<std::string> expected = {"Head.trigger2D:North", "Tail.trigger2D:West"};
    // The two pairs are unrelated, so sorting keeps the order in which they are reported out of
    // the test.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, expected);
}

TEST_F(PhysicsTest, HeadlessRunsRepeatExactly) {
    // Each run has a World of its own, so nothing can carry over from the first to the second.
    auto run = [](std::vector<Vec3>& out) {
        World w;
        for (int i = 0; i < 5; ++i) {
            auto& o = w.create("Crate" + std::to_string(i));
            // Every crate is shifted 0.1 in x and 0.05 in z from the one below, with gaps of 1.1
            // in height, so the stack falls, bumps and slides.
            o.transform().setPosition(Vec3(0.1f * i, 1.2f + 1.1f * i, 0.05f * i));
            o.addComponent<BoxCollider>();
            o.addComponent<Rigidbody>().setVelocity(Vec3(0.3f, 0, 0));
        }
        auto& g = w.create("Ground");
        g.transform().setPosition(Vec3(0, -0.5f, 0));
        g.addComponent<BoxCollider>().setSize(Vec3(50, 1, 50));
        // Frames of 1/60 s do not match the 0.02 s step, so the carrying over of leftover time has
        // to repeat as well.
        for (int f = 0; f < 150; ++f) w.frame(1 / 60.f);
        for (SceneObject* r : w.roots()) out.push_back(r->transform().position());
    };
    std::vector<Vec3> a, b;
    run(a);
    run(b);
    ASSERT_EQ(a.size(), b.size());
    // The positions are compared without a tolerance: the smallest difference between the runs
    // fails.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
    // Crates are created before the ground, so index 4 is the top one, which started at 1.2 + 4.4
    // = 5.6.
    EXPECT_LT(a[4].y, 1.2f + 4.4f - 0.5f) << "the stack really moved";
}

TEST_F(PhysicsTest, BadBodiesAndShapesAreRefusedAtLoadNamingTheObject) {
    // Puts a known scene in place, so that a refused load can be shown to leave it running.
    load(R"({"name": "Keeper"})");
    struct Case {
        const char* crate;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {R"({"type": "SphereCollider", "radius": -1})", "radius"},
        {R"({"type": "BoxCollider", "size": [1, -2, 1]})", "size"},
        {R"({"type": "CapsuleCollider", "height": -2})", "height"},
        {R"({"type": "Rigidbody"})", "no collider"},
        {R"({"type": "Rigidbody", "mass": 0}, {"type": "SphereCollider"})", "mass"},
        {R"({"type": "Rigidbody", "mass": 0, "isKinematic": true}, {"type": "SphereCollider"})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crate);
        std::string err;
        // The crate sits under a parent so that the message has to give the full path, not just
        // the name.
        bool ok = tryLoad(std::string(R"({"name": "Shelf", "children": [{"name": "Crate", "components": [)") + c.crate + "]}]}",
                          "", &err);
        if (!c.message) {
            EXPECT_TRUE(ok) << err;
            // The accepted scene has replaced Keeper, so it is loaded again for the cases that may
            // follow.
            load(R"({"name": "Keeper"})");
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(err.find("Scene.json"), std::string::npos) << err;
        EXPECT_NE(err.find("Shelf/Crate"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(world.find("Keeper"), nullptr) << "the running scene stays";
    }
    // A body whose collider sits on a child is sound.
    load(
        R"({"name": "Cart", "components": [{"type": "Rigidbody"}], "children": [{"name": "Hull", "components": [{"type": "BoxCollider"}]}]})");
}

// The checks visit only the objects holding the kinds they look at; with faults of several kinds,
// the one met first in the file (templates, then objects, each before its children) is named.
TEST_F(PhysicsTest, OfSeveralBadBodiesTheFirstInTheFileIsNamed) {
    load(R"({"name": "Keeper"})");
    // Every case holds two faults of different kinds, and named is the object whose fault comes
    // first in the file. In the third, the template's height wins over the missing collider in the
    // objects, and the path starts with @.
    struct Case {
        const char* templates;
        const char* objects;
        const char* named;
        const char* message;
    } cases[] = {
        {"",
         R"({"name": "A", "components": [{"type": "BoxCollider"}]},
            {"name": "B", "children": [{"name": "Cart", "components": [{"type": "Rigidbody"}]}]},
            {"name": "C", "components": [{"type": "BoxCollider", "size": [1, -1, 1]}]})",
         "'B/Cart'", "no collider"},
        {"",
         R"({"name": "A", "children": [{"name": "Ball", "components": [{"type": "SphereCollider", "radius": -1}]}]},
            {"name": "B", "components": [{"type": "Rigidbody", "mass": 0}, {"type": "SphereCollider"}]})",
         "'A/Ball'", "radius"},
        {R"("templates": [{"name": "T", "children": [{"name": "Pole", "components": [{"type": "CapsuleCollider", "height": -2}]}]}])",
         R"({"name": "A", "components": [{"type": "Rigidbody"}]})", "'@T/Pole'", "height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        std::string err;
        EXPECT_FALSE(tryLoad(c.objects, c.templates, &err));
        EXPECT_NE(err.find(std::string("object ") + c.named), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(world.find("Keeper"), nullptr) << "the running scene stays";
    }
}

TEST_F(PhysicsTest, AScenesGravityAndLayerMatrixLastUntilTheNextScene) {
    load(R"({"name": "A"})", R"("physics": {"gravity": [0, -2, 0], "ignoreLayers": [[8, 9]]})");
    EXPECT_EQ(phys().gravity(), Vec3(0, -2, 0));
    // The pair was given as 8, 9 and is asked for as 9, 8: the rule works both ways. Layer 8
    // against itself stays on.
    EXPECT_TRUE(phys().getIgnoreLayerCollision(9, 8));
    EXPECT_FALSE(phys().getIgnoreLayerCollision(8, 8));
    load(R"({"name": "B"})");
    // The second scene says nothing about physics, so the defaults must return instead of the
    // first scene's values.
    EXPECT_EQ(phys().gravity(), Vec3(0, -9.81f, 0));
    EXPECT_FALSE(phys().getIgnoreLayerCollision(9, 8));

    std::string err;
    // Gravity needs three numbers, and layer 40 is refused where 8 and 9 were accepted. The
    // message must point at the exact key, down to the index of the bad pair.
    EXPECT_FALSE(tryLoad(R"({"name": "C"})", R"("physics": {"gravity": [0, 1]})", &err));
    EXPECT_NE(err.find("$.physics.gravity"), std::string::npos) << err;
    EXPECT_FALSE(tryLoad(R"({"name": "C"})", R"("physics": {"ignoreLayers": [[8, 40]]})", &err));
    EXPECT_NE(err.find("$.physics.ignoreLayers[0]"), std::string::npos) << err;
}

}  // namespace
}  // namespace glom::test
