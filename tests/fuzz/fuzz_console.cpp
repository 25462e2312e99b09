// One console line against a loaded test scene: every line gets one answer, ok or one error
// line, and nothing crashes or hangs. The world lives on between inputs, as in a long script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/platform/console.h"
#include "engine/platform/headless.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"

namespace {

constexpr const char* kScene = "ConsoleHall";

struct Harness {
    glom::World world;
    glom::HeadlessLoop loop{world, glom::HeadlessOptions{}};
    glom::Console console{world, loop};
    Harness() {
        glom::audio::useSilentBackend();
        glom::log().setEcho(false);
        world.setStore(glom::Store::inMemory());
        world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
        world.addSceneFolder(GLOM_FUZZ_SCENES);
        if (!world.loadScene(kScene)) std::abort();
    }
};

// Runs of game time are bounded by the commands' own caps, but a million frames per input
// would make every input a timeout; such lines are left to the scenario tests.
bool longRun(std::string_view line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos) return false;
    line.remove_prefix(at);
    for (std::string_view cmd : {"frames", "seconds"})
        if (line.substr(0, cmd.size()) == cmd) {
            std::string rest(line.substr(cmd.size()));
            return std::strtod(rest.c_str(), nullptr) > 30 || rest.find_first_of("xXpP") != std::string::npos;
        }
    return false;
}

// A screenshot goes where the tester names it; a fuzzer would litter the disk.
bool writesFiles(std::string_view line) { return line.find("screenshot") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<Harness> h;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    if (line.find('\n') != std::string_view::npos || longRun(line) || writesFiles(line)) return -1;
    // `quit` or `load` ended the scene under test: start again from it.
    if (!h || h->world.quitRequested() || h->world.sceneName() != kScene) {
        h.reset();
        h = std::make_unique<Harness>();
    }
    auto r = h->console.execute(line);
    if (r && (r->line.empty() || r->line.find('\n') != std::string::npos)) std::abort();  // one line per command
    glom::log().clear();
    return 0;
}
