// One scene file, read and loaded the way `load NAME` does it: a refused file must leave the
// running scene as it was, and nothing may crash, hang or read outside the given text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace {

struct Harness {
    std::filesystem::path dir;
    glom::World world;
    Harness() {
        glom::audio::useSilentBackend();
        glom::log().setEcho(false);
        dir = std::filesystem::temp_directory_path() / ("glom-fuzz-scene-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        world.addSceneFolder(dir);
        std::ofstream(dir / "Keeper.json") << R"({"objects": [{"name": "Keeper"}]})";
        if (!world.loadScene("Keeper")) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness h;
    {
        std::ofstream f(h.dir / "Input.json", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (h.world.loadScene("Input")) {
        // A loaded scene runs a few frames, as it would in the game.
        for (int i = 0; i < 3; ++i) h.world.frame(1.0f / 60);
        if (!h.world.loadScene("Keeper")) std::abort();
    } else if (!h.world.find("Keeper")) {
        std::abort();  // a refused file changed the running scene
    }
    glom::log().clear();
    return 0;
}
