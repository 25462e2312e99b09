// Cost of the physics world in a level-sized scene: 10,000 (and 50,000) static boxes on a ground,
// one ball rolling round the level and hopping boxes that stop it. One step with its events
// beside raw Bullet on the same scene (as it comes, and with the statics asleep), setting the
// trigger flag on every collider, and 25 rays of 100 units that mostly hit or mostly miss.
// Earlier figures of this project (resting ball): step ~155 us at 10,000, ~790 us at 50,000.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics.h"

namespace {

using namespace glom;

// Sits on the ball and adds all five kinds of callback into one total, which BM_StepRollingBall
// reads before and after its loop.
class Counter : public Component {
public:
    Counter() { setHooks(kHookNone); }
    int events = 0;
    void onContactEnter(const Collision&) override { ++events; }
    void onContactStay(const Collision&) override { ++events; }
    void onContactExit(const Collision&) override { ++events; }
    void onTriggerEnter(Collider&) override { ++events; }
    void onTriggerExit(Collider&) override { ++events; }
};

// The ball is steered round a wide loop through the boxes; when a box stops it, it hops over.
struct Steer {
    int steps = 0, stuck = 0;
    // Drives the ball in both Level and RawBullet, so the two scenes are steered by the same rule.
    // Writes hop on each call, so the pointer must not be null.
    Vec3 force(Vec3 pos, Vec3 vel, bool* hop) {
        ++steps;
        float a = static_cast<float>(steps) * 0.002f;
        // The target runs round a circle of radius 90, 0.002 radians further per step, so a lap
        // takes about 3142 steps.
        Vec3 target(90.f * std::cos(a), 0, 90.f * std::sin(a));
        Vec3 d = target - Vec3(pos.x, 0, pos.z);
        float len = glm::length(d);
        // Counts slow steps in a row; one step at 0.5 or faster starts again from 0. The hop comes
        // on the 21st, and the reset below makes the ball wait another 21 before it can hop again.
        stuck = glm::length(Vec3(vel.x, 0, vel.z)) < 0.5f ? stuck + 1 : 0;
        *hop = stuck > 20;
        if (*hop) stuck = 0;
        // A push of constant strength 6 towards the target. The length test avoids dividing by
        // zero when the ball is on it.
        return len > 1e-3f ? d / len * 6.f : Vec3(0);
    }
};

struct Level {
    World world;
    std::vector<Collider*> boxes;
    Rigidbody* ball = nullptr;
    Counter* counter = nullptr;
    Steer steer;

    explicit Level(int count) {
        // RawBullet uses the same seed and also draws position, turn, then size for each box. A
        // change to the draws here has to be made there too, or the scenes stop matching.
        std::mt19937 rng(7);
        // The side grows with the square root of the count, which keeps the boxes equally dense:
        // half is 128 for 10,000 and about 286 for 50,000.
        float half = 128.f * std::sqrt(static_cast<float>(count) / 10000.f);
        std::uniform_real_distribution<float> at(-half, half), size(0.5f, 2.f), turn(0.f, 360.f);
        auto& ground = world.create("Ground");
        ground.transform().setPosition(Vec3(0, -0.5f, 0));
        // The ground reaches 1.2 times half each way, past the outermost boxes. One unit thick and
        // centred at -0.5, it has its top at y = 0, where the boxes stand.
        ground.addComponent<BoxCollider>().setSize(Vec3(2.4f * half, 1, 2.4f * half));
        boxes.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto& o = world.create("Box");
            o.transform().setPosition(Vec3(at(rng), 0.5f, at(rng)));
            o.transform().setEulerAngles(Vec3(0, turn(rng), 0));
            float s = size(rng);
            auto& c = o.addComponent<BoxCollider>();
            c.setSize(Vec3(s, 1, s));
            boxes.push_back(&c);
        }
        auto& b = world.create("Ball");
        b.transform().setPosition(Vec3(90.f, 0.5f, 0.f));
        b.addComponent<SphereCollider>();
        ball = &b.addComponent<Rigidbody>();
        counter = &b.addComponent<Counter>();
        world.frame(Time::kFixedDeltaTime);  // everything into the world
        // Gets the ball moving before a benchmark starts timing.
        for (int i = 0; i < 30; ++i) stepRolling();
    }
    void stepRolling() {
        bool hop = false;
        Vec3 f = steer.force(ball->transform().position(), ball->velocity(), &hop);
        ball->addForce(f, ForceMode::Force);
        if (hop) ball->addForce(Vec3(0, 6, 0), ForceMode::VelocityChange);
        // Steps the physics directly instead of running a world frame, so the rest of the frame
        // stays out of the measured time.
        physics(world).fixedStep(Time::kFixedDeltaTime);
    }
};

Level& level(int count = 10000) {
    // Levels are built on first use and then shared, so repetitions and later benchmarks go on
    // from the state the ball and the steering were left in.
    static std::map<int, std::unique_ptr<Level>> levels;
    auto& l = levels[count];
    if (!l) l = std::make_unique<Level>(count);
    return *l;
}

// Anchors: the same scene in Bullet as it comes, and with the statics' bounds not refreshed.
struct RawBullet {
    // The world below keeps pointers to these four, so they are declared before it and destroyed
    // after it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::unique_ptr<btRigidBody> ball;
    Steer steer;

