// Cost of the physics world in a level-sized scene: 10,000 static boxes over 256 x 256 units on
// a ground, one rolling sphere. One step with its events, the per-frame trigger-flag pass that
// the level runs over every collider, and 25 rays of 100 units.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include "engine/physics/physics.h"

namespace {

using namespace glom;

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

struct Level {
    World world;
    std::vector<Collider*> boxes;
    Rigidbody* ball = nullptr;
    Counter* counter = nullptr;

    Level() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> at(-128.f, 128.f), size(0.5f, 2.f), turn(0.f, 360.f);
        auto& ground = world.create("Ground");
        ground.transform().setPosition(Vec3(0, -0.5f, 0));
        ground.addComponent<BoxCollider>().setSize(Vec3(300, 1, 300));
        boxes.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            auto& o = world.create("Box");
            o.transform().setPosition(Vec3(at(rng), 0.5f, at(rng)));
            o.transform().setEulerAngles(Vec3(0, turn(rng), 0));
            float s = size(rng);
            auto& c = o.addComponent<BoxCollider>();
            c.setSize(Vec3(s, 1, s));
            boxes.push_back(&c);
        }
        auto& b = world.create("Ball");
        b.transform().setPosition(Vec3(0.3f, 0.5f, 0.2f));
        b.addComponent<SphereCollider>();
        ball = &b.addComponent<Rigidbody>();
        counter = &b.addComponent<Counter>();
        world.frame(Time::kFixedDeltaTime);  // everything into the world
        for (int i = 0; i < 30; ++i) stepRolling();
    }
    void stepRolling() {
        ball->addForce(Vec3(3, 0, 1.5f), ForceMode::Force);
        physics(world).fixedStep(Time::kFixedDeltaTime);
    }
};

Level& level() {
    static Level l;
    return l;
}

void BM_StepWithEvents(benchmark::State& state) {
    Level& l = level();
    for (auto _ : state) l.stepRolling();
    state.counters["events"] = l.counter->events;
}
BENCHMARK(BM_StepWithEvents)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SetTriggerUnchanged(benchmark::State& state) {
    Level& l = level();
    for (auto _ : state) {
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
    for (int i = 0; i < 25 * 64; ++i) {
        float a = angle(rng);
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
            benchmark::DoNotOptimize(physics(l.world).raycast(Vec3(at(rng), 1.5f, at(rng)), Vec3(std::cos(a), 0, std::sin(a)), nullptr, 100.f));
        }
    }
}
BENCHMARK(BM_TwentyFiveMissingRays)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
