/*
 * Runs text commands against a World and answers each with a single line. Handlers sit in a table
 * keyed by command name; execute reads the first word through CommandArgs, finds the handler and
 * passes it the same CommandArgs, so the handler carries on where the name ended. A handler
 * returns its reply or throws, and execute turns both outcomes into a Result. run repeats this
 * over a stream and counts the failed lines. The built-in handlers take their words and check for
 * leftovers before they act, so a line with an extra word changes nothing.
 */
#include "engine/platform/console.h"
#include "engine/core/component.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <ostream>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"

namespace glom {

// --- the command table ---------------------------------------------------------------------------

namespace {

// The table is a local static, built on first use, so a registration that runs during static
// initialisation finds it ready whatever the order of the source files. std::less<> lets find take
// a string_view without building a string.
std::map<std::string, ConsoleCommand, std::less<>>& commandTable() {
    static std::map<std::string, ConsoleCommand, std::less<>> table;
    return table;
}

}  // namespace

// The name is copied into the command first, because the second use moves it into the key.
// Registering a name again replaces the earlier command.
void registerConsoleCommand(std::string name, std::string usage, Console::Handler handler) {
    ConsoleCommand c{name, std::move(usage), std::move(handler)};
    commandTable()[std::move(name)] = std::move(c);
}

// Lists the commands sorted by name, the map's order. The pointers lead into map nodes, which stay
// where they are when more commands are registered.
std::vector<const ConsoleCommand*> consoleCommands() {
    std::vector<const ConsoleCommand*> out;
    for (auto& [name, c] : commandTable()) out.push_back(&c);
    return out;
}

// Returns null for an unknown name, which execute turns into an error reply. The match is exact,
// including case.
const ConsoleCommand* findConsoleCommand(std::string_view name) {
    auto it = commandTable().find(name);
    return it == commandTable().end() ? nullptr : &it->second;
}

// --- words of a line -----------------------------------------------------------------------------

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Moves pos_ to the next non-blank character or to the end of the line. The readers below call it
// first, so blanks before a word don't matter to them.
void CommandArgs::skipBlanks() {
    while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
}

// Takes the next word and leaves pos_ just behind it, or returns nothing at the end of the line.
// Quotes count only at the start of a word: "a b" in quotes is one word, while x"a b" splits into
// x"a and b".
std::optional<std::string> CommandArgs::optionalWord() {
    skipBlanks();
    if (pos_ >= line_.size()) return std::nullopt;
    if (line_[pos_] == '"') {
        // A JSON string: find its closing quote, skipping escaped characters.
        std::size_t end = pos_ + 1;
        while (end < line_.size() && line_[end] != '"') end += line_[end] == '\\' ? 2 : 1;
        if (end >= line_.size()) throw ConsoleError("unterminated quoted word: " + std::string(line_.substr(pos_)));
        std::string_view quoted = line_.substr(pos_, end + 1 - pos_);
        pos_ = end + 1;
        try {
            return nlohmann::json::parse(quoted).get<std::string>();
        } catch (const std::exception&) {
            throw ConsoleError("bad quoted word: " + std::string(quoted));
        }
    }
    std::size_t start = pos_;
    while (pos_ < line_.size() && !isBlank(line_[pos_])) ++pos_;
    return std::string(line_.substr(start, pos_ - start));
}

// The argument is used just for the error text. A quoted empty word "" counts as present and comes
// back as an empty string.
std::string CommandArgs::word(std::string_view what) {
    std::optional<std::string> w = optionalWord();
    if (!w) throw ConsoleError("missing " + std::string(what));
    return *w;
}

// Takes the remainder of the line as raw text: outer blanks are trimmed, but quotes and escapes
// stay as typed, so it suits JSON and free text. It puts pos_ at the end, so nothing is left for a
// later end() to object to.
std::string CommandArgs::optionalRest() {
    skipBlanks();
    std::size_t end = line_.size();
    while (end > pos_ && isBlank(line_[end - 1])) --end;
    std::string r(line_.substr(pos_, end - pos_));
    pos_ = line_.size();
    return r;
}

// Emptiness is judged on the raw text, so a typed "" is two characters long and passes as a value.
std::string CommandArgs::rest(std::string_view what) {
    std::string r = optionalRest();
    if (r.empty()) throw ConsoleError("missing " + std::string(what));
    return r;
}

bool CommandArgs::atEnd() {
    skipBlanks();
    return pos_ >= line_.size();
}

// Handlers call this after their last word and before any change, so that a stray word stops the
// command. The message quotes all that is left over.
void CommandArgs::end() {
    if (!atEnd()) throw ConsoleError("unexpected '" + optionalRest() + "'");
}

// --- value texts ---------------------------------------------------------------------------------

namespace {

// Spells out the values that JSON numbers can't express; nlohmann's own dump would write null for
// them and hide the difference.
std::string formatNumber(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return formatFloatPrecise(d);
}

}  // namespace

// Builds compact JSON-like text by recursion instead of calling dump on the whole value, so that
// floats at any depth go through formatNumber. An array of 1, true and null reads [1,true,null].
std::string formatConsoleValue(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
            return std::to_string(v.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(v.get<std::uint64_t>());
        case Json::value_t::number_float:
            return formatNumber(v.get<double>());
        case Json::value_t::string:
            // With the replace handler, bytes that aren't valid UTF-8 become the replacement
            // character; the default handler would throw and lose the whole reply.
            return v.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + formatConsoleValue(v[i]);
            return out + "]";
        }
        case Json::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                // Keys are dumped as JSON strings so that quotes and control characters in them
                // are escaped like those in values.
                out += (first ? "" : ",") + Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ":" +
                       formatConsoleValue(it.value());
                first = false;
            }
            return out + "}";
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    // Reached by binary and discarded values, which have no text form here.
    return "null";
}

