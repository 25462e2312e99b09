// One scene file, read and built by the loader `load NAME` uses: a refused text must leave the
// running scene as it was with one error line naming the file, an accepted one runs a few frames,
// and nothing may crash, hang or read outside the given text. The text goes to the loader
// directly (no file is written): that is what keeps a million inputs within the hour.
//
// Byte mutations alone break the JSON of nearly every input (97 in 100), so the builder and the
// components behind it would see few scenes. The mutator below mostly edits the parsed tree
// instead: components of every registered type with their fields at their defaults, numbers
// pushed to edges, strings swapped for names and paths, elements dropped or copied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/scene/json_reader.h"
#include "engine/scene/world.h"

// libFuzzer's own byte mutator; absent (null) when the target is built to replay inputs.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

constexpr std::string_view kKeeper = R"({"objects": [{"name": "Keeper"}]})";

struct Harness {
    glom::World world;
    Harness() {
        glom::audio::useSilentBackend();
        glom::log().setEcho(false);
        if (!world.loadSceneFromText("Keeper", kKeeper, "Keeper.json")) std::abort();
    }
};

using glom::Json;

// Every component type with its fields at their construction defaults: values of the shape each
// field takes, for the mutator to start from.
const std::vector<std::pair<std::string, Json>>& componentSamples() {
    static const auto samples = [] {
        std::vector<std::pair<std::string, Json>> out;
        auto& registry = glom::TypeRegistry::instance();
        for (const std::string& name : registry.names()) {
            const glom::ComponentType* type = registry.find(name);
            if (!type || !type->create) continue;
            auto component = type->make();
            Json fields = Json::object();
            for (const auto& f : type->fields) {
                if (!f.get) continue;
                try {
                    fields[f.name] = f.get(component.get());
                } catch (const std::exception&) {}
            }
            out.emplace_back(name, std::move(fields));
        }
        return out;
    }();
    return samples;
}

void collect(Json& j, std::vector<Json*>& all) {
    all.push_back(&j);
    if (j.is_structured())
        for (auto& e : j) collect(e, all);
}

Json sampleComponent(std::minstd_rand& rng) {
    const auto& samples = componentSamples();
    const auto& [type, fields] = samples[rng() % samples.size()];
    Json c = {{"type", type}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (rng() % 2) c[it.key()] = it.value();
    return c;
}

Json edgeNumber(const Json& old, std::minstd_rand& rng) {
    static const double edges[] = {0,   -0.0,  1,  -1, 0.5,    1e-9,   1e-30,        3.4e38,       1e39,          -1e39,
                                   1e6, 1e300, 31, 32, 100000, 100001, 2147483647.0, 2147483648.0, -2147483649.0, 4294967296.0};
    const double v = old.is_number() ? old.get<double>() : 0;
    switch (rng() % 4) {
        case 0:
            return static_cast<std::int64_t>(rng() % 64) - 8;
        case 1:
            return v * (static_cast<double>(rng() % 2001) / 1000.0 - 1.0) * 10;
        default:
            return edges[rng() % std::size(edges)];
    }
}

Json someString(const std::vector<Json*>& all, std::minstd_rand& rng) {
    static const char* names[] = {"",     "Keeper",         "A",          "A/B",         "@A",     "../A", "/etc/passwd",
                                  "A\\B", "textures/a.png", "sounds/pop", "Main Camera", "Player", "?",    "\u00e9"};
    switch (rng() % 3) {
        case 0: {
            const auto& samples = componentSamples();
            return samples[rng() % samples.size()].first;
        }
        case 1:
            for (int tries = 0; tries < 8; ++tries)
                if (const Json* j = all[rng() % all.size()]; j->is_string()) return *j;
            [[fallthrough]];
        default:
            return names[rng() % std::size(names)];
    }
}

// One edit of the tree; false when it found nothing to edit.
bool mutateTree(Json& doc, std::minstd_rand& rng) {
    std::vector<Json*> all;
    collect(doc, all);
    Json& n = *all[rng() % all.size()];
    if (rng() % 4 == 0) {
        // A component on some object (a JSON object holding a name or components).
        std::vector<Json*> objects;
        for (Json* j : all)
            if (j->is_object() && (j->contains("name") || j->contains("components"))) objects.push_back(j);
        if (objects.empty()) return false;
        Json& o = *objects[rng() % objects.size()];
        if (!o["components"].is_array()) o["components"] = Json::array();
        o["components"].push_back(sampleComponent(rng));
        return true;
    }
    if (n.is_number()) {
        n = edgeNumber(n, rng);
    } else if (n.is_boolean()) {
        n = !n.get<bool>();
    } else if (n.is_string()) {
        n = someString(all, rng);
    } else if (n.is_array()) {
        if (n.empty() || rng() % 3 == 0)
            n.push_back(rng() % 2 ? Json{{"name", "A"}} : Json(edgeNumber(Json(), rng)));
        else if (rng() % 2)
            n.push_back(Json(n[rng() % n.size()]));
        else
            n.erase(rng() % n.size());
    } else if (n.is_object()) {
        static const char* keys[] = {"name", "tag", "position", "rotation", "scale", "active", "layer", "children"};
        if (!n.empty() && rng() % 3 == 0) {
            auto it = n.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(rng() % n.size()));
            n.erase(it);
        } else if (rng() % 2) {
            n["children"] = Json::array({Json{{"name", "B"}, {"components", Json::array({sampleComponent(rng)})}}});
        } else {
            n[keys[rng() % std::size(keys)]] = edgeNumber(Json(), rng);
        }
    } else {
        n = edgeNumber(Json(), rng);
    }
    return true;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed) {
    std::minstd_rand rng(seed);
    // A quarter of the time, or when the input is no JSON: bytes, for the reader's own faults.
    if (rng() % 4 != 0) {
        try {
            glom::log().setEcho(false);
            Json doc = glom::readJson(std::string_view(reinterpret_cast<const char*>(data), size));
            bool edited = false;
            for (unsigned k = 1 + rng() % 3; k > 0; --k) edited = mutateTree(doc, rng) || edited;
            const std::string text = doc.dump(rng() % 2 ? -1 : 1);
            if (edited && text.size() <= maxSize) {
                std::memcpy(data, text.data(), text.size());
                return text.size();
            }
        } catch (const std::exception&) {}
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness h;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (h.world.loadSceneFromText("Input", text, "Input.json", &error)) {
        // A loaded scene runs a few frames, as it would in the game.
        for (int i = 0; i < 3; ++i) h.world.frame(1.0f / 60);
        if (!h.world.loadSceneFromText("Keeper", kKeeper, "Keeper.json")) std::abort();
    } else {
        // A refused file changed the running scene, or its error does not name the file.
        if (h.world.sceneName() != "Keeper" || !h.world.find("Keeper")) std::abort();
        if (error.rfind("Input.json: ", 0) != 0) std::abort();
    }
    glom::log().clear();
    return 0;
}
