// glom-author: authoring commands that write scene data (levels too large to type by hand).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/author/commands.h"

namespace {

// The caller picks the stream: stdout for help that was asked for, stderr when the command line
// was wrong.
void usage(FILE* to) {
    std::fprintf(to,
                 "usage: glom-author COMMAND [options]\n"
                 "commands:\n"
                 "  level --preset NAME --out FILE [--seed N]   write a level scene (presets: %s)\n"
                 "  terrain SCENE.json --object PATH --component TYPE [--set FIELD=VALUE] generate|clear [--preview FILE.png]\n"
                 "  terrain SCENE.json preview --out FILE.png [--pixels N]   a top-down picture of the scene's terrain\n",
                 glom::author::levelPresetNames().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is compared only when a command was given.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // argc is at least 2 here, so the range is valid: "level --seed 3" leaves {"--seed", "3"}, and
    // a command alone leaves an empty list.
    std::vector<std::string> args(argv + 2, argv + argc);
    std::string cmd = argv[1];
    // What the command returns becomes the exit status.
    if (cmd == "level") return glom::author::levelCommand(args);
    if (cmd == "terrain") return glom::author::terrainCommand(args);
    std::fprintf(stderr, "glom-author: unknown command '%s'\n", cmd.c_str());
    usage(stderr);
    return 2;
}
