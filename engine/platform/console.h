#pragma once
// The console: one command per line, one output line per command (a value, `ok`, or
// `error: <message>`). Scenario tests, demos and outside checks drive the real game through it;
// every command is described in docs/console.md.
//
// Commands live in one table. Engine and game code add their own with
//   static const glom::ConsoleCommandRegistration reg("autoplay", "autoplay on|off",
//       [](glom::Console& c, glom::CommandArgs& a) { ...; return std::string("ok"); });
// A handler returns its output line, or throws ConsoleError for an `error:` line.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/platform/headless.h"

namespace glom {

class World;
class Joystick;

class ConsoleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words of one command line, read left to right. A word is a run of non-blank characters, or
// a JSON string in double quotes (for names with blanks: "Canvas/Play Button").
class CommandArgs {
public:
    explicit CommandArgs(std::string_view line) : line_(line) {}

    // The next word; ConsoleError "missing <what>" when the line has no more.
    std::string word(std::string_view what);
    std::optional<std::string> optionalWord();
    // Everything after the words read so far, blanks trimmed at both ends (a JSON value, a store
    // string). `rest` throws "missing <what>" when it is empty.
    std::string rest(std::string_view what);
    std::string optionalRest();
    bool atEnd();
    // ConsoleError "unexpected '...'" when anything is left.
    void end();

private:
    void skipBlanks();
    std::string_view line_;
    std::size_t pos_ = 0;
};

class Console {
public:
    using Handler = std::function<std::string(Console&, CommandArgs&)>;

    struct Result {
        std::string line;  // what the command printed, without newline
        bool ok = true;
    };

    // `frames` drives the run forward for `frames` and `seconds`.
    Console(World& world, FrameDriver& frames);

    // Runs one line. Blank lines and lines starting with '#' are no command (nullopt).
    std::optional<Result> execute(std::string_view line);
    // Runs every line of `in`, writing one line per command to `out` (flushed at once, so an
    // interactive session sees each answer), until the input ends or the game quits. Returns the
    // number of failed commands.
    int run(std::istream& in, std::ostream& out);

    World& world() { return world_; }
    FrameDriver& frames() { return frames_; }

    // Holds the joystick at these values from now on: they are applied again in every frame's
    // input step, so nothing else that feeds the joystick overrides them.
    void holdJoystick(Joystick& joystick, float h, float v);

private:
    World& world_;
    FrameDriver& frames_;
};

// Adds a command (a later registration under the same name replaces the earlier one).
void registerConsoleCommand(std::string name, std::string usage, Console::Handler handler);
struct ConsoleCommand {
    std::string name;
    std::string usage;
    Console::Handler handler;
};
// Every command, by name.
std::vector<const ConsoleCommand*> consoleCommands();
const ConsoleCommand* findConsoleCommand(std::string_view name);

struct ConsoleCommandRegistration {
    ConsoleCommandRegistration(const char* name, const char* usage, Console::Handler handler) {
        registerConsoleCommand(name, usage, std::move(handler));
    }
};

// --- helpers for command handlers --------------------------------------------------------------
// A JSON value in the console's stable form: floats with up to 9 significant digits (so that a
// float reads back to the same value), integers in plain decimal, compact arrays and records,
// NaN / Infinity / -Infinity for the values JSON has no text for.
std::string formatConsoleValue(const nlohmann::json& value);
// Replaces line breaks so that a text stays on its one output line.
std::string oneLine(std::string_view text);

}  // namespace glom
