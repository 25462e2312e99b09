#include "game/flow/scene_fader.h"

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace glom {

void SceneFader::onStart() { startRoutine(FadeIn()); }

void SceneFader::fadeOut(std::string scene) { startRoutine(FadeOut(std::move(scene))); }

void SceneFader::setAlpha(float a) {
    img->setColor(Color{0, 0, 0, a});
    // A full-screen image catches every press, even when clear: the overlay swallows presses
    // while it shows (no second button during a fade) and gets out of the way once it is clear.
    img->setEnabled(a > 0);
    // The label's text is plain white; only its alpha follows the curve.
    Loading->setColor(Color{1, 1, 1, a});
}

// Both loops run their step at least once, and each step uses the frame's scaled time, so a
// paused game holds the overlay where it is.
Routine SceneFader::FadeIn() {
    float t = 1;
    do {
        t -= world().time().deltaTime;
        setAlpha(curve.evaluate(t));
        co_await NextFrame{};
    } while (t > 0);
}

Routine SceneFader::FadeOut(std::string scene) {
    float t = 0;
    do {
        t += world().time().deltaTime;
        setAlpha(curve.evaluate(t));
        co_await NextFrame{};
    } while (t < 1);
    world().requestSceneLoad(scene);
}

static const TypeRegistration<SceneFader> sceneFaderReg("SceneFader", [](auto& t) {
    t.field("img", &SceneFader::img);
    t.field("Loading", &SceneFader::Loading);
    t.field("curve", &SceneFader::curve);
    t.op("FadeTo", &SceneFader::FadeTo);
});

}  // namespace glom
