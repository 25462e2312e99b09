// The game binary: a window (the default), or headless with a console script.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/glom/options.h"
#include "app/glom/window_script.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/random.h"
#include "engine/platform/console.h"
#include "engine/platform/headless.h"
#include "engine/platform/launch.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"

#if __has_include("engine/platform/window.h")
#include "engine/platform/window.h"
// Parses the command line, then runs one world either headless or in a window and turns the
// outcome into an exit code. Both runs share setUpWorld, which prepares the store and scene
// folders before the start-up hooks and the first scene. Each run checks that its script can be
// read before that setup, and saves the store after its loop ends. The macro set here decides
// whether runWindow is compiled with a real window or only prints a message.
#define GLOM_HAS_WINDOW 1
#else
#define GLOM_HAS_WINDOW 0
#endif

namespace {

using glom::app::Options;

constexpr int kExitCommandFailed = 1;
// Covers bad options and also a script that cannot be read, a scene that does not load and a build
// without a window.
constexpr int kExitUsage = 2;

// Returns the exit code, so a caller can report and leave in one statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "glom: %s\n%s", message.c_str(), glom::app::usage());
    return kExitUsage;
}

// Store, scene folders, start-up hooks and the first scene: the same for both kinds of run.
bool setUpWorld(glom::World& world, const Options& o) {
    world.setStore(glom::Store::open(o.launch.dataDir / glom::Store::kFileName));
    world.addSceneFolder(std::filesystem::path(GLOM_ASSETS_DIR) / "scenes");
    for (const auto& dir : o.launch.sceneFolders) world.addSceneFolder(dir);
    glom::runStartupHooks(world, o.launch);
    // No scene named is not an error. This happens only headless, as runWindow fills in a default.
    if (o.launch.startScene.empty()) return true;
    std::string error;
    if (world.loadScene(o.launch.startScene, &error)) return true;
    std::fprintf(stderr, "glom: --scene %s: the scene could not be loaded\n", o.launch.startScene.c_str());
    return false;
}

int runHeadless(const Options& o) {
    // Headless means no sound device either: the silent backend keeps the same clip timing.
    glom::audio::useSilentBackend();
    glom::World world;
    glom::HeadlessLoop loop(world, glom::HeadlessOptions{o.launch.dt, o.launch.seed});
    // Declared out here because the console reads from it further down, long after it was opened.
    std::ifstream script;
    if (!o.script.empty()) {
        script.open(o.script);
        if (!script) return usageError("--script: cannot read '" + o.script + "'");
    }
    if (!setUpWorld(world, o)) return kExitUsage;

    int failures = 0;
    // A frame count takes precedence: no console is made, and a script given along with it is
    // opened but not run.
    if (o.frames) {
        loop.runFrames(*o.frames);
    } else {
        glom::Console console(world, loop);
        failures = console.run(o.console ? std::cin : script, std::cout);
    }
    // A clean quit commits whatever is still pending.
    world.store().save();
    return failures > 0 ? kExitCommandFailed : 0;
}

#if GLOM_HAS_WINDOW
bool readLines(const std::string& file, std::vector<std::string>& lines) {
    std::ifstream in(file);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The loop ends on end of file and on a read error alike; only the latter sets bad.
    return !in.bad();
}
#endif

int runWindow(const Options& o) {
#if GLOM_HAS_WINDOW
    glom::World world;
    // Without a seed on the command line the clock supplies one, so runs differ. A headless run
    // uses launch.seed as it is.
    std::uint64_t seed =
        o.seedGiven ? o.launch.seed : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Seeded before setUpWorld, so random numbers drawn by the hooks or the first scene follow
    // from the seed too.
    glom::random().setSeed(seed);
    std::vector<std::string> lines;
    if (!o.script.empty() && !readLines(o.script, lines)) return usageError("--script: cannot read '" + o.script + "'");
    Options withScene = o;
    if (withScene.launch.startScene.empty()) withScene.launch.startScene = "MainMenu";
    if (!setUpWorld(world, withScene)) return kExitUsage;

    std::unique_ptr<glom::app::WindowScript> script;
    if (!o.script.empty()) script = std::make_unique<glom::app::WindowScript>(world, std::move(lines), std::cout);

    glom::WindowOptions w;
    w.title = "Glom";
    w.gles = o.gles;
    // A width of zero means no size was given, and the defaults of WindowOptions stay.
    if (o.windowWidth) {
        w.width = o.windowWidth;
        w.height = o.windowHeight;
    }
    w.fullscreen = o.fullscreen;
    if (!o.screenshot.empty()) w.screenshotPath = o.screenshot;
    if (o.frames) w.frames = static_cast<int>(*o.frames);
    // --frames without a screenshot: run that many frames, then quit as a player would.
    std::uint64_t framesLeft = o.frames && o.screenshot.empty() ? *o.frames : 0;
    bool countFrames = framesLeft > 0 || (o.frames && o.screenshot.empty());
    w.perFrame = [&] {
        // With --frames 3 the first three calls see 3, 2 and 1, and the fourth sees 0 and quits;
        // --frames 0 quits on the first call. The callback refers to locals of this function,
        // which live until runWindowed returns.
        if (countFrames && framesLeft-- == 0) world.quit();
        if (script) script->perFrame();
    };
    int rc = glom::runWindowed(world, w);
    world.store().save();
    // Failed script commands change the code only if the window run itself succeeded, so its own
    // error is not hidden.
    if (rc == 0 && script && script->failures() > 0) rc = kExitCommandFailed;
    return rc;
#else
    (void)o;
    std::fprintf(stderr,
                 "glom: this build has no window yet (engine/platform/window.h is missing).\n"
                 "      Run the game headless: glom --headless --script FILE (see docs/console.md)\n");
    return kExitUsage;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    glom::keepReturningFreedMemory();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<Options> o = glom::app::parseOptions(args, error);
    if (!o) return usageError(error);
    // Help that was asked for goes to standard output with code 0, unlike the usage text printed
    // after an error.
    if (o->help) {
        std::fputs(glom::app::usage(), stdout);
        return 0;
    }
    return o->launch.headless ? runHeadless(*o) : runWindow(*o);
}
