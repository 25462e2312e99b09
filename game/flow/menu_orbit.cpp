/*
 * Circles an object around a centre point by advancing one angle per frame and rebuilding position
 * and aim from it.
 */
#include "game/flow/menu_orbit.h"

#include <cmath>

#include "engine/core/object.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

namespace glom {

void MenuOrbit::place() {
    const float a = glm::radians(angle);
    transform().setPosition(center + Vec3(std::cos(a) * radius, height, std::sin(a) * radius));
    transform().lookAt(center);
}

void MenuOrbit::onUpdate() {
    // Wrapped to keep the float small: 358 plus 5 becomes 3, the same place on the circle.
    angle = std::fmod(angle + speed * world().time().unscaledDeltaTime, 360.0f);
    place();
}

static const TypeRegistration<MenuOrbit> menuOrbitReg("MenuOrbit", [](auto& t) {
    t.field("center", &MenuOrbit::center);
    t.field("radius", &MenuOrbit::radius);
    t.field("height", &MenuOrbit::height);
    t.field("speed", &MenuOrbit::speed);
    t.field("angle", &MenuOrbit::angle);
});

}  // namespace glom
