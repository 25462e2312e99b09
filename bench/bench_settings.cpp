// What the settings and the music cost: a frame of the settings screen with its counter and music
// player, the memory a streamed track holds while it plays, and the frame in which the player
// changes the quality level in a running 20,000-object level.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/object_grid.h"
#include "bench/offscreen_gl.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"

namespace {

using namespace glom;
using Clock = std::chrono::steady_clock;
using bench::Offscreen;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The settings screen as shipped, headless: the buttons re-applying their rows, the counter
// reading the store and refreshing its figure, the music player's check, the fader.
void BM_SettingsScreenFrame(benchmark::State& state) {
    log().setEcho(false);
    audio::useSilentBackend();
    World world;
    world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    std::string err;
    if (!world.loadScene("Settings", &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    for (int i = 0; i < 120; ++i) world.frame(1.0f / 60);  // past the fade-in
    for (auto _ : state) world.frame(1.0f / 60);
}
BENCHMARK(BM_SettingsScreenFrame)->Unit(benchmark::kMicrosecond);

// The longest playlist track playing through SDL_mixer on the dummy driver (real time, no sound
// card): the heap the process gains while it plays, measured from before the clip was loaded
// (its file probed, the decoder's arena, the converter to the device's format). The whole track
// decoded is about 5 MB.
void BM_StreamedTrackMemory(benchmark::State& state) {
    log().setEcho(false);
    audio::useSilentBackend(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio::closeDevice();
    {
        // The device opens once per process and keeps its mixing buffers: open it first, so the
        // figure is the track's alone.
        World warm;
        auto& src = warm.create("Warm").addComponent<AudioSource>();
        src.setClip(std::make_shared<AudioClip>(std::vector<std::int16_t>(2205), 1, 22050));
        src.play();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::size_t peak = 0, decoder = 0;
    double length = 0, total = 0;
    for (auto _ : state) {
        World world;
        auto& src = world.create("Music").addComponent<AudioSource>();
        const std::size_t before = mallinfo2().uordblks;
        auto clip = AudioClip::loadNamed("Rainy Window");
        if (!clip) {
            state.SkipWithError("no Rainy Window track");
            break;
        }
        length = clip->length();
        total = double(clip->frames()) * clip->channels() * sizeof(std::int16_t);
        decoder = clip->openStream()->memoryUsed();
        src.setClip(clip);
        src.play();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            world.frame(0.05f);
            const std::size_t now = mallinfo2().uordblks;
            peak = std::max(peak, now - std::min(before, now));
        }
        if (!src.isPlaying()) state.SkipWithError("the track stopped playing");
    }
    state.counters["heapWhilePlayingMB"] = double(peak) / (1 << 20);
    state.counters["decoderMB"] = double(decoder) / (1 << 20);
    state.counters["decodedWholeMB"] = total / (1 << 20);
    state.counters["trackSeconds"] = length;
    if (double(peak) > 1.5 * (1 << 20)) std::fprintf(stderr, "a playing track holds more than 1.5 MB\n");
    audio::closeDevice();
    unsetenv("SDL_AUDIODRIVER");
}
BENCHMARK(BM_StreamedTrackMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20,000 objects over a 200 x 100 grid, drawn from behind one corner: a level-sized scene with
// most objects in view and the sun casting shadows at medium and high quality.
void buildLevel(World& world) {
    SceneObject& cam = world.create("Camera");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>().farClip = 1000;
    cam.transform().setPosition({0, 30, -40});
    cam.transform().lookAt({0, 0, 60});
    world.create("Sun").addComponent<Light>().object().transform().setEulerAngles({50, 30, 0});
    SceneObject& ground = world.create("Ground");
    ground.transform().setPosition({0, -0.5f, 100});
    ground.transform().setLocalScale({420, 1, 220});
    ground.addComponent<MeshRenderer>().setMesh("cube");
    bench::addObjectGrid(world, 20000, 200);
}

// Each iteration switches to the next level (low → medium → high → low) and draws the one frame
// after it; the change must show in that frame (low draws no shadow pass, the others do). A
// hitch is what the changing frame costs over the steady frames that follow it at that level.
void BM_QualityChangeIn20kObjectLevel(benchmark::State& state) {
    Offscreen gl(1280, 720);
    if (!gl.context) {
        state.SkipWithError("no GL context");
        return;
    }
    World world;
    interfaceOf(world).setScreenSize({1280, 720});
    buildLevel(world);
    GlRenderer renderer;
    std::string error;
    if (!renderer.init(false, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto draw = [&] {
        const auto t0 = Clock::now();
        renderer.render(world, 1280, 720);
        glFinish();
        return msSince(t0);
    };
    // Steady frames of each level, and the draw calls each makes.
    double steady[3];
    int calls[3];
    for (int q = 0; q < 3; ++q) {
        setQualityLevel(world, q);
        draw();
        draw();
        steady[q] = 1e9;
        for (int i = 0; i < 3; ++i) steady[q] = std::min(steady[q], draw());
        calls[q] = renderer.stats().drawCalls;
    }
    setQualityLevel(world, 0);
    draw();
    int level = 0;
    double worstHitch = -1e9, worstFrame = 0;
    std::vector<double> hitches;
    double worstInto[3] = {-1e9, -1e9, -1e9};
    for (auto _ : state) {
        level = (level + 1) % 3;
        setQualityLevel(world, level);
        const double ms = draw();
        state.SetIterationTime(ms / 1000);
        if (renderer.stats().drawCalls != calls[level]) state.SkipWithError("the new level did not show in the next frame");
        // The frame after, at the same level, is the steady cost on this machine right now:
        // the software renderer's frame time wanders with the machine's load.
        state.PauseTiming();
        const double after = std::min(draw(), draw());
        state.ResumeTiming();
        worstFrame = std::max(worstFrame, ms);
        worstHitch = std::max(worstHitch, ms - after);
        worstInto[level] = std::max(worstInto[level], ms - after);
        hitches.push_back(ms - after);
    }
    std::sort(hitches.begin(), hitches.end());
    if (!hitches.empty()) state.counters["medianHitchMs"] = hitches[hitches.size() / 2];
    state.counters["worstHitchIntoLowMs"] = worstInto[0];
    state.counters["worstHitchIntoMediumMs"] = worstInto[1];
    state.counters["worstHitchIntoHighMs"] = worstInto[2];
    state.counters["steadyLowMs"] = steady[0];
    state.counters["steadyMediumMs"] = steady[1];
    state.counters["steadyHighMs"] = steady[2];
    state.counters["worstChangeFrameMs"] = worstFrame;
    state.counters["worstHitchMs"] = worstHitch;
    setQualityLevel(world, 0);
}
BENCHMARK(BM_QualityChangeIn20kObjectLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

}  // namespace

BENCHMARK_MAIN();
