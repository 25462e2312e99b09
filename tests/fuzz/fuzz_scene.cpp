// One scene file, read and built by the loader `load NAME` uses: a refused text must leave the
// running scene as it was with one error line naming the file, an accepted one runs a few frames,
// and nothing may crash, hang or read outside the given text. The text goes to the loader
// directly (no file is written): that is what keeps a million inputs within the hour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace {

constexpr std::string_view kKeeper = R"({"objects": [{"name": "Keeper"}]})";

struct Harness {
    glom::World world;
    Harness() {
        glom::audio::useSilentBackend();
        glom::log().setEcho(false);
        if (!world.loadSceneFromText("Keeper", kKeeper, "Keeper.json")) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness h;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (h.world.loadSceneFromText("Input", text, "Input.json", &error)) {
        // A loaded scene runs a few frames, as it would in the game.
        for (int i = 0; i < 3; ++i) h.world.frame(1.0f / 60);
        if (!h.world.loadSceneFromText("Keeper", kKeeper, "Keeper.json")) std::abort();
    } else {
        // A refused file changed the running scene, or its error does not name the file.
        if (h.world.sceneName() != "Keeper" || !h.world.find("Keeper")) std::abort();
        if (error.rfind("Input.json: ", 0) != 0) std::abort();
    }
    glom::log().clear();
    return 0;
}
