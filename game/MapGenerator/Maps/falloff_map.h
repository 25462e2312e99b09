#pragma once
// A square island mask: 0 in the middle, rising towards 1 at the borders with square contours.
#include "engine/terrain/terrain_data.h"

namespace glom {

class FalloffMap {
public:
    float FalloffDirection = 0;  // exponent: how sharp the rise is
    float FalloffRange = 0;      // where the rise sits
    int Size = 0;

    Grid<float> Generate();

private:
    float Evaluate(float value) const;
};

}  // namespace glom
