#pragma once
#include <string>
#include <vector>

namespace glom::author {

// `level --preset NAME --out FILE [--seed N]`; returns the exit status.
int levelCommand(const std::vector<std::string>& args);
std::string levelPresetNames();

}  // namespace glom::author