// Keeps the rule of one output line per command: a line break in a label, log entry or error
// message becomes a visible backslash and letter. execute applies it to replies and errors alike,
// so handlers needn't.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// --- held joysticks ------------------------------------------------------------------------------

namespace {

// Re-applies the console's joystick values in the input step of every frame.
class HeldJoysticks : public Service {
public:
    // Drops entries whose joystick is gone along with any earlier entry for this one, so each
    // joystick is held once, with its newest values.
    void hold(Joystick& j, float h, float v) {
        std::erase_if(held_, [&](const Held& e) { return !e.joystick.get() || e.joystick.get() == &j; });
        held_.push_back(Held{Ref<Joystick>(&j), h, v});
    }
    // Entries with a dead reference are removed first, because the loop below uses get() without a
    // null check.
    void processInput() override {
        std::erase_if(held_, [](const Held& e) { return !e.joystick.get(); });
        for (Held& e : held_) e.joystick.get()->setValues(e.h, e.v);
    }

private:
    // Holds a Ref and not a plain pointer, so that a joystick destroyed between frames shows up as
    // a null get() instead of a dangling address.
    struct Held {
        Ref<Joystick> joystick;
        float h, v;
    };
    std::vector<Held> held_;
};

}  // namespace

// --- the console ---------------------------------------------------------------------------------

Console::Console(World& world, FrameDriver& frames) : world_(world), frames_(frames) {}

// Sets the values at once, so commands before the next frame already see them, and then hands them
// to the service that repeats them. The service is added on first use. Holding 0 0 keeps the
// joystick centred; it doesn't release it.
void Console::holdJoystick(Joystick& joystick, float h, float v) {
    joystick.setValues(h, v);
    HeldJoysticks* held = world_.service<HeldJoysticks>();
    if (!held) held = &world_.addService<HeldJoysticks>();
    held->hold(joystick, h, v);
}

// An empty optional means the line asks for nothing: it is blank or a comment. Otherwise there is
// exactly one Result, whose ok flag tells a reply from an error.
std::optional<Console::Result> Console::execute(std::string_view line) {
    CommandArgs args(line);
    if (args.atEnd()) return std::nullopt;
    // atEnd returned false, so a non-blank character exists and the search can't come back with
    // npos. The set must match isBlank for that to hold.
    std::string_view trimmed = line.substr(line.find_first_not_of(" \t\r\n"));
    if (trimmed.front() == '#') return std::nullopt;
    try {
        // Read inside the try block, because even the command name can be a badly quoted word and
        // throw.
        std::string name = args.word("command");
        const ConsoleCommand* cmd = findConsoleCommand(name);
        if (!cmd) throw ConsoleError("unknown command '" + name + "' (try 'help')");
        // args now stands behind the command name, so the handler's first word() is its first
        // argument.
        return Result{oneLine(cmd->handler(*this, args)), true};
    } catch (const ConsoleError& e) {
        return Result{"error: " + oneLine(e.what()), false};
    } catch (const std::exception& e) {
        // Standard exceptions from the engine or the library end here as an error line too, so one
        // failing command doesn't stop run.
        return Result{"error: " + oneLine(e.what()), false};
    }
}

