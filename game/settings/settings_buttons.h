#pragma once
// The settings screen's view of the choices: the button of the chosen option is greyed
// (non-interactable) and the other two of its row are live. A button that runs a Settings
// operation also runs the matching one here (the pairing is scene data). It also carries the
// counter's show/hide toggle, which it writes to the store for the counter to read.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Button;

class SettingsButtons : public Component {
public:
    SettingsButtons() { setHooks(kHookUpdate); }

    Ref<Button> qualLow;
    Ref<Button> qualMedium;
    Ref<Button> qualHigh;
    Ref<Button> FPS30;
    Ref<Button> FPS60;
    Ref<Button> MaxFPS;
    std::int32_t qualLevel = 0;  // the quality choice shown (0-2)
    std::int32_t FPSCap = 0;     // the frame-cap choice shown (0-2); not Settings.FPSCap
    std::int32_t fpsButton = 0;  // the counter toggle as read from the store last frame
    Ref<Button> fpsToggle;       // the toggle's own button (scene data only)

    void onStart() override;
    // Re-applies the shown choices (a value outside 0-2 changes nothing) and re-reads the toggle.
    void onUpdate() override;

    void QualityLow();
    void QualityMedium();
    void QualityHigh();
    void SetFPS30();
    void SetFPS60();
    void SetFPSMax();
    // Flips the stored toggle from the value read in the last frame and saves.
    void fpsToggleClick();

private:
    void showQuality(std::int32_t level);
    void showCap(std::int32_t choice);
};

}  // namespace glom
