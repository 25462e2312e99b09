#pragma once
// The player's graphics quality and frame-rate cap. Both are applied when a button runs one of
// the operations and again whenever a scene holding Settings starts, and both are remembered in
// the store ("Graphics", "FPSCap"). The settings screen and the frame counter never talk to each
// other directly: the counter toggle goes through the store (see SettingsButtons).
#include <cstdint>

#include "engine/core/component.h"

namespace glom {

class Settings : public Component {
public:
    Settings() { setHooks(kHookNone); }

    // The quality level read from the store when the scene started.
    std::int32_t qualitylevel = 0;
    // Game-wide frame-cap choice: 0 → 30, 1 → 60, 2 → 300 frames per second.
    static inline std::int32_t FPSCap = 0;

    // Applies what is stored. A stored level 2 is applied once and not written again; a stored
    // cap outside 0-2 sets no frame-rate target.
    void onStart() override;

    // Each stores its choice and saves at once.
    void FPS30() { setCap(0, 30); }
    void FPS60() { setCap(1, 60); }
    void FPSMax() { setCap(2, 300); }
    void Low() { setQuality(0); }
    void Medium() { setQuality(1); }
    void High() { setQuality(2); }

private:
    void setCap(std::int32_t choice, int fps);
    void setQuality(std::int32_t level);
};

}  // namespace glom
