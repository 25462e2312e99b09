/*
 * Turns the argument list into an Options value in two stages: a left-to-right read that checks
 * each flag by itself, then a check of flags that need or exclude each other. parseOptions moves a
 * Reader along the arguments, and readFlag splits off an inline value and looks the name up in two
 * tables whose functions store into one shared Parsed. A failure writes one line to the caller's
 * error string and returns false up the chain, so the first bad flag ends the read. Combinations
 * wait until the last argument is read, so they don't depend on flag order.
 */
#include "app/glom/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/store/store.h"

namespace glom::app {

const char* usage() {
    return "usage: glom [--scenes DIR]... [--data-dir DIR] [--seed N] [--scene NAME] [--autoplay]\n"
           "            [--window WxH | --size WxH | --fullscreen] [--gles] [--screenshot FILE --frames N] [--script FILE]\n"
           "       glom --headless [--scenes DIR]... [--data-dir DIR] [--seed N] [--dt S]\n"
           "            (--script FILE | --console | --frames N) [--scene NAME] [--autoplay]\n"
           "The console commands are described in docs/console.md.\n";
}

namespace {

// Holds references to the caller's arguments and error string, so both must outlive it. Between
// flags, i rests on the last argument consumed and the loop in parseOptions steps past it.
struct Reader {
    const std::vector<std::string>& args;
    std::size_t i = 0;
    std::string& error;
    std::string flag;  // the flag being read, without "=value"
    std::optional<std::string> inlineValue;