// Returns the number of lines that failed. The quit test comes before getline, so after a quit
// command the next line stays unread in the stream.
int Console::run(std::istream& in, std::ostream& out) {
    int failures = 0;
    std::string line;
    while (!world_.quitRequested() && std::getline(in, line)) {
        std::optional<Result> r = execute(line);
        // Blank and comment lines print nothing, so a program reading the output must not wait for
        // a reply to them.
        if (!r) continue;
        if (!r->ok) ++failures;
        out << r->line << '\n';
        // Flushed per reply, so that a program driving the console through a pipe gets the answer
        // before it sends its next line.
        out.flush();
    }
    return failures;
}

// --- built-in commands ---------------------------------------------------------------------------

namespace {

// Numbers ----------------------------------------------------------------------------------------
double parseNumber(const std::string& text, std::string_view what) {
    const char* s = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    double d = std::strtod(s, &end);
    // The whole text must be used up: for "1.5x" parsing stops after 3 of 4 characters. Empty text
    // needs its own test, since there end equals the start and the length is 0. isfinite turns
    // away "inf" and "nan", which strtod accepts.
    if (text.empty() || end != s + text.size() || errno == ERANGE || !std::isfinite(d))
        throw ConsoleError("expected " + std::string(what) + ", got '" + text + "'");
    return d;
}

// Both bounds are included. The base is fixed at 10, so "010" is ten and "0x10" is refused, as is
// "5.0" because of its unread tail.
std::int64_t parseInteger(const std::string& text, std::int64_t lo, std::int64_t hi, std::string_view what) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (text.empty() || end != s + text.size() || errno == ERANGE || v < lo || v > hi)
        throw ConsoleError("expected " + std::string(what) + ", got '" + text + "'");
    return v;
}

// Turns a parse failure into a ConsoleError that shows the text as typed, since the caller may
// have lost a quote or bracket.
Json parseJson(const std::string& text) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
        std::string msg = e.what();
        // The prefix is cut only when the message starts with it; otherwise a "] " further inside
        // would take useful text away with it.
        if (auto close = msg.find("] "); msg.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            msg = msg.substr(close + 2);
        throw ConsoleError("not valid JSON: " + text + " (" + msg + ")");
    }
}

// Objects and components -------------------------------------------------------------------------
SceneObject& needObject(World& w, const std::string& path) {
    // Throws instead of returning null, so handlers can use the reference without a test of their
    // own.
    SceneObject* o = w.find(path);
    if (!o) throw ConsoleError("no object at path '" + path + "'");
    return *o;
}

// Finds a component by type name and also makes sure it has a schema, so callers may use type()
// without a null check.
Component& needComponent(SceneObject& o, const std::string& type) {
    Component* c = o.getComponent(type);
    // The message helps to spot a misspelling by listing the live components. Each name brings its
    // own ", " and Transform closes the list, as in "Label, Button, Transform"; with no components
    // it is just "Transform".
    if (!c) {
        std::string have;
        for (auto& e : o.components())
            if (!e->destroyed()) have += std::string(e->typeName()) + ", ";
        throw ConsoleError(o.path() + " has no component " + type + " (it has: " + have + "Transform)");
    }
    if (!c->type()) throw ConsoleError(o.path() + ": component " + type + " has no schema");
    return *c;
}

template <typename T>
T& needWidget(SceneObject& o, const char* what) {
    // Looks the widget up by its C++ type; the text argument serves the error message.
    T* t = o.getComponent<T>();
    if (!t) throw ConsoleError(o.path() + " has no " + what);
    return *t;
}

std::string fieldList(const ComponentType& t) {
    std::string out;
    for (auto& f : t.fields) out += (out.empty() ? "" : ", ") + f.name;
    return out.empty() ? "none" : out;
}

// The Transform pseudo-component.
const char* const kTransformFields = "position, localPosition, rotation, localScale";

// Transform is read through its accessors and not through a schema, so its field names are fixed
// here and must agree with transformSet and kTransformFields.
Json transformGet(Transform& t, const std::string& field) {
    if (field == "position") return Codec<Vec3>::toJson(t.position());
    if (field == "localPosition") return Codec<Vec3>::toJson(t.localPosition());
    if (field == "rotation") {
        // Read back in -180..180, so that a turn past a half reads as the small signed angle it is
        // (scripts compare headings with it).
        Vec3 e = t.eulerAngles();
        // Brings each angle into the range above -180 up to and including 180: 270 becomes -90,
        // 180 stays, and -180 becomes 180, so a half turn has one spelling.
        for (int i = 0; i < 3; ++i) {
            if (e[i] > 180.0f) e[i] -= 360.0f;
            if (e[i] <= -180.0f) e[i] += 360.0f;
        }
        // Angles read back from a quaternion come out as -0 where nothing turned; that sign says
        // nothing about the pose.
        e += Vec3(0.0f);
        return Codec<Vec3>::toJson(e);
    }
    if (field == "localScale") return Codec<Vec3>::toJson(t.localScale());
    throw ConsoleError(std::string("Transform has no field '") + field + "' (fields: " + kTransformFields + ")");
}

