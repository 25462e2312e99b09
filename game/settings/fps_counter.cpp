#include "game/settings/fps_counter.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

void FPSCounter::onCreate() {
    // A later scene's copy goes before it draws or reads anything.
    if (spawned) {
        world().destroyImmediate(object());
        return;
    }
    spawned = true;
    world().dontDestroyOnLoad(object());
}

std::string FPSCounter::figureText(float frameSeconds) {
    // A zero or broken frame time has no rate; 1/0 would not fit the integer figure.
    if (!(frameSeconds > 0) || !std::isfinite(frameSeconds)) return {};
    const float rate = 1.0f / frameSeconds;
    const float most = static_cast<float>(std::numeric_limits<std::int32_t>::max());
    const std::int32_t figure = rate >= most ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(rate);
    return std::to_string(figure) + " FPS";
}

void FPSCounter::onUpdate() {
    const Time& t = world().time();
    fpsToggle = world().store().getInt(keys::FPSCounterToggle, keys::FPSCounterToggleDefault);
    if (fpsToggle == 1 && t.unscaledTime > _timer) {
        std::string text = figureText(t.unscaledDeltaTime);
        // Without a measurable frame the figure stays and the next frame tries again.
        if (!text.empty()) {
            _fpsText->setText(std::move(text));
            _timer = static_cast<float>(t.unscaledTime + _hudRefreshRate);
        }
    }
    if (fpsToggle == 0) _fpsText->setText("");
}

GLOM_STATIC(FPSCounter, fpsToggle);
GLOM_STATIC(FPSCounter, spawned);

static const TypeRegistration<FPSCounter> fpsCounterReg("FPSCounter", [](auto& t) {
    t.field("_fpsText", &FPSCounter::_fpsText);
    t.field("_hudRefreshRate", &FPSCounter::_hudRefreshRate);
    t.field("_timer", &FPSCounter::_timer);
});

}  // namespace glom