    // Returns false so that a reader can report and give up in one return statement.
    bool fail(const std::string& msg) {
        error = msg;
        return false;
    }
    // The value of the current flag: "--flag=value" or the next argument.
    bool value(std::string& out) {
        // An inline value wins even when empty: "--scene=" yields "" here, and the flag's own
        // reader decides whether that is allowed.
        if (inlineValue) {
            out = *inlineValue;
            return true;
        }
        // A following argument that starts with "--" counts as the next flag, so "--scene --gles"
        // fails instead of loading a scene named "--gles". Such a value has to be written inline.
        // A bare "--" or "-5" is still taken as a value.
        if (i + 1 >= args.size() || (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2))
            return fail(flag + " needs a value");
        out = args[++i];
        return true;
    }
};

constexpr std::uint64_t kMinWindowSide = 64, kMaxWindowSide = 16384;
// A frame time above this many seconds is a typo, not a frame.
constexpr int kMaxFrameSeconds = 10;

// Leaves out untouched on failure. A leading sign is refused up front because strtoull accepts one
// and would wrap "-1" round to the largest value.
bool parseUnsigned(const std::string& s, std::uint64_t& out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but doesn't clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno == ERANGE || end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}

// What the flags have said so far, beyond the options themselves.
struct Parsed {
    Options options;
    // checkWindowed needs to know that --dt was given at all, which the stored frame time can't
    // tell.
    bool dtGiven = false;
};

// --- flags without a value ------------------------------------------------------------------------
struct Switch {
    std::string_view name;
    void (*set)(Options&);
};
// Lambdas without captures convert to plain function pointers, which lets the table be constexpr.
// readFlag searches this table before kValueFlags, so a name must not appear in both.
constexpr Switch kSwitches[] = {
    {"--headless", [](Options& o) { o.launch.headless = true; }},
    {"--console", [](Options& o) { o.console = true; }},
    {"--autoplay", [](Options& o) { o.launch.autoplay = true; }},
    {"--gles", [](Options& o) { o.gles = true; }},
    {"--help", [](Options& o) { o.help = true; }},
    {"--fullscreen", [](Options& o) { o.fullscreen = true; }},
};

// --- flags with a value: each reader checks the value and stores it -------------------------------
bool readScenes(Parsed& p, Reader& r, const std::string& v) {
    // With an error code the test doesn't throw; a path that can't be examined is reported as not
    // a folder.
    std::error_code ec;
    if (!std::filesystem::is_directory(v, ec)) return r.fail("--scenes: '" + v + "' is not a folder");
    // Repeated --scenes flags add up in the order given, while a repeated value flag elsewhere
    // overwrites.
    p.options.launch.sceneFolders.emplace_back(v);
    return true;
}

bool readDataDir(Parsed& p, Reader& r, const std::string& v) {
    // parseOptions reads an empty dataDir as "not given", so an explicit empty value is refused.
    if (v.empty()) return r.fail("--data-dir needs a folder");
    p.options.launch.dataDir = v;
    return true;
}

bool readSeed(Parsed& p, Reader& r, const std::string& v) {
    if (!parseUnsigned(v, p.options.launch.seed)) return r.fail("--seed expects a whole number >= 0, got '" + v + "'");
    p.options.seedGiven = true;
    return true;
}

bool readFrameTime(Parsed& p, Reader& r, const std::string& v) {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    // strtod also reads "inf" and "nan", which isfinite turns away; "0.5s" fails because reading
    // stops before the s.
    if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d <= 0 || d > kMaxFrameSeconds)
        return r.fail("--dt expects a frame time in seconds, more than 0 and at most " + std::to_string(kMaxFrameSeconds) +
                      ", got '" + v + "'");
    p.options.launch.dt = static_cast<float>(d);
    p.dtGiven = true;
    return true;
}

bool readScript(Parsed& p, Reader&, const std::string& v) {
    p.options.script = v;
    return true;
}

bool readScene(Parsed& p, Reader& r, const std::string& v) {
    if (v.empty()) return r.fail("--scene needs a scene name");
    p.options.launch.startScene = v;
    return true;
}

// --window and --size (the same flag under the name the mini-games' notes use).
bool readWindowSize(Parsed& p, Reader& r, const std::string& v) {
    std::size_t x = v.find('x');
    std::uint64_t w = 0, h = 0;
    // The npos test comes first because x + 1 would wrap to 0 and read the whole text as the
    // height. "720x1280" splits into 720 and 1280; "720x1280x2" fails on "1280x2".
    if (x == std::string::npos || !parseUnsigned(v.substr(0, x), w) || !parseUnsigned(v.substr(x + 1), h) || w < kMinWindowSide ||
        h < kMinWindowSide || w > kMaxWindowSide || h > kMaxWindowSide)
        return r.fail(r.flag + " expects WIDTHxHEIGHT in pixels, each " + std::to_string(kMinWindowSide) + " to " +
                      std::to_string(kMaxWindowSide) + " (720x1280), got '" + v + "'");
    // The range check makes the casts to int fit and keeps a given width above 0, which the
    // combination checks rely on.
    p.options.windowWidth = static_cast<int>(w);
    p.options.windowFlag = r.flag;
    p.options.windowHeight = static_cast<int>(h);
    return true;
}

bool readScreenshot(Parsed& p, Reader&, const std::string& v) {
    p.options.screenshot = v;
    return true;
}

bool readFrames(Parsed& p, Reader& r, const std::string& v) {
    std::uint64_t n = 0;
    if (!parseUnsigned(v, n)) return r.fail("--frames expects a whole number >= 0, got '" + v + "'");
    p.options.frames = n;
    return true;
}

struct ValueFlag {
    std::string_view name;
    bool (*read)(Parsed&, Reader&, const std::string&);
};
constexpr ValueFlag kValueFlags[] = {
    {"--scenes", readScenes},         {"--data-dir", readDataDir}, {"--seed", readSeed},         {"--dt", readFrameTime},
    {"--script", readScript},         {"--scene", readScene},      {"--window", readWindowSize}, {"--size", readWindowSize},
    {"--screenshot", readScreenshot}, {"--frames", readFrames},
};

// Reads the argument at r.i (and its value, when that is the next argument).
bool readFlag(Parsed& p, Reader& r) {
    const std::string& a = r.args[r.i];
    if (a.rfind("--", 0) != 0) return r.fail("unexpected argument '" + a + "' (flags start with --)");
    std::size_t eq = a.find('=');
    // Without '=' the position is npos and substr takes the whole argument. The first '=' splits,
    // so "--script=a=b" keeps "a=b" as its value.
    r.flag = a.substr(0, eq);
    r.inlineValue = eq == std::string::npos ? std::nullopt : std::optional<std::string>(a.substr(eq + 1));
    for (const Switch& s : kSwitches) {
        if (r.flag != s.name) continue;
        if (r.inlineValue) return r.fail(r.flag + " takes no value");
        s.set(p.options);
        return true;
    }
    for (const ValueFlag& f : kValueFlags) {
        if (r.flag != f.name) continue;
        std::string v;
        return r.value(v) && f.read(p, r, v);
    }
    return r.fail("unknown flag '" + r.flag + "'");
}

// --- flags that need or exclude each other --------------------------------------------------------
bool checkHeadless(const Options& o, std::string& error) {
    if (o.gles) {
        error = "--gles needs a window; it cannot be used with --headless";
        return false;
    }
    if (o.windowWidth || o.fullscreen) {
        error =
            (o.fullscreen ? std::string("--fullscreen") : o.windowFlag) + " needs a window; it cannot be used with --headless";
        return false;
    }
    if (!o.screenshot.empty()) {
        error = "--screenshot needs a window; it cannot be used with --headless";
        return false;
    }
    // Counts the ways to drive a headless run, each bool adding 0 or 1. "--frames 0" counts, since
    // presence is tested and not the number.
    int drivers = (!o.script.empty()) + o.console + o.frames.has_value();
    if (drivers == 0) {
        error = "--headless needs --script FILE, --console or --frames N";
        return false;
    }
    if (drivers > 1) {
        error = "--headless takes one of --script FILE, --console and --frames N";
        return false;
    }
    return true;
}

bool checkWindowed(const Parsed& p, std::string& error) {
    const Options& o = p.options;
    if (o.console) {
        error = "--console works only with --headless";
        return false;
    }
    if (p.dtGiven) {
        error = "--dt works only with --headless (a window runs in real time)";
        return false;
    }
    if (!o.screenshot.empty() && !o.frames) {
        error = "--screenshot needs --frames N (the frame to capture)";
        return false;
    }
    return true;
}

// Tests the pairs that clash in both modes first, then hands over to the rules of the chosen mode.
bool checkCombinations(const Parsed& p, std::string& error) {
    const Options& o = p.options;
    if (!o.script.empty() && o.console) {
        error = "--script and --console exclude each other";
        return false;
    }
    if (o.windowWidth && o.fullscreen) {
        error = o.windowFlag + " and --fullscreen exclude each other";
        return false;
    }
    return o.launch.headless ? checkHeadless(o, error) : checkWindowed(p, error);
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Parsed p;
    Reader r{args, 0, error, {}, {}};
    for (; r.i < args.size(); ++r.i)
        if (!readFlag(p, r)) return std::nullopt;
    // Help skips the combination checks, but a bad flag anywhere in the arguments has already
    // failed in the loop.
    if (p.options.help) return p.options;
    if (!checkCombinations(p, error)) return std::nullopt;
    if (p.options.launch.dataDir.empty()) p.options.launch.dataDir = Store::defaultDataDir();
    return p.options;
}

}  // namespace glom::app
