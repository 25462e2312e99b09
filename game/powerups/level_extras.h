#pragma once
// Two small dressings of a level: a hidden four-egg reward counted on the ball, and the
// level-start thinning that makes each run of a level look a little different.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Label;
class SceneObject;

// Sits on the ball beside StickyBall, which absorbs the eggs on the same contact.
class EasterEgg : public Component {
public:
    EasterEgg() { setHooks(kHookUpdate); }

    static constexpr std::int32_t kEggs = 4;

    std::int32_t EasterEggSteps = 0;  // eggs collected in this level
    Ref<Label> EasterEggText;         // the progress line
    Ref<SceneObject> EasterEggs;      // the reward, inactive until revealed

    void onTriggerEnter(Collider& other) override;
    // Reveals the reward in every frame in which exactly kEggs eggs are collected; a fifth egg
    // ends the log line but never hides the reward again.
    void onUpdate() override;
};

class RandomActiveObjects : public Component {
public:
    RandomActiveObjects() { setHooks(kHookNone); }

    // The fractions are plain chances from 0 to 1 despite their names: 0.5 keeps about half.
    std::vector<Ref<SceneObject>> Category1Objects;
    float PercentActive = 0;
    std::vector<Ref<SceneObject>> Trees;
    float PercentTreesActive = 0;

    // One draw per object, small objects first, then trees.
    void onStart() override;
};

}  // namespace glom
