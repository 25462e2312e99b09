// A creature's decisions on the real physics: the flight rules by the ball's distance, sight,
// the leash of 100 units, routes, wandering and the trigger handler.
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/game/creatures/creature_scene.h"

namespace glom::creaturetest {
namespace {

using RunAwayTest = CreatureScene;

// What one physics step did with a creature that faced straight away from the ball.
enum class Act { Stand, Away, Wander };

// Each row loads a fresh scene, forces the flags of its "before" state, runs a single frame, and
// then compares the displacement and all four flags with the expected ones. A single frame is
// enough because the decision and the move it leads to fall in the same step.
TEST_F(RunAwayTest, TheFlightRulesByDistanceAndFlags) {
    // a = 10, r = 25, b = 50; walkSpeed 1 and runSpeed 3 tell the two speeds apart.
    struct Flags {
        // In order these are executeBufferState, monitorRunTo, smoothAttackRangeBuffer and
        // isRunning of the RunAway component. The same struct serves as input state and as
        // expected state.
        bool latched = false, relapse = false, smooth = false, running = false;
    };
    // The ball stands at -d on the x axis, so a move away goes towards +x. The speed is read only
    // for Act::Away; the other rows carry 0 there.
    struct Case {
        bool runAway, runTo;
        Flags before;
        float d;
        Act act;
        float speed;  // of a move away
        Flags after;
    };
    const Flags none;
    // Takes 0 and 1 as bools so that a row stays short: F(1, 0, 0, 1) means latched and running,
    // with relapse and the buffer clear.
    auto F = [](bool latched, bool relapse, bool smooth, bool running) { return Flags{latched, relapse, smooth, running}; };
    // Distances sit on and around the limits because the comparisons are strict in places. With
    // runAway alone and no flags set, 24 flees, 25 stands and 30 wanders; once latched, 40 still
    // flees, 50 stands and 55 wanders. The buffer pulls the near limit in: with it set, 16 already
    // wanders while 15 flees. Changing a "<" to "<=" in the rules shows up in the rows at exactly
    // 10, 15, 25 or 50.
    const Case cases[] = {
        // neither flag: away beyond attackRange, standing at or within it, even with the buffer set
        {false, false, none, 15, Act::Away, 1, none},
        {false, false, none, 10, Act::Stand, 0, none},
        {false, false, none, 5, Act::Stand, 0, none},
        {false, false, F(0, 0, 1, 0), 20, Act::Away, 1, F(0, 0, 1, 0)},
        // runAway only
        {true, false, F(0, 0, 1, 0), 16, Act::Wander, 0, none},
        {true, false, F(0, 0, 1, 0), 15, Act::Away, 3, F(1, 0, 1, 1)},
        {true, false, none, 30, Act::Wander, 0, none},
        {true, false, none, 24, Act::Away, 3, F(1, 0, 0, 1)},
        {true, false, none, 25, Act::Stand, 0, none},
        {true, false, none, 5, Act::Away, 3, F(1, 0, 1, 1)},
        {true, false, F(1, 0, 0, 1), 40, Act::Away, 3, F(1, 0, 0, 1)},
        {true, false, F(1, 0, 0, 1), 55, Act::Wander, 0, F(0, 1, 0, 0)},
        {true, false, F(1, 0, 0, 1), 50, Act::Stand, 0, F(1, 0, 0, 1)},
        {true, false, F(0, 1, 0, 1), 30, Act::Wander, 0, F(0, 0, 0, 0)},
        {true, false, F(0, 1, 0, 0), 20, Act::Away, 1, F(0, 1, 0, 1)},
        // runTo only
        {false, true, none, 30, Act::Away, 1, none},
        {false, true, F(0, 1, 0, 1), 30, Act::Away, 1, F(0, 0, 0, 0)},
        {false, true, none, 20, Act::Wander, 0, F(1, 0, 0, 0)},
        {false, true, F(0, 1, 0, 0), 20, Act::Wander, 0, F(0, 1, 0, 0)},
        {false, true, F(1, 0, 0, 1), 55, Act::Wander, 0, F(1, 0, 0, 0)},
        {false, true, F(1, 0, 0, 1), 40, Act::Wander, 0, F(0, 1, 0, 0)},
        // both
        {true, true, none, 30, Act::Wander, 0, none},
        {true, true, none, 20, Act::Away, 3, F(1, 0, 0, 1)},
        {true, true, F(1, 0, 0, 1), 55, Act::Away, 3, F(1, 0, 0, 1)},
        {true, true, F(1, 0, 0, 1), 40, Act::Away, 3, F(1, 0, 0, 1)},
        {true, true, F(1, 0, 0, 1), 50, Act::Stand, 0, F(1, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "runAway " << c.runAway << ", runTo " << c.runTo << ", latched " << c.before.latched
                                          << ", relapse " << c.before.relapse << ", buffer " << c.before.smooth << ", d " << c.d);
        // A visualRadius of 0 must not limit sight here: the rows go out to 55, and each of them
        // expects playerHasBeenSeen at the end. The default radius would hide the ball in the far
        // rows and test wandering instead of the flight rules.
        load(creature("Critter", Vec3(0, 0.81f, 0), R"("visualRadius": 0, "runSpeed": 3)", 0.8f));
        RunAway& r = brain("Critter");
        // The state is written straight into the loaded component before the measured frame, so a
        // row can begin in the middle of a flight without playing through the steps that lead
        // there.
        r.runAway = c.runAway;
        r.runTo = c.runTo;
        r.executeBufferState = c.before.latched;
        r.monitorRunTo = c.before.relapse;
        r.smoothAttackRangeBuffer = c.before.smooth;
        r.isRunning = c.before.running;
        placeBall(Vec3(-c.d, 0.81f, 0));
        // Facing straight away from the ball, so a move away goes at its full speed.
        obj("Critter").transform().setRotation(quatLookRotation(Vec3(1, 0, 0)));
        // Only x and z are compared, since the creature's vertical motion is separate from its
        // decision and may shift y in the same frame.
        const Vec3 before = pos("Critter");
        world.frame(kStep);
        const Vec3 moved = pos("Critter") - before;
        const float flat = std::hypot(moved.x, moved.z);

        switch (c.act) {
            case Act::Away:
                // A running row must cover 3 * kStep along +x and a walking row 1 * kStep, so a
                // flight at the wrong speed fails even if its direction is right.
                EXPECT_NEAR(moved.x, c.speed * kStep, 1e-3f) << "straight away from the ball";
                EXPECT_NEAR(moved.z, 0, 1e-3f);
                EXPECT_FALSE(r.walkInRandomDirection);
                break;
            case Act::Wander:
                // The frame that draws a heading leaves the creature in place; the walk along it
                // starts in a later step. Wander and Stand therefore look alike in position, and
                // walkInRandomDirection is what tells them apart.
                EXPECT_LT(flat, 1e-4f) << "drawing a heading does not move";
                EXPECT_TRUE(r.walkInRandomDirection);
                break;
            case Act::Stand:
                EXPECT_LT(flat, 1e-4f);
                EXPECT_FALSE(r.walkInRandomDirection);
                break;
        }
        EXPECT_EQ(r.executeBufferState, c.after.latched);
        EXPECT_EQ(r.monitorRunTo, c.after.relapse);
        EXPECT_EQ(r.smoothAttackRangeBuffer, c.after.smooth);
        EXPECT_EQ(r.isRunning, c.after.running);
        EXPECT_TRUE(r.playerHasBeenSeen);
        // The Animator is compared only when the running state changed in this frame. Rows that
        // start with isRunning set wrote it to the component alone, so the Animator's own
        // parameter need not agree until the creature switches it.
        if (c.after.running != c.before.running) {
            EXPECT_EQ(obj("Critter").getComponent<Animator>()->getBool("isRunning"), c.after.running);
        }
    }
}

// The table checks a first look at the ball, one frame per row. The second part checks what
// happens when a ball that was already seen disappears behind a wall.
TEST_F(RunAwayTest, SightIsBlockedByWallsNotByTriggersAndEndsAtTheVisualRadius) {
    struct Case {
        const char* what;
        float d;
        const char* between;  // an object between the creature and the ball, or ""
        bool sees;
    } cases[] = {
        {"clear line", 15, "", true},
        {"beyond visualRadius", 21, "", false},
        {"just within it", 19.5f, "", true},
        {"a wall between", 15,
         R"({"name": "Wall", "position": [-5, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 8]}]})", false},
        {"a trigger between", 15,
         R"({"name": "Veil", "position": [-5, 1, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [1, 4, 8]}]})",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string objects = creature("Critter", Vec3(0, 0.81f, 0), "", 0.8f);
        // The extra object is appended to a JSON list, so it needs a comma in front; rows with an
        // empty string must add nothing, or the list would end in a stray comma.
        if (*c.between) objects += std::string(",") + c.between;
        load(objects);
        placeBall(Vec3(-c.d, 0.81f, 0));
        obj("Critter").transform().setRotation(quatLookRotation(Vec3(1, 0, 0)));
        world.frame(kStep);
        RunAway& r = brain("Critter");
        EXPECT_EQ(r.playerHasBeenSeen, c.sees);
        // Unseen and never seen, it wanders (draws a heading); seen at 15 it moves away.
        EXPECT_EQ(r.walkInRandomDirection, !c.sees);
    }

    // Seen once, then hidden: it stands still from then on instead of wandering.
    load(creature("Critter", Vec3(0, 0.81f, 0), "", 0.8f) +
         R"(, {"name": "Wall", "position": [-5, 1, 40], "components": [{"type": "BoxCollider", "size": [1, 4, 8]}]})");
    // The wall begins at z = 40 and is 8 wide, so it covers z 36 to 44 and leaves the line along z
    // = 0 open. Moving it to z = 0 later makes it cover -4 to 4, right across that line.
    placeBall(Vec3(-15, 0.81f, 0));
    steps(3);
    // Without this the last check would prove little, because a creature that never saw the ball
    // is expected to wander, not to stand.
    ASSERT_TRUE(brain("Critter").playerHasBeenSeen);
    obj("Wall").transform().setPosition(Vec3(-5, 1, 0));
    // One step lets the creature notice the moved wall; the reference position is taken after it,
    // so the last step of the flight does not count as drift.
    steps(1);
    const Vec3 hidden = pos("Critter");
    steps(120);
    EXPECT_LT(glm::length(pos("Critter") - hidden), 0.05f);
    EXPECT_FALSE(brain("Critter").walkInRandomDirection);
}

// Checks both sides of the leash: at exactly 100 the creature lives and the count stays 3, at 101
// it is destroyed and the count falls to 2.
TEST_F(RunAwayTest, AFarBallDestroysTheCreatureAndLowersTheCount) {
    for (float d : {100.f, 101.f}) {
        SCOPED_TRACE(d);
        load(creature("Critter", Vec3(0, 0.81f, 0), "", 0.8f));
        // The count is a static member that outlives a scene, so each round sets it again after
        // loading instead of relying on what the round before left.
        AISpawning::currentAIAmount = 3;
        placeBall(Vec3(-d, 0.81f, 0));
        steps(2);
        const bool gone = world.find("Critter") == nullptr;
        EXPECT_EQ(gone, d > 100);
        EXPECT_EQ(AISpawning::currentAIAmount, gone ? 2 : 3);
        if (!gone) {
            EXPECT_FALSE(obj("Critter").getComponent<Animator>()->enabled()) << "beyond 50 units the animator is off";
        }
    }
}

// Follows the waypoint index frame by frame and compares the order of its values. On the way back
// the end points are not repeated: three waypoints give 0, 1, 2, 1, 0, while a loop gives 0, 1, 2,
// 0.
TEST_F(RunAwayTest, RoutesAreWalkedInOrderWithOnePausePerArrival) {
    const std::string route = R"(
        {"name": "W0", "position": [4, 0.81, 0]}, {"name": "W1", "position": [4, 0.81, 6]}, {"name": "W2", "position": [-4, 0.81, 6]})";
    struct Case {
        bool reverse;
        bool pause;
        std::vector<int> order;
    } cases[] = {
        {true, false, {0, 1, 2, 1, 0, 1, 2}},
        {false, false, {0, 1, 2, 0, 1, 2, 0}},
        {true, true, {0, 1, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reversePatrol " << c.reverse << ", pauses " << c.pause);
        load(
            route + "," +
            creature(
                "Walker", Vec3(0, 0.81f, 0),
                std::string(
                    R"("requireTarget": false, "walkSpeed": 4, "rotationSpeed": 50, "waypoints": ["W0", "W1", "W2"], "reversePatrol": )") +
                    (c.reverse ? "true" : "false") + R"(, "pauseAtWaypoints": )" + (c.pause ? "true" : "false") +
                    R"(, "pauseMin": 0.5, "pauseMax": 0.5)",
                0.8f));
        placeBall(Vec3(0, 0.81f, -20));
        RunAway& r = brain("Walker");
        // Starts with the index the creature is heading for at load; after that a value is added
        // only when it differs from the last one, so frames spent walking to the same waypoint add
        // nothing.
        std::vector<int> seen{r.wpPatrol};
        int pauses = 0;
        bool pausing = false;
        // Ends as soon as enough indices are collected. The 3000 frames are the upper bound for a
        // walker that gets stuck; the list is then too short and the comparison below reports it.
        for (int i = 0; i < 3000 && seen.size() < c.order.size(); ++i) {
            world.frame(kStep);
            // Counts the frame in which pauseWpControl turns on, not the frames for which it stays
            // on, so a pause of half a second counts once.
            if (r.pauseWpControl && !pausing) ++pauses;
            pausing = r.pauseWpControl;
            if (r.wpPatrol != seen.back()) seen.push_back(r.wpPatrol);
        }
        EXPECT_EQ(seen, c.order);
        if (c.pause) {
            // Five indices mean four changes, hence four arrivals and four pauses. A pause that
            // restarted while the walker still stood at its waypoint would raise the count.
            EXPECT_EQ(pauses, static_cast<int>(c.order.size()) - 1) << "exactly one pause per arrival";
        }
    }
}

TEST_F(RunAwayTest, TheStepsCanBeRunByName) {
    load(R"({"name": "W0", "position": [4, 0.81, 0]}, {"name": "W1", "position": [4, 0.81, 6]},)" +
         creature("Walker", Vec3(0, 0.81f, 0), R"("useWaypoints": true, "waypoints": ["W0", "W1"], "rotationSpeed": 50)", 0.8f));
    placeBall(Vec3(0, 0.81f, -60));
    RunAway& r = brain("Walker");
    obj("Walker").getComponent<CharacterController>()->setDetectCollisions(false);  // no camera facing
    steps(1);                                                                       // a frame's time for the moves below
    ASSERT_EQ(r.wpPatrol, 0);
    // Looks the operation up by name in the component's type and runs it with an optional JSON
    // argument. The ASSERT leaves only this lambda, so an unknown name is reported and its call
    // skipped, but the test goes on.
    auto call = [&](const char* name, const Json* arg = nullptr) {
        const OperationInfo* op = r.type()->operation(name);
        ASSERT_NE(op, nullptr) << name;
        LiveContext ctx(world);
        op->call(r, arg, &ctx);
    };
    call("NewPath");
    EXPECT_EQ(r.wpPatrol, 1);
    call("NewPath");
    EXPECT_EQ(r.wpPatrol, 0) << "back along the route";
    call("WalkNewPath");
    EXPECT_TRUE(r.walkInRandomDirection) << "a heading drawn";
    // Turned towards the heading first, so that the single MoveTowards call goes forward instead
    // of being spent on turning.
    obj("Walker").transform().setRotation(quatLookRotation(Vec3(1, 0, 0)));
    const Json east = Json::array({1, 0, 0});
    const Vec3 before = pos("Walker");
    call("MoveTowards", &east);
    EXPECT_GT(pos("Walker").x, before.x) << "one move along the heading";
}

// The walker is on its way to W0 when that object is destroyed. It must not follow a dead
// reference, and it must not go on to W1 either: 60 steps of walking there would far exceed the
// 0.05 allowed.
TEST_F(RunAwayTest, ADestroyedWaypointLeavesThePatrollerStanding) {
    load(
        R"({"name": "W0", "position": [8, 0.81, 0]}, {"name": "W1", "position": [-8, 0.81, 0]},)" +
        creature("Walker", Vec3(0, 0.81f, 0), R"("requireTarget": false, "rotationSpeed": 50, "waypoints": ["W0", "W1"])", 0.8f));
    placeBall(Vec3(0, 0.81f, -20));
    steps(10);
    world.destroy(obj("W0"));
    // Gives the destruction time to take effect before the resting position is recorded.
    steps(2);
    const Vec3 at = pos("Walker");
    steps(60);
    EXPECT_LT(glm::length(pos("Walker") - at), 0.05f);
}

// Records the fixed time of each new heading and checks the gaps between them. The upper limit of
// 2.07 leaves room for a few physics steps past the two seconds, since a new draw can only fall on
// a step.
TEST_F(RunAwayTest, AWanderHeadingIsKeptForALittleOverTwoSeconds) {
    // The ball out of sight but within reach: the creature wanders.
    load(creature("Critter", Vec3(0, 0.81f, 0), R"("rotationSpeed": 50)", 0.8f));
    placeBall(Vec3(-60, 0.81f, 0));
    RunAway& r = brain("Critter");
    std::vector<double> draws;
    Vec3 heading(0);
    Vec3 last = pos("Critter");
    for (int i = 0; i < 500; ++i) {
        world.frame(kStep);
        // A draw is recognised by a changed vector. The comparison starts from zero, so the first
        // heading counts as a draw as well.
        if (r.randomDirection != heading) {
            heading = r.randomDirection;
            draws.push_back(world.time().fixedTime);
            EXPECT_LT(glm::length(pos("Critter") - last), 1e-4f) << "the drawing step does not move";
            EXPECT_LE(std::fabs(heading.x), 0.15f);
            EXPECT_LE(std::fabs(heading.z), 0.15f);
        }
        last = pos("Critter");
    }
    // Four draws give three gaps. With fewer than two draws the loop below would have nothing to
    // check and the test would pass without testing anything.
    ASSERT_GE(draws.size(), 4u);
    for (std::size_t i = 1; i < draws.size(); ++i) {
        EXPECT_GT(draws[i] - draws[i - 1], 2.0);
        EXPECT_LT(draws[i] - draws[i - 1], 2.07);
    }
}

// A listed tag (CopperCoin) has its collider pair ignored after the contact, while another tag
// (SizeUp) takes the wander step but keeps the pair. Both objects start 30 units away, so neither
// touches the creature before it is moved there.
TEST_F(RunAwayTest, TheTriggerHandlerSwitchesOffListedTagsAndTakesAWanderStep) {
    load(creature("Critter", Vec3(0, 0.81f, 0), "", 0.8f) + R"(,
         {"name": "Coin", "tag": "CopperCoin", "position": [30, 0.8, 0], "components": [{"type": "SphereCollider", "isTrigger": true}]},
         {"name": "Gem", "tag": "SizeUp", "position": [30, 0.8, 5], "components": [{"type": "SphereCollider", "isTrigger": true}]})");
    placeBall(Vec3(-60, 0.81f, 0));
    // The creature already wanders during these steps, so the missing line also shows that
    // ordinary wandering does not write it. The lines counted further down can therefore be put
    // down to the trigger handler.
    steps(5);
    EXPECT_EQ(log().count("Walking new path"), 0u) << "its own trigger and controller never meet";

    RunAway& r = brain("Critter");
    Collider& mine = *r.bodyCollider();
    obj("Coin").transform().setPosition(pos("Critter"));
    r.walkInRandomDirection = false;
    steps(2);
    EXPECT_GE(log().count("Walking new path"), 1u);
    EXPECT_TRUE(physics(world).getIgnoreCollision(mine, *obj("Coin").getComponent<Collider>()));

    obj("Gem").transform().setPosition(pos("Critter"));
    // The coin has already added lines, so the gem is measured against the count at this point,
    // not against zero.
    std::size_t lines = log().count("Walking new path");
    steps(2);
    EXPECT_GT(log().count("Walking new path"), lines);
    EXPECT_FALSE(physics(world).getIgnoreCollision(mine, *obj("Gem").getComponent<Collider>())) << "not a listed tag";
}

TEST_F(RunAwayTest, CreaturesFaceTheCameraAfterEachFrame) {
    load(creature("Critter", Vec3(10, 0.81f, 0), "", 0.8f));
    placeBall(Vec3(0, 0.81f, -30));
    steps(1);
    Vec3 toCamera = glm::normalize(obj("Camera").transform().position() - pos("Critter"));
    // A dot product above 0.999 allows an error of about 2.5 degrees.
    EXPECT_GT(glm::dot(obj("Critter").transform().forward(), toCamera), 0.999f);
    brain("Critter").on = false;  // no decisions turn it either
    obj("Critter").getComponent<CharacterController>()->setDetectCollisions(false);
    // Quat takes w first, so this is the identity rotation, which faces +z. The check after the
    // step expects that direction unchanged.
    obj("Critter").transform().setRotation(Quat(1, 0, 0, 0));
    steps(1);
    EXPECT_GT(glm::dot(obj("Critter").transform().forward(), Vec3(0, 0, 1)), 0.999f) << "an absorbed creature stops turning";
}

// Each refused scene must name three things in its error: the scene file, the fault, and the
// object that has it. Two rows are expected to load, which keeps the checks from passing by
// refusing everything.
TEST_F(RunAwayTest, ScenesWithCreaturesOrSpawnersThatCannotWorkAreRefused) {
    const std::string cc = R"({"type": "CharacterController"})";
    const std::string trigger = R"({"type": "CapsuleCollider", "isTrigger": true})";
    const std::string animator = R"({"type": "Animator", "parameters": {"isRunning": false}})";
    // Takes the components as JSON text, so a row breaks one requirement by leaving out or
    // changing a single piece. The commas between the pieces are the caller's job.
    auto critter = [](const std::string& components) {
        return R"({"name": "Critter", "tag": "People", "components": [)" + components + "]}";
    };
    const std::string point = R"({"name": "W0", "position": [3, 0, 0]}, {"name": "W1", "position": [-3, 0, 0]})";
    struct Case {
        const char* what;
        std::string objects;
        std::string templates;
        const char* error;  // nullptr: loads
    } cases[] = {
        {"a sound creature", critter(R"({"type": "RunAway"},)" + cc + "," + trigger + "," + animator), "", nullptr},
        {"no controller", critter(R"({"type": "RunAway"},)" + trigger + "," + animator), "", "CharacterController"},
        {"no collider besides it", critter(R"({"type": "RunAway"},)" + cc + "," + animator), "", "collider besides"},
        {"no animator", critter(R"({"type": "RunAway"},)" + cc + "," + trigger), "", "Animator"},
        {"an animator without isRunning", critter(R"({"type": "RunAway"},)" + cc + "," + trigger + R"(, {"type": "Animator"})"),
         "", "\"isRunning\""},
        {"useWaypoints and no route",
         critter(R"({"type": "RunAway", "useWaypoints": true},)" + cc + "," + trigger + "," + animator), "",
         "waypoints: empty, but useWaypoints is set"},
        {"patrolling only and no route",
         critter(R"({"type": "RunAway", "requireTarget": false},)" + cc + "," + trigger + "," + animator), "",
         "waypoints: empty, but requireTarget is false"},
        {"one waypoint walked back",
         point + "," +
             critter(R"({"type": "RunAway", "useWaypoints": true, "waypoints": ["W0"]},)" + cc + "," + trigger + "," + animator),
         "", "reversePatrol"},
        {"one waypoint in a loop",
         point + "," +
             critter(R"({"type": "RunAway", "useWaypoints": true, "reversePatrol": false, "waypoints": ["W0"]},)" + cc + "," +
                     trigger + "," + animator),
         "", nullptr},
        {"a broken template", "", "\"templates\": [" + critter(R"({"type": "RunAway"},)" + cc + "," + animator) + "]",
         "@Critter"},
        {"a spawner without templates", R"({"name": "Spawner", "components": [{"type": "AISpawning"}]})", "",
         "RunAwayAITemplates"},
        {"a spawn point without its component", R"({"name": "P", "tag": "AISpawn"},
            {"name": "Spawner", "components": [{"type": "AISpawning", "aiSpawns": ["P"], "RunAwayAITemplates": ["Camera"]}]})",
         "", "aiSpawns[0]: 'P' has no AISpawnActive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log().clear();
        std::string err;
        bool ok = tryLoad(c.objects, c.templates, &err);
        if (!c.error) {
            EXPECT_TRUE(ok) << err;
            // A row that is expected to load has no message to examine, so the checks below are
            // skipped for it.
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(err.find("Scene.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        // The spawner rows pass no templates and mention Spawner in their objects, so their error
        // must name Spawner. The other refused rows must name Critter; for the broken template,
        // "@Critter" satisfies this too.
        EXPECT_NE(err.find(c.templates.empty() && c.objects.find("Spawner") != std::string::npos ? "Spawner" : "Critter"),
                  std::string::npos)
            << err;
    }
}

}  // namespace
}  // namespace glom::creaturetest
