#pragma once
// The HUD's way to the win mass: a bar filled to mass / win mass, and a tick where the next
// category unlocks (hidden once every category is open).
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Image;
class RectTransform;
class StickyBall;

class SizeMeter : public Component {
public:
    SizeMeter() { setHooks(kHookLateUpdate); }

    Ref<StickyBall> ball;
    Ref<Image> fill;
    Ref<RectTransform> marker;  // anchored at the bar's left edge; moved along it

    // The next threshold above `mass`, or a negative number when none is left.
    static float nextThreshold(const StickyBall& b);

    void onLateUpdate() override;
};

}  // namespace glom
