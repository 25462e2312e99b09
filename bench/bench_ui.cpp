// Per-frame interface cost: 60 labels, 8 of them rewritten every frame with the text they
// already show (mass, speed and timer texts do this), as the game's frame pays it: the text
// writes, the layout and hit-test pass of the input step, and the drawing of the interface.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/offscreen_gl.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace {

using namespace glom;

struct Hud {
    World world;
    std::vector<Label*> labels;
    Hud() {
        interfaceOf(world).setScreenSize({1280, 720});
        SceneObject& canvas = world.create("Canvas");
        canvas.addComponent<Canvas>();
        for (int i = 0; i < 60; ++i) {
            SceneObject& o = world.create("Label" + std::to_string(i), &canvas);
            auto& rt = o.addComponent<RectTransform>();
            rt.anchorMin = rt.anchorMax = {0, 1};
            rt.pivot = {0, 1};
            rt.anchoredPosition = {float(20 + (i % 4) * 460), float(-20 - (i / 4) * 70)};
            rt.sizeDelta = {440, 60};
            Label& l = o.addComponent<Label>();
            l.setText("Label " + std::to_string(i) + ": 12.5");
            labels.push_back(&l);
        }
    }
    void rewrite() {
        for (int i = 0; i < 8; ++i) labels[i]->setText("Label " + std::to_string(i) + ": 12.5");
    }
};

// What a headless frame pays: the rewrites and the input step's layout.
void BM_InterfaceFrameHeadless(benchmark::State& state) {
    Hud hud;
    Interface& ui = interfaceOf(hud.world);
    for (auto _ : state) {
        hud.rewrite();
        ui.processInput();
    }
}
BENCHMARK(BM_InterfaceFrameHeadless)->Unit(benchmark::kMicrosecond);

// The same with the interface drawn by the GL renderer (CPU time of the calls; the software
// rasteriser's own threads work after them).
void BM_InterfaceFrameDrawn(benchmark::State& state) {
    bench::Offscreen gl(1280, 720);
    if (!gl.context) {
        state.SkipWithError("no GL context");
        return;
    }
    {
        Hud hud;
        Interface& ui = interfaceOf(hud.world);
        GlRenderer renderer;
        std::string error;
        renderer.init(false, &error);
        renderer.render(hud.world, 1280, 720);  // first frame builds the 60 textures
        glFinish();
        int rebuilt = 0;
        for (auto _ : state) {
            hud.rewrite();
            ui.processInput();
            renderer.render(hud.world, 1280, 720);
            rebuilt += renderer.stats().labelTexturesBuilt;
            state.PauseTiming();
            glFinish();
            state.ResumeTiming();
        }
        state.counters["texturesRebuilt"] = rebuilt;
        state.counters["uiDrawCalls"] = renderer.stats().uiDrawCalls;
    }
}
BENCHMARK(BM_InterfaceFrameDrawn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
