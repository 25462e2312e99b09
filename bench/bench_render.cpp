// Cost of drawing a level-sized scene: 10,000 objects over 20 mesh x material combinations, on
// Mesa's software renderer without a display. The counters report what the frame drew.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "bench/object_grid.h"
#include "bench/offscreen_gl.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"

namespace {

using namespace glom;

using bench::Offscreen;

// 100 x 100 objects, 2 units apart, cycling through 5 meshes and 4 materials.
void buildLevel(World& world) {
    SceneObject& cam = world.create("Camera");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>().farClip = 1000;
    cam.transform().setPosition({0, 40, -60});
    cam.transform().lookAt({0, 0, 80});
    world.create("Sun").addComponent<Light>().object().transform().setEulerAngles({50, 30, 0});
    bench::addObjectGrid(world, 10000, 100);
}

void BM_DrawTenThousandObjects(benchmark::State& state) {
    const int quality = int(state.range(0));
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
    setQualityLevel(world, quality);
    for (auto _ : state) {
        renderer.render(world, 1280, 720);
        glFinish();  // count the drawing itself, not only the queuing of it
    }
    const RenderStats& s = renderer.stats();
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["batches"] = s.batches;
    state.counters["instancesDrawn"] = s.instances;
    setQualityLevel(world, 0);
}
BENCHMARK(BM_DrawTenThousandObjects)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The culling and batching walk alone: visibility of 10,000 renderers against the camera.
void BM_VisibilityQueries(benchmark::State& state) {
    World world;
    buildLevel(world);
    std::vector<MeshRenderer*> all = world.findComponents<MeshRenderer>();
    std::size_t i = 0;
    int visible = 0;
    for (auto _ : state) {
        visible += all[i]->isVisible();
        i = (i + 1) % all.size();
    }
    benchmark::DoNotOptimize(visible);
}
BENCHMARK(BM_VisibilityQueries);

}  // namespace

BENCHMARK_MAIN();
