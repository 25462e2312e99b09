#include "engine/scene/scene_file.h"
#include "engine/core/component.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/core/memory.h"
#include "engine/core/schema_json.h"
#include "engine/scene/json_reader.h"
#include "engine/scene/scene_access.h"
#include "engine/scene/world.h"

namespace glom {

namespace {

std::map<std::string, SectionReader>& sectionReaders() {
    static std::map<std::string, SectionReader> r;
    return r;
}

std::vector<SceneCheck>& sceneChecks() {
    static std::vector<SceneCheck> c;
    return c;
}

// Resolves paths among the staged objects; reports ambiguous names.
class StagingContext : public ValueContext {
public:
    StagingContext(World& w, StagedScene& s) : world_(w), staged_(s) {}

    SceneObject* findObject(std::string_view path) override {
        bool tmpl = !path.empty() && path.front() == '@';
        if (tmpl) path.remove_prefix(1);
        const NameIndex* level =
            tmpl ? &indexOf(&staged_.templates, staged_.templates, 0) : &indexOf(&staged_.roots, staged_.roots, 0);
        while (true) {
            std::size_t slash = path.find('/');
            std::string_view name = path.substr(0, slash);
            auto it = level->byName.find(std::string(name));
            if (it == level->byName.end()) return nullptr;
            if (it->second.ambiguous)
                throw SchemaError(jsonPath, "path '" + std::string(path) + "' is ambiguous: two objects named '" +
                                                std::string(name) + "' under the same parent");
            SceneObject* cur = it->second.object;
            if (slash == std::string_view::npos) return cur;
            path.remove_prefix(slash + 1);
            level = &indexOf(cur, cur->children(), cur->childrenVersion());
        }
    }
    void defer(std::function<void()> resolve) override { deferred_.push_back({jsonPath, std::move(resolve)}); }
    World* world() override { return &world_; }

    void resolveAll() {
        for (auto& [at, fn] : deferred_) {
            jsonPath = at;
            fn();
        }
        deferred_.clear();
    }

private:
    // Names under one parent, so a scene whose objects refer to thousands of siblings by path
    // resolves each reference in constant time rather than scanning the siblings every time.
    // Rebuilt when the parent's children change (count and version) while the scene is staged.
    struct Named {
        SceneObject* object = nullptr;
        bool ambiguous = false;
    };
    struct NameIndex {
        std::uint64_t version = 0;
        std::size_t size = static_cast<std::size_t>(-1);
        std::unordered_map<std::string, Named> byName;
    };
    const NameIndex& indexOf(const void* key, const std::vector<SceneObject*>& level, std::uint64_t version) {
        NameIndex& index = indexes_[key];
        if (index.size == level.size() && index.version == version) return index;
        index.byName.clear();
        for (SceneObject* o : level) {
            auto [it, added] = index.byName.try_emplace(o->name(), Named{o, false});
            if (!added) it->second.ambiguous = true;
        }
        index.size = level.size();
        index.version = version;
        return index;
    }
    std::unordered_map<const void*, NameIndex> indexes_;

    World& world_;
    StagedScene& staged_;
    std::vector<std::pair<std::string, std::function<void()>>> deferred_;
};

bool sameKey(const std::string& key, std::string_view known) {
    return key.size() == known.size() && std::memcmp(key.data(), known.data(), known.size()) == 0;
}

void expectKeys(const Json& j, const std::string& at, std::initializer_list<const char*> allowed) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed)
            if (it.key() == a) ok = true;
        if (!ok) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            throw SchemaError(at + "." + it.key(), "unknown key '" + it.key() + "' (expected one of: " + list + ")");
        }
    }
}

class Builder {
public:
    Builder(World& w, StagedScene& s, StagingContext& ctx, JsonInParts* parts) : world_(w), staged_(s), ctx_(ctx), parts_(parts) {
        paths_.resize(2 * (kMaxObjectDepth + 1));  // never grown: a path being read stays put
    }

