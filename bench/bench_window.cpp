// The main level in a real window, as a player runs it on this machine's software renderer: an
// X11 window (run under xvfb-run), the autopilot playing, a fresh SQLite store, the window loop's
// order (input and the world's frame, render, swap) without a frame limit. It reports frames per
// second, all threads' CPU time per frame, and where the frame goes: the engine's own work (the world's frame plus render() less
// the time inside GL calls, bench/gl_clock.h), the driver inside the calls, and the swap.
//
// Earlier figure of this project: about 30 frames per second at 1280×720 (before the render-side
// work; the machine's load changes it, so old and new binaries are run in the same period).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/gl_clock.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/platform/input.h"
#include "engine/platform/launch.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Every thread's CPU time, the driver's rasterizer threads included: on a shared machine it moves
// less with the load than the frame rate does.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

using glom::bench::Figures;

// Arguments: width, height, frames timed (after 60 that load shaders and meshes).
void BM_WindowedMainLevel(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int frames = static_cast<int>(state.range(2));
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
        return;
    }
    glom::log().setEcho(false);
    glom::keepReturningFreedMemory();  // as the game's main does
    glom::audio::useSilentBackend();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("Glom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError(SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_GL_SetSwapInterval(0);
    if (!glom::bench::installGlClock()) state.SkipWithError("the driver lacks an entry point the GL clock times");
    using glom::bench::GlClock;

    for (auto _ : state) {
        auto dataDir = std::filesystem::temp_directory_path() / ("glom-bench-window-" + std::to_string(getpid()));
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        glom::World world;
        world.setStore(glom::Store::open(dataDir / glom::Store::kFileName));
        world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
        glom::LaunchOptions launch;
        launch.autoplay = true;
        launch.dataDir = dataDir;
        glom::runStartupHooks(world, launch);
        std::string error;
        if (!world.loadScene("MainLevel", &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        glom::GlRenderer renderer;
        if (!renderer.init(false, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        renderer.setDrawIntoWindow(true);  // as the game's window loop draws
        auto& input = world.addService<glom::DesktopInput>(world);
        Figures engine, game, engineRender, insideGl, swap, whole;
        Clock::time_point timedFrom{};
        double cpuFrom = 0;
        Clock::time_point last = Clock::now();
        for (int frame = 0; frame < 60 + frames; ++frame) {
            if (frame == 60) timedFrom = Clock::now(), cpuFrom = processCpuMs();
            auto t0 = Clock::now();
            float dt = std::min(0.25f, static_cast<float>(std::chrono::duration<double>(t0 - last).count()));
            last = t0;
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            input.setDrawableSize(glom::Vec2(w, h));
            world.frame(dt);
            double g = msSince(t0);
            GlClock::reset();
            auto t1 = Clock::now();
            renderer.render(world, w, h);
            double r = msSince(t1);
            double inside = GlClock::insideMs();
            auto t2 = Clock::now();
            SDL_GL_SwapWindow(window);
            double s = msSince(t2);
            if (frame < 60) continue;
            double own = std::max(0.0, r - inside);
            engine.add(g + own);
            game.add(g);
            engineRender.add(own);
            insideGl.add(inside);
            swap.add(s);
            whole.add(msSince(t0));
        }
        double seconds = msSince(timedFrom) / 1000.0;
        state.counters["process_cpu_ms_per_frame"] = (processCpuMs() - cpuFrom) / frames;
        state.SetIterationTime(seconds);
        state.counters["fps"] = frames / seconds;
        state.counters["frame_median_ms"] = whole.at(0.5);
        state.counters["engine_median_ms"] = engine.at(0.5);
        state.counters["engine_p99_ms"] = engine.at(0.99);
        state.counters["game_median_ms"] = game.at(0.5);
        state.counters["render_engine_median_ms"] = engineRender.at(0.5);
        state.counters["driver_in_calls_median_ms"] = insideGl.at(0.5);
        state.counters["swap_median_ms"] = swap.at(0.5);
        state.counters["draw_calls"] = renderer.stats().drawCalls;
        state.counters["drawn"] = renderer.stats().instances;
        world.store().save();
        std::filesystem::remove_all(dataDir);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_WindowedMainLevel)
    ->Args({1280, 720, 600})
    ->Args({720, 1280, 600})
    ->ArgNames({"w", "h", "frames"})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
