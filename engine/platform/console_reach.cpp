// Console commands that observe and press what a player hears, sees and touches: sounds and
// particle bursts started, a ray as the game's casts see it, and the desktop keys.
#include <SDL2/SDL.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/platform/console.h"
#include "engine/platform/input.h"
#include "engine/scene/started_record.h"
#include "engine/scene/world.h"

namespace glom {
namespace {

using Json = nlohmann::json;

// Prints "-" both when the world has no such record service and when the record hands back no
// entries, so a script sees the same line for either.
template <typename Record>
std::string takeRecord(World& w) {
    Record* r = w.service<Record>();
    if (!r) return "-";
    std::size_t dropped = 0;
    std::vector<std::string> entries = r->take(&dropped);
    if (entries.empty()) return "-";
    std::string out;
    // Only when nobody asked for a long time; the count says that the list is not complete.
    if (dropped) out = "(" + std::to_string(dropped) + " earlier not kept), ";
    // The dropped note already ends in a comma, so two lost entries before a and b print as "(2
    // earlier not kept), a, b".
    for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
    return out;
}

const ConsoleCommandRegistration soundsCmd("sounds", "sounds", [](Console& c, CommandArgs& a) {
    // Refusing stray words comes before the take, so a mistyped command prints its error without
    // touching the record.
    a.end();
    return takeRecord<SoundRecord>(c.world());
});

const ConsoleCommandRegistration particlesCmd("particles", "particles", [](Console& c, CommandArgs& a) {
    a.end();
    return takeRecord<ParticleRecord>(c.world());
});

// A vector word of the console: [x,y,z] (blanks allowed inside the brackets), finite numbers.
Vec3 readVector(std::string& rest, const char* what) {
    // Works on the raw text, not on words, because blanks inside the brackets would split a vector
    // into several words. What it reads is cut off the front of `rest`, so a second call finds the
    // next vector.
    std::size_t i = 0;
    while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) ++i;
    if (i >= rest.size()) throw ConsoleError(std::string("missing ") + what + " [x, y, z]");
    // A missing '[' and a missing ']' both end up as npos and share one error. The search stops at
    // the first ']', so a nested array is cut short and then fails to parse.
    std::size_t close = rest[i] == '[' ? rest.find(']', i) : std::string::npos;
    if (close == std::string::npos)
        throw ConsoleError(std::string("expected ") + what + " as [x, y, z], got '" + rest.substr(i) + "'");
    std::string text = rest.substr(i, close + 1 - i);
    // Removes the vector with its closing bracket: "[0, 1, 0] [0, 0, 1] 5" leaves " [0, 0, 1] 5".
    rest.erase(0, close + 1);
    // With exceptions switched off, bad JSON comes back as a discarded value, which lets the check
    // below answer with a ConsoleError instead of a parser exception.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_array() || j.size() != 3)
        throw ConsoleError(std::string("expected ") + what + " as [x, y, z], got '" + text + "'");
    Vec3 v;
    for (int k = 0; k < 3; ++k) {
        if (!j[k].is_number()) throw ConsoleError(std::string("expected ") + what + " as [x, y, z], got '" + text + "'");
        double d = j[k].get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 1e9)
            throw ConsoleError(std::string(what) + ": coordinates must be finite and within 1e9, got '" + text + "'");
        v[k] = static_cast<float>(d);
    }
    return v;
}

