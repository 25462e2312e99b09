// The ball in play: set-up, steering, absorbing by tag, categories, winning, losing and the
// survival drain, on the small ball level.
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/ball/ball_test_level.h"

namespace glom::balltest {
namespace {

using BallPlay = BallLevel;

// --- set-up -----------------------------------------------------------------------------------

TEST_F(BallPlay, FreshStoreStartsAtDefaultMassAndSpeed) {
    load();
    EXPECT_FLOAT_EQ(ball->size, 0.5f);
    EXPECT_FLOAT_EQ(ball->maxSpeed, 5);
    EXPECT_EQ(label("Mass").text(), "Mass: 0.5 /4");
    EXPECT_EQ(label("Speed").text(), "Speed: 5");
    EXPECT_FALSE(StickyBall::GameIsOver);
}

TEST_F(BallPlay, StoredUpgradesRaiseTheStartButNotTheGainCopies) {
    world.store().setFloat("sizeLevel", 0.1f);
    world.store().setFloat("speedLevel", 0.05f);
    StickyBall::GameIsOver = true;  // left over from a lost run: set-up clears it
    load([](StickyBall& b) { b.sticky2Size = 0.07f; });
    EXPECT_FLOAT_EQ(ball->size, 0.6f);
    EXPECT_FLOAT_EQ(ball->maxSpeed, 5.05f);
    EXPECT_EQ(label("Mass").text(), "Mass: 0.6 /4");
    EXPECT_EQ(label("Speed").text(), "Speed: 5.05");
    EXPECT_FLOAT_EQ(ball->sticky1Si, 0.005f);
    EXPECT_FLOAT_EQ(ball->sticky2Si, 0.07f);  // copied from the level's value, upgrades aside
    EXPECT_FLOAT_EQ(ball->sticky5Sp, 0.04f);
    EXPECT_FALSE(StickyBall::GameIsOver);
}

TEST_F(BallPlay, MassTextRoundsToThreePlacesInDoublePrecision) {
    load();
    struct Case {
        float size, winMass;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, 4, "Mass: 0.5 /4"},          {1.23456f, 4, "Mass: 1.235 /4"},
        {0.0025f, 4, "Mass: 0.002 /4"},      // the float is just below the tie: rounds down
        {2.0025f, 100, "Mass: 2.003 /100"},  // this float is just above the tie
        {-0.05f, 4.5f, "Mass: -0.05 /4.5"},
    };
    for (const Case& c : cases) {
        ball->size = c.size;
        ball->winMass = c.winMass;
        EXPECT_EQ(ball->massText(), c.text) << c.size;
    }
    ball->maxSpeed = 7.53f;
    EXPECT_EQ(ball->speedText(), "Speed: 7.53");
}

// --- input and movement -------------------------------------------------------------------------

TEST_F(BallPlay, TurningJoystickTurnsTheHeadingWithoutWrapping) {
    load();
    joystick("Look").setValues(1, 0);  // right: the angle decreases, 100 degrees a second
    frames(60 * 4);
    EXPECT_NEAR(ball->facingAngle, -400, 0.5);
    EXPECT_NEAR(ball->facingDirectionVector.x, std::cos(-400 * kDegToRad), 1e-3);
    EXPECT_NEAR(ball->facingDirectionVector.y, std::sin(-400 * kDegToRad), 1e-3);
    joystick("Look").release();
    const float heading = ball->facingAngle;
    frames(30);
    EXPECT_FLOAT_EQ(ball->facingAngle, heading);
}

TEST_F(BallPlay, PushesFollowTheHeadingAndTheCapHoldsTheWholeVelocity) {
    load();
    joystick("Move").setValues(0, 1);
    frames(60 * 3);
    Vec3 v = body().velocity();
    EXPECT_GT(v.x, 4.5f);  // heading 0 points along world x
    EXPECT_NEAR(v.z, 0, 0.05f);
    EXPECT_LE(glm::length(v), 5.0f + 1e-3f);

    // Sideways: the camera's right axis.
    joystick("Move").setValues(1, 0);
    frames(60 * 3);
    v = body().velocity();
    const Vec3 right = obj("Camera")->transform().right();
    EXPECT_GT(glm::dot(v, right), 4.0f);

    // Falling from high up is capped as well, measured after every frame.
    joystick("Move").release();
    ballObject().transform().setPosition(Vec3(0, 80, 0));
    body().setVelocity(Vec3(0, 0, 0));
    float fastest = 0;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        fastest = std::max(fastest, glm::length(body().velocity()));
    }
    EXPECT_GT(fastest, 4.9f);
    EXPECT_LE(fastest, 5.0f + 1e-3f);
}

