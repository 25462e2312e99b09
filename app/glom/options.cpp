#include "app/glom/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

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

struct Reader {
    const std::vector<std::string>& args;
    std::size_t i = 0;
    std::string& error;
    std::string flag;  // the flag being read, without "=value"
    std::optional<std::string> inlineValue;

    bool fail(const std::string& msg) {
        error = msg;
        return false;
    }
    // The value of the current flag: "--flag=value" or the next argument.
    bool value(std::string& out) {
        if (inlineValue) {
            out = *inlineValue;
            return true;
        }
        if (i + 1 >= args.size() || (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2))
            return fail(flag + " needs a value");
        out = args[++i];
        return true;
    }
};

constexpr std::uint64_t kMinWindowSide = 64, kMaxWindowSide = 16384;

bool parseUnsigned(const std::string& s, std::uint64_t& out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno == ERANGE || end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    Reader r{args, 0, error, {}, {}};
    bool dtGiven = false;
    for (; r.i < args.size(); ++r.i) {
        const std::string& a = args[r.i];
        if (a.rfind("--", 0) != 0) {
            error = "unexpected argument '" + a + "' (flags start with --)";
            return std::nullopt;
        }
        std::size_t eq = a.find('=');
        r.flag = a.substr(0, eq);
        r.inlineValue = eq == std::string::npos ? std::nullopt : std::optional<std::string>(a.substr(eq + 1));
        const std::string& f = r.flag;
        std::string v;
        auto noValue = [&] {
            if (r.inlineValue) return r.fail(f + " takes no value");
            return true;
        };

        if (f == "--headless") {
            if (!noValue()) return std::nullopt;
            o.launch.headless = true;
        } else if (f == "--console") {
            if (!noValue()) return std::nullopt;
            o.console = true;
        } else if (f == "--autoplay") {
            if (!noValue()) return std::nullopt;
            o.launch.autoplay = true;
        } else if (f == "--gles") {
            if (!noValue()) return std::nullopt;
            o.gles = true;
        } else if (f == "--help") {
            if (!noValue()) return std::nullopt;
            o.help = true;
        } else if (f == "--scenes") {
            if (!r.value(v)) return std::nullopt;
            std::error_code ec;
            if (!std::filesystem::is_directory(v, ec)) {
                error = "--scenes: '" + v + "' is not a folder";
                return std::nullopt;
            }
            o.launch.sceneFolders.emplace_back(v);
        } else if (f == "--data-dir") {
            if (!r.value(v)) return std::nullopt;
            if (v.empty()) {
                error = "--data-dir needs a folder";
                return std::nullopt;
            }
            o.launch.dataDir = v;
        } else if (f == "--seed") {
            if (!r.value(v)) return std::nullopt;
            if (!parseUnsigned(v, o.launch.seed)) {
                error = "--seed expects a whole number >= 0, got '" + v + "'";
                return std::nullopt;
            }
            o.seedGiven = true;
        } else if (f == "--dt") {
            if (!r.value(v)) return std::nullopt;
            char* end = nullptr;
            double d = std::strtod(v.c_str(), &end);
            if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(d) || d <= 0 || d > 10) {
                error = "--dt expects a frame time in seconds, more than 0 and at most 10, got '" + v + "'";
                return std::nullopt;
            }
            o.launch.dt = static_cast<float>(d);
            dtGiven = true;
        } else if (f == "--script") {
            if (!r.value(v)) return std::nullopt;
            o.script = v;
        } else if (f == "--scene") {
            if (!r.value(v)) return std::nullopt;
            if (v.empty()) {
                error = "--scene needs a scene name";
                return std::nullopt;
            }
            o.launch.startScene = v;
        } else if (f == "--window" || f == "--size") {
            // --size is the same flag under the name the mini-games' notes use.
            if (!r.value(v)) return std::nullopt;
            std::size_t x = v.find('x');
            std::uint64_t w = 0, h = 0;
            if (x == std::string::npos || !parseUnsigned(v.substr(0, x), w) || !parseUnsigned(v.substr(x + 1), h) ||
                w < kMinWindowSide || h < kMinWindowSide || w > kMaxWindowSide || h > kMaxWindowSide) {
                error = f + " expects WIDTHxHEIGHT in pixels, each " + std::to_string(kMinWindowSide) + " to " +
                        std::to_string(kMaxWindowSide) + " (720x1280), got '" + v + "'";
                return std::nullopt;
            }
            o.windowWidth = static_cast<int>(w);
            o.windowFlag = f;
            o.windowHeight = static_cast<int>(h);
        } else if (f == "--fullscreen") {
            if (!noValue()) return std::nullopt;
            o.fullscreen = true;
        } else if (f == "--screenshot") {
            if (!r.value(v)) return std::nullopt;
            o.screenshot = v;
        } else if (f == "--frames") {
            if (!r.value(v)) return std::nullopt;
            std::uint64_t n = 0;
            if (!parseUnsigned(v, n)) {
                error = "--frames expects a whole number >= 0, got '" + v + "'";
                return std::nullopt;
            }
            o.frames = n;
        } else {
            error = "unknown flag '" + f + "'";
            return std::nullopt;
        }
    }
    if (o.help) return o;

    // Combinations.
    if (!o.script.empty() && o.console) {
        error = "--script and --console exclude each other";
        return std::nullopt;
    }
    if (o.windowWidth && o.fullscreen) {
        error = o.windowFlag + " and --fullscreen exclude each other";
        return std::nullopt;
    }
    if (o.launch.headless) {
        if (o.gles) {
            error = "--gles needs a window; it cannot be used with --headless";
            return std::nullopt;
        }
        if (o.windowWidth || o.fullscreen) {
            error = (o.fullscreen ? std::string("--fullscreen") : o.windowFlag) +
                    " needs a window; it cannot be used with --headless";
            return std::nullopt;
        }
        if (!o.screenshot.empty()) {
            error = "--screenshot needs a window; it cannot be used with --headless";
            return std::nullopt;
        }
        int drivers = (!o.script.empty()) + o.console + o.frames.has_value();
        if (drivers == 0) {
            error = "--headless needs --script FILE, --console or --frames N";
            return std::nullopt;
        }
        if (drivers > 1) {
            error = "--headless takes one of --script FILE, --console and --frames N";
            return std::nullopt;
        }
    } else {
        if (o.console) {
            error = "--console works only with --headless";
            return std::nullopt;
        }
        if (dtGiven) {
            error = "--dt works only with --headless (a window runs in real time)";
            return std::nullopt;
        }
        if (!o.screenshot.empty() && !o.frames) {
            error = "--screenshot needs --frames N (the frame to capture)";
            return std::nullopt;
        }
    }
    if (o.launch.dataDir.empty()) o.launch.dataDir = Store::defaultDataDir();
    return o;
}

}  // namespace glom::app
