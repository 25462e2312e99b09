#pragma once
// Small helpers of the mini-game screens: the coin balance line, and a camera that keeps the
// snake field whole on any screen shape.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace glom {

class Label;

// Shows the stored balance "Coins" every frame, so a bet or a payout shows at once.
class MiniGameCoins : public Component {
public:
    MiniGameCoins() { setHooks(kHookUpdate); }

    Ref<Label> text;
    std::string prefix = "Coins: ";

    void onUpdate() override;
};

// Aims the camera on its object (looking along +Z at the plane z = 0) so that the world
// rectangle `center` ± `size`/2 fills as much as fits of a region of the screen. The region is
// given in fractions of the screen (0,0 bottom-left to 1,1 top-right), one for wide screens and
// one for tall ones, so the interface can keep the rest (the direction buttons) for the thumbs.
class FieldCamera : public Component {
public:
    FieldCamera() { setHooks(kHookLateUpdate); }

    Vec2 center{0, 0};
    Vec2 size{20, 20};
    float distance = 100;  // from the plane; far, so the field looks flat
    Vec2 landscapeMin{0.25f, 0.05f};
    Vec2 landscapeMax{0.75f, 0.9f};
    Vec2 portraitMin{0.02f, 0.4f};
    Vec2 portraitMax{0.98f, 0.9f};

    void onStart() override { fit(); }
    void onLateUpdate() override { fit(); }

    // Places and zooms the camera for a screen of this size in pixels.
    void fitTo(Vec2 screen);
    // For the current screen (the window's, or 1920x1080 headless).
    void fit();
};

}  // namespace glom
