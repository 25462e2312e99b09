// Transforms as the camera, the ball's holder and the creatures use them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, ParentingComposesAndKeepsTheWorldPoseWhenAsked) {
    World w;
    auto& ball = w.create("Ball");
    ball.transform().setPosition(Vec3(10, 0, 0));
    ball.transform().setLocalScale(Vec3(2, 2, 2));
    ball.transform().setRotation(quatFromEuler(Vec3(0, 90, 0)));

    auto& rock = w.create("Rock");
    rock.transform().setPosition(Vec3(10, 0, 4));
    rock.setParent(&ball, true);  // an absorbed object stays where it touched
    expectNear(rock.transform().position(), Vec3(10, 0, 4));
    expectNear(rock.transform().lossyScale(), Vec3(1, 1, 1));

    ball.transform().setPosition(Vec3(0, 0, 0));
    ball.transform().setRotation(quatFromEuler(Vec3(0, 180, 0)));  // rolls on: the rock rides along
    expectNear(rock.transform().position(), Vec3(4, 0, 0));        // the offset turned by a further 90°

    auto& flag = w.create("Flag");
    flag.transform().setLocalPosition(Vec3(0, 1, 0));
    flag.setParent(&ball, false);  // local pose kept: scaled and turned by the parent
    expectNear(flag.transform().position(), Vec3(0, 2, 0));
    EXPECT_EQ(flag.path(), "Ball/Flag");
}

TEST(Transform, AxesLookAtAndRotationAboutOwnAxes) {
    World w;
    auto& cam = w.create("Camera");
    expectNear(cam.transform().forward(), Vec3(0, 0, 1));
    expectNear(cam.transform().right(), Vec3(1, 0, 0));

    cam.transform().setPosition(Vec3(0, 5, -10));
    cam.transform().lookAt(Vec3(0, 5, 0));
    expectNear(cam.transform().forward(), Vec3(0, 0, 1));
    cam.transform().lookAt(Vec3(10, 5, -10));
    expectNear(cam.transform().forward(), Vec3(1, 0, 0));
    expectNear(cam.transform().up(), Vec3(0, 1, 0));

    struct Case {
        Vec3 start, turn, forward;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 90, 0}, {1, 0, 0}},                                         // yaw right (left-handed, +Y up)
        {{0, 0, 0}, {0, -90, 0}, {-1, 0, 0}}, {{0, 0, 0}, {-90, 0, 0}, {0, 1, 0}},  // pitch up
        {{0, 90, 0}, {-90, 0, 0}, {0, 1, 0}},                                       // pitch about the turned right axis
        {{0, 90, 0}, {0, 90, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        auto& o = w.create("O");
        o.transform().setRotation(quatFromEuler(c.start));
        o.transform().rotate(c.turn);
        expectNear(o.transform().forward(), c.forward);
    }
}

TEST(Transform, EulerAnglesRoundTrip) {
    const Vec3 angles[] = {{0, 0, 0}, {30, 45, 60}, {-20, 170, 5}, {80, -90, 0}};
    for (Vec3 a : angles) {
        Vec3 back = eulerFromQuat(quatFromEuler(a));
        Quat q1 = quatFromEuler(a), q2 = quatFromEuler(back);
        EXPECT_NEAR(std::abs(glm::dot(q1, q2)), 1.0f, 1e-4f) << a.x << " " << a.y << " " << a.z;
    }
}

// World matrices are kept between changes: every way a pose can change must drop the kept one,
// for the object and everything under it, or a renderer draws where an object used to be.
TEST(Transform, KeptWorldMatricesFollowEveryChangeUpTheChain) {
    World world;
    SceneObject& a = world.create("A");
    SceneObject& b = world.create("B");
    SceneObject& c = world.create("C");
    b.setParent(&a, false);
    c.setParent(&b, false);
    c.transform().setLocalPosition(Vec3(0, 0, 1));
    auto point = [&] { return Vec3(c.transform().localToWorld() * Vec4(0, 0, 0, 1)); };
    expectNear(point(), Vec3(0, 0, 1));  // now kept for A, B and C
    struct Step {
        const char* what;
        std::function<void()> change;
        Vec3 expected;
    };
    SceneObject& d = world.create("D");
    d.transform().setPosition(Vec3(100, 0, 0));
    std::vector<Step> steps = {
        {"grandparent moves", [&] { a.transform().setPosition(Vec3(5, 0, 0)); }, Vec3(5, 0, 1)},
        {"parent turns", [&] { b.transform().setLocalEulerAngles(Vec3(0, 90, 0)); }, Vec3(6, 0, 0)},
        {"grandparent scales", [&] { a.transform().setLocalScale(Vec3(2, 2, 2)); }, Vec3(7, 0, 0)},
        {"re-parented keeping local values", [&] { b.setParent(&d, false); }, Vec3(101, 0, 0)},
        {"physics-style write-back of the parent", [&] { b.transform().setPositionAndRotation(Vec3(0, 3, 0), Quat(1, 0, 0, 0)); },
         Vec3(0, 3, 1)},
        {"own local position", [&] { c.transform().setLocalPosition(Vec3(0, 0, 2)); }, Vec3(0, 3, 2)},
    };
    for (const Step& s : steps) {
        s.change();
        SCOPED_TRACE(s.what);
        expectNear(point(), s.expected);
        expectNear(c.transform().position(), s.expected);
    }
}

}  // namespace
}  // namespace glom
