/*
 * Collects start-up hooks, then calls them in order.
 */
#include "engine/platform/launch.h"

namespace glom {

namespace {
// Built on first use, so static initialisers can register safely.
std::vector<StartupHook>& hooks() {
    static std::vector<StartupHook> h;
    return h;
}
}  // namespace

void registerStartupHook(StartupHook hook) { hooks().push_back(std::move(hook)); }

void runStartupHooks(World& world, const LaunchOptions& options) {
    for (auto& h : hooks()) h(world, options);
}

}  // namespace glom
