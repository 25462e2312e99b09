#pragma once
// The ball's look: one of 25 render materials, chosen by the player and kept in the store under
// "MaterialSelected". Every scene with a MaterialChanger applies the stored choice when it starts;
// each material button applies its material at once and stores the choice. The handlers do not
// test ownership: the material shop keeps a button unusable until its material is bought.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Material;

class MaterialChanger : public Component {
public:
    MaterialChanger() { setHooks(kHookNone); }

    static constexpr int kMaterials = 25;

    std::vector<Ref<SceneObject>> Changing;                 // candidate targets
    std::vector<std::shared_ptr<glom::Material>> Material;  // the 25 materials, in choice order
    std::int32_t i = 0;                                     // which entry of Changing receives it
    std::int32_t MaterialSelected = 0;                      // the stored choice read at the start

    // Applies the stored choice (and stores it again); a value outside 0..24 applies nothing.
    void onStart() override;

    // Handler N applies entry N - 1 to the target and stores N - 1, flushed at once.
    void Material_1() { apply(1); }
    void Material_2() { apply(2); }
    void Material_3() { apply(3); }
    void Material_4() { apply(4); }
    void Material_5() { apply(5); }
    void Material_6() { apply(6); }
    void Material_7() { apply(7); }
    void Material_8() { apply(8); }
    void Material_9() { apply(9); }
    void Material_10() { apply(10); }
    void Material_11() { apply(11); }
    void Material_12() { apply(12); }
    void Material_13() { apply(13); }
    void Material_14() { apply(14); }
    void Material_15() { apply(15); }
    void Material_16() { apply(16); }
    void Material_17() { apply(17); }
    void Material_18() { apply(18); }
    void Material_19() { apply(19); }
    void Material_20() { apply(20); }
    void Material_21() { apply(21); }
    void Material_22() { apply(22); }
    void Material_23() { apply(23); }
    void Material_24() { apply(24); }
    void Material_25() { apply(25); }

private:
    void apply(int n);
};

}  // namespace glom