void transformSet(World& w, Transform& t, const std::string& field, const Json& value) {
    // The name is checked before the value is decoded, so a misspelled field is reported as such
    // and not as a bad value.
    if (field != "position" && field != "localPosition" && field != "rotation" && field != "localScale")
        throw ConsoleError(std::string("Transform has no field '") + field + "' (fields: " + kTransformFields + ")");
    LiveContext ctx(w);
    ctx.jsonPath = "Transform." + field;
    Vec3 v;
    // Decoded into a local first, so a malformed vector throws before the transform is touched.
    // The scale test below is written as a negation so that a NaN component fails it as well.
    Codec<Vec3>::fromJson(v, value, ctx);
    if (field == "position")
        t.setPosition(v);
    else if (field == "localPosition")
        t.setLocalPosition(v);
    else if (field == "rotation")
        t.setEulerAngles(v);
    else if (!(v.x > 0 && v.y > 0 && v.z > 0))
        throw SchemaError(ctx.jsonPath, "every scale must be above 0");  // as in a scene
    else
        t.setLocalScale(v);
}

// Puts the path in front of the message when there is one, so the reply names the field, for
// instance "Transform.localScale: " and then the reason.
std::string schemaMessage(const SchemaError& e) { return e.path().empty() ? e.what() : e.path() + ": " + e.what(); }

// Tree -------------------------------------------------------------------------------------------
void writeTree(const SceneObject& o, std::string& out) {
    // Writes a name followed by its children in brackets, depth first: A with children B and C,
    // where C holds D, gives A(B, C(D)).
    out += consoleWord(o.name());
    bool first = true;
    for (const SceneObject* c : o.children()) {
        // The bracket opens at the first child that isn't destroyed, so an object whose children
        // are all destroyed prints as a bare name and not with empty brackets.
        if (c->destroyed()) continue;
        out += first ? "(" : ", ";
        first = false;
        writeTree(*c, out);
    }
    if (!first) out += ")";
}

// An empty list gives "-", so the reply is still a visible line.
std::string joinLogLines(const std::vector<Log::Line>& lines) {
    if (lines.empty()) return "-";
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? " | " : "") + Log::render(lines[i]);
    return out;
}

// Strings come back raw, without quotes, unlike strings printed by formatConsoleValue.
std::string storeValueText(const Store::Value& v) {
    switch (v.type) {
        case Store::Type::Int:
            return std::to_string(v.i);
        case Store::Type::Float:
            return formatNumber(v.f);
        case Store::Type::String:
            return v.s;
    }
    return {};
}

using Args = CommandArgs;

// Caps of one line's run: past them a script line is a hang, not a test.
constexpr std::int64_t kMaxConsoleFrames = 1'000'000;
// Ten hours; secondsCmd accepts the bound itself.
constexpr double kMaxConsoleSeconds = 36000;
constexpr double kMaxTimeScale = 100;

// Scenes and time ---------------------------------------------------------------------------------
const ConsoleCommandRegistration loadCmd("load", "load NAME", [](Console& c, Args& a) {
    std::string name = a.word("scene name");
    a.end();
    std::string error;
    // loadScene reports failure by returning false and filling the text, which becomes the error
    // reply.
    if (!c.world().loadScene(name, &error)) throw ConsoleError(error);
    return std::string("ok");
});

const ConsoleCommandRegistration sceneCmd("scene", "scene", [](Console& c, Args& a) {
    a.end();
    const std::string& n = c.world().sceneName();
    return n.empty() ? std::string("-") : n;
});

const ConsoleCommandRegistration framesCmd("frames", "frames N", [](Console& c, Args& a) {
    std::string n = a.word("number of frames");
    a.end();
    // The range is checked before the cast to unsigned, so -1 is refused and doesn't turn into a
    // huge frame count.
    c.frames().runFrames(static_cast<std::uint64_t>(
        parseInteger(n, 0, kMaxConsoleFrames, "a whole number of frames from 0 to " + std::to_string(kMaxConsoleFrames))));
    return std::string("ok");
});

