// Terrain generation and drawing. The noise map is measured per sample (4 octaves) for our
// gradient noise on its vector path, on its scalar path and for stb_perlin's noise in the same
// loop, side by side in one run; then the height generator's whole Generate, and Level03's load
// and frame (its draw calls as counters).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <vector>

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include "bench/offscreen_gl.h"
#include "engine/core/log.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/world.h"
#include "engine/terrain/noise.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/interface.h"
#include "game/MapGenerator/Generators/heights_generator.h"
#include "game/MapGenerator/Maps/perlin_map.h"

namespace {

using namespace glom;
using bench::Offscreen;

constexpr int kOctaves = 4;

// The map builder's loop with a noise function of one row: the same sums, octave by octave.
template <typename Row>
void layeredRows(int size, float scale, float offset, std::vector<float>& sums, Row row) {
    const float half = float(size) * 0.5f;
    std::vector<float> xs(static_cast<std::size_t>(size)), n(static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        float* out = sums.data() + std::size_t(y) * size;
        std::fill(out, out + size, 0.0f);
        float amplitude = 1, frequency = 1;
        for (int k = 0; k < kOctaves; ++k) {
            for (int x = 0; x < size; ++x) xs[std::size_t(x)] = ((float(x) - half) + offset) / scale * frequency;
            float sy = ((float(y) - half) + offset) / scale * frequency;
            row(xs.data(), sy, n.data(), std::size_t(size));
            for (int x = 0; x < size; ++x) out[x] += (n[std::size_t(x)] * 2 - 1) * amplitude;
            amplitude *= 0.5f;
            frequency *= 2;
        }
    }
}

void BM_NoiseMap_PerlinMap(benchmark::State& state) {
    const int size = int(state.range(0));
    for (auto _ : state) {
        PerlinMap p;
        p.Size = size;
        p.Octaves = kOctaves;
        p.Scale = 50;
        p.Offset = 100;
        p.Persistance = 0.5f;
        p.Lacunarity = 2;
        float hi, lo;
        Grid<float> m = p.Generate(hi, lo);
        benchmark::DoNotOptimize(m.data.data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
    state.counters["avx2"] = noise_detail::haveAvx2() ? 1 : 0;
}
// 256: one thread (the default terrain); 2048: the rows spread over every core.
BENCHMARK(BM_NoiseMap_PerlinMap)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same loop as stb_perlin's below, on our vector path: like for like.
void BM_NoiseMap_Vector(benchmark::State& state) {
    std::vector<float> sums(256 * 256);
    for (auto _ : state) {
        layeredRows(256, 50, 100, sums, gradientNoiseRow);
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_NoiseMap_Vector)->Unit(benchmark::kMillisecond);

void BM_NoiseMap_Scalar(benchmark::State& state) {
    std::vector<float> sums(256 * 256);
    for (auto _ : state) {
        layeredRows(256, 50, 100, sums, noise_detail::rowScalar);
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_NoiseMap_Scalar)->Unit(benchmark::kMillisecond);

void BM_NoiseMap_StbPerlin(benchmark::State& state) {
    std::vector<float> sums(256 * 256);
    auto row = [](const float* xs, float y, float* out, std::size_t n) {
        // stb_perlin's values run -1 to 1: moved to 0 to 1 like ours.
        for (std::size_t i = 0; i < n; ++i) out[i] = stb_perlin_noise3(xs[i], y, 0, 0, 0, 0) * 0.5f + 0.5f;
    };
    for (auto _ : state) {
        layeredRows(256, 50, 100, sums, row);
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_NoiseMap_StbPerlin)->Unit(benchmark::kMillisecond);

void BM_HeightsGenerate(benchmark::State& state) {
    log().setEcho(false);
    World world;
    world.create("Terrain").addComponent<Terrain>();
    auto& g = world.create("Generator").addComponent<HeightsGenerator>();
    g.Width = g.Height = int(state.range(0));
    g.HeightCurve = Curve({{0, 0, 1, 1}, {1, 1, 1, 1}});
    for (auto _ : state) g.Generate();
}
BENCHMARK(BM_HeightsGenerate)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Level03Load(benchmark::State& state) {
    log().setEcho(false);
    World world;
    world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    for (auto _ : state) {
        std::string err;
        if (!world.loadScene("Level03", &err)) state.SkipWithError(err.c_str());
    }
}
BENCHMARK(BM_Level03Load)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Level03Frame(benchmark::State& state) {
    log().setEcho(false);
    Offscreen gl(1280, 720);
    if (!gl.context) {
        state.SkipWithError("no GL context");
        return;
    }
    World world;
    world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    interfaceOf(world).setScreenSize({1280, 720});
    std::string err;
    if (!world.loadScene("Level03", &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    for (int i = 0; i < 5; ++i) world.frame(1.0f / 60);
    GlRenderer renderer;
    if (!renderer.init(false, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    for (auto _ : state) {
        renderer.render(world, 1280, 720);
        glFinish();
    }
    state.counters["drawCalls"] = renderer.stats().drawCalls;
    state.counters["terrainDrawCalls"] = renderer.stats().terrainDrawCalls;
    state.counters["instances"] = renderer.stats().instances;
}
BENCHMARK(BM_Level03Frame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
