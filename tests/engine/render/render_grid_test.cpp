// The render lists' grid of resting renderers: a frame visits only the cells near the view or the
// light, and must still find everything a walk over every renderer would draw, while renderers
// move, grow, change mesh, turn off and on, change parent, and come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "engine/render/gl_renderer.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "tests/engine/render/gl_fixture.h"

namespace glom {
namespace {

const char* const kMeshes[] = {"cube", "sphere", "cylinder", "capsule", "cone", "plane"};

// What the renderer draws or casts a shadow from, judged one renderer at a time.
bool passes(const MeshRenderer& r, const RenderQuery& q) {
    const Mesh* m = r.mesh();
    if (!m || !r.isActiveAndEnabled()) return false;
    WorldBox b = worldBox(r.drawMatrix(), m->bounds);
    bool inView = q.view.intersects(b.bounds) && glm::length(b.centre - q.eye) - glm::length(b.extent) <= q.reach;
    bool casts = q.light && r.castShadows && q.lightBox.intersects(b.bounds);
    return inView || casts;
}

// Of the renderers a walk over every renderer would take, how many the grid's answer left out.
struct Missed {
    std::size_t missed = 0, expected = 0;
};
Missed missedBy(World& world, const RenderQuery& q, const std::set<MeshRenderer*>& seen) {
    Missed m;
    for (MeshRenderer* r : world.findComponents<MeshRenderer>()) {
        if (!passes(*r, q)) continue;
        ++m.expected;
        m.missed += seen.count(r) == 0;
    }
    return m;
}

// A level-sized field of renderers and a mixer that keeps changing some of them.
struct Field {
    World world;
    std::mt19937 rng{1234};
    SceneObject* carrier = nullptr;  // moves every round, with what it carries
    std::vector<SceneObject*> objects;

    float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    SceneObject& add() {
        SceneObject& o = world.create("Thing");
        o.transform().setPosition({uniform(-200, 200), uniform(0, 3), uniform(-200, 200)});
        o.transform().setEulerAngles({0, uniform(0, 360), pick(4) == 0 ? uniform(0, 90) : 0.0f});
        float s = pick(50) == 0 ? uniform(5, 40) : uniform(0.2f, 3);
        o.transform().setLocalScale(Vec3(s));
        auto& r = o.addComponent<MeshRenderer>();
        r.setMesh(kMeshes[pick(6)]);
        r.castShadows = pick(3) != 0;
        objects.push_back(&o);
        return o;
    }

    explicit Field(int count) {
        carrier = &world.create("Carrier");
        carrier->addComponent<MeshRenderer>().setMesh("sphere");
        for (int i = 0; i < count; ++i) add();
    }

    void mix() {
        carrier->transform().setPosition({uniform(-200, 200), 1, uniform(-200, 200)});
        const int n = static_cast<int>(objects.size());
        for (int k = 0; k < n / 300; ++k) {
            SceneObject& o = *objects[static_cast<std::size_t>(pick(n))];
            auto* r = o.getComponent<MeshRenderer>();
            switch (pick(8)) {
                case 0:
                    o.transform().setPosition({uniform(-200, 200), uniform(0, 3), uniform(-200, 200)});
                    break;
                case 1:
                    o.transform().rotate({0, uniform(0, 90), 0});
                    break;
                case 2:
                    r->setDisplayScale(pick(2) ? 1.0f : uniform(0.5f, 6));
                    break;
                case 3:
                    r->setMesh(kMeshes[pick(6)]);
                    break;
                case 4:
                    r->setEnabled(!r->enabled());
                    break;
                case 5:
                    o.setActive(!o.activeSelf());
                    break;
                case 6:
                    o.setParent(o.parent() ? nullptr : carrier);
                    break;
                default:
                    o.transform().setLocalScale(Vec3(uniform(0.2f, 3)));
                    break;
            }
        }
        // Some go, some come.
        for (int k = 0; k < 3; ++k) {
            std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(objects.size())));
            world.destroyImmediate(*objects[i]);
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
            add();
        }
    }

    RenderQuery randomQuery() {
        Vec3 eye{uniform(-250, 250), uniform(1, 60), uniform(-250, 250)};
        Vec3 target{uniform(-200, 200), 0, uniform(-200, 200)};
        Mat4 view = glm::lookAtLH(eye, target, Vec3(0, 1, 0));
        Mat4 proj = glm::perspectiveLH_NO(glm::radians(uniform(30, 100)), uniform(0.5f, 2), 0.3f, 1000.0f);
        RenderQuery q;
        q.view = Frustum::fromMatrix(proj * view);
        q.eye = eye;
        q.reach = uniform(40, 300);
        q.light = pick(2) == 0;
        if (q.light) {
            Vec3 dir = glm::normalize(Vec3(uniform(-1, 1), -1, uniform(-1, 1)));
            Vec3 centre = eye + glm::normalize(target - eye) * 18.0f;
            q.lightBox = Frustum::fromMatrix(glm::orthoLH_NO(-32.0f, 32.0f, -32.0f, 32.0f, 0.1f, 240.0f) *
                                             glm::lookAtLH(centre - dir * 120.0f, centre, Vec3(0, 1, 0)));
        }
        return q;
    }
};