const ConsoleCommandRegistration secondsCmd("seconds", "seconds S", [](Console& c, Args& a) {
    std::string s = a.word("seconds");
    a.end();
    double d = parseNumber(s, "a number of seconds");
    if (d < 0 || d > kMaxConsoleSeconds)
        throw ConsoleError("expected a number of seconds from 0 to " + formatNumber(kMaxConsoleSeconds) + ", got '" + s + "'");
    c.frames().runSeconds(d);
    return std::string("ok");
});

// The reply to quit is still printed, since run looks at quitRequested just before it reads
// another line.
const ConsoleCommandRegistration quitCmd("quit", "quit", [](Console& c, Args& a) {
    a.end();
    c.world().quit();
    return std::string("ok");
});

// Without a value it reports the current scale; with one it sets it. 0 and the upper cap are both
// allowed.
const ConsoleCommandRegistration timescaleCmd("timescale", "timescale [VALUE]", [](Console& c, Args& a) {
    std::optional<std::string> v = a.optionalWord();
    a.end();
    Time& t = c.world().time();
    if (!v) return formatNumber(t.timeScale);
    double d = parseNumber(*v, "a time scale");
    if (d < 0 || d > kMaxTimeScale)
        throw ConsoleError("expected a time scale from 0 to " + formatNumber(kMaxTimeScale) + ", got '" + *v + "'");
    t.timeScale = static_cast<float>(d);
    return std::string("ok");
});

const ConsoleCommandRegistration timeCmd("time", "time", [](Console& c, Args& a) {
    a.end();
    const Time& t = c.world().time();
    // Collected in a JSON object so that numbers are formatted the same way as in get.
    Json j = Json::object();
    j["frameCount"] = t.frameCount;
    j["time"] = t.time;
    j["deltaTime"] = t.deltaTime;
    j["unscaledTime"] = t.unscaledTime;
    j["timeScale"] = t.timeScale;
    return formatConsoleValue(j);
});

// Objects -------------------------------------------------------------------------------------------
const ConsoleCommandRegistration treeCmd("tree", "tree [PATH]", [](Console& c, Args& a) {
    std::optional<std::string> path = a.optionalWord();
    a.end();
    std::string out;
    if (path) {
        writeTree(needObject(c.world(), *path), out);
        return out;
    }
    // Without a path, the live roots are written side by side, separated like siblings but with no
    // bracket around them.
    for (const SceneObject* r : c.world().roots()) {
        if (r->destroyed()) continue;
        if (!out.empty()) out += ", ";
        writeTree(*r, out);
    }
    return out.empty() ? std::string("-") : out;
});

const ConsoleCommandRegistration findCmd("find", "find TAG", [](Console& c, Args& a) {
    std::string tag = a.word("tag");
    a.end();
    std::string out;
    // The paths are separated by spaces, so each passes through consoleWord first. No match gives
    // "-" and is not an error.
    for (SceneObject* o : c.world().findAllWithTag(tag)) out += (out.empty() ? "" : " ") + consoleWord(o->path());
    return out.empty() ? std::string("-") : out;
});

const ConsoleCommandRegistration activeCmd("active", "active PATH", [](Console& c, Args& a) {
    std::string path = a.word("object path");
    a.end();
    return std::string(needObject(c.world(), path).activeInHierarchy() ? "true" : "false");
});

// Fields and operations -------------------------------------------------------------------------------
const ConsoleCommandRegistration getCmd("get", "get PATH COMPONENT FIELD", [](Console& c, Args& a) {
    std::string path = a.word("object path");
    std::string comp = a.word("component type");
    std::string field = a.word("field name");
    a.end();
    SceneObject& o = needObject(c.world(), path);
    // Handled before needComponent, because Transform takes its fields from the functions above
    // and not from a component schema.
    if (comp == "Transform") return formatConsoleValue(transformGet(o.transform(), field));
    Component& cmp = needComponent(o, comp);
    // A schema field comes before the built-in "enabled", so a component that declares its own
    // field of that name shows that one. setCmd keeps the same order.
    if (const FieldInfo* f = cmp.type()->field(field)) return formatConsoleValue(f->get(&cmp));
    if (field == "enabled") return std::string(cmp.enabled() ? "true" : "false");
    throw ConsoleError("component " + comp + " has no field '" + field + "' (fields: " + fieldList(*cmp.type()) + ")");
});

