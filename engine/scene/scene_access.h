#pragma once
// The scene loader's access to a world's objects before they are live. Only the scene module
// (and tests that stage scenes by hand) include this.
#include <string>

#include "engine/scene/world.h"

namespace glom {

struct SceneAccess {
    static SceneObject& createDetached(World& w, std::string name, SceneObject* parent, bool isTemplate) {
        return w.createDetached(std::move(name), parent, isTemplate);
    }
    static void goLive(World& w, SceneObject& root) { w.goLive(root); }
};

}  // namespace glom
