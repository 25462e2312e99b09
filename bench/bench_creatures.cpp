// 200 live creatures in the stress level with the autopilot playing: the creature work of one
// physics step (every creature's decision, sight line and ground ray) and the whole headless
// frame. Creatures that fall behind the ball are brought back near it between timed frames, so
// all 200 stay alive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "game/autopilot/autopilot.h"
#include "game/creatures/run_away.h"

namespace {

// Thread CPU time: the machines these run on are shared, and another program's work must not
// count as ours.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds times 1e3 plus nanoseconds over 1e6: 2 s and 500,000 ns give 2000.5 ms.
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Each call builds a fresh world, so one benchmark's creatures and ball don't carry over into the
// next.
std::unique_ptr<glom::World> loadStress() {
    // The static's initializer runs once per process, so the level is generated for the first
    // benchmark and its file reused by later ones. A failed generator ends the program, as there
    // would be nothing to measure.
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "glom-bench-creatures";
        std::filesystem::create_directories(d);
        std::string cmd = std::string(GLOM_AUTHOR_BINARY) + " level --preset stress --out " + (d / "StressLevel.json").string();
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot generate the stress level: %s\n", cmd.c_str());
            std::exit(1);
        }
        return d;
    }();
    glom::log().setEcho(false);
    glom::audio::useSilentBackend();
    auto w = std::make_unique<glom::World>();
    w->addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    w->addSceneFolder(dir);
    std::string err;
    if (!w->loadScene("StressLevel", &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        std::exit(1);
    }
    return w;
}

// The fixed seed repeats the same sequence of random draws on each run. The world is held by
// reference and must outlive the herd.
struct Herd {
    glom::World& w;
    glom::Random rng{11};
    std::vector<glom::RunAway*> all() const { return w.findComponents<glom::RunAway>(); }
    // Brings creatures more than 60 units from the ball back to within 40 of it.
    void keepNear() {
        glom::SceneObject* ball = w.findWithTag("StickyBall");
        if (!ball) return;
        glom::Vec3 b = ball->transform().position();
        for (glom::RunAway* r : all()) {
            glom::Transform& t = r->transform();
            glom::Vec3 p = t.position();
            // Distance is measured on the ground plane only; height doesn't count.
            if (glm::length(glm::vec2(p.x - b.x, p.z - b.z)) < 60) continue;
            // Picks a random direction and a distance of 8 to 40, then clamps each axis to 190
            // either side of the origin. With the ball at x = 180, angle 0 and distance 40, x
            // would be 220 and becomes 190. The creature keeps its height.
            float a = rng.range(0.f, 6.2831853f), d = rng.range(8.f, 40.f);
            t.setPosition(glom::Vec3(std::clamp(b.x + std::cos(a) * d, -190.f, 190.f), p.y,
                                     std::clamp(b.z + std::sin(a) * d, -190.f, 190.f)));
        }
    }
};

void BM_CreatureStep(benchmark::State& state) {
    auto w = loadStress();
    glom::Autopilot::of(*w).setEnabled(true);
    Herd herd{*w};
    // Two seconds of game time at 60 frames a second pass before the first sample.
    for (int i = 0; i < 120; ++i) w->frame(1.0f / 60);
    std::vector<double> ms;
    std::size_t live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        herd.keepNear();
        w->frame(1.0f / 60);
        // Gathered after the frame, so the pointers reflect what that frame left alive; they are
        // used before the next frame runs.
        std::vector<glom::RunAway*> creatures = herd.all();
        live = creatures.size();
        glom::Time& time = w->time();
        // onFixedUpdate is called here by hand, outside the world's own stepping, so the clock is
        // first made to look like a fixed step. The flag and the frame's delta are put back before
        // the next frame.
        time.inFixedStep = true;
        const float frameDt = time.deltaTime;
        time.deltaTime = glom::Time::kFixedDeltaTime;
        state.ResumeTiming();
        const double t0 = cpuMs();
        for (glom::RunAway* r : creatures) r->onFixedUpdate();
        ms.push_back(cpuMs() - t0);
        state.PauseTiming();
        time.inFixedStep = false;
        time.deltaTime = frameDt;
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    // With 1500 samples this is index 1485 of the sorted times, and the median is index 750.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["creatures"] = static_cast<double>(live);
}
BENCHMARK(BM_CreatureStep)->Unit(benchmark::kMicrosecond)->Iterations(1500);

// Times the whole frame, with the creatures brought back and counted while the timer is paused.
void BM_StressFrameWithCreatures(benchmark::State& state) {
    auto w = loadStress();
    glom::Autopilot::of(*w).setEnabled(true);
    Herd herd{*w};
    for (int i = 0; i < 120; ++i) w->frame(1.0f / 60);
    std::vector<double> ms;
    std::size_t live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        herd.keepNear();
        live = herd.all().size();
        state.ResumeTiming();
        const double t0 = cpuMs();
        w->frame(1.0f / 60);
        ms.push_back(cpuMs() - t0);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["creatures"] = static_cast<double>(live);
}
BENCHMARK(BM_StressFrameWithCreatures)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

namespace {
// The parts of a creature's step one by one, over all creatures: where the time goes.
void BM_CreatureParts(benchmark::State& state) {
    auto w = loadStress();
    glom::Autopilot::of(*w).setEnabled(true);
    Herd herd{*w};
    for (int i = 0; i < 120; ++i) w->frame(1.0f / 60);
    herd.keepNear();
    w->frame(1.0f / 60);
    std::vector<glom::RunAway*> creatures = herd.all();
    glom::Physics& phys = glom::physics(*w);
    glom::Vec3 ball = w->findWithTag("StickyBall")->transform().position();
    // Chooses the part: 0 a ray straight down, 1 the sight line to the ball, 2 a small Move, 3 the
    // same Move with the body colliders off, 4 a Move by zero. Comparing 2 with 3 shows what those
    // colliders cost.
    const int part = static_cast<int>(state.range(0));
    int seen = 0;
    if (part == 3)
        for (glom::RunAway* r : creatures) r->bodyCollider()->setEnabled(false);
    for (auto _ : state) {
        for (glom::RunAway* r : creatures) {
            glom::Vec3 p = r->transform().position();
            glom::RaycastHit hit;
            auto* cc = r->getComponent<glom::CharacterController>();
            if (part == 0) benchmark::DoNotOptimize(phys.raycast(p, glom::Vec3(0, -1, 0), &hit, INFINITY, cc));
            // Only creatures within 24 units of the ball cast a sight line, so the number cast is
            // counted and reported.
            if (part == 1 && glm::length(ball - p) < 24) {
                ++seen;
                benchmark::DoNotOptimize(phys.linecast(p, ball, &hit, cc));
            }
            if (part == 2 || part == 3) cc->Move(glom::Vec3(0.001f, -0.04f, 0));
            if (part == 4) cc->Move(glom::Vec3(0, 0, 0));
        }
    }
    // The two flags turn the count into time per creature: 200 creatures at 100 microseconds an
    // iteration give 0.5 microseconds each.
    state.counters["per_creature_us"] = benchmark::Counter(
        static_cast<double>(creatures.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["sight_casts"] = static_cast<double>(seen) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CreatureParts)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond)->Iterations(200);
}  // namespace

BENCHMARK_MAIN();