const ConsoleCommandRegistration setCmd("set", "set PATH COMPONENT FIELD JSON", [](Console& c, Args& a) {
    std::string path = a.word("object path");
    std::string comp = a.word("component type");
    std::string field = a.word("field name");
    // Everything after the field name is taken raw as JSON, so an object or a string with blanks
    // needs no extra quoting. It is parsed before the object is looked up, so bad JSON is reported
    // first.
    Json value = parseJson(a.rest("JSON value"));
    SceneObject& o = needObject(c.world(), path);
    try {
        if (comp == "Transform") {
            transformSet(c.world(), o.transform(), field, value);
            return std::string("ok");
        }
        Component& cmp = needComponent(o, comp);
        const FieldInfo* f = cmp.type()->field(field);
        if (!f && field == "enabled") {
            // The type is tested by hand because this switch is not a schema field and gets no
            // schema check.
            if (!value.is_boolean()) throw ConsoleError(comp + ".enabled: expected true or false");
            cmp.setEnabled(value.get<bool>());
            return std::string("ok");
        }
        if (!f)
            throw ConsoleError("component " + comp + " has no field '" + field + "' (fields: " + fieldList(*cmp.type()) + ")");
        // Arrays and records are read element by element into the field itself: a bad element
        // must not leave half a list behind, so the old value goes back on failure.
        Json before = f->get(&cmp);
        LiveContext ctx(c.world());
        // The path is the prefix that a SchemaError carries back to the caller.
        ctx.jsonPath = comp + "." + field;
        try {
            f->set(&cmp, value, ctx);
        } catch (...) {
            // The old value is put back through a context of its own, apart from the one the
            // failed read was using.
            LiveContext restore(c.world());
            try {
                f->set(&cmp, before, restore);
            } catch (const std::exception&) {
                // A reference whose target has gone since cannot be restored; it stays empty.
            }
            // Rethrows the failure of the new value, whatever happened to the restore, so the
            // reply names the real cause.
            throw;
        }
        return std::string("ok");
    } catch (const SchemaError& e) {
        throw ConsoleError(schemaMessage(e));
    }
});

const ConsoleCommandRegistration callCmd("call", "call PATH COMPONENT OPERATION [JSON-ARG]", [](Console& c, Args& a) {
    std::string path = a.word("object path");
    std::string comp = a.word("component type");
    std::string opName = a.word("operation name");
    std::string argText = a.optionalRest();
    // Keeps "no argument" apart from a JSON null that was typed: the first reaches the operation
    // as a null pointer, the second as a JSON value.
    std::optional<Json> arg;
    if (!argText.empty()) arg = parseJson(argText);
    SceneObject& o = needObject(c.world(), path);
    Component& cmp = needComponent(o, comp);
    const OperationInfo* op = cmp.type()->operation(opName);
    if (!op) {
        std::string ops;
        for (auto& e : cmp.type()->operations) ops += (ops.empty() ? "" : ", ") + e.name;
        throw ConsoleError("component " + comp + " has no operation '" + opName +
                           "' (operations: " + (ops.empty() ? "none" : ops) + ")");
    }
    // Refuses a surplus argument here. A missing one is passed on as null, and the operation
    // decides what to do with it.
    if (arg && !op->takesArgument) throw ConsoleError(comp + "." + opName + " takes no argument");
    // As a button would: the operation runs as a callback of its component, and a failure inside
    // it is logged with the object, component and operation, and the game goes on.
    LiveContext ctx(c.world());
    ctx.jsonPath = comp + "." + opName + " argument";
    try {
        op->call(cmp, arg ? &*arg : nullptr, &ctx);
    } catch (const SchemaError& e) {
        // A SchemaError goes back as a plain error reply and isn't reported to the world as a
        // component failure.
        throw ConsoleError(schemaMessage(e));
    } catch (const std::exception& e) {
        // Other failures go to the world as well as into the reply, so the line also counts as
        // failed in run.
        c.world().reportFailure(cmp, opName.c_str(), e.what());
        throw ConsoleError(o.path() + " (" + comp + "): " + opName + ": " + e.what());
    }
    return std::string("ok");
});

// Widgets -------------------------------------------------------------------------------------------
const ConsoleCommandRegistration textCmd("text", "text PATH", [](Console& c, Args& a) {
    std::string path = a.word("object path");
    a.end();
    // The text is returned as it is; execute escapes the line breaks in it.
    return needWidget<Label>(needObject(c.world(), path), "Label").text();
});

const ConsoleCommandRegistration clickCmd("click", "click PATH", [](Console& c, Args& a) {
    std::string path = a.word("object path");
    a.end();
    Button& b = needWidget<Button>(needObject(c.world(), path), "Button");
    // A button that can't be clicked is an answer and not an error: the line is ok and run doesn't
    // count it.
    return std::string(b.click() ? "clicked" : "not interactable");
});