    // `read`: j lies inside a part of the text already read (always, for a tree read whole).
    SceneObject& object(const Json& j, const std::string& at, SceneObject* parent, bool isTemplate, bool read) {
        if (!read) read = parts_->await(j);
        if (!j.is_object()) throw SchemaError(at, "expected an object description (JSON object)");
        // One walk over the keys finds every field (a level has tens of thousands of objects).
        static constexpr std::string_view kKeys[] = {"name",     "tag",   "active",     "layer",   "position",
                                                     "rotation", "scale", "components", "children"};
        const Json* field[std::size(kKeys)] = {};
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            std::size_t k = 0;
            // Lengths first: most keys are told apart without looking at their letters.
            while (k < std::size(kKeys) && !sameKey(key, kKeys[k])) ++k;
            if (k == std::size(kKeys)) {  // refused, with the list of the keys there are
                expectKeys(j, at, {"name", "tag", "active", "layer", "position", "rotation", "scale", "components", "children"});
                continue;
            }
            field[k] = &it.value();
        }
        // An object split into parts: its fields are read now, its children as each is built.
        if (!read)
            for (std::size_t k = 0; k + 1 < std::size(kKeys); ++k)
                if (field[k]) parts_->awaitAll(*field[k]);
        const Json* nameJ = field[0];
        if (!nameJ || !nameJ->is_string() || nameJ->get_ref<const std::string&>().empty())
            throw SchemaError(at + ".name", "every object needs a non-empty name");
        const std::string& name = nameJ->get_ref<const std::string&>();
        if (name.find('/') != std::string::npos) throw SchemaError(at + ".name", "an object name cannot contain '/'");
        SceneObject& o = SceneAccess::createDetached(world_, name, parent, isTemplate);
        const std::size_t ordinal = staged_.objects.size();
        staged_.objects.push_back(&o);
        ctx_.jsonPath = at;
        if (const Json* tag = field[1]) {
            if (!tag->is_string()) throw SchemaError(at + ".tag", "expected a string");
            o.setTag(tag->get<std::string>());
        }
        if (const Json* active = field[2]) {
            if (!active->is_boolean()) throw SchemaError(at + ".active", "expected true or false");
            o.setActive(active->get<bool>());
        }
        if (const Json* layer = field[3]) {
            const Json& l = *layer;
            // Compared before narrowing: 4294967296 must not pass as layer 0.
            if (!l.is_number_integer() ||
                (l.is_number_unsigned() ? l.get<std::uint64_t>() > 31 : l.get<std::int64_t>() < 0 || l.get<std::int64_t>() > 31))
                throw SchemaError(at + ".layer", "expected an integer layer 0-31");
            o.setLayer(static_cast<int>(l.get<std::int64_t>()));
        }
        Transform& t = o.transform();
        if (const Json* position = field[4]) {
            Vec3 p;
            ctx_.jsonPath.assign(at).append(".position");
            Codec<Vec3>::fromJson(p, *position, ctx_);
            t.setLocalPosition(p);
        }
        if (const Json* rotation = field[5]) {
            Vec3 e;
            ctx_.jsonPath.assign(at).append(".rotation");
            Codec<Vec3>::fromJson(e, *rotation, ctx_);
            t.setLocalRotation(quatFromEuler(e));
        }
        if (const Json* scale = field[6]) {
            ctx_.jsonPath.assign(at).append(".scale");
            Vec3 s;
            if (scale->is_number())
                s = Vec3(detail::finiteNumber<float>(*scale, ctx_));
            else
                Codec<Vec3>::fromJson(s, *scale, ctx_);
            // A body needs a volume, and a mirrored object turns its shapes and faces inside out.
            if (!(s.x > 0 && s.y > 0 && s.z > 0)) throw SchemaError(at + ".scale", "every scale must be above 0");
            t.setLocalScale(s);
        }
        if (const Json* components = field[7]) {
            const Json& cs = *components;
            if (!cs.is_array()) throw SchemaError(at + ".components", "expected an array of components");
            std::string& path = pathAt(depth_, 0);
            for (std::size_t i = 0; i < cs.size(); ++i) {
                path.assign(at).append(".components[").append(std::to_string(i)).append("]");
                component(o, ordinal, cs[i], path);
            }
        }
        if (const Json* children = field[8]) {
            const Json& ch = *children;
            if (!ch.is_array()) throw SchemaError(at + ".children", "expected an array of objects");
            if (!ch.empty() && depth_ + 1 >= kMaxObjectDepth)
                throw SchemaError(at + ".children", "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
            ++depth_;
            std::string& path = pathAt(depth_, 1);
            for (std::size_t i = 0; i < ch.size(); ++i) {
                path.assign(at).append(".children[").append(std::to_string(i)).append("]");
                object(ch[i], path, &o, isTemplate, read);
            }
            --depth_;
        }
        return o;
    }