// --- absorbing --------------------------------------------------------------------------------

struct TagGain {
    const char* path;
    float mass, speed, scale, camera, lifetime;
};
// Default gains; the mass and speed columns double under double absorb, the rest never do.
const TagGain kTagGains[] = {
    {"Category1/C1_0", 0.005f, 0.005f, 0.005f, 0.01f, 0.005f}, {"Category2/C2_0", 0.01f, 0.01f, 0.01f, 0.02f, 0.01f},
    {"Category3/C3_0", 0.015f, 0.02f, 0.015f, 0.03f, 0.015f},  {"Category4/C4_0", 0.02f, 0.03f, 0.02f, 0.04f, 0.02f},
    {"Category5/C5_0", 0.025f, 0.04f, 0.025f, 0.05f, 0.025f},
};

void unlockEverything(StickyBall& b) { b.Category2Size = b.Category3Size = b.Category4Size = b.Category5Size = 0; }

TEST_F(BallPlay, EachStickyTagGrowsTheBallByItsGainsWithAndWithoutDoubleAbsorb) {
    for (bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "double absorb" : "normal");
        load(unlockEverything);
        if (doubled) touch("Pickups/DoubleAbsorb0");
        const float factor = doubled ? 2 : 1;
        for (const TagGain& g : kTagGains) {
            SCOPED_TRACE(g.path);
            SceneObject* o = obj(g.path);
            ASSERT_NE(o, nullptr);
            const float mass = ball->size, speed = ball->maxSpeed, distance = camera().distanceFromBall;
            const float lifetime = lifetimeMass();
            const Vec3 scale = ballObject().transform().localScale();
            touch(*o);
            EXPECT_NEAR(ball->size - mass, g.mass * factor, 1e-6);
            EXPECT_NEAR(ball->maxSpeed - speed, g.speed * factor, 1e-6);
            EXPECT_NEAR(ballObject().transform().localScale().x - scale.x, g.scale, 1e-6);
            EXPECT_NEAR(ballObject().transform().localScale().z - scale.z, g.scale, 1e-6);
            EXPECT_NEAR(camera().distanceFromBall - distance, g.camera, 1e-6);
            EXPECT_NEAR(lifetimeMass() - lifetime, g.lifetime, 1e-6);
            EXPECT_NEAR(world.store().getFloat("TotalSizeGained"), lifetimeMass(), 1e-7);
            // It sticks: under the holder, collider off, and the texts follow.
            EXPECT_EQ(o->parent(), obj("Ball/Holder"));
            EXPECT_FALSE(o->getComponent<Collider>()->enabled());
            EXPECT_EQ(label("Mass").text(), ball->massText());
            EXPECT_EQ(label("Speed").text(), ball->speedText());
        }
        EXPECT_TRUE(ballObject().getComponent<AudioSource>()->isPlaying());
    }
}

TEST_F(BallPlay, AbsorbedObjectsRideAlongForTheirLifetimeThenGo) {
    load(unlockEverything);
    SceneObject* o = obj("Category2/C2_1");
    touch(*o);
    Ref<SceneObject> absorbed(o);
    const Vec3 offset = o->transform().position() - ballObject().transform().position();
    joystick("Move").setValues(0, 1);
    advance(4.8);
    ASSERT_TRUE(absorbed);
    const Vec3 nowOffset = absorbed->transform().position() - ballObject().transform().position();
    EXPECT_GT(ballObject().transform().position().x, 3);            // the ball has rolled away ...
    EXPECT_LT(glm::length(nowOffset), glm::length(offset) + 1.5f);  // ... carrying the object
    advance(0.3);
    EXPECT_FALSE(absorbed);  // objectLifetime is 5 s
}