TEST(RendererGrid, FindsEverythingAWalkOverEveryRendererFindsWhileRenderersChange) {
    Field f(3000);
    std::vector<MeshRenderer*> found;
    std::size_t wasted = 0, outside = 0, expectedTotal = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        f.mix();
        RenderQuery q = f.randomQuery();
        std::size_t visited = renderersFor(f.world, q, found);
        std::set<MeshRenderer*> seen(found.begin(), found.end());
        ASSERT_EQ(seen.size(), found.size()) << "a renderer was visited twice";
        EXPECT_EQ(visited, found.size());
        // Only renderers that are listed: none destroyed or disabled lingers in the grid.
        std::set<MeshRenderer*> listed(meshRenderers(f.world).begin(), meshRenderers(f.world).end());
        for (MeshRenderer* r : found) ASSERT_TRUE(listed.count(r)) << "a renderer the lists no longer hold";
        auto [missed, expected] = missedBy(f.world, q, seen);
        ASSERT_EQ(missed, 0u) << "of " << expected << " renderers in view or in the light's box";
        if (round >= 40) {  // once the first renderers have come to rest
            wasted += visited - expected;
            outside += listed.size() - expected;
            expectedTotal += expected;
        }
    }
    EXPECT_GT(expectedTotal, 0u);
    // The point of the grid: most renderers that are neither in view nor in the light's box are
    // never looked at.
    EXPECT_LT(wasted * 3, outside) << wasted << " looked at in vain of " << outside << " outside the queries";
}

// Renderers that turn every frame without going anywhere (spinning coins, some squashed, some on
// an arm that swings them round, which does take them places) rest in the grid while they turn,
// and the grid still finds everything a walk finds.
TEST(RendererGrid, RenderersTurningInPlaceRestWhileTheyTurnAndAreStillFound) {
    Field f(2400);
    std::vector<SceneObject*> spinning, swinging;
    for (std::size_t i = 0; i < f.objects.size(); ++i) {
        SceneObject& o = *f.objects[i];
        if (i % 3 == 0) {
            spinning.push_back(&o);
            if (i % 2 == 0) o.transform().setLocalScale({1.5f, 0.1f, 1.5f});
            if (i % 5 == 0) {
                // Under a squashed parent a turn stretches it: it cannot rest while it turns.
                SceneObject& squash = f.world.create("Squash");
                squash.transform().setPosition(o.transform().position());
                squash.transform().setLocalScale({4, 1, 0.3f});
                o.setParent(&squash);
            }
        } else if (i % 25 == 1) {
            // Off the centre of a turning parent: it travels a circle.
            SceneObject& arm = f.world.create("Arm");
            arm.transform().setPosition(o.transform().position());
            o.setParent(&arm);
            o.transform().setLocalPosition({4, 0, 0});
            swinging.push_back(&arm);
        }
    }
    std::vector<MeshRenderer*> found;
    std::size_t wasted = 0, outside = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (SceneObject* o : spinning) o->transform().rotate({f.uniform(0, 20), f.uniform(0, 40), f.uniform(0, 20)});
        for (SceneObject* o : swinging) o->transform().rotate({0, 9, 0});
        if (round % 10 == 0)
            spinning[static_cast<std::size_t>(f.pick(static_cast<int>(spinning.size())))]->transform().translate({30, 0, 0});
        RenderQuery q = f.randomQuery();
        renderersFor(f.world, q, found);
        std::set<MeshRenderer*> seen(found.begin(), found.end());
        auto [missed, expected] = missedBy(f.world, q, seen);
        ASSERT_EQ(missed, 0u) << "of " << expected << " renderers in view or in the light's box";
        if (round >= 40) {
            wasted += found.size() - expected;
            outside += meshRenderers(f.world).size() - expected;
        }
    }
    EXPECT_LT(wasted * 3, outside) << wasted << " looked at in vain of " << outside << " outside the queries";
}

// The same through the GL renderer: what it draws is exactly what the walk counts in view.
TEST(RendererGrid, TheRendererDrawsWhatAWalkOverEveryRendererDraws) {
    testing::GlContext gl(false, 320, 180);
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlRenderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.init(false, &error)) << error;
    Field f(1500);
    interfaceOf(f.world).setScreenSize({320, 180});
    SceneObject& camObj = f.world.create("Camera");
    camObj.setTag("MainCamera");
    Camera& cam = camObj.addComponent<Camera>();
    setQualityLevel(f.world, 0);
    const float reach = std::min(cam.farClip, currentQualitySettings(f.world).drawDistance);
    // Renderers come to rest in the grid after a few frames without change.
    for (int i = 0; i < 40; ++i) renderer.render(f.world, 320, 180);
    int lessThanAll = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        f.mix();
        camObj.transform().setPosition({f.uniform(-250, 250), f.uniform(1, 60), f.uniform(-250, 250)});
        camObj.transform().lookAt({f.uniform(-200, 200), 0, f.uniform(-200, 200)});
        cam.fieldOfView = f.uniform(30, 100);
        renderer.render(f.world, 320, 180);
        RenderQuery q;
        q.view = Frustum::fromMatrix(cam.projection(320.0f / 180.0f) * cam.view());
        q.eye = camObj.transform().position();
        q.reach = reach;
        int expected = 0;
        for (MeshRenderer* r : f.world.findComponents<MeshRenderer>()) expected += passes(*r, q);
        EXPECT_EQ(renderer.stats().instances, expected);
        lessThanAll += renderer.stats().renderersVisited < static_cast<int>(meshRenderers(f.world).size());
    }
    EXPECT_GT(lessThanAll, 55);
}

}  // namespace
}  // namespace glom
