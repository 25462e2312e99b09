// Read-outs of what the settings have applied, for scripts and outside checks: the renderer's
// quality level and the recorded frame-rate target.
#include <string>

#include "engine/platform/console.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"

namespace glom {

namespace {

const ConsoleCommandRegistration qualityCommand("quality", "quality", [](Console& c, CommandArgs& args) {
    args.end();
    return std::to_string(qualityLevel(c.world()));
});

const ConsoleCommandRegistration targetFpsCommand("targetfps", "targetfps", [](Console&, CommandArgs& args) {
    args.end();
    return std::to_string(targetFrameRate());
});

}  // namespace

}  // namespace glom
