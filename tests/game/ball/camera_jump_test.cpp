// The following camera, the jump with its cool-down, and the two screen helpers.
#include <string>

#include "game/ball/screen_helpers.h"
#include "tests/game/ball/ball_test_level.h"

namespace glom::balltest {
namespace {

using CameraAndJump = BallLevel;

TEST_F(CameraAndJump, CameraSitsBehindAndAboveTheBallAlongItsHeading) {
    load();
    Transform& cam = obj("Camera")->transform();
    Vec3 p = ballObject().transform().position();
    // At the start the ball heads along +x. The one distance of 5 is used both backwards and
    // upwards, which gives the offset (-5, 5, 0).
    EXPECT_NEAR(glm::length(cam.position() - (p + Vec3(-5, 5, 0))), 0, 1e-3);
    // The camera aims at a point 1.5 above the ball's position, not at the ball itself.
    const Vec3 towardsTarget = glm::normalize(p + Vec3(0, 1.5f, 0) - cam.position());
    EXPECT_NEAR(glm::dot(cam.forward(), towardsTarget), 1, 1e-4);

    // Turned a quarter to the left (heading +90): behind is towards world -z.
    joystick("Look").setValues(-1, 0);
    advance(0.9);
    joystick("Look").release();
    frames(1);
    // The turn is timed, so the expected place is worked out from the angle actually reached. With
    // the distance raised from 5 to 6, a heading of exactly 90 degrees would give the offset (0,
    // 6, -6).
    const float a = ball->facingAngle * kDegToRad;
    camera().AddDistanceFromBall(1);
    frames(1);
    p = ballObject().transform().position();
    EXPECT_NEAR(glm::length(cam.position() - (p + Vec3(-std::cos(a) * 6, 6, -std::sin(a) * 6))), 0, 1e-3);
}

TEST_F(CameraAndJump, CameraDistanceIsNotClamped) {
    load();
    camera().AddDistanceFromBall(-5.5f);
    frames(1);
    // 5 - 5.5 = -0.5, kept as it is. The same number is the height, so the camera drops below the
    // ball.
    EXPECT_FLOAT_EQ(camera().distanceFromBall, -0.5f);
    // Below zero the camera ends up in front of the ball and under it.
    EXPECT_LT(obj("Camera")->transform().position().y, ballObject().transform().position().y);
}

JumpScript& jumpOf(StickyBall& b) { return *b.object().getComponent<JumpScript>(); }

TEST_F(CameraAndJump, GroundedJumpPushesUpOnceAndTheButtonRestsForTheCooldown) {
    load();
    frames(20);  // settle on the ground
    JumpScript& jump = jumpOf(*ball);
    ASSERT_TRUE(jump.isGrounded);
    EXPECT_EQ(jump.jump, Vec3(0, 6000, 0));
    Button& button = *obj("Canvas/Game/Jump")->getComponent<Button>();

    EXPECT_TRUE(button.click());
    EXPECT_EQ(log().count("jump cooldown"), 1u);
    EXPECT_FALSE(button.interactable());
    EXPECT_FALSE(jump.isGrounded);
    frames(2);
    EXPECT_GT(body().velocity().y, 2);
    EXPECT_FALSE(button.click());  // resting
    EXPECT_EQ(log().count("jump cooldown"), 1u);
    // The cool-down is 2 s. Two frames and 1.9 s make about 1.93 s, still resting; another 0.15 s
    // passes the limit.
    advance(1.9);
    EXPECT_FALSE(button.interactable());
    advance(0.15);
    EXPECT_TRUE(button.interactable());
}

TEST_F(CameraAndJump, JumpInTheAirOnlyStartsTheCooldown) {
    load();
    ballObject().transform().setPosition(Vec3(0, 30, 0));
    body().setVelocity(Vec3(0, 0, 0));
    frames(5);
    JumpScript& jump = jumpOf(*ball);
    ASSERT_FALSE(jump.isGrounded);
    const float vy = body().velocity().y;
    Button& button = *obj("Canvas/Game/Jump")->getComponent<Button>();
    // The click is accepted in the air and starts the cool-down, but gives no push: the vertical
    // speed goes on falling below vy.
    EXPECT_TRUE(button.click());
    frames(3);
    EXPECT_LT(body().velocity().y, vy);
    EXPECT_FALSE(button.interactable());
    EXPECT_EQ(log().count("jump cooldown"), 1u);
}

TEST_F(CameraAndJump, AirborneBallFallsTwiceAsHard) {
    load();
    // High enough that the ball cannot reach the ground during the half second measured.
    ballObject().transform().setPosition(Vec3(0, 200, 0));
    body().setVelocity(Vec3(0, 0, 0));
    ball->maxSpeed = 1000;  // the cap would hide the pull
    frames(3);
    const float v0 = body().velocity().y;
    advance(0.5);
    const float v1 = body().velocity().y;
    // The speed lost per second is twice normal gravity. The tolerance leaves room for the physics
    // steps not lining up exactly with the measured time.
    EXPECT_NEAR((v0 - v1) / 0.5f, 2 * 9.81f, 1.5f);
}

TEST_F(CameraAndJump, ALongerFrameGivesAHigherJump) {
    float rise[2] = {0, 0};
    const float frameTimes[2] = {1.0f / 60, 1.0f / 30};
    for (int i = 0; i < 2; ++i) {
        load([](StickyBall& b) { b.maxSpeed = 1000; });  // the cap would flatten the difference
        frames(30);
        ASSERT_TRUE(jumpOf(*ball).isGrounded);
        // Jump() is called here between frames, so the frame time it works with has to be set by
        // hand.
        world.time().deltaTime = frameTimes[i];  // the frame the button press belongs to
        jumpOf(*ball).Jump();
        for (int f = 0; f < 4; ++f) {
            frames(1, frameTimes[i]);
            rise[i] = std::max(rise[i], body().velocity().y);
        }
    }
    // Doubling the frame time from 1/60 to 1/30 about doubles the push. The factor 1.6 leaves room
    // for what gravity takes off before the peak speed is read.
    EXPECT_GT(rise[1], 1.6f * rise[0]);
}

TEST_F(CameraAndJump, BillboardFacesTheCameraAndFixedScaleUndoesItsParent) {
    load();
    SceneObject& marker = world.create("Marker", &ballObject());
    auto& billboard = marker.addComponent<Billboard>();
    billboard.camera = &obj("Camera")->transform();
    SceneObject& badge = world.create("Badge", &ballObject());
    auto& fixed = badge.addComponent<FixedScale>();
    fixed.FixeScale = 2;
    fixed.parent = &ballObject();
    ballObject().transform().setLocalScale(Vec3(1.5f, 2, 4));
    frames(1);
    const Vec3 towardsCamera = glm::normalize(obj("Camera")->transform().position() - marker.transform().position());
    EXPECT_NEAR(glm::dot(marker.transform().forward(), towardsCamera), 1, 1e-4);
    // The local scale is FixeScale divided by the parent's scale on each axis: 2 / 1.5 for x, 2 /
    // 2 = 1 for y and 2 / 4 = 0.5 for z. Multiplied by the parent again, each gives 2.
    EXPECT_NEAR(badge.transform().localScale().x, 2 / 1.5f, 1e-6);
    EXPECT_NEAR(badge.transform().localScale().z, 0.5f, 1e-6);
    const Vec3 world = badge.transform().lossyScale();
    EXPECT_NEAR(world.x, 2, 1e-5);
    EXPECT_NEAR(world.y, 2, 1e-5);
    EXPECT_NEAR(world.z, 2, 1e-5);
}

}  // namespace
}  // namespace glom::balltest