const ConsoleCommandRegistration joystickCmd("joystick", "joystick PATH H V", [](Console& c, Args& a) {
    std::string path = a.word("object path");
    std::string h = a.word("horizontal value");
    std::string v = a.word("vertical value");
    a.end();
    Joystick& j = needWidget<Joystick>(needObject(c.world(), path), "Joystick");
    // The values stay in force on later frames, until another joystick command for the same widget
    // replaces them.
    c.holdJoystick(j, static_cast<float>(parseNumber(h, "a horizontal value in [-1, 1]")),
                   static_cast<float>(parseNumber(v, "a vertical value in [-1, 1]")));
    return std::string("ok");
});

// Statics and the store ------------------------------------------------------------------------------
const ConsoleCommandRegistration staticCmd("static", "static NAME [JSON]", [](Console& c, Args& a) {
    std::string name = a.word("static name");
    std::string valueText = a.optionalRest();
    Statics& s = Statics::instance();
    // Checked for reading and writing alike, so an unknown name is reported before the value is
    // parsed.
    if (!s.has(name)) throw ConsoleError("no static '" + name + "'");
    // Tests the raw text, so typing "" as the value is a write of an empty string and not a read.
    if (valueText.empty()) return formatConsoleValue(s.get(name));
    Json value = parseJson(valueText);
    LiveContext ctx(c.world());
    ctx.jsonPath = name;
    try {
        s.set(name, value, ctx);
    } catch (const SchemaError& e) {
        throw ConsoleError(schemaMessage(e));
    }
    return std::string("ok");
});

const ConsoleCommandRegistration storeCmd(
    "store", "store get KEY | type KEY | has KEY | set KEY int|float|string VALUE | delete KEY | clear | save",
    [](Console& c, Args& a) {
        Store& st = c.world().store();
        std::string sub = a.word("store command (get, type, has, set, delete, clear, save)");
        if (sub == "get") {
            std::string key = a.word("key");
            a.end();
            std::optional<Store::Value> v = st.get(key);
            // A stored string "absent" would read the same as a missing key here; type and has
            // tell the two apart.
            return v ? storeValueText(*v) : std::string("absent");
        }
        if (sub == "type") {
            std::string key = a.word("key");
            a.end();
            std::optional<Store::Value> v = st.get(key);
            if (!v) return std::string("absent");
            switch (v->type) {
                case Store::Type::Int:
                    return std::string("int");
                case Store::Type::Float:
                    return std::string("float");
                case Store::Type::String:
                    return std::string("string");
            }
            return std::string("absent");
        }
        if (sub == "has") {
            std::string key = a.word("key");
            a.end();
            return std::string(st.has(key) ? "true" : "false");
        }
        if (sub == "set") {
            std::string key = a.word("key");
            std::string type = a.word("value type (int, float or string)");
            if (type == "int") {
                std::string v = a.word("integer value");
                a.end();
                // The bounds are those of the target type, so the narrowing cast keeps the value:
                // 2147483647 passes and 2147483648 is refused.
                st.setInt(key,
                          static_cast<std::int32_t>(parseInteger(v, std::numeric_limits<std::int32_t>::min(),
                                                                 std::numeric_limits<std::int32_t>::max(), "a 32-bit integer")));
            } else if (type == "float") {
                std::string v = a.word("float value");
                a.end();
                // Converting a double beyond float's range is undefined in C++, so a value such as
                // 1e39 must be refused before the cast.
                double d = parseNumber(v, "a number");
                if (std::fabs(d) > std::numeric_limits<float>::max())
                    throw ConsoleError("expected a number within a 32-bit float's range (at most 3.4e38 in size), got '" + v +
                                       "'");
                st.setFloat(key, static_cast<float>(d));
            } else if (type == "string") {
                // Takes the rest of the line raw, so typed quotes are stored too and blanks inside
                // need none. Nothing typed stores an empty string. No end() is needed, as the
                // whole line is used up.
                st.setString(key, a.optionalRest());
            } else {
                throw ConsoleError("expected a value type int, float or string, got '" + type + "'");
            }
            return std::string("ok");
        }
        if (sub == "delete") {
            std::string key = a.word("key");
            a.end();
            st.deleteKey(key);
            return std::string("ok");
        }
        if (sub == "clear") {
            // The leftover check comes first, so "clear KEY", perhaps meant as a delete, fails
            // without wiping the store.
            a.end();
            st.deleteAll();
            return std::string("ok");
        }
        if (sub == "save") {
            a.end();
            std::string error;
            if (!st.save(&error)) throw ConsoleError(error);
            return std::string("ok");
        }
        throw ConsoleError("unknown store command '" + sub + "' (get, type, has, set, delete, clear, save)");
    });

