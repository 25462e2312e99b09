// Loading a large scene: 10,000 objects with three components each, from the JSON file to live
// objects. Goal: under 200 ms (median).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kGroups = 100;
constexpr int kPerGroup = 99;  // + the group object itself: 100 x 100 = 10,000 objects

// Every object carries an image, a label and a button whose click names another object by path,
// so the loader reads colours, numbers, strings, records and references.
Json objectJson(const std::string& name, const std::string& pressTarget, int i) {
    Json image = {{"type", "Image"}, {"color", {0.2, 0.4, 0.6, 1.0}}, {"fillAmount", (i % 100) / 100.0}};
    Json label = {{"type", "Label"}, {"text", "Item " + std::to_string(i)}, {"fontSize", 20 + i % 7}};
    Json button = {{"type", "Button"},
                   {"interactable", i % 3 != 0},
                   {"onClick", Json::array({{{"object", pressTarget}, {"component", "Image"}, {"operation", "none"}}})}};
    return {{"name", name},
            {"tag", "Sticky" + std::to_string(1 + i % 5)},
            {"position", {i * 0.5, 0.0, (i % 100) * 1.5}},
            {"rotation", {0.0, (i * 37) % 360, 0.0}},
            {"scale", 1 + (i % 4) * 0.25},
            {"components", Json::array({image, label, button})}};
}

fs::path writeScene() {
    Json objects = Json::array();
    int i = 0;
    for (int g = 0; g < kGroups; ++g) {
        std::string group = "Group" + std::to_string(g);
        Json root = objectJson(group, group, i++);
        Json children = Json::array();
        for (int c = 0; c < kPerGroup; ++c)
            children.push_back(
                objectJson("Item" + std::to_string(c), group + "/Item" + std::to_string((c + 1) % kPerGroup), i++));
        root["children"] = std::move(children);
        objects.push_back(std::move(root));
    }
    fs::path dir = fs::temp_directory_path() / ("glom-bench-scene-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "BenchLevel.json") << Json{{"objects", objects}}.dump(1);
    return dir;
}

const fs::path& sceneDir() {
    struct Dir {
        fs::path path = writeScene();
        ~Dir() { fs::remove_all(path); }
    };
    static Dir dir;
    return dir.path;
}

void BM_LoadScene10kObjects(benchmark::State& state) {
    glom::log().setEcho(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<glom::World>();
        world->addSceneFolder(sceneDir());
        state.ResumeTiming();
        bool ok = world->loadScene("BenchLevel");
        state.PauseTiming();
        if (!ok || world->objectCount() != kGroups * (kPerGroup + 1)) {
            state.SkipWithError("the generated scene did not load");
            break;
        }
        world.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = kGroups * (kPerGroup + 1);
}
BENCHMARK(BM_LoadScene10kObjects)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Loading it again over itself: the old scene is torn down first, as a retry does.
void BM_ReloadScene10kObjects(benchmark::State& state) {
    glom::log().setEcho(false);
    glom::World world;
    world.addSceneFolder(sceneDir());
    world.loadScene("BenchLevel");
    for (auto _ : state)
        if (!world.loadScene("BenchLevel")) state.SkipWithError("the generated scene did not load");
}
BENCHMARK(BM_ReloadScene10kObjects)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
