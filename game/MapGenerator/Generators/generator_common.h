#pragma once
#include <stdexcept>

#include "engine/core/component.h"
#include "engine/terrain/terrain.h"

namespace glom::generators {

// The data of the scene's active terrain; a generator without one fails before it changes anything.
inline TerrainData& activeTerrainData(Component& c) {
    Terrain* t = activeTerrain(c.world());
    if (!t) throw std::runtime_error("there is no active terrain in the scene");
    return t->data();
}

}  // namespace glom::generators