    RawBullet(int count, bool staticsAsleep) {
        dyn.setGravity(btVector3(0, -9.81f, 0));
        // Bullet then refreshes the bounds of active objects only, which is why the statics are
        // also put to sleep below.
        if (staticsAsleep) dyn.setForceUpdateAllAabbs(false);
        std::mt19937 rng(7);
        float half = 128.f * std::sqrt(static_cast<float>(count) / 10000.f);
        // Radians here, degrees in Level; the same draw gives the same turn.
        std::uniform_real_distribution<float> at(-half, half), size(0.5f, 2.f), turn(0.f, 6.2831853f);
        auto add = [&](btVector3 halfExtents, btTransform t) {
            shapes.push_back(std::make_unique<btBoxShape>(halfExtents));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            o->setWorldTransform(t);
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            if (staticsAsleep) o->setActivationState(ISLAND_SLEEPING);
            // The mask leaves out other statics, so no pairs are made between boxes or with the
            // ground.
            dyn.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                   btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            objects.push_back(std::move(o));
        };
        add(btVector3(1.2f * half, 0.5f, 1.2f * half), btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        for (int i = 0; i < count; ++i) {
            btVector3 p(at(rng), 0.5f, at(rng));
            btQuaternion q(btVector3(0, 1, 0), turn(rng));
            float s = size(rng);
            // Bullet takes half extents, so this matches Level's box of size s by 1 by s.
            add(btVector3(s / 2, 0.5f, s / 2), btTransform(q, p));
        }
        shapes.push_back(std::make_unique<btSphereShape>(0.5f));
        btVector3 inertia;
        // Without a computed inertia the ball would slide but not turn.
        shapes.back()->calculateLocalInertia(1, inertia);
        ball = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, shapes.back().get(), inertia));
        ball->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(90.f, 0.5f, 0)));
        // Keeps Bullet from putting a slow ball to sleep, which would make the steps cheaper and
        // ignore the steering.
        ball->setActivationState(DISABLE_DEACTIVATION);
        dyn.addRigidBody(ball.get());
        for (int i = 0; i < 30; ++i) step();
    }
    // The boxes, the ball and their shapes are declared after the world and so are destroyed
    // first; they must leave it before that.
    ~RawBullet() {
        dyn.removeRigidBody(ball.get());
        for (auto& o : objects) dyn.removeCollisionObject(o.get());
    }
    void step() {
        bool hop = false;
        const btVector3& p = ball->getWorldTransform().getOrigin();
        const btVector3& v = ball->getLinearVelocity();
        Vec3 f = steer.force(Vec3(p.x(), p.y(), p.z()), Vec3(v.x(), v.y(), v.z()), &hop);
        ball->applyCentralForce(btVector3(f.x, f.y, f.z));
        if (hop) ball->setLinearVelocity(v + btVector3(0, 6, 0));
        // Zero substeps makes Bullet take one step of exactly the given length. The step also
        // clears the applied force, so step() applies it anew each time.
        dyn.stepSimulation(Time::kFixedDeltaTime, 0, Time::kFixedDeltaTime);
    }
};

void BM_RawBulletStep(benchmark::State& state) {
    RawBullet raw(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) raw.step();
    state.counters["statics"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RawBulletStep)
    ->ArgNames({"statics", "asleep"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StepRollingBall(benchmark::State& state) {
    Level& l = level(static_cast<int>(state.range(0)));
    // The level outlives a repetition and its event total keeps growing, so only the difference is
    // reported.
    int before = l.counter->events;
    for (auto _ : state) l.stepRolling();
    state.counters["events_per_step"] = static_cast<double>(l.counter->events - before) / static_cast<double>(state.iterations());
    state.counters["ball_x"] = l.ball->transform().position().x;
}
BENCHMARK(BM_StepRollingBall)
    ->ArgName("statics")
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SetTriggerUnchanged(benchmark::State& state) {
    Level& l = level();
    for (auto _ : state) {
        // From the second pass on, the flag already has this value.
        for (Collider* c : l.boxes) c->setTrigger(false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetTriggerUnchanged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TwentyFiveRays(benchmark::State& state) {
    Level& l = level();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(-100.f, 100.f), angle(0.f, 6.2831853f), height(0.2f, 0.8f);
    struct Ray {
        Vec3 from, dir;
    };
    std::vector<Ray> rays;
    // 1600 rays are drawn ahead to keep random numbers and trigonometry out of the timing. At 25
    // per iteration they repeat after 64 iterations.
    for (int i = 0; i < 25 * 64; ++i) {
        float a = angle(rng);
        // The direction has length 1. Starting heights of 0.2 to 0.8 lie within the boxes, which
        // span 0 to 1.
        rays.push_back({Vec3(at(rng), height(rng), at(rng)), Vec3(std::cos(a), 0, std::sin(a))});
    }
    std::size_t next = 0;
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 25; ++i) {
            const Ray& r = rays[next++ % rays.size()];
            RaycastHit hit;
            hits += physics(l.world).raycast(r.from, r.dir, &hit, 100.f);
        }
    }
    // Hits divided by rays cast, from 0 to 1.
    state.counters["hit share"] = static_cast<double>(hits) / (25.0 * state.iterations());
}
BENCHMARK(BM_TwentyFiveRays)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Rays that mostly miss: long horizontal rays above the boxes' tops graze nothing.
void BM_TwentyFiveMissingRays(benchmark::State& state) {
    Level& l = level();
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> at(-100.f, 100.f), angle(0.f, 6.2831853f);
    for (auto _ : state) {
        for (int i = 0; i < 25; ++i) {
            float a = angle(rng);
            // At 1.5 the rays pass 0.5 above the box tops. The result isn't used, so DoNotOptimize
            // keeps the call from being dropped.
            benchmark::DoNotOptimize(
                physics(l.world).raycast(Vec3(at(rng), 1.5f, at(rng)), Vec3(std::cos(a), 0, std::sin(a)), nullptr, 100.f));
        }
    }
}
BENCHMARK(BM_TwentyFiveMissingRays)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
