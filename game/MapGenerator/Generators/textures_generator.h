#pragma once
// Paints the terrain: one texture layer per record, weighted per cell by height or by slope
// through the record's curve, later layers covering earlier ones by their own weight.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/schema.h"

namespace glom {

struct _Texture {
    std::string Texture;            // ground texture, a PNG path relative to the assets folder
    glom::Color Color{1, 1, 1, 1};  // kept with the layer; generation does not use it
    Vec2 Tilesize{15, 15};
    int Type = 0;  // 0: by height, 1: by steepness, other: no weight
    Curve HeightCurve;
    Curve AngleCurve;

    static void describe(RecordFields<_Texture>& f);
};

class TexturesGenerator : public Component {
public:
    TexturesGenerator() { setHooks(kHookNone); }

    // null in a scene is a missing list; an entry may be null too (an empty slot).
    std::optional<std::vector<std::optional<_Texture>>> textures = std::vector<std::optional<_Texture>>{};

    void Generate();
    void Clear();
};

}  // namespace glom