    void component(SceneObject& o, std::size_t ordinal, const Json& j, const std::string& at) {
        auto typeAt = j.is_object() ? j.find("type") : j.end();
        if (!j.is_object() || typeAt == j.end() || !typeAt->is_string())
            throw SchemaError(at, "expected a component: {\"type\": \"Name\", fields...}");
        const std::string& typeName = typeAt->get_ref<const std::string&>();
        const ComponentType* type = typeNamed(typeName);
        if (!type) throw SchemaError(at + ".type", "unknown component type '" + typeName + "'");
        std::unique_ptr<Component> c = type->make();
        Component* raw = c.get();
        o.attach(std::move(c));  // the object is not live: nothing runs yet
        noteKind(type, raw, ordinal);
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            if (sameKey(key, "type")) continue;
            if (sameKey(key, "enabled")) {
                if (!it.value().is_boolean()) throw SchemaError(at + ".enabled", "expected true or false");
                raw->setEnabled(it.value().get<bool>());
                continue;
            }
            const FieldInfo* f = type->field(key);
            if (!f) throw SchemaError(at + "." + key, "component " + typeName + " has no field '" + key + "'");
            ctx_.jsonPath.assign(at).append(".").append(key);
            f->set(raw, it.value(), ctx_);
        }
    }

    void discard() {
        // Never live: no hooks ran; free in reverse so children go before parents.
        for (auto it = staged_.objects.rbegin(); it != staged_.objects.rend(); ++it) {
            SceneObject* o = *it;
            if (o->parent() == nullptr) world_.destroyImmediate(*o);
        }
    }

private:
    World& world_;
    StagedScene& staged_;
    StagingContext& ctx_;
    JsonInParts* parts_;  // the text's parts as they are read; null for a tree read whole
    // A level names a handful of types thousands of times: the last few found are kept.
    struct TypeSeen {
        std::string name;
        const ComponentType* type = nullptr;
    };
    std::vector<TypeSeen> typesSeen_;
    const ComponentType* typeNamed(const std::string& name) {
        for (const TypeSeen& t : typesSeen_)
            if (sameKey(name, t.name)) return t.type;
        const ComponentType* type = TypeRegistry::instance().find(name);
        if (type && typesSeen_.size() < 16) typesSeen_.push_back(TypeSeen{name, type});
        return type;
    }
    std::unordered_map<const ComponentType*, std::size_t> kindOf_;  // into staged_.kinds
    const ComponentType* lastType_ = nullptr;
    std::size_t lastKind_ = 0;

    void noteKind(const ComponentType* type, const Component* c, std::size_t ordinal) {
        if (type != lastType_) {
            auto [it, added] = kindOf_.try_emplace(type, staged_.kinds.size());
            if (added) staged_.kinds.push_back(StagedScene::Kind{type, c, {}});
            lastType_ = type;
            lastKind_ = it->second;
        }
        std::vector<std::size_t>& at = staged_.kinds[lastKind_].objects;
        if (at.empty() || at.back() != ordinal) at.push_back(ordinal);
    }
    int depth_ = 0;  // of the object being read: 0 at the top of the scene
    // The JSON paths of the parts being read, one buffer per depth and kind, reused from one
    // object to the next instead of a new string for every object, component and field.
    std::vector<std::string> paths_;
    std::string& pathAt(int depth, int kind) {
        return paths_.at(static_cast<std::size_t>(depth) * 2 + static_cast<std::size_t>(kind));
    }
};

}  // namespace

void StagedScene::eachObjectWith(bool (*isOneOf)(const Component&), const std::function<void(const SceneObject&)>& f) const {
    std::vector<std::size_t> at;
    for (const Kind& k : kinds) {
        if (!isOneOf(*k.sample)) continue;
        std::size_t middle = at.size();
        at.insert(at.end(), k.objects.begin(), k.objects.end());
        std::inplace_merge(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(middle), at.end());
    }
    at.erase(std::unique(at.begin(), at.end()), at.end());
    for (std::size_t i : at) f(*objects[i]);
}

void registerSceneSection(const std::string& key, SectionReader reader) { sectionReaders()[key] = std::move(reader); }
void registerSceneCheck(SceneCheck check) { sceneChecks().push_back(std::move(check)); }

