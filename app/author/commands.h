#pragma once
#include <string>
#include <vector>

namespace glom::author {

// `level --preset NAME --out FILE [--seed N]`; returns the exit status.
int levelCommand(const std::vector<std::string>& args);
std::string levelPresetNames();
// `terrain SCENE.json --object PATH --component TYPE generate|clear`, or `... preview --out FILE`.
int terrainCommand(const std::vector<std::string>& args);

}  // namespace glom::author
