#pragma once
// The lifetime mass: every object the ball absorbs and every creature it touches adds a fixed
// amount to "TotalSizeGained", saved at once. The amounts do not follow the ball's gains.
#include "engine/core/component.h"

namespace glom {

class TotalSizeController : public Component {
public:
    TotalSizeController() { setHooks(kHookNone); }

    float totalSizeGained = 0;  // working copy of the stored lifetime mass

    void onStart() override;
    void onTriggerEnter(Collider& other) override;
    void onContactEnter(const Collision& c) override;

private:
    void add(float amount);
};

}  // namespace glom
