#pragma once
// The drawing benchmarks' field of objects: `count` of them in rows of `columns`, 2 units apart
// and centred across, cycling through the five primitive meshes and four colours (20 looks).
#include <memory>

#include "engine/render/render.h"
#include "engine/scene/world.h"

namespace glom::bench {

inline void addObjectGrid(World& world, int count, int columns) {
    const char* meshes[] = {"cube", "sphere", "cylinder", "capsule", "cone"};
    std::shared_ptr<Material> mats[4];
    for (int i = 0; i < 4; ++i) {
        mats[i] = std::make_shared<Material>();
        mats[i]->color = Color{0.25f * i, 0.6f, 1 - 0.25f * i, 1};
    }
    for (int i = 0; i < count; ++i) {
        SceneObject& o = world.create("Obj");
        o.transform().setPosition({float(i % columns) * 2 - float(columns), 0.5f, float(i / columns) * 2});
        auto& r = o.addComponent<MeshRenderer>();
        r.setMesh(meshes[i % 5]);
        r.setMaterial(mats[(i / 5) % 4]);
    }
}

}  // namespace glom::bench