TEST_F(BallPlay, TenBiggestObjectsPushTheCameraBackHalfAUnit) {
    load(unlockEverything);
    for (int i = 0; i < 10; ++i) {
        SceneObject& o =
            world.instantiate(*obj("Category5/C5_0"), Vec3(60, 0.5f, 60 + 3 * i), Quat(1, 0, 0, 0), obj("Category5"));
        frames(1);
        touch(o);
    }
    EXPECT_NEAR(camera().distanceFromBall, 5.5f, 1e-5);
}

TEST_F(BallPlay, InstantPickupsChangeTheBallAndGoAtOnce) {
    struct Case {
        const char* path;
        float mass, speed, scale, camera;
        const char* logLine;
        bool stays;  // stuck to the ball for good instead of destroyed
    };
    const Case cases[] = {
        {"Pickups/SizeUp0", 0.25f, 0, 0.25f, 0.2f, "size up powerup", false},
        {"Pickups/SizeDown0", -0.25f, 0, -0.25f, -0.2f, "size down powerup", false},
        {"Pickups/SizeSpeedTest0", 0.5f, 0.25f, 0.5f, 0.5f, nullptr, false},
        {"Pickups/EasterEgg0", 0.5f, 0.5f, 0.5f, 0.5f, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        load([](StickyBall& b) { b.size = 1; });
        Ref<SceneObject> pickup(obj(c.path));
        const float mass = ball->size, speed = ball->maxSpeed, distance = camera().distanceFromBall;
        touch(*pickup);
        EXPECT_NEAR(ball->size - mass, c.mass, 1e-6);
        EXPECT_NEAR(ball->maxSpeed - speed, c.speed, 1e-6);
        EXPECT_NEAR(ballObject().transform().localScale().y - 1, c.scale, 1e-6);
        EXPECT_NEAR(camera().distanceFromBall - distance, c.camera, 1e-6);
        EXPECT_EQ(label("Mass").text(), ball->massText());
        if (c.logLine) {
            EXPECT_EQ(log().count(c.logLine), 1u);
        }
        if (c.stays) {
            ASSERT_TRUE(pickup);
            EXPECT_EQ(pickup->parent(), obj("Ball/Holder"));
            advance(10);
            EXPECT_TRUE(pickup);
        } else {
            advance(5.1);  // at once for pick-ups, after objectLifetime for the test object
            EXPECT_FALSE(pickup);
        }
        EXPECT_FLOAT_EQ(lifetimeMass(), 0);  // none of these count towards the lifetime mass
    }
}

TEST_F(BallPlay, PassThroughVolumesStopTouchingTheBall) {
    for (const char* path : {"Pickups/NoBallCollide0", "Pickups/AIRadius0"}) {
        SCOPED_TRACE(path);
        load();
        SceneObject* volume = obj(path);
        touch(*volume);
        auto& p = physics(world);
        EXPECT_TRUE(p.getIgnoreCollision(*volume->getComponent<Collider>(), *ballObject().getComponent<Collider>()));
        EXPECT_FLOAT_EQ(ball->size, 0.5f);
        EXPECT_EQ(volume->parent(), obj("Pickups"));
    }
}

TEST_F(BallPlay, LockedCategoryIsSolidAndBumpsTheBall) {
    load();
    SceneObject* box = obj("Category2/C2_0");
    box->transform().setPosition(Vec3(3, 0.5f, 0));
    joystick("Move").setValues(0, 1);
    advance(2);
    EXPECT_FALSE(box->getComponent<Collider>()->isTrigger());
    EXPECT_EQ(box->parent(), obj("Category2"));
    EXPECT_LT(ballObject().transform().position().x, 2.1f);  // stopped in front of the box
    EXPECT_FLOAT_EQ(ball->size, 0.5f);
    EXPECT_FLOAT_EQ(lifetimeMass(), 0);

    // Big enough: the same push absorbs it.
    ball->size = 1;
    advance(1);
    EXPECT_EQ(box->parent(), obj("Ball/Holder"));
    EXPECT_NEAR(ball->size, 1.01f, 1e-6);
}

TEST_F(BallPlay, CreatureBouncesOffUntilTheBallReachesCategoryThree) {
    load([](StickyBall& b) { b.objectLifetime = 2; });
    SceneObject* person = obj("Person");
    Ref<SceneObject> alive(person);
    person->transform().setPosition(Vec3(2.2f, 1, 0));
    joystick("Move").setValues(0, 1);
    advance(1.5);
    EXPECT_EQ(person->parent(), nullptr);
    EXPECT_FLOAT_EQ(ball->size, 0.5f);
    const float touches = lifetimeMass() / 0.015f;
    EXPECT_GE(touches, 0.99f);  // every new touch counts, even when the creature is too big
    EXPECT_NEAR(touches, std::round(touches), 1e-3);

    ball->size = 1.5f;  // Category3Size
    joystick("Move").setValues(0, -1);
    advance(0.7);
    joystick("Move").setValues(0, 1);
    advance(2);
    ASSERT_TRUE(alive);
    EXPECT_EQ(person->parent(), obj("Ball/Holder"));
    EXPECT_NEAR(ball->size, 1.5f + 0.015f, 1e-5);
    EXPECT_FALSE(person->getComponent<CharacterController>()->detectCollisions());
    advance(2.1);
    EXPECT_FALSE(alive);
}

TEST_F(BallPlay, AMissingReferenceEndsOnlyTheHandlerThatUsesIt) {
    load();
    ball->mainCam.reset();  // a level without its camera reference
    touch("Category1/C1_1");
    bool named = false;
    for (const Log::Line& l : log().lines()) named |= l.level == Log::Level::Error && l.text.find("mainCam") != std::string::npos;
    EXPECT_TRUE(named);
    // The handler stopped at the camera step, after the gains: the object is not absorbed. The
    // other component on the ball heard the same contact.
    EXPECT_NEAR(ball->size, 0.505f, 1e-6);
    EXPECT_EQ(obj("Category1/C1_1")->parent(), obj("Category1"));
    EXPECT_NEAR(lifetimeMass(), 0.005f, 1e-7);
    // The pushes need the camera too, so each frame's flow ends there; the scene runs on.
    const float heading = ball->facingAngle;
    joystick("Look").setValues(1, 0);
    ball->size = 4;
    frames(10);
    EXPECT_NE(ball->facingAngle, heading);               // input is read before the failing push ...
    EXPECT_FALSE(obj("Canvas/Complete")->activeSelf());  // ... and the win test never comes
}

// --- categories -------------------------------------------------------------------------------

bool allTriggers(SceneObject* group, bool trigger) {
    for (SceneObject* c : group->children())
        if (c->getComponent<Collider>()->isTrigger() != trigger) return false;
    return true;
}

TEST_F(BallPlay, CategoryUnlocksAtItsThresholdWithMessageOutlineAndTimedClear) {
    load();
    // Category 1 unlocks on the first frame, silently.
    EXPECT_TRUE(ball->category1Unlocked);
    EXPECT_TRUE(allTriggers(obj("Category1"), true));
    EXPECT_EQ(label("Category").text(), "");
    EXPECT_FALSE(obj("Effects/Upgrade")->getComponent<ParticleSystem>()->isPlaying());

    ball->size = 0.999f;
    frames(2);
    EXPECT_FALSE(ball->category2Unlocked);
    EXPECT_TRUE(allTriggers(obj("Category2"), false));
    // The pass costs nothing while nothing changes, yet a locked group still goes back to solid
    // when something else flips one of its colliders.
    obj("Category2/C2_0")->getComponent<Collider>()->setTrigger(true);
    frames(1);
    EXPECT_TRUE(allTriggers(obj("Category2"), false));

    // A renderer given to a child after the group was looked at is outlined too.
    SceneObject* late = obj("Category2/C2_1");
    world.destroy(*late->getComponent<MeshRenderer>());
    frames(1);
    late->addComponent<MeshRenderer>().setMaterial(obj("Category2/C2_0")->getComponent<MeshRenderer>()->sharedMaterial());

    ball->size = 1.0f;
    frames(1);
    EXPECT_TRUE(ball->category2Unlocked);
    EXPECT_FALSE(ball->category3Unlocked);
    EXPECT_TRUE(allTriggers(obj("Category2"), true));
    for (SceneObject* c : obj("Category2")->children())
        EXPECT_EQ(c->getComponent<MeshRenderer>()->sharedMaterial()->shader(), "outline") << c->name();
    EXPECT_EQ(obj("Category3/C3_0")->getComponent<MeshRenderer>()->material().shader(), "standard");
    // The unlock's own flips leave the other groups' passes idle, but not blind: a locked
    // collider flipped after it still goes back to solid.
    obj("Category3/C3_0")->getComponent<Collider>()->setTrigger(true);
    frames(1);
    EXPECT_TRUE(allTriggers(obj("Category3"), false));
    EXPECT_TRUE(allTriggers(obj("Category2"), true));
    EXPECT_EQ(label("Category").text(), "Category: 2 /5");
    EXPECT_EQ(label("Upgrade").text(), "Increased Absorbable Mass");
    EXPECT_TRUE(obj("Effects/Upgrade")->getComponent<ParticleSystem>()->isPlaying());

    advance(2.9);
    EXPECT_EQ(label("Upgrade").text(), "Increased Absorbable Mass");
    advance(0.15);
    EXPECT_EQ(label("Upgrade").text(), "");
    EXPECT_EQ(label("Category").text(), "Category: 2 /5");

    // A drop below the threshold leaves an unlocked category absorbable.
    ball->size = 0.6f;
    frames(2);
    EXPECT_TRUE(ball->category2Unlocked);
    EXPECT_TRUE(allTriggers(obj("Category2"), true));
}

TEST_F(BallPlay, OnePickupOverTwoThresholdsUnlocksBothInOneFrame) {
    load([](StickyBall& b) {
        b.size = 0.9f;
        b.Category3Size = 1.1f;
    });
    touch("Pickups/SizeUp0");
    EXPECT_TRUE(ball->category2Unlocked);
    EXPECT_TRUE(ball->category3Unlocked);
    EXPECT_FALSE(ball->category4Unlocked);
    EXPECT_EQ(label("Category").text(), "Category: 3 /5");  // the later routine's text stays
    EXPECT_EQ(label("Upgrade").text(), "Increased Absorbable Mass");
    advance(3.1);
    EXPECT_EQ(label("Upgrade").text(), "");
}

TEST_F(BallPlay, LockedCategoriesAreMadeSolidAgainEveryFrame) {
    load();
    SceneObject* box = obj("Category4/C4_2");
    box->getComponent<Collider>()->setTrigger(true);  // anyone flipping it is overruled
    frames(1);
    EXPECT_FALSE(box->getComponent<Collider>()->isTrigger());
    // A group that gains a child mid-run switches it too.
    SceneObject& extra = world.instantiate(*obj("Category1/C1_0"), Vec3(70, 0.5f, 70), Quat(1, 0, 0, 0), obj("Category4"));
    extra.getComponent<Collider>()->setTrigger(true);
    frames(1);
    EXPECT_FALSE(extra.getComponent<Collider>()->isTrigger());
}

// --- win and loss -----------------------------------------------------------------------------

TEST_F(BallPlay, WinShowsThePanelEveryFrameUntilResumeRaisesTheGoal) {
    load([](StickyBall& b) { b.size = 3.9f; });
    EXPECT_FALSE(obj("Canvas/Complete")->activeSelf());
    ball->size = 4;
    frames(5);
    EXPECT_TRUE(obj("Canvas/Complete")->activeSelf());
    EXPECT_FALSE(obj("Canvas/Game")->activeSelf());
    EXPECT_EQ(log().count("win"), 5u);
    EXPECT_TRUE(obj("Effects/Complete")->getComponent<ParticleSystem>()->isPlaying());
    EXPECT_FALSE(StickyBall::GameIsOver);

    world.guard(*ball, "test", [&] { ball->type()->invoke(*ball, "ResumeLevel", nullptr, nullptr); });
    EXPECT_FLOAT_EQ(ball->winMass, 100);
    EXPECT_EQ(label("Mass").text(), "Mass: 4 /100");
    EXPECT_TRUE(obj("Canvas/Game")->activeSelf());
    EXPECT_FALSE(obj("Canvas/Complete")->activeSelf());
    frames(5);
    EXPECT_EQ(log().count("win"), 5u);
}

TEST_F(BallPlay, LossComparesTheMassInDoublePrecisionWithOneThousandth) {
    struct Case {
        float size;
        bool lost;
    };
    const float nearest = 0.001f;  // the float nearest 0.001 lies just above it
    const Case cases[] = {
        {nearest, false}, {std::nextafter(nearest, 0.0f), true}, {0, true}, {-0.05f, true}, {0.0011f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        load([&](StickyBall& b) { b.size = c.size; });
        frames(3);
        EXPECT_EQ(StickyBall::GameIsOver, c.lost);
        EXPECT_EQ(obj("Canvas/GameOver")->activeSelf(), c.lost);
        EXPECT_EQ(obj("Canvas/Game")->activeSelf(), !c.lost);
        EXPECT_EQ(log().count("lose"), c.lost ? 1u : 0u);  // logged once: the flow stops after it
    }
}

TEST_F(BallPlay, ALostBallIgnoresTheJoysticksButKeepsRolling) {
    load();
    joystick("Move").setValues(0, 1);
    advance(1);
    ball->size = 0;
    frames(1);
    ASSERT_TRUE(StickyBall::GameIsOver);
    const float heading = ball->facingAngle;
    const Vec3 before = ballObject().transform().position();
    joystick("Look").setValues(1, 0);
    joystick("Move").setValues(0, -1);  // would brake hard if it still worked
    advance(0.5);
    EXPECT_FLOAT_EQ(ball->facingAngle, heading);
    EXPECT_GT(ballObject().transform().position().x, before.x + 1);
    // Contacts are still handled after the loss.
    touch("Pickups/SizeUp0");
    EXPECT_FLOAT_EQ(ball->size, 0.25f);
}

TEST_F(BallPlay, SizeDownBelowZeroLosesAtTheNextTest) {
    load([](StickyBall& b) { b.size = 0.2f; });
    touch("Pickups/SizeDown0");
    EXPECT_NEAR(ball->size, -0.05f, 1e-6);
    EXPECT_NEAR(ballObject().transform().localScale().x, 0.75f, 1e-6);
    EXPECT_TRUE(StickyBall::GameIsOver);
    EXPECT_EQ(log().count("lose"), 1u);
}

// --- survival ---------------------------------------------------------------------------------

TEST_F(BallPlay, SurvivalDrainsEverySecondFromThreeSecondsOnAndAfterTheLoss) {
    GameMode::isSurvivalMode = true;
    load();
    advance(2.9);
    EXPECT_FLOAT_EQ(ball->size, 0.5f);
    advance(0.2);  // first tick at 3 s
    EXPECT_NEAR(ball->size, 0.495f, 1e-6);
    EXPECT_NEAR(ball->maxSpeed, 4.995f, 1e-6);
    Vec3 s = ballObject().transform().localScale();
    EXPECT_NEAR(s.x, 0.9975f, 1e-6);
    EXPECT_NEAR(s.y, 0.9975f, 1e-6);
    EXPECT_NEAR(s.z, 0.995f, 1e-6);
    EXPECT_NEAR(camera().distanceFromBall, 4.99f, 1e-6);
    EXPECT_EQ(label("Mass").text(), "Mass: 0.495 /4");
    EXPECT_EQ(label("Speed").text(), "Speed: 4.995");

    advance(1);
    EXPECT_NEAR(ball->size, 0.49f, 1e-6);

    // From 0.5 with nothing picked up the run ends after about 100 s.
    while (!StickyBall::GameIsOver && world.time().time < 120) frames(1);
    EXPECT_NEAR(world.time().time, 102, 0.6);
    const float atLoss = ball->size, distanceAtLoss = camera().distanceFromBall;
    advance(5);
    EXPECT_NEAR(atLoss - ball->size, 5 * 0.005f, 1e-5);  // the timer is never cancelled
    EXPECT_LT(camera().distanceFromBall, distanceAtLoss);
    EXPECT_EQ(log().count("lose"), 1u);
}

TEST_F(BallPlay, NormalModeHasNoDrain) {
    load();
    advance(10);
    EXPECT_FLOAT_EQ(ball->size, 0.5f);
    EXPECT_FLOAT_EQ(camera().distanceFromBall, 5);
}

}  // namespace
}  // namespace glom::balltest
