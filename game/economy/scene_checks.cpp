// Scene contracts of the shop and the ball's look, checked when a scene file is read so a broken
// screen is refused with the object named instead of failing on the first press.
#include <map>
#include <string>

#include "engine/core/object.h"
#include "engine/render/render.h"
#include "engine/scene/scene_file.h"
#include "game/economy/material_changer.h"
#include "game/economy/shop.h"

namespace glom {

namespace {

struct Checker {
    // isSoldName -> the item that claimed it first
    std::map<std::string, std::string> soldKeys;

    void check(const SceneObject& o) {
        for (const auto& comp : o.components()) {
            if (const auto* item = dynamic_cast<const ShopControlScript*>(comp.get())) checkItem(o, *item);
            if (const auto* changer = dynamic_cast<const MaterialChanger*>(comp.get())) checkChanger(o, *changer);
        }
    }

    static void refuse(const SceneObject& o, const char* type, const std::string& what) {
        throw SchemaError("object '" + o.path() + "'", std::string(type) + ": " + what);
    }

    // Two items under one key would be bought together.
    void checkItem(const SceneObject& o, const ShopControlScript& item) {
        if (item.isSoldName.empty()) refuse(o, "ShopControlScript", "isSoldName is empty; every item needs its own store key");
        auto [it, fresh] = soldKeys.emplace(item.isSoldName, o.path());
        if (!fresh)
            refuse(o, "ShopControlScript", "isSoldName '" + item.isSoldName + "' is already the key of '" + it->second + "'");
    }

    static void checkChanger(const SceneObject& o, const MaterialChanger& c) {
        if (c.Material.size() != MaterialChanger::kMaterials)
            refuse(o, "MaterialChanger", "Material has " + std::to_string(c.Material.size()) + " entries, expected 25");
        for (std::size_t k = 0; k < c.Material.size(); ++k)
            if (!c.Material[k]) refuse(o, "MaterialChanger", "Material[" + std::to_string(k) + "] is null");
        if (c.i < 0 || static_cast<std::size_t>(c.i) >= c.Changing.size())
            refuse(o, "MaterialChanger",
                   "i is " + std::to_string(c.i) + " but Changing has " + std::to_string(c.Changing.size()) + " entries");
        const SceneObject* target = c.Changing[static_cast<std::size_t>(c.i)].get();
        if (!target) refuse(o, "MaterialChanger", "Changing[" + std::to_string(c.i) + "] is null");
        if (!target->getComponent<MeshRenderer>())
            refuse(o, "MaterialChanger", "Changing[" + std::to_string(c.i) + "] '" + target->path() + "' has no MeshRenderer");
    }
};

const bool economyChecksRegistered = [] {
    registerSceneCheck([](const StagedScene& s) {
        Checker c;
        s.eachObjectWith<ShopControlScript, MaterialChanger>([&](const SceneObject& o) { c.check(o); });
    });
    return true;
}();

}  // namespace

}  // namespace glom