namespace {

enum class Built { kScene, kRefused, kNotJson };

// `parts`: the text's parts, read on threads while the scene is built from those done (null for a
// tree read whole). A part that is not valid JSON makes the text's own error the answer, whatever
// the builder met first, as when the whole text is read before building.
Built buildScene(World& world, const Json& doc, const std::string& fileLabel, StagedScene& out, std::string& error,
                 JsonInParts* parts) {
    StagingContext ctx(world, out);
    Builder b(world, out, ctx, parts);
    auto refuse = [&](std::string message) {
        b.discard();
        out = StagedScene{};
        if (parts && !parts->finish()) return Built::kNotJson;
        error = std::move(message);
        return Built::kRefused;
    };
    try {
        const bool read = !parts || parts->await(doc);
        if (!doc.is_object()) throw SchemaError("$", "expected a JSON object at the top of the scene file");
        // Sections first: assets named by components must exist when the components are read.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const std::string& key = it.key();
            if (key == "objects" || key == "templates" || key == "name") continue;
            auto r = sectionReaders().find(key);
            if (r == sectionReaders().end()) {
                std::string known = "objects, templates, name";
                for (auto& [k, v] : sectionReaders()) known += ", " + k;
                throw SchemaError("$." + key, "unknown top-level key '" + key + "' (expected one of: " + known + ")");
            }
            ctx.jsonPath = "$." + key;
            if (!read) parts->awaitAll(it.value());
            if (auto apply = r->second(world, it.value(), ctx)) out.commit.push_back(std::move(apply));
        }
        if (doc.contains("templates")) {
            const Json& t = doc["templates"];
            if (!t.is_array()) throw SchemaError("$.templates", "expected an array of objects");
            for (std::size_t i = 0; i < t.size(); ++i)
                out.templates.push_back(&b.object(t[i], "$.templates[" + std::to_string(i) + "]", nullptr, true, read));
        }
        if (!doc.contains("objects") || !doc["objects"].is_array())
            throw SchemaError("$.objects", "expected an array of objects");
        const Json& objs = doc["objects"];
        for (std::size_t i = 0; i < objs.size(); ++i)
            out.roots.push_back(&b.object(objs[i], "$.objects[" + std::to_string(i) + "]", nullptr, false, read));
        if (parts && !parts->finish()) throw JsonPartBroken();
        ctx.resolveAll();
        for (auto& check : sceneChecks()) check(out);
    } catch (const JsonPartBroken&) {
        b.discard();
        out = StagedScene{};
        return Built::kNotJson;
    } catch (const SchemaError& e) {
        // A path hundreds of objects deep says no more than its start and its end.
        std::string path = e.path();
        if (path.size() > 240) path = path.substr(0, 100) + "..." + path.substr(path.size() - 100);
        return refuse(fileLabel + ": " + path + ": " + e.what());
    } catch (const std::exception& e) {
        return refuse(fileLabel + ": " + e.what());
    }
    return Built::kScene;
}

}  // namespace

bool buildSceneFromJson(World& world, const Json& doc, const std::string& fileLabel, StagedScene& out, std::string& error) {
    return buildScene(world, doc, fileLabel, out, error, nullptr) == Built::kScene;
}

namespace {
// A level's tree of tens of thousands of objects takes tens of milliseconds to free, and nothing
// waits for it: it is freed on a thread of its own while the level starts. One at a time; the
// next large load, and the end of the program, wait for the one before.
class TreeReleaser {
public:
    ~TreeReleaser() { wait(); }
    void release(Json&& doc) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (worker_.joinable()) worker_.join();
        worker_ = std::thread([tree = std::move(doc)]() mutable {
            tree = Json();
            giveBackFreedMemory();
        });
    }
    void wait() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (worker_.joinable()) worker_.join();
    }

private:
    std::mutex mutex_;
    std::thread worker_;
};

TreeReleaser& treeReleaser() {
    static TreeReleaser r;
    return r;
}

constexpr std::size_t kReleaseApart = 1 << 20;  // text size from which the tree is freed apart
}  // namespace

bool buildSceneFromText(World& world, std::string_view text, const std::string& label, StagedScene& out, std::string& error) {
    auto notJson = [&](const std::exception& e) {
        // Read again, slowly, to name where it fails (a number out of range, nesting too deep).
        std::string path, message;
        if (findJsonFault(text, path, message))
            error = label + ": " + path + ": not valid JSON: " + message;
        else
            error = label + ": not valid JSON: " + e.what();
        return false;
    };
    Json doc;
    try {
        // A level's objects are built while its later parts are still being parsed.
        if (auto parts = JsonInParts::start(text)) {
            Built built = buildScene(world, parts->tree(), label, out, error, parts.get());
            if (built != Built::kNotJson) {
                doc = parts->take();
                parts.reset();
                if (text.size() >= kReleaseApart) treeReleaser().release(std::move(doc));
                return built == Built::kScene;
            }
            parts.reset();
            doc = Json::parse(text);  // the whole text's own error
        } else {
            doc = readJson(text);
        }
    } catch (const std::exception& e) {
        return notJson(e);
    }
    bool built = buildSceneFromJson(world, doc, label, out, error);
    if (text.size() >= kReleaseApart) treeReleaser().release(std::move(doc));
    return built;
}

}  // namespace glom
