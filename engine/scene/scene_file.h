#pragma once
// Scene files: JSON descriptions of objects, components and their settings (docs/scene-format.md).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/schema.h"

namespace glom {

class World;
class SceneObject;

// Objects built from a file, not yet live: the world makes them live once the whole file is known
// to be sound, so a broken file leaves the running scene untouched.
struct StagedScene {
    std::vector<SceneObject*> roots;
    std::vector<SceneObject*> templates;
    std::vector<std::function<void()>> commit;  // section settings, applied when the scene goes live
};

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
