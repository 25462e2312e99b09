#pragma once
// Scene files: JSON descriptions of objects, components and their settings (docs/scene-format.md).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/schema.h"

namespace glom {

class World;
class SceneObject;
class Component;
class ComponentType;

// Objects built from a file, not yet live: the world makes them live once the whole file is known
// to be sound, so a broken file leaves the running scene untouched.
struct StagedScene {
    std::vector<SceneObject*> roots;
    std::vector<SceneObject*> templates;
    std::vector<std::function<void()>> commit;  // section settings, applied when the scene goes live

    // Every object built, in the order of the file: templates first, each object before its children.
    std::vector<SceneObject*> objects;
    // The objects (positions in `objects`, each once, in order) holding a component of one
    // registered type, with one such component to test the type by. Filled as the file is read:
    // a check that looks at a few kinds among tens of thousands of objects walks only the objects
    // that hold them, instead of every object's components with a cast for each.
    struct Kind {
        const ComponentType* type = nullptr;
        const Component* sample = nullptr;
        std::vector<std::size_t> objects;
    };
    std::vector<Kind> kinds;

    // Calls f(object) for each object holding a component of one of the types T, in the order of
    // `objects`, once per object.
    template <typename... T, typename F>
    void eachObjectWith(F&& f) const {
        eachObjectWith([](const Component& c) { return ((dynamic_cast<const T*>(&c) != nullptr) || ...); },
                       std::function<void(const SceneObject&)>(std::forward<F>(f)));
    }
    void eachObjectWith(bool (*isOneOf)(const Component&), const std::function<void(const SceneObject&)>& f) const;
};

// `c` as a T, or null, for checks over tens of thousands of staged components of a handful of
// registered types: the cast is made once per type (a failing dynamic_cast compares type names
// up the whole hierarchy), then only the type is compared.
template <typename T>
const T* stagedAs(const Component& c) {
    const ComponentType* type = c.type();
    if (!type) return dynamic_cast<const T*>(&c);
    thread_local std::vector<std::pair<const ComponentType*, bool>> seen;
    for (const auto& [t, is] : seen)
        if (t == type) return is ? static_cast<const T*>(&c) : nullptr;
    const T* cast = dynamic_cast<const T*>(&c);
    seen.emplace_back(type, cast != nullptr);
    return cast;
}

// Objects inside objects ("children"), at most: deeper trees are refused at load.
constexpr int kMaxObjectDepth = 64;

// Reads the text of a scene file into `out`. On error, frees what it built and sets `error` to one
// line naming the file (`label`), the JSON path and what was expected.
bool buildSceneFromText(World& world, std::string_view text, const std::string& label, StagedScene& out, std::string& error);
bool buildSceneFromJson(World& world, const Json& doc, const std::string& fileLabel, StagedScene& out, std::string& error);

// A top-level key of a scene file other than "objects" and "templates" (for example "gravity",
// "materials", "sky") is read by the section reader registered under that key. The reader checks
// the value and returns what to apply when the scene goes live.
using SectionReader = std::function<std::function<void()>(World&, const Json&, ValueContext&)>;
void registerSceneSection(const std::string& key, SectionReader reader);

// A check over a whole staged scene, run once every object and reference is known. It throws
// SchemaError to refuse the file (for example a rigid body without any collider).
using SceneCheck = std::function<void(const StagedScene&)>;
void registerSceneCheck(SceneCheck check);

// Registers a section reader at static-initialisation time.
struct SceneSectionRegistration {
    SceneSectionRegistration(const char* key, SectionReader reader) { registerSceneSection(key, std::move(reader)); }
};

}  // namespace glom