// Log, clock, culture ---------------------------------------------------------------------------------
const ConsoleCommandRegistration logCmd("log", "log [all]", [](Console&, Args& a) {
    // Both forms join their entries with " | " on one line and answer "-" when there are none.
    std::optional<std::string> w = a.optionalWord();
    a.end();
    if (!w) return joinLogLines(log().takeNew());
    if (*w == "all") return joinLogLines(log().lines());
    throw ConsoleError("unexpected '" + *w + "' (log, or log all)");
});

const ConsoleCommandRegistration clockCmd("clock", "clock [set YYYY-MM-DDTHH:MM:SS | advance SECONDS]", [](Console&, Args& a) {
    std::optional<std::string> sub = a.optionalWord();
    // No end() is needed here: a missing first word already means that the line is finished.
    if (!sub) return formatIso(clock().now());
    if (*sub == "set") {
        std::string t = a.word("date and time YYYY-MM-DDTHH:MM:SS");
        a.end();
        // The text is parsed in full before the clock changes, so a malformed date leaves the
        // clock as it was.
        std::optional<DateTime> dt = parseIso(t);
        if (!dt) throw ConsoleError("expected a date and time YYYY-MM-DDTHH:MM:SS, got '" + t + "'");
        clock().set(*dt);
        return std::string("ok");
    }
    if (*sub == "advance") {
        std::string s = a.word("seconds");
        a.end();
        double d = parseNumber(s, "a number of seconds");
        // The clock reads years 1 to 9999; a move past them has no date to show.
        static const long long first = toSeconds(DateTime{1, 1, 1, 0, 0, 0});
        static const long long last = toSeconds(DateTime{9999, 12, 31, 23, 59, 59});
        // Added up as a double, so a huge number of seconds can't overflow an integer before the
        // range test. With the clock at 9999-12-31T23:59:59, advancing by 0 passes and by 1 is
        // refused; negative seconds move it back.
        double at = static_cast<double>(toSeconds(clock().now())) + d;
        if (!(at >= static_cast<double>(first) && at <= static_cast<double>(last)))
            throw ConsoleError("expected seconds that keep the clock within the years 1 to 9999, got '" + s + "'");
        clock().advance(d);
        return std::string("ok");
    }
    throw ConsoleError("unknown clock command '" + *sub + "' (clock, clock set, clock advance)");
});

const ConsoleCommandRegistration cultureCmd("culture", "culture [NAME]", [](Console&, Args& a) {
    std::optional<std::string> name = a.optionalWord();
    a.end();
    if (!name) return currentCulture().name;
    const Culture* cu = findCulture(*name);
    // The clock and culture are reached through free functions and not through the world, so these
    // commands need no Console. An unknown name is answered with the list of known ones.
    if (!cu) {
        std::string known;
        for (const Culture& k : cultures()) known += (known.empty() ? "" : ", ") + k.name;
        throw ConsoleError("unknown culture '" + *name + "' (known: " + known + ")");
    }
    setCurrentCulture(*cu);
    return std::string("ok");
});

const ConsoleCommandRegistration schemaCmd("schema", "schema [TYPE]", [](Console&, Args& a) {
    std::optional<std::string> name = a.optionalWord();
    a.end();
    TypeRegistry& reg = TypeRegistry::instance();
    std::string out;
    if (!name) {
        // Without a type, the registered type names are listed, separated by spaces.
        for (const std::string& n : reg.names()) out += (out.empty() ? "" : " ") + n;
        return out;
    }
    const ComponentType* t = reg.find(*name);
    if (!t) throw ConsoleError("unknown component type '" + *name + "'");
    out = "fields:";
    // Each entry ends in a comma and the last one is taken off afterwards. That happens only when
    // there were entries, since otherwise pop_back would eat the colon of "fields:". One field and
    // one operation could read "fields: speed (float) | operations: stop".
    for (const FieldInfo& f : t->fields) out += " " + f.name + " (" + f.typeName + "),";
    if (!t->fields.empty()) out.pop_back();
    out += " | operations:";
    for (const OperationInfo& o : t->operations) out += " " + o.name + (o.takesArgument ? "(" + o.argumentType + ")" : "") + ",";
    if (!t->operations.empty()) out.pop_back();
    return out;
});

const ConsoleCommandRegistration helpCmd("help", "help", [](Console&, Args& a) {
    a.end();
    std::string out;
    // The usages come in name order from the table, so a newly registered command appears here
    // without any change.
    for (const ConsoleCommand* cmd : consoleCommands()) out += (out.empty() ? "" : " | ") + cmd->usage;
    return out;
});

}  // namespace

}  // namespace glom
