#pragma once
// The on-screen frames-per-second figure. One counter lives for the whole run: the first one
// created survives every scene load, and copies that later scenes bring remove themselves. It
// re-reads "FPSCounterToggle" every frame, so the settings screen's toggle reaches it through
// the store alone. It counts unscaled time, so it keeps refreshing while the game is paused.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Label;

class FPSCounter : public Component {
public:
    FPSCounter() { setHooks(kHookUpdate); }

    Ref<Label> _fpsText;
    float _hudRefreshRate = 1;  // seconds between two refreshes of the figure
    float _timer = 0;           // unscaled time after which the next refresh is due

    // Game-wide: 1 shows the counter, 0 hides it (the stored toggle as read this frame).
    static inline std::int32_t fpsToggle = 0;
    // Game-wide: a counter already exists.
    static inline bool spawned = false;

    void onCreate() override;
    void onUpdate() override;

    // "59 FPS" for a last frame of 0.0167 s: the rate of that one frame, truncated. Empty when
    // the frame took no measurable time.
    static std::string figureText(float frameSeconds);
};

}  // namespace glom
