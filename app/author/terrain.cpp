// `glom-author terrain`: runs a terrain generator of a scene on the scene's terrain, as a level
// designer would in an editor, and writes the scene and its terrain file back.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/author/commands.h"
#include "app/author/scene_json.h"
#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/scene/json_reader.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_preview.h"

namespace glom::author {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Works on two views of one scene: the JSON document that is written back, and the staged objects
// built from it in a temporary world. terrainCommand turns exceptions into exit codes around run,
// which parses the arguments, builds the scene and branches on the action. preview only reads the
// terrain, place edits only positions in the JSON, while generate and clear change the staged
// component and then copy its fields into the JSON. An object path is therefore looked up by
// findStaged on the one side and findJsonObject on the other. Scene and terrain files are replaced
// only after the action has succeeded.
const char* kUsage =
    "usage: glom-author terrain SCENE.json --object PATH --component TYPE [--set FIELD=VALUE ...] generate|clear "
    "[--preview FILE.png]\n"
    "       glom-author terrain SCENE.json preview --out FILE.png [--pixels N]\n"
    "       glom-author terrain SCENE.json --object PATH place\n";

// Thrown when the scene, a file or the generator is at fault. Mistakes on the command line throw
// std::invalid_argument instead, which terrainCommand answers with the usage text and a different
// exit code.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Paths among the scene's objects as they were read (not live): "Parent/Child", "@Template/Child".
SceneObject* findStaged(const StagedScene& s, std::string_view path) {
    bool tmpl = !path.empty() && path.front() == '@';
    if (tmpl) path.remove_prefix(1);
    const std::vector<SceneObject*>& roots = tmpl ? s.templates : s.roots;
    std::size_t slash = path.find('/');
    SceneObject* cur = nullptr;
    // Among roots of the same name the first one wins. Without a slash, substr(0, npos) is the
    // whole path.
    for (SceneObject* r : roots)
        if (r->name() == path.substr(0, slash)) {
            cur = r;
            break;
        }
    // Each turn drops the part already matched and looks up the next one: for "Hills/Rock/Moss"
    // the root Hills is found first, then path becomes "Rock/Moss" and finally "Moss". A missing
    // child makes cur null, which ends the walk and is returned as not found.
    while (cur && slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
        slash = path.find('/');
        cur = cur->child(path.substr(0, slash));
    }
    return cur;
}

// Lets --set values and the invoked operation refer to objects by path, resolved among the staged
// objects. It holds references only, so the world and the staged scene must outlive it.
class StagedContext : public ValueContext {
public:
    StagedContext(World& w, const StagedScene& s) : world_(w), staged_(s) {}
    SceneObject* findObject(std::string_view path) override { return findStaged(staged_, path); }
    // Runs at once, since the context is made after the whole scene has been built and there is no
    // later object to wait for.
    void defer(std::function<void()> resolve) override { resolve(); }
    World* world() override { return &world_; }

private:
    World& world_;
    const StagedScene& staged_;
};

// The JSON of the object at `path` in the scene document, for writing the settings back.
Json* findJsonObject(Json& doc, const std::string& path) {
    bool tmpl = !path.empty() && path[0] == '@';
    std::string rest = tmpl ? path.substr(1) : path;
    // contains is asked first because operator[] on a non-const document would insert a missing
    // key, and the document is later written to disk.
    Json* list = doc.contains(tmpl ? "templates" : "objects") ? &doc[tmpl ? "templates" : "objects"] : nullptr;
    Json* found = nullptr;
    std::stringstream ss(rest);
    std::string name;
    // Descends one name per turn, with list as the array to search next. An object without
    // "children" leaves list null, so a further name in the path returns null. The result points
    // into doc and stays valid only while the arrays around it are not resized.
    while (std::getline(ss, name, '/')) {
        if (!list || !list->is_array()) return nullptr;
        found = nullptr;
        for (Json& o : *list)
            if (o.is_object() && o.value("name", "") == name) {
                found = &o;
                break;
            }
        if (!found) return nullptr;
        list = found->contains("children") ? &(*found)["children"] : nullptr;
    }
    return found;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw Failure(p.string() + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void describeTerrain(const TerrainData& d) {
    Vec3 s = d.size();
    std::printf(
        "terrain: %g x %g x %g world units, heightmap %d samples a side, alphamap %d cells a side with %d layer(s), "
        "detail %d cells a side with %zu grass kind(s), %zu tree kind(s), %zu tree(s)\n",
        s.x, s.y, s.z, d.heightmapResolution(), d.alphamapResolution(), d.alphamapLayers(), d.detailWidth(),
        d.detailPrototypes().size(), d.treePrototypes().size(), d.treeInstances().size());
    // The starting values lie outside the range of heights, so the first sample replaces both.
    // Samples are fractions of the terrain's vertical size: 0.25 on a terrain 40 units high prints
    // as 10.
    float lo = 1e30f, hi = -1e30f;
    for (float h : d.heights()) lo = std::min(lo, h), hi = std::max(hi, h);
    if (!d.heights().empty()) std::printf("heights: %g to %g world units\n", lo * s.y, hi * s.y);
}

// Serves both the preview action and the --preview option of generate and clear. A picture that
// cannot be written ends the command with a Failure.
void writePreview(const TerrainData& d, const std::string& out, int pixels) {
    std::string err;
    TerrainPicture pic = renderTerrainPreview(d, pixels, GLOM_ASSETS_DIR);
    if (!writeTerrainPreview(pic, out, &err)) throw Failure(err);
    std::printf("preview: %s (%d x %d)\n", out.c_str(), pic.width, pic.height);
}

// Settings are single-precision: written as the shortest text that reads back as the same
// float (0.3, not 0.30000001192092896).
Json shortFloats(Json v) {
    // The value goes through text: the float is formatted in its shortest form and parsed again,
    // so the JSON holds the double nearest to 0.3 and dumps as 0.3. Integers, strings and booleans
    // pass through unchanged.
    if (v.is_number_float()) return Json::parse(fmt::format("{}", v.get<float>()));
    if (v.is_array() || v.is_object())
        for (auto& e : v) e = shortFloats(e);
    return v;
}

void writeFileAtomically(const fs::path& path, const std::string& text) {
    fs::path tmp = path;
    // Appends to the whole name, level.json becoming level.json.tmp, so the temporary lies in the
    // target's own folder and the rename does not have to cross file systems.
    tmp += ".tmp";
    {
        // The enclosing block closes the stream before the rename below.
        std::ofstream f(tmp);
        f << text;
        if (!f) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw Failure(tmp.string() + ": cannot be written");
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Failure(path.string() + ": cannot be replaced (" + ec.message() + ")");
    }
}

Vec3 jsonVec(const Json& o, const char* key, Vec3 fallback) {
    if (!o.contains(key)) return fallback;
    const Json& v = o[key];
    // A single number stands for all three axes, so "scale": 2 reads as (2, 2, 2). An array of
    // another length, or another type, gives the fallback.
    if (v.is_number()) return Vec3(v.get<float>());
    if (v.is_array() && v.size() == 3) return Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    return fallback;
}

// Lifts the object by the terrain's height under it, or, for a group (no components),
// every child. An object on a slope takes the lowest point under its footprint, so it sits
// a little into the hill rather than hanging over the valley side.
int placeOnTerrain(Json& o, Vec3 parentOffset, const Terrain& terrain) {
    Vec3 pos = jsonVec(o, "position", Vec3(0));
    bool group = !o.contains("components") || o["components"].empty();
    if (group) {
        // Offsets are only added up on the way down, which gives a child's place only if the group
        // neither scales nor rotates it. The exception leaves the scene file as it was, because
        // run writes it after the whole tree is done.
        if (jsonVec(o, "scale", Vec3(1)) != Vec3(1) || jsonVec(o, "rotation", Vec3(0)) != Vec3(0))
            throw Failure("group '" + o.value("name", "") + "' is scaled or rotated: place its objects one by one");
        int n = 0;
        if (o.contains("children"))
            for (Json& c : o["children"]) n += placeOnTerrain(c, parentOffset + pos, terrain);
        return n;
    }
    // Counts as zero objects placed, and its position stays as it is.
    for (const Json& c : o["components"])
        if (c.value("type", "") == "Terrain") return 0;  // the ground itself
    Vec3 world = parentOffset + pos;
    // The footprint is taken as a box of the object's scale around its position: scale (4, 1, 2)
    // gives corners 2 units away in x and 1 in z. Rotation is not considered. The cap of 3 units
    // keeps a large object from being sunk to a distant low point: scale 20 would reach 10 units
    // out, but is sampled at 3.
    Vec3 half = glm::abs(jsonVec(o, "scale", Vec3(1))) * 0.5f;
    half = glm::min(half, Vec3(3));
    // Five samples decide: the centre here and the four corners below.
    float lowest = terrain.sampleHeight(world);
    for (Vec2 d : {Vec2(1, 1), Vec2(1, -1), Vec2(-1, 1), Vec2(-1, -1)})
        lowest = std::min(lowest, terrain.sampleHeight(world + Vec3(d.x * half.x, 0, d.y * half.z)));
    // The height is added to the y in the file, which so acts as the distance above the ground: y
    // 0.5 over a lowest point of 3 becomes 3.5. Placing the same object again would add the height
    // again. Children of an object with components are not visited, as their positions are
    // relative to it and they move along.
    pos.y += lowest;
    o["position"] = vec(pos);
    return 1;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    fs::path scenePath = args[0];
    std::string objectPath, componentType, action, previewOut, out;
    int pixels = 768;
    std::vector<std::pair<std::string, std::string>> sets;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Takes the argument after the option and moves i onto it, so the loop does not read the
        // value as an option of its own.
        auto value = [&](const char* flag) -> std::string {
            if (i + 1 >= args.size()) throw std::invalid_argument(std::string(flag) + " needs a value");
            return args[++i];
        };
        const std::string& a = args[i];
        if (a == "--object")
            objectPath = value("--object");
        else if (a == "--component")
            componentType = value("--component");
        else if (a == "--preview")
            previewOut = value("--preview");
        else if (a == "--out")
            out = value("--out");
        else if (a == "--pixels") {
            std::string v = value("--pixels");
            std::size_t used = 0;
            try {
                pixels = std::stoi(v, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // stoi stops at the first character that is no digit, so the count of characters used
            // must match the length: "512px" uses 3 of 5 and is refused.
            if (used != v.size() || pixels < 16 || pixels > 4096)
                throw std::invalid_argument("--pixels needs a whole number from 16 to 4096, not '" + v + "'");
        } else if (a == "--set") {
            std::string s = value("--set");
            // Splits at the first equals sign, so the value may contain more of them: "a=b=c" sets
            // a to "b=c". An empty value is allowed, an empty field name is not.
            std::size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0) throw std::invalid_argument("--set needs FIELD=VALUE, not '" + s + "'");
            sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (a == "generate" || a == "clear" || a == "preview" || a == "place") {
            if (!action.empty())
                throw std::invalid_argument("one of generate, clear, preview or place, not both '" + action + "' and '" + a +
                                            "'");
            action = a;
        } else {
            throw std::invalid_argument("unknown option '" + a + "'");
        }
    }
    // These checks come before any file is opened, so an incomplete command line costs nothing and
    // is answered with the usage text.
    if (action.empty()) throw std::invalid_argument("say generate, clear, preview or place");
    if (action == "place" && objectPath.empty()) throw std::invalid_argument("place needs --object PATH");
    if (action == "preview" && out.empty()) throw std::invalid_argument("preview needs --out FILE.png");
    if ((action == "generate" || action == "clear") && (objectPath.empty() || componentType.empty()))
        throw std::invalid_argument(action + " needs --object PATH and --component TYPE");

    const std::string label = scenePath.string();
    Json doc;
    try {
        doc = readJson(readFile(scenePath));
    } catch (const Json::parse_error& e) {
        throw Failure(label + ": not valid JSON: " + e.what());
    }
    // A bare file name has no parent path; the current folder is used for it.
    fs::path folder = scenePath.has_parent_path() ? scenePath.parent_path() : fs::path(".");
    World world;
    world.addSceneFolder(folder);
    setTerrainFilesMayBeNew(true, folder);
    StagedScene staged;
    std::string err;
    bool built = buildSceneFromJson(world, doc, label, staged, err);
    // Switched off before the result is examined, so a scene that fails to build does not leave it
    // on.
    setTerrainFilesMayBeNew(false);
    if (!built) throw Failure(err);
    // The staged objects belong to the world until it goes: freed with it.
    struct Discard {
        World& w;
        StagedScene& s;
        ~Discard() {
            for (SceneObject* o : s.roots) w.destroyImmediate(*o);
            for (SceneObject* o : s.templates) w.destroyImmediate(*o);
        }
    } discard{world, staged};

    Terrain* terrain = activeTerrain(world);
    if (!terrain) throw Failure(label + ": the scene has no terrain (an object with a Terrain component)");
    // Checked for all actions, and ahead of generating, which would otherwise have no file to
    // write its result to.
    if (terrain->terrainData.file.empty())
        throw Failure(label + ": " + terrain->object().path() + " (Terrain): terrainData names no terrain file");

    if (action == "preview") {
        describeTerrain(terrain->data());
        writePreview(terrain->data(), out, pixels);
        return 0;
    }

    if (action == "place") {
        Json* target = findJsonObject(doc, objectPath);
        if (!target) throw Failure(label + ": no object at path '" + objectPath + "'");
        // Only doc is changed here; the staged objects keep their old positions and the terrain
        // file is not written.
        int placed = placeOnTerrain(*target, Vec3(0), *terrain);
        // dump without an indent writes the document on one line, and nlohmann::json keeps object
        // keys sorted, so the layout and key order of the file read are not kept.
        writeFileAtomically(scenePath, doc.dump() + "\n");
        std::printf("placed %d object(s) under %s on the terrain\nwrote %s\n", placed, objectPath.c_str(),
                    scenePath.string().c_str());
        return 0;
    }

    SceneObject* obj = findStaged(staged, objectPath);
    if (!obj) throw Failure(label + ": no object at path '" + objectPath + "'");
    Component* comp = nullptr;
    for (auto& c : obj->components())
        if (c->typeName() == componentType) comp = c.get();
    if (!comp) throw Failure(label + ": object '" + objectPath + "' has no " + componentType + " component");
    const ComponentType* type = comp->type();

    StagedContext ctx(world, staged);
    // Fields are set in the order given, before the operation runs, so it works with the new
    // values and a repeated field keeps the last one.
    for (auto& [field, text] : sets) {
        const FieldInfo* f = type->field(field);
        if (!f) throw Failure(label + ": " + objectPath + " (" + componentType + "): no field '" + field + "'");
        // The text is tried as JSON without exceptions: 5 becomes a number, [1,2] an array and
        // rock, which does not parse, a string. A string that looks like a number needs its own
        // quotes, as in "5".
        Json v = Json::parse(text, nullptr, false);
        if (v.is_discarded()) v = text;  // a bare word is a string
        ctx.jsonPath = objectPath + "." + componentType + "." + field;
        try {
            f->set(comp, v, ctx);
        } catch (const SchemaError& e) {
            throw Failure(label + ": " + e.path() + ": " + e.what());
        }
        // Prints what the component holds after the set, read back through the field, rather than
        // the text typed.
        std::printf("%s.%s = %s\n", componentType.c_str(), field.c_str(), shortFloats(f->get(comp)).dump().c_str());
    }

    const std::string op = action == "generate" ? "Generate" : "Clear";
    // Remembers where the log stands, so that only lines added by the operation are printed below.
    // They have to be printed here because terrainCommand turns the log's echo off.
    std::size_t logStart = log().lines().size();
    try {
        type->invoke(*comp, op, nullptr, &ctx);
    } catch (const std::exception& e) {
        throw Failure(label + ": " + objectPath + " (" + componentType + "): " + op + " failed: " + e.what());
    }
    std::printf("%s.%s on %s\n", componentType.c_str(), op.c_str(), objectPath.c_str());
    for (std::size_t i = logStart; i < log().lines().size(); ++i) std::printf("log: %s\n", Log::render(log().lines()[i]).c_str());
    describeTerrain(terrain->data());

    // The component's settings go back into the scene as the command left them (a randomised
    // offset, a cleared list); settings at their defaults stay out of the file.
    Json* objJson = findJsonObject(doc, objectPath);
    if (!objJson || !objJson->contains("components"))
        throw Failure(label + ": cannot find '" + objectPath + "' in the file to write it back");
    Json* compJson = nullptr;
    for (Json& c : (*objJson)["components"])
        if (c.value("type", "") == componentType) {
            compJson = &c;
            break;
        }
    if (!compJson) throw Failure(label + ": cannot find " + componentType + " on '" + objectPath + "' in the file");
    // A freshly made component supplies the default values to compare with.
    auto defaults = type->make();
    for (const FieldInfo& f : type->fields) {
        Json now = shortFloats(f.get(comp));
        // A field already in the file is updated even if its value is back at the default;
        // otherwise the old value would be read again next time. Other keys of the component are
        // left alone.
        if (compJson->contains(f.name) || now != f.get(defaults.get())) (*compJson)[f.name] = now;
    }

    // Both files through temporaries, renamed only once both are written.
    fs::path terrainFile = terrain->terrainData.resolved;
    fs::path sceneTmp = scenePath;
    sceneTmp += ".tmp";
    fs::path terrainTmp = terrainFile;
    terrainTmp += ".tmp";
    {
        std::ofstream f(sceneTmp);
        f << doc.dump() << "\n";
        if (!f) {
            std::error_code ec;
            fs::remove(sceneTmp, ec);
            throw Failure(sceneTmp.string() + ": cannot be written");
        }
    }
    // Encoded from the terrain in memory, which the operation has just changed.
    std::vector<std::uint8_t> bytes = encodeTerrain(terrain->data());
    {
        std::ofstream f(terrainTmp, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            std::error_code ec;
            fs::remove(sceneTmp, ec);
            fs::remove(terrainTmp, ec);
            throw Failure(terrainTmp.string() + ": cannot be written");
        }
    }
    std::error_code ec;
    // The terrain goes first, and the scene is replaced only if that worked: when the first rename
    // fails, both originals are still in place.
    fs::rename(terrainTmp, terrainFile, ec);
    if (!ec) fs::rename(sceneTmp, scenePath, ec);
    if (ec) {
        fs::remove(sceneTmp, ec);
        fs::remove(terrainTmp, ec);
        throw Failure(label + ": cannot replace the files (" + ec.message() + ")");
    }
    std::printf("wrote %s and %s (%zu bytes)\n", scenePath.string().c_str(), terrainFile.string().c_str(), bytes.size());
    // Comes last, so a picture that cannot be written makes the command fail although scene and
    // terrain have already been replaced.
    if (!previewOut.empty()) writePreview(terrain->data(), previewOut, pixels);
    return 0;
}

}  // namespace

// Returns 0 on success, 2 for a bad command line and 1 for other failures. std::invalid_argument
// has to be caught first, since it is itself a std::exception.
int terrainCommand(const std::vector<std::string>& args) {
    log().setEcho(false);
    try {
        return run(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "glom-author terrain: %s\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glom-author terrain: %s\n", e.what());
        return 1;
    }
}

}  // namespace glom::author
