#pragma once
// How the application was started, and the start-up hooks game code registers (the autopilot,
// services of its own). The app runs every hook once the world has its store and scene folders
// and before the first scene loads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace glom {

class World;

struct LaunchOptions {
    bool headless = false;
    bool autoplay = false;  // --autoplay: the game plays itself
    std::uint64_t seed = 1;
    float dt = 1.0f / 60.0f;                          // headless frame time
    std::vector<std::filesystem::path> sceneFolders;  // in search order, later folders win
    std::filesystem::path dataDir;                    // where the store lives
    std::string startScene;                           // empty: none (headless) or the default
};

using StartupHook = std::function<void(World&, const LaunchOptions&)>;
void registerStartupHook(StartupHook hook);
// Runs the hooks in the order they were registered.
void runStartupHooks(World& world, const LaunchOptions& options);

struct StartupHookRegistration {
    explicit StartupHookRegistration(StartupHook hook) { registerStartupHook(std::move(hook)); }
};

}  // namespace glom
