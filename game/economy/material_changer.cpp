/*
 * Puts the chosen material on one target object and remembers the choice. The start step and the
 * 25 button handlers all go through apply(), which checks its indices, swaps the renderer's
 * material and then writes the store. Buttons count from 1 while the store and the material list
 * count from 0, and apply() is where the two are converted.
 */
#include "game/economy/material_changer.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "game/common/store_keys.h"

namespace glom {

void MaterialChanger::onStart() {
    MaterialSelected = world().store().getInt(keys::MaterialSelected, keys::MaterialSelectedDefault);
    // The stored value is an index and apply() takes a button number, hence the + 1: a stored 4
    // becomes apply(5), which uses Material[4] and stores 4 again.
    if (MaterialSelected >= 0 && MaterialSelected < kMaterials) apply(MaterialSelected + 1);
}

// Expects n from 1 up; the callers pass 1 to 25. The material is set before the store is written,
// so a choice that throws leaves the earlier one stored.
void MaterialChanger::apply(int n) {
    // A scene that breaks the invariants ends the call here, before anything is stored.
    if (i < 0 || static_cast<std::size_t>(i) >= Changing.size())
        throw std::runtime_error("Changing has no entry " + std::to_string(i) + " (it has " + std::to_string(Changing.size()) +
                                 ")");
    // n itself is compared, not n - 1, because the entry used is n - 1: with 25 materials, 25 is
    // the last number accepted.
    if (static_cast<std::size_t>(n) > Material.size())
        throw std::runtime_error("Material has no entry " + std::to_string(n - 1) + " (it has " +
                                 std::to_string(Material.size()) + ")");
    SceneObject& target = *Changing[static_cast<std::size_t>(i)];
    auto* renderer = target.getComponent<MeshRenderer>();
    if (!renderer) throw std::runtime_error("'" + target.path() + "' has no MeshRenderer");
    renderer->setMaterial(Material[static_cast<std::size_t>(n - 1)]);
    Store& s = world().store();
    s.setInt(keys::MaterialSelected, n - 1);
    s.save();
}

namespace {

using Handler = void (MaterialChanger::*)();
// Position n - 1 must hold Material_n, since the registration below pairs names with handlers by
// position.
constexpr Handler kHandlers[] = {
    &MaterialChanger::Material_1,  &MaterialChanger::Material_2,  &MaterialChanger::Material_3,  &MaterialChanger::Material_4,
    &MaterialChanger::Material_5,  &MaterialChanger::Material_6,  &MaterialChanger::Material_7,  &MaterialChanger::Material_8,
    &MaterialChanger::Material_9,  &MaterialChanger::Material_10, &MaterialChanger::Material_11, &MaterialChanger::Material_12,
    &MaterialChanger::Material_13, &MaterialChanger::Material_14, &MaterialChanger::Material_15, &MaterialChanger::Material_16,
    &MaterialChanger::Material_17, &MaterialChanger::Material_18, &MaterialChanger::Material_19, &MaterialChanger::Material_20,
    &MaterialChanger::Material_21, &MaterialChanger::Material_22, &MaterialChanger::Material_23, &MaterialChanger::Material_24,
    &MaterialChanger::Material_25,
};
// Catches a missing or extra handler at compile time, but not two handlers in the wrong order.
static_assert(std::size(kHandlers) == MaterialChanger::kMaterials);

const TypeRegistration<MaterialChanger> materialChangerReg("MaterialChanger", [](auto& t) {
    t.field("Changing", &MaterialChanger::Changing);
    t.field("Material", &MaterialChanger::Material);
    t.field("i", &MaterialChanger::i);
    t.field("MaterialSelected", &MaterialChanger::MaterialSelected);
    // One operation per material button, bound by name in the scenes.
    for (int n = 1; n <= MaterialChanger::kMaterials; ++n) t.op("Material_" + std::to_string(n), kHandlers[n - 1]);
});

}  // namespace

}  // namespace glom
