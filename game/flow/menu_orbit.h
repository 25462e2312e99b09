#pragma once
// The menu's backdrop camera: circles a level's diorama slowly, so the menu shows the game
// behind its panels. Runs on unscaled time (the menu never pauses it).
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace glom {

class MenuOrbit : public Component {
public:
    MenuOrbit() { setHooks(kHookUpdate); }

    Vec3 center{0, 0, 0};  // the point looked at
    float radius = 30;     // horizontal distance from it
    float height = 14;     // above it
    float speed = 6;       // degrees per second
    float angle = 0;       // where on the circle it is now, degrees

    void onStart() override { place(); }
    void onUpdate() override;

private:
    void place();
};

}  // namespace glom
