// The smallest program on the engine: a world, one object with a component of our own, frames.
// `make build` writes build/examples/hello_world; CI runs it.
#include <cstdio>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

// Turns its object about the vertical axis, `degreesPerSecond` at a time.
class Spinner : public glom::Component {
public:
    float degreesPerSecond = 90;

    void onStart() override { std::printf("%s starts spinning\n", name().c_str()); }
    void onUpdate() override { transform().rotate({0, degreesPerSecond * world().time().deltaTime, 0}); }
};

// Registering a type makes its fields settable from scene files and the console.
static const glom::TypeRegistration<Spinner> spinnerReg("Spinner",
                                                        [](auto& t) { t.field("degreesPerSecond", &Spinner::degreesPerSecond); });

int main() {
    glom::World world;
    glom::SceneObject& top = world.create("Top");
    top.addComponent<Spinner>().degreesPerSecond = 45;

    // One second at 60 frames a second: the top turns through 45 degrees.
    for (int i = 0; i < 60; ++i) world.frame(1.0f / 60);

    glom::Vec3 angles = top.transform().eulerAngles();
    std::printf("after %llu frames: %.1f degrees\n", static_cast<unsigned long long>(world.time().frameCount), angles.y);
    return angles.y > 44.5f && angles.y < 45.5f ? 0 : 1;
}
