#pragma once
// The command line of the game binary.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/launch.h"

namespace glom::app {

struct Options {
    LaunchOptions launch;
    std::string script;                     // --script FILE
    bool console = false;                   // --console: commands from standard input
    std::string screenshot;                 // --screenshot FILE (windowed)
    std::optional<std::uint64_t> frames;    // --frames N
    int windowWidth = 0, windowHeight = 0;  // --window WxH or --size WxH (0: the window's default)
    std::string windowFlag = "--window";    // which of the two names was given, for messages
    bool fullscreen = false;                // --fullscreen
    bool seedGiven = false;                 // a window without --seed draws a fresh seed
    bool help = false;
    bool gles = false;  // --gles: an OpenGL ES 3.0 context in the window
};

// Reads the arguments (without argv[0]). On a bad flag returns nullopt and sets `error` to one line
// naming the flag and what it expects.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The usage text shown by --help and after a bad flag.
const char* usage();

}  // namespace glom::app
