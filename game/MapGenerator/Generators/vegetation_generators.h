#pragma once
// Grass and trees: a noise map carves the ground into patches, and inside them a cell gets
// vegetation only when it is neither too steep nor outside a height band.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class SceneObject;

// The settings the two generators share.
struct VegetationSettings {
    int Octaves = 4;
    float Scale = 40;
    float Lacunarity = 2;
    float Persistance = 0.5f;
    float Offset = 100;
    float MinLevel = 0;
    float MaxLevel = 100;
    float MaxSteepness = 70;
    float IslandsSize = 0;
    bool Randomize = false;
    bool AutoUpdate = false;
};

class GrassGenerator : public Component, public VegetationSettings {
public:
    GrassGenerator() { setHooks(kHookNone); }

    int Density = 10;
    // Ground-texture paths of the grass kinds; null in a scene is a missing list.
    std::optional<std::vector<std::string>> GrassTextures = std::vector<std::string>{};

    void Generate();
    void Clear();
};

class TreeGenerator : public Component, public VegetationSettings {
public:
    TreeGenerator() { setHooks(kHookNone); }

    float Density = 0.5f;
    // Template objects of the tree kinds; null in a scene is a missing list.
    std::optional<std::vector<Ref<SceneObject>>> TreePrototypes = std::vector<Ref<SceneObject>>{};

    void Generate();
    void Clear();
};

}  // namespace glom
