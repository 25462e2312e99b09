// Timed power-ups on the ball: start, a second pick-up while running, the end, and the bars.
#include <functional>
#include <string>

#include "tests/game/ball/ball_test_level.h"

namespace glom::balltest {
namespace {

using PowerUps = BallLevel;

// Double absorb, speed up and speed down share their shape: a second pick-up while the effect
// runs is used up without effect, and the effect ends powerupTime after the first.
struct Timed {
    // Also the stem of the object names: "SpeedUp" stands for Pickups/SpeedUp0 and
    // Pickups/SpeedUp1.
    const char* tag;
    const char* bar;
    const char* pickupLog;
    const char* startLog;
    const char* endLog;
    // Checks the ball's values while the effect runs. It is called after both pick-ups, so an
    // effect applied twice would fail the second call.
    std::function<void(const StickyBall&)> during;
};

TEST_F(PowerUps, SecondPickupWhileRunningIsUsedUpAndTheEffectEndsOnTime) {
    const Timed cases[] = {
        {"DoubleAbsorb", "DoubleAbsorbBar", "Hit powerup", "double absorb start", "double absorb end",
         [](const StickyBall& b) {
             // Twice the normal 0.005, which the checks after the end expect back. The speed
             // effects multiply or divide the cap of 5 by 1.5, giving 7.5 or about 3.33.
             EXPECT_FLOAT_EQ(b.sticky1Size, 0.01f);
             EXPECT_FLOAT_EQ(b.sticky3Speed, 0.04f);
             EXPECT_FLOAT_EQ(b.sticky5Size, 0.05f);
             EXPECT_FLOAT_EQ(b.sticky5Speed, 0.08f);
         }},
        {"SpeedUp", "SpeedUpBar", "speed up powerup", "speed up start", "speed up end",
         [](const StickyBall& b) { EXPECT_FLOAT_EQ(b.maxSpeed, 7.5f); }},
        {"SpeedDown", "SpeedDownBar", "speed down powerup", "speed down start", "speed down end",
         [](const StickyBall& b) { EXPECT_FLOAT_EQ(b.maxSpeed, 5 / 1.5f); }},
    };
    for (const Timed& c : cases) {
        SCOPED_TRACE(c.tag);
        load();
        log().clear();
        const std::string first = std::string("Pickups/") + c.tag + "0";
        const std::string second = std::string("Pickups/") + c.tag + "1";
        // A Ref turns empty when its object is destroyed, so the pick-ups can be tested after they
        // are gone; a plain pointer could not.
        Ref<SceneObject> a(obj(first)), b(obj(second));
        touch(first);
        EXPECT_FALSE(a);  // destroyed at once
        EXPECT_EQ(log().count(c.pickupLog), 1u);
        EXPECT_EQ(log().count(c.startLog), 1u);
        EXPECT_TRUE(obj(std::string("Canvas/Game/") + c.bar)->activeSelf());
        c.during(*ball);
        EXPECT_EQ(label("Speed").text(), ball->speedText());

        advance(10);
        touch(second);
        EXPECT_FALSE(b);
        EXPECT_EQ(log().count(c.pickupLog), 2u);
        EXPECT_EQ(log().count(c.startLog), 1u);
        c.during(*ball);  // not doubled again, not sped up twice
        // The bar has drained for 10 s and about four frames out of 30 s, leaving roughly 0.664.
        // Had the second pick-up restarted it, it would be close to 1.
        EXPECT_NEAR(bar(c.bar).fillAmount(), 1 - (10 + 4 * kFrame) / 30, 0.01);

        // Brings the time since the first pick-up to just under 30 s, and the 0.3 s that follows
        // takes it past. An end counted from the second pick-up would come about 10 s later.
        advance(19.8);
        EXPECT_EQ(log().count(c.endLog), 0u);
        advance(0.3);
        EXPECT_EQ(log().count(c.endLog), 1u);
        EXPECT_FALSE(obj(std::string("Canvas/Game/") + c.bar)->activeSelf());
        EXPECT_FLOAT_EQ(bar(c.bar).fillAmount(), 1);
        EXPECT_FLOAT_EQ(ball->maxSpeed, 5);
        EXPECT_FLOAT_EQ(ball->sticky1Size, 0.005f);
        EXPECT_FLOAT_EQ(ball->sticky5Speed, 0.04f);
        EXPECT_EQ(label("Speed").text(), "Speed: 5");
        // Longer than a whole effect, so an end belonging to the second pick-up would have shown
        // up by now.
        advance(31);
        EXPECT_EQ(log().count(c.endLog), 1u);  // the used-up second pick-up started nothing
    }
}

TEST_F(PowerUps, SpeedEffectsScaleTheWholeCapIncludingWhatWasGainedMeanwhile) {
    struct Case {
        const char* tag;
        float startCap, during, absorbGain, end;
    };
    // Speed up: 5 * 1.5 = 7.5, absorbing adds 0.03 to make 7.53, and the end divides by 1.5 to
    // give 5.02, so the gain shrinks too. Speed down: 6 / 1.5 = 4, and back to 6.
    const Case cases[] = {
        {"SpeedUp", 5, 7.5f, 0.03f, 5.02f},
        {"SpeedDown", 6, 4, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        load([&](StickyBall& b) {
            b.maxSpeed = c.startCap;
            // A threshold of 0 opens category 4 from the start, so its objects can be absorbed
            // while the effect runs.
            b.Category4Size = 0;
        });
        touch(std::string("Pickups/") + c.tag + "0");
        EXPECT_FLOAT_EQ(ball->maxSpeed, c.during);
        if (c.absorbGain > 0) {
            touch("Category4/C4_0");
            EXPECT_NEAR(ball->maxSpeed, c.during + c.absorbGain, 1e-5);
        }
        advance(30.1);
        EXPECT_NEAR(ball->maxSpeed, c.end, 1e-5);
    }
}

TEST_F(PowerUps, SpeedUpAndDownTogetherCancelOnTheCap) {
    load();
    touch("Pickups/SpeedUp0");
    touch("Pickups/SpeedDown0");
    // 5 * 1.5 / 1.5 = 5. Each effect undoes only its own factor when it ends, so the order of the
    // two ends does not matter; the tolerance covers rounding.
    EXPECT_NEAR(ball->maxSpeed, 5, 1e-5);
    EXPECT_TRUE(obj("Canvas/Game/SpeedUpBar")->activeSelf());
    EXPECT_TRUE(obj("Canvas/Game/SpeedDownBar")->activeSelf());
    advance(31);
    EXPECT_NEAR(ball->maxSpeed, 5, 1e-5);
}

TEST_F(PowerUps, BarsDrainOverPowerupTimeAndStopWhenTheRunIsLost) {
    load();
    bar("SpeedUpBar").setFillAmount(1);
    touch("Pickups/SpeedUp0");
    const float fill = bar("SpeedUpBar").fillAmount();
    frames(1);
    EXPECT_NEAR(fill - bar("SpeedUpBar").fillAmount(), 1.0f / 1800, 1e-6);  // 30 s at 60 frames a second

    // A bar shown for the first time starts where the level left it (only the half-drain bar is
    // reset on start).
    bar("DoubleAbsorbBar").setFillAmount(0.4f);
    touch("Pickups/DoubleAbsorb0");
    EXPECT_LT(bar("DoubleAbsorbBar").fillAmount(), 0.4f);
    // touch() runs three frames, so at most three frames' worth of drain, 3 / 1800, can have gone
    // from the 0.4.
    EXPECT_GE(bar("DoubleAbsorbBar").fillAmount(), 0.4f - 3.0f / 1800);
    bar("HalfReduceBar").setFillAmount(0.4f);
    touch("Pickups/SurvivalHalfReduce0");
    EXPECT_GT(bar("HalfReduceBar").fillAmount(), 0.99f);

    // A ball without mass loses the run on the next frame.
    ball->size = 0;
    frames(1);
    ASSERT_TRUE(StickyBall::GameIsOver);
    const float frozen = bar("SpeedUpBar").fillAmount();
    frames(30);
    EXPECT_FLOAT_EQ(bar("SpeedUpBar").fillAmount(), frozen);
    advance(30);
    EXPECT_EQ(log().count("speed up end"), 1u);  // the routine still ends on time
    EXPECT_FLOAT_EQ(ball->maxSpeed, 5);
}

TEST_F(PowerUps, HalfDrainHalvesBothDrainsAndASecondPickupKeepsThemHalved) {
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "picked twice" : "picked once");
        // The speed drain is made different from the mass drain of 0.0025, so that the end shows
        // which of them the restored values come from.
        load([](StickyBall& b) { b.speedReduce = 0.004f; });
        touch("Pickups/SurvivalHalfReduce0");
        EXPECT_EQ(log().count("survival half reduce powerup"), 1u);
        EXPECT_EQ(log().count("survival half reduce start"), 1u);
        EXPECT_FLOAT_EQ(ball->sizeReduce, 0.00125f);
        EXPECT_FLOAT_EQ(ball->speedReduce, 0.002f);
        if (twice) {
            advance(5);
            touch("Pickups/SurvivalHalfReduce1");
            EXPECT_EQ(log().count("survival half reduce start"), 1u);
            // The second pick-up saves the mass drain as it is at that moment, already halved. The
            // end therefore puts back 0.00125 and not 0.0025.
            EXPECT_FLOAT_EQ(ball->reduceSave, 0.00125f);
        }
        // Both waits end 30.1 s after the first pick-up, as 5 s have already passed when there
        // were two.
        advance(twice ? 25.1 : 30.1);
        EXPECT_EQ(log().count("survival half reduce end"), 1u);
        EXPECT_FALSE(obj("Canvas/Game/HalfReduceBar")->activeSelf());
        // Both come back from the one saved mass drain.
        const float expected = twice ? 0.00125f : 0.0025f;
        EXPECT_FLOAT_EQ(ball->sizeReduce, expected);
        EXPECT_FLOAT_EQ(ball->speedReduce, expected);
    }
}

TEST_F(PowerUps, HalfDrainSlowsTheSurvivalDrain) {
    // Set after SetUp() has reset the statics and before the level starts, so the ball runs in
    // survival mode from its first frame.
    GameMode::isSurvivalMode = true;
    load();
    touch("Pickups/SurvivalHalfReduce0");
    advance(3.1);  // first tick
    // The tick takes twice the halved drain, 0.0025, from both values: the mass goes from 0.5 to
    // 0.4975 and the cap from 5 to 4.9975.
    EXPECT_NEAR(ball->size, 0.5f - 0.00125f * 2, 1e-6);
    EXPECT_NEAR(ball->maxSpeed, 5 - 0.00125f * 2, 1e-6);
}

// True only if every child's collider has the given setting. An empty group gives false for either
// setting, so a check cannot pass for lack of objects. Each child must have a Collider.
bool groupIsTrigger(SceneObject* group, bool trigger) {
    for (SceneObject* c : group->children())
        if (c->getComponent<Collider>()->isTrigger() != trigger) return false;
    return !group->children().empty();
}

TEST_F(PowerUps, CategoryPowerupOpensEveryCategoryWithoutOutlineUntilItEnds) {
    load();
    touch("Pickups/CategoryPowerup0");
    EXPECT_EQ(log().count("Hit powerup"), 1u);
    EXPECT_EQ(log().count("category powerup start"), 1u);
    EXPECT_TRUE(obj("Canvas/Game/CategoryBar")->activeSelf());
    for (int k = 2; k <= 5; ++k) EXPECT_TRUE(groupIsTrigger(obj("Category" + std::to_string(k)), true)) << k;
    EXPECT_TRUE(ball->category2Unlocked && ball->category3Unlocked && ball->category4Unlocked && ball->category5Unlocked);
    // The plain shader shows that opening a category through the power-up adds no outline.
    EXPECT_EQ(obj("Category5/C5_0")->getComponent<MeshRenderer>()->material().shader(), "standard");
    EXPECT_EQ(label("Category").text(), "");  // no category message

    touch("Category5/C5_0");
    // An object of the highest category is absorbed by a ball of the starting mass: 0.5 + 0.025 =
    // 0.525.
    EXPECT_NEAR(ball->size, 0.525f, 1e-6);

    advance(30.1);
    EXPECT_EQ(log().count("category powerup end"), 1u);
    EXPECT_FALSE(obj("Canvas/Game/CategoryBar")->activeSelf());
    for (int k = 2; k <= 5; ++k) EXPECT_TRUE(groupIsTrigger(obj("Category" + std::to_string(k)), false)) << k;
    EXPECT_FALSE(ball->category2Unlocked || ball->category3Unlocked || ball->category4Unlocked || ball->category5Unlocked);
}

TEST_F(PowerUps, SecondCategoryPickupEndsTheEffectAtOnceAndTheFirstEndsAgainLater) {
    load();
    touch("Pickups/CategoryPowerup0");
    advance(10);
    // A second pick-up here works as an off switch, unlike the other timed effects, where it is
    // simply used up.
    touch("Pickups/CategoryPowerup1");
    EXPECT_EQ(log().count("category powerup end"), 1u);
    EXPECT_FALSE(obj("Canvas/Game/CategoryBar")->activeSelf());
    EXPECT_TRUE(groupIsTrigger(obj("Category3"), false));
    EXPECT_FALSE(ball->category3Unlocked);
    EXPECT_TRUE(ball->category1Unlocked);  // category 1 is not the power-up's
    advance(20.2);
    // The first pick-up's own timer was not stopped. It runs out 30 s after the start, 10 + 20.2 s
    // being just past that, and logs the end once more.
    EXPECT_EQ(log().count("category powerup end"), 2u);
}

TEST_F(PowerUps, CategoryPowerupEndRelocksEarnedCategoriesWhichUnlockAgainNextFrame) {
    // Enough mass to earn category 2 but not category 3, so the two can be told apart after the
    // power-up ends.
    load([](StickyBall& b) { b.size = 1.2f; });
    advance(3.1);  // category 2's message has come and gone
    ASSERT_TRUE(ball->category2Unlocked);
    // The message must be gone first; otherwise the text checked at the end could be left over
    // from the first unlock.
    ASSERT_EQ(label("Upgrade").text(), "");
    touch("Pickups/CategoryPowerup0");
    touch("Pickups/CategoryPowerup1");  // ends it at once
    // The end locked category 2; the next per-frame flow earned it back, message and all.
    EXPECT_TRUE(ball->category2Unlocked);
    EXPECT_TRUE(groupIsTrigger(obj("Category2"), true));
    EXPECT_FALSE(ball->category3Unlocked);
    EXPECT_EQ(label("Category").text(), "Category: 2 /5");
    EXPECT_EQ(label("Upgrade").text(), "Increased Absorbable Mass");
}

TEST_F(PowerUps, CategoryPowerupSkipsEmptyGroups) {
    // Opens category 4 at once, so that touching its three objects absorbs them and empties the
    // group.
    load([](StickyBall& b) { b.Category4Size = 0; });
    // Absorb every object of category 4: its group is empty now.
    for (const char* p : {"Category4/C4_0", "Category4/C4_1", "Category4/C4_2"}) touch(p);
    ASSERT_TRUE(obj("Category4")->children().empty());
    ASSERT_TRUE(ball->category4Unlocked);
    touch("Pickups/CategoryPowerup0");
    touch("Pickups/CategoryPowerup1");
    EXPECT_TRUE(ball->category4Unlocked);  // an empty group's flag is left alone
    // Category 5 still has its objects and is locked again, which shows that the end did run and
    // passed over only the empty group.
    EXPECT_FALSE(ball->category5Unlocked);
}

}  // namespace
}  // namespace glom::balltest
