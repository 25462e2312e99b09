#pragma once
// Shapes the scene's terrain from layered noise, an optional island mask and a response curve.
// An authoring command: the running game uses the terrain as it was left.
#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/terrain/terrain_data.h"

namespace glom {

class HeightsGenerator : public Component {
public:
    HeightsGenerator() { setHooks(kHookNone); }

    int Width = 256;
    int Height = 256;
    int Depth = 10;
    int Octaves = 4;
    float Scale = 50;
    float Lacunarity = 2;
    float Persistance = 0.5f;
    Curve HeightCurve;
    float Offset = 100;
    float FalloffDirection = 3;
    float FalloffRange = 3;
    bool UseFalloffMap = false;
    bool Randomize = false;
    bool AutoUpdate = false;

    void Generate();
    void Clear();
    // The settings check, run after every edit of a setting (scene load, console, authoring).
    void OnValidate();

private:
    Grid<float> GenerateNoise(const Grid<float>* falloffMap);
};

}  // namespace glom
