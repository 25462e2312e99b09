// The stress level: 20,000 objects in the five categories with the autopilot playing. Measures
// the whole headless frame (game, physics and events), loading, the frame of a large category
// unlock, and the process's peak memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "game/autopilot/autopilot.h"
#include "game/ball/sticky_ball.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path& stressFolder() {
    static std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "glom-bench-stress";
        std::filesystem::create_directories(d);
        std::string cmd = std::string(GLOM_AUTHOR_BINARY) + " level --preset stress --out " + (d / "StressLevel.json").string();
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot generate the stress level: %s\n", cmd.c_str());
            std::exit(1);
        }
        return d;
    }();
    return dir;
}

std::unique_ptr<glom::World> loadStress() {
    glom::log().setEcho(false);
    glom::audio::useSilentBackend();
    auto w = std::make_unique<glom::World>();
    w->addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    w->addSceneFolder(stressFolder());
    std::string err;
    if (!w->loadScene("StressLevel", &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        std::exit(1);
    }
    return w;
}

glom::StickyBall* ballOf(glom::World& w) {
    auto* o = w.findWithTag("StickyBall");
    return o ? o->getComponent<glom::StickyBall>() : nullptr;
}

long peakRssKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_StressLoad(benchmark::State& state) {
    stressFolder();
    for (auto _ : state) {
        auto w = loadStress();
        benchmark::DoNotOptimize(w.get());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = 20000;
}
BENCHMARK(BM_StressLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StressFrame(benchmark::State& state) {
    auto w = loadStress();
    glom::Autopilot::of(*w).setEnabled(true);
    for (int i = 0; i < 120; ++i) w->frame(1.0f / 60);  // settle, first steps, first unlock
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = Clock::now();
        w->frame(1.0f / 60);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["peak_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
    if (auto* b = ballOf(*w)) state.counters["mass"] = b->size;
}
BENCHMARK(BM_StressFrame)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// The frame in which a category of about 5,000 objects turns into outlined triggers.
void BM_CategoryUnlockFrame(benchmark::State& state) {
    auto w = loadStress();
    glom::StickyBall* ball = ballOf(*w);
    if (!ball) {
        state.SkipWithError("no ball in the stress level");
        return;
    }
    for (int i = 0; i < 5; ++i) w->frame(1.0f / 60);
    std::size_t n = ball->category2 ? ball->category2->children().size() : 0;
    for (auto _ : state) {
        state.PauseTiming();
        ball->size = ball->Category2Size - 0.01f;
        ball->category2Unlocked = false;
        w->frame(1.0f / 60);  // locked again: solid colliders, plain materials
        ball->size = ball->Category2Size;
        state.ResumeTiming();
        w->frame(1.0f / 60);
    }
    state.counters["objects"] = static_cast<double>(n);
}
BENCHMARK(BM_CategoryUnlockFrame)->Unit(benchmark::kMicrosecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
