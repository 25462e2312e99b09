// The stress level as a player pays for it: 20,000 (and 50,000) objects in the five categories,
// the autopilot playing, the real SQLite store, and the render side's CPU work against a real GL
// context, with the time spent inside the driver's calls measured apart (bench/gl_clock.h).
// Frames are timed hot and with the caches flushed before them; loads are timed in a
// fresh process; unlocks on a level that has never unlocked; the category pass through the game.
//
// Earlier figures of this project on this machine, for comparison (medians):
//   first load in a fresh process ~380 ms; first unlock of 5,000 with the renderer 4.7 ms;
//   category pass 42-55 us per 10,000 objects; flushed frame (headless, early play) 1.1-1.2 ms.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/gl_clock.h"
#include "bench/offscreen_gl.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/schema_json.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"
#include "game/autopilot/autopilot.h"
#include "game/ball/sticky_ball.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kViewW = 640, kViewH = 360;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::filesystem::path stressDir() { return std::filesystem::temp_directory_path() / "glom-bench-stress"; }

// Writes the levels once per benchmark run (the load children find them written).
const std::filesystem::path& stressFolder() {
    static std::filesystem::path dir = [] {
        auto d = stressDir();
        std::filesystem::create_directories(d);
        for (const char* preset : {"stress", "stress50"}) {
            std::string name = std::string(preset) == "stress" ? "StressLevel" : "StressLevel50";
            std::string cmd =
                std::string(GLOM_AUTHOR_BINARY) + " level --preset " + preset + " --out " + (d / (name + ".json")).string();
            if (std::system(cmd.c_str()) != 0) {
                std::fprintf(stderr, "cannot generate the stress level: %s\n", cmd.c_str());
                std::exit(1);
            }
        }
        return d;
    }();
    return dir;
}

bool isChild = false;
void stressFolderIfParent() {
    if (!isChild) stressFolder();
}

// A store file of its own per world, as a first run on a phone has.
std::filesystem::path freshStoreFile() {
    static int n = 0;
    auto f = std::filesystem::temp_directory_path() /
             ("glom-bench-store-" + std::to_string(getpid()) + "-" + std::to_string(n++) + ".sqlite3");
    std::filesystem::remove(f);
    return f;
}