const ConsoleCommandRegistration raycastCmd("raycast", "raycast FROM DIR [LENGTH]", [](Console& c, CommandArgs& a) {
    std::string rest = a.optionalRest();
    Vec3 from = readVector(rest, "FROM");
    Vec3 dir = readVector(rest, "DIR");
    // A length up to 1e-6 counts as no direction, so [0, 0, 1e-7] is refused just like exact zero.
    if (!(glm::length(dir) > 1e-6f)) throw ConsoleError("DIR must not be [0, 0, 0]");
    // CommandArgs keeps a view into `rest`, so the string must stay alive and unchanged while
    // `tail` is in use.
    CommandArgs tail(rest);
    float length = std::numeric_limits<float>::infinity();
    if (std::optional<std::string> l = tail.optionalWord()) {
        char* end = nullptr;
        double d = std::strtod(l->c_str(), &end);
        // The end pointer must reach the end of the word, or "5m" would pass as 5. strtod also
        // accepts "inf" and "nan", which the finite check turns away; an unlimited ray comes from
        // leaving LENGTH out.
        if (end != l->c_str() + l->size() || !std::isfinite(d) || d <= 0 || d > 1e9)
            throw ConsoleError("expected a LENGTH above 0 and at most 1e9, got '" + *l + "'");
        length = static_cast<float>(d);
    }
    tail.end();
    RaycastHit hit;
    // A miss prints "-". The hit is read only after raycast has returned true.
    if (!physics(c.world()).raycast(from, dir, &hit, length)) return std::string("-");
    return consoleWord(hit.collider->object().path()) + " " +
           formatConsoleValue(Json::array({hit.point.x, hit.point.y, hit.point.z}));
});

struct KeyName {
    const char* name;
    SDL_Scancode scancode;
};
// Serves both the lookup and the list of names in the error text. A new row makes a name
// acceptable to `key`, but it has an effect only if DesktopInput::handle reacts to that scancode.
const KeyName kKeys[] = {
    {"Escape", SDL_SCANCODE_ESCAPE}, {"Back", SDL_SCANCODE_AC_BACK}, {"Space", SDL_SCANCODE_SPACE},  {"W", SDL_SCANCODE_W},
    {"A", SDL_SCANCODE_A},           {"S", SDL_SCANCODE_S},          {"D", SDL_SCANCODE_D},          {"Up", SDL_SCANCODE_UP},
    {"Down", SDL_SCANCODE_DOWN},     {"Left", SDL_SCANCODE_LEFT},    {"Right", SDL_SCANCODE_RIGHT},  {"Q", SDL_SCANCODE_Q},
    {"E", SDL_SCANCODE_E},           {"F11", SDL_SCANCODE_F11},      {"Enter", SDL_SCANCODE_RETURN},
};

// Compares without regard to case. The length test comes first, so "E" matches neither "Escape"
// nor "Enter". The casts are needed because tolower is undefined for negative char values.
bool sameName(const std::string& a, const char* b) {
    std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

const ConsoleCommandRegistration keyCmd("key", "key NAME | key NAME down | key NAME up", [](Console& c, CommandArgs& a) {
    std::string name = a.word("key name");
    std::optional<std::string> how = a.optionalWord();
    a.end();
    const KeyName* key = nullptr;
    for (const KeyName& k : kKeys)
        if (sameName(name, k.name)) key = &k;
    if (!key) {
        std::string known;
        for (const KeyName& k : kKeys) known += (known.empty() ? "" : ", ") + std::string(k.name);
        throw ConsoleError("unknown key '" + name + "' (keys: " + known + ")");
    }
    // Checked before anything is queued, so a bad third word leaves no half-finished press behind.
    if (how && *how != "down" && *how != "up") throw ConsoleError("expected down or up after the key, got '" + *how + "'");
    // The window's own input when there is one; headless, the same handling fed only from here.
    World& w = c.world();
    DesktopInput* input = w.service<DesktopInput>();
    // The false turns SDL polling off. The service made here stays in the world, so later `key`
    // commands find it and the keys they leave down add up.
    if (!input) input = &w.addService<DesktopInput>(w, false);
    // A bare `key W` queues down and up together, and one processInput call handles both: hotkeys
    // fire, but a direction axis is back at zero when the call ends. To hold a direction, send
    // `key W down`, run some frames, then `key W up`.
    if (!how || *how == "down") input->queueKey(key->scancode, true);
    if (!how || *how == "up") input->queueKey(key->scancode, false);
    return std::string("ok");
});

}  // namespace
}  // namespace glom