std::unique_ptr<glom::World> loadStress(const std::string& name, bool sqlite = true) {
    stressFolderIfParent();
    glom::log().setEcho(false);
    glom::audio::useSilentBackend();
    auto w = std::make_unique<glom::World>();
    if (sqlite) w->setStore(glom::Store::open(freshStoreFile()));
    glom::interfaceOf(*w).setScreenSize({kViewW, kViewH});
    w->addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    w->addSceneFolder(stressDir());
    std::string err;
    if (!w->loadScene(name, &err)) {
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

// Evicts the caches the way the rest of a phone's frame (driver, compositor, other apps) does.
void flushCaches() {
    static std::vector<unsigned char> junk(64u << 20);
    static unsigned char salt = 0;
    ++salt;
    for (std::size_t i = 0; i < junk.size(); i += 64) junk[i] = static_cast<unsigned char>(junk[i] + salt);
    benchmark::DoNotOptimize(junk.data());
    benchmark::ClobberMemory();
}

using glom::bench::Figures;

// --- first load in a fresh process --------------------------------------------------------------

const char* kChildFlag = "--glom-load-once=";
std::string selfPath;

// The child: loads once, prints the milliseconds, exits without tearing down.
int loadOnceChild(const std::string& name) {
    glom::keepReturningFreedMemory();  // as the game's main does
    timespec c0{}, c1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    auto t0 = Clock::now();
    auto w = loadStress(name);
    double ms = msSince(t0);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    double cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) * 1e3 + static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e6;
    std::printf("%.3f %ld %.3f\n", ms, peakRssKb(), cpu);
    std::fflush(stdout);
    std::_Exit(0);
}

// On a shared machine the wall time waits for other processes; the child's own CPU time does not.
double loadInFreshProcess(const std::string& name, long* peakKb, double* cpuMs) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        std::string flag = std::string(kChildFlag) + name;
        execl(selfPath.c_str(), selfPath.c_str(), flag.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(pipefd[1]);
    char buf[128] = {};
    ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = -1;
    if (n > 0) std::sscanf(buf, "%lf %ld %lf", &ms, peakKb, cpuMs);
    return ms;
}

void BM_StressFirstLoadFreshProcess(benchmark::State& state) {
    stressFolder();
    std::string name = state.range(0) == 50000 ? "StressLevel50" : "StressLevel";
    Figures ms, cpu;
    long peak = 0;
    for (auto _ : state) {
        double c = 0;
        double t = loadInFreshProcess(name, &peak, &c);
        cpu.add(c);
        if (t < 0) {
            state.SkipWithError("the child could not load the level");
            return;
        }
        state.SetIterationTime(t / 1000.0);
        ms.add(t);
    }
    state.counters["median_ms"] = ms.at(0.5);
    state.counters["cpu_median_ms"] = cpu.at(0.5);
    state.counters["child_peak_MB"] = static_cast<double>(peak) / 1024.0;
    state.counters["objects"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StressFirstLoadFreshProcess)->Arg(20000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Anchor: the earlier benchmark's figure, loads after the first in one process.
void BM_StressLoadWarmProcess(benchmark::State& state) {
    stressFolder();
    loadStress("StressLevel").reset();
    for (auto _ : state) {
        auto w = loadStress("StressLevel");
        benchmark::DoNotOptimize(w.get());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StressLoadWarmProcess)->Unit(benchmark::kMillisecond)->Iterations(4);

// GLOM_BENCH_PERF_FIFO and GLOM_BENCH_PERF_ACK name the control and answer files of
// `perf record -D -1 --control fifo:CTL,ACK`: the profiler is switched on for the part of
// the frame a benchmark picks (the unlock frame; a stress frame's world or render part), and each switch waits for perf's answer
// so no other frame leaks in.
struct PerfWindow {
    std::FILE* ctl = nullptr;
    std::FILE* ack = nullptr;
    PerfWindow() {
        const char* c = std::getenv("GLOM_BENCH_PERF_FIFO");
        const char* a = std::getenv("GLOM_BENCH_PERF_ACK");
        if (c && a) {
            ctl = std::fopen(c, "w");
            ack = std::fopen(a, "r");
        }
    }
    ~PerfWindow() {
        if (ctl) std::fclose(ctl);
        if (ack) std::fclose(ack);
    }
    void say(const char* what) {
        if (!ctl || !ack) return;
        std::fputs(what, ctl);
        std::fflush(ctl);
        char answer[16];
        if (!std::fgets(answer, sizeof answer, ack)) ack = nullptr;
    }
};

// --- whole play -------------------------------------------------------------------------------

// Plays the level with the autopilot until every category is unlocked and the ball has the
// main level's winning mass (or the frame budget runs out), rendering every frame. Odd frames run
// after a cache flush; even frames run hot straight after the previous one.
//
// A frame's figure is what the engine itself spends: the world's frame plus render() less the
// time inside GL calls. The driver's share (inside the calls, then glFinish for the drawing
// still queued) is reported apart, with the whole render() call beside it.
void BM_StressPlay(benchmark::State& state) {
    const bool big = state.range(0) == 50000;
    // GLOM_BENCH_PLAY_SCALE=0.2 plays a fifth of the budget (a quicker, rougher figure).
    const char* scale = std::getenv("GLOM_BENCH_PLAY_SCALE");
    const int budget = static_cast<int>(static_cast<double>(state.range(1)) * (scale ? std::atof(scale) : 1.0));
    glom::bench::Offscreen gl(kViewW, kViewH);
    if (!gl.context) {
        state.SkipWithError("no GL context");
        return;
    }
    if (!glom::bench::installGlClock()) {
        state.SkipWithError("the driver lacks an entry point the GL clock times");
        return;
    }
    using glom::bench::GlClock;
    // GLOM_BENCH_PERF_PART=world or render: the part of each timed frame the profiler sees.
    const char* part = std::getenv("GLOM_BENCH_PERF_PART");
    const bool perfWorld = part && std::strcmp(part, "world") == 0, perfRender = part && std::strcmp(part, "render") == 0;
    PerfWindow perf;
    for (auto _ : state) {
        auto w = loadStress(big ? "StressLevel50" : "StressLevel");
        glom::GlRenderer renderer;
        std::string error;
        if (!renderer.init(false, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        glom::StickyBall* ball = ballOf(*w);
        if (!ball) {
            state.SkipWithError("no ball");
            return;
        }
        ball->winMass = 3;  // the main level's win; the stress level's own is out of reach
        glom::Autopilot::of(*w).setEnabled(true);
        Figures hot, flushed, game, engineRender, insideGl, finish, wholeRender, glCalls, drawCalls, drawn, visited;
        int frames = 0;
        for (; frames < budget && !glom::Autopilot::of(*w).won() && !glom::Autopilot::of(*w).lost(); ++frames) {
            bool flush = frames % 2 == 1;
            if (flush) flushCaches();
            const bool timed = frames >= 30;
            if (timed && perfWorld) perf.say("enable\n");
            auto t0 = Clock::now();
            w->frame(1.0f / 60);
            double f = msSince(t0);
            if (timed && perfWorld) perf.say("disable\n");
            GlClock::reset();
            if (timed && perfRender) perf.say("enable\n");
            auto t1 = Clock::now();
            renderer.render(*w, kViewW, kViewH);
            double r = msSince(t1);
            if (timed && perfRender) perf.say("disable\n");
            double inside = GlClock::insideMs();
            double calls = static_cast<double>(GlClock::calls);
            auto t2 = Clock::now();
            glFinish();
            double fin = msSince(t2);
            if (!timed) continue;  // the first frames load shaders and meshes
            double own = std::max(0.0, r - inside);
            (flush ? flushed : hot).add(f + own);
            game.add(f);
            engineRender.add(own);
            insideGl.add(inside);
            finish.add(fin);
            wholeRender.add(r);
            glCalls.add(calls);
            drawCalls.add(renderer.stats().drawCalls);
            drawn.add(renderer.stats().instances);
            visited.add(renderer.stats().renderersVisited);
        }
        state.counters["hot_median_ms"] = hot.at(0.5);
        state.counters["hot_p99_ms"] = hot.at(0.99);
        state.counters["flushed_median_ms"] = flushed.at(0.5);
        state.counters["flushed_p99_ms"] = flushed.at(0.99);
        state.counters["game_median_ms"] = game.at(0.5);
        state.counters["render_engine_median_ms"] = engineRender.at(0.5);
        state.counters["render_engine_p99_ms"] = engineRender.at(0.99);
        state.counters["driver_in_calls_median_ms"] = insideGl.at(0.5);
        state.counters["driver_finish_median_ms"] = finish.at(0.5);
        state.counters["render_call_median_ms"] = wholeRender.at(0.5);
        state.counters["gl_calls_median"] = glCalls.at(0.5);
        state.counters["draw_calls_median"] = drawCalls.at(0.5);
        state.counters["drawn_median"] = drawn.at(0.5);
        state.counters["visited_median"] = visited.at(0.5);
        state.counters["frames"] = frames;
        state.counters["mass"] = ball->size;
        state.counters["won"] = glom::Autopilot::of(*w).won();
        int unlocked = ball->category1Unlocked + ball->category2Unlocked + ball->category3Unlocked + ball->category4Unlocked +
                       ball->category5Unlocked;
        state.counters["categories"] = unlocked;
        state.counters["peak_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
    }
}
BENCHMARK(BM_StressPlay)->Args({20000, 30000})->Args({50000, 12000})->Unit(benchmark::kSecond)->Iterations(1);

// --- unlocks and the category pass ------------------------------------------------------------

// The frame in which category 2 (5,000 objects) first turns into outlined triggers, on a level
// that has never unlocked it, with the renderer drawing the level. The level is played for a
// couple of seconds first, so the unlock falls in ordinary play and not among the first frames'
// start-up (creatures waking, the first draws). The time is the world frame plus render() (its
// CPU side; the driver finishes outside the timing). Beside it, the median of the frames just
// before, so what the unlock itself adds to a frame reads apart from what drawing 20,000 objects
// costs every frame; what the frame after adds, so a cost put off by one frame still shows; and
// the level's first frame, where work done ahead of the unlock lands.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_FirstUnlockFrame(benchmark::State& state) {
    const bool render = state.range(0) != 0;
    constexpr int kPlayFrames = 120, kBaseFrames = 30;
    std::unique_ptr<glom::bench::Offscreen> gl;
    if (render) {
        gl = std::make_unique<glom::bench::Offscreen>(kViewW, kViewH);
        if (!gl->context) {
            state.SkipWithError("no GL context");
            return;
        }
    }
    PerfWindow perf;
    std::size_t n = 0;
    Figures ms, worldMs, worldCpu, renderMs, renderCpu, beforeWorldCpu, beforeRenderCpu, addedCpu, afterAddedCpu, firstFrameCpu;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = loadStress("StressLevel", false);
        std::unique_ptr<glom::GlRenderer> renderer;
        if (render) {
            renderer = std::make_unique<glom::GlRenderer>();
            std::string error;
            if (!renderer->init(false, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        glom::StickyBall* ball = ballOf(*w);
        if (!ball) {
            state.SkipWithError("no ball in the stress level");
            return;
        }
        // One frame: world CPU and render CPU, main thread, and the physics steps it ran (five
        // frames in six take a step at 60 frames a second: a stepping frame is compared with
        // stepping frames).
        struct Frame {
            double world = 0, render = 0;
            long steps = 0;
        };
        auto frame = [&] {
            Frame f;
            const double fixed0 = w->time().fixedTime;
            double c0 = threadCpuMs();
            w->frame(1.0f / 60);
            double c1 = threadCpuMs();
            if (renderer) renderer->render(*w, kViewW, kViewH);
            f.render = threadCpuMs() - c1;
            f.world = c1 - c0;
            f.steps = std::lround((w->time().fixedTime - fixed0) / glom::Time::kFixedDeltaTime);
            if (renderer) glFinish();
            return f;
        };
        std::vector<Frame> before;
        for (int i = 0; i < kPlayFrames; ++i) {
            Frame f = frame();
            if (i == 0) firstFrameCpu.add(f.world + f.render);
            if (i >= kPlayFrames - kBaseFrames) before.push_back(f);
        }
        // The median of the frames before that ran as many steps as `f`.
        auto base = [&](const Frame& f, double Frame::*part) {
            Figures like;
            for (const Frame& b : before)
                if (b.steps == f.steps) like.add(part ? b.*part : b.world + b.render);
            return like.at(0.5);
        };
        if (ball->category2Unlocked) state.SkipWithError("category 2 unlocked before the timed frame");
        n = ball->category2 ? ball->category2->children().size() : 0;
        ball->size = ball->Category2Size;
        state.ResumeTiming();
        perf.say("enable\n");
        const double fixed0 = w->time().fixedTime;
        double c0 = threadCpuMs();
        auto t0 = Clock::now();
        w->frame(1.0f / 60);
        double wm = msSince(t0);
        double c1 = threadCpuMs();
        auto t1 = Clock::now();
        if (renderer) renderer->render(*w, kViewW, kViewH);
        double rm = msSince(t1);
        double c2 = threadCpuMs();
        perf.say("disable\n");
        ms.add(msSince(t0));
        state.PauseTiming();
        Frame unlock{c1 - c0, c2 - c1, std::lround((w->time().fixedTime - fixed0) / glom::Time::kFixedDeltaTime)};
        if (renderer) glFinish();
        worldMs.add(wm);
        worldCpu.add(unlock.world);
        renderMs.add(rm);
        renderCpu.add(unlock.render);
        beforeWorldCpu.add(base(unlock, &Frame::world));
        beforeRenderCpu.add(base(unlock, &Frame::render));
        addedCpu.add(unlock.world + unlock.render - base(unlock, nullptr));
        Frame next = frame();
        afterAddedCpu.add(next.world + next.render - base(next, nullptr));
        if (!ball->category2Unlocked) state.SkipWithError("category 2 did not unlock");
        renderer.reset();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = ms.at(0.5);
    state.counters["world_ms"] = worldMs.at(0.5);
    state.counters["world_cpu_ms"] = worldCpu.at(0.5);
    state.counters["render_ms"] = renderMs.at(0.5);
    state.counters["render_cpu_ms"] = renderCpu.at(0.5);
    state.counters["before_world_cpu_ms"] = beforeWorldCpu.at(0.5);
    state.counters["before_render_cpu_ms"] = beforeRenderCpu.at(0.5);
    state.counters["added_cpu_ms"] = addedCpu.at(0.5);
    state.counters["next_frame_added_cpu_ms"] = afterAddedCpu.at(0.5);
    // What laying out and compiling ahead puts on the level's first frame.
    state.counters["first_frame_cpu_ms"] = firstFrameCpu.at(0.5);
    state.counters["objects"] = static_cast<double>(n);
}
BENCHMARK(BM_FirstUnlockFrame)->Arg(0)->Arg(1)->ArgName("renderer")->Unit(benchmark::kMillisecond)->Iterations(7);

// The game's own category pass in frames where nothing changes, 20,000 objects, early play
// (four categories locked, the state that costs most).
void BM_CategoryPassUnchanged(benchmark::State& state) {
    auto w = loadStress("StressLevel", false);
    glom::StickyBall* ball = ballOf(*w);
    if (!ball) {
        state.SkipWithError("no ball");
        return;
    }
    for (int i = 0; i < 5; ++i) w->frame(1.0f / 60);
    for (auto _ : state) {
        ball->UnlockPickupCategory();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CategoryPassUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    selfPath = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kChildFlag, std::strlen(kChildFlag)) == 0)
            return isChild = true, loadOnceChild(argv[i] + std::strlen(kChildFlag));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
