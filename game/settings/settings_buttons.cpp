/*
 * Shows the stored quality and frame-cap choices by greying one button in each row of three.
 * onStart reads both from the store and runs the matching click operation, which records the
 * choice and greys its button through greyChosen; onUpdate repeats the greying from qualLevel and
 * FPSCap. Neither choice is written back here. The counter toggle is: fpsToggleClick works from
 * the value that onUpdate last put in fpsButton.
 */
#include "game/settings/settings_buttons.h"

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/settings/fps_counter.h"

namespace glom {

namespace {
// The chosen one of a row of three greyed, the others live; any other value leaves the row be.
void greyChosen(std::int32_t chosen, Ref<Button>& a, Ref<Button>& b, Ref<Button>& c) {
    // Without this check a value such as 3 would differ from 0, 1 and 2 alike and turn all three
    // buttons live.
    if (chosen < 0 || chosen > 2) return;
    a->setInteractable(chosen != 0);
    b->setInteractable(chosen != 1);
    c->setInteractable(chosen != 2);
}
}  // namespace

void SettingsButtons::onStart() {
    Store& s = world().store();
    FPSCap = s.getInt(keys::FPSCap, keys::FPSCapDefault);
    qualLevel = s.getInt(keys::Graphics, keys::GraphicsDefault);
    // A stored 5 matches none of these tests: the field keeps the 5 and the row stays as the scene
    // set it.
    if (qualLevel == 0) QualityLow();
    if (qualLevel == 1) QualityMedium();
    if (qualLevel == 2) QualityHigh();
    if (FPSCap == 0) SetFPS30();
    if (FPSCap == 1) SetFPS60();
    if (FPSCap == 2) SetFPSMax();
}

void SettingsButtons::onUpdate() {
    greyChosen(qualLevel, qualLow, qualMedium, qualHigh);
    greyChosen(FPSCap, FPS30, FPS60, MaxFPS);
    fpsButton = world().store().getInt(keys::FPSCounterToggle, keys::FPSCounterToggleDefault);
}

void SettingsButtons::showQuality(std::int32_t level) {
    qualLevel = level;
    greyChosen(level, qualLow, qualMedium, qualHigh);
}

void SettingsButtons::showCap(std::int32_t choice) {
    FPSCap = choice;
    greyChosen(choice, FPS30, FPS60, MaxFPS);
}

void SettingsButtons::QualityLow() { showQuality(0); }
void SettingsButtons::QualityMedium() { showQuality(1); }
void SettingsButtons::QualityHigh() { showQuality(2); }
void SettingsButtons::SetFPS30() { showCap(0); }
void SettingsButtons::SetFPS60() { showCap(1); }
void SettingsButtons::SetFPSMax() { showCap(2); }

// With fpsButton at 1 this stores 0, and fpsButton itself follows at the next onUpdate. A value
// other than 0 or 1 returns before anything is written.
void SettingsButtons::fpsToggleClick() {
    std::int32_t next;
    if (fpsButton == 1)
        next = 0;
    else if (fpsButton == 0)
        next = 1;
    else
        return;
    FPSCounter::fpsToggle = next;
    Store& s = world().store();
    s.setInt(keys::FPSCounterToggle, next);
    s.save();
}

static const TypeRegistration<SettingsButtons> settingsButtonsReg("SettingsButtons", [](auto& t) {
    t.field("qualLow", &SettingsButtons::qualLow);
    t.field("qualMedium", &SettingsButtons::qualMedium);
    t.field("qualHigh", &SettingsButtons::qualHigh);
    t.field("FPS30", &SettingsButtons::FPS30);
    t.field("FPS60", &SettingsButtons::FPS60);
    t.field("MaxFPS", &SettingsButtons::MaxFPS);
    t.field("qualLevel", &SettingsButtons::qualLevel);
    t.field("FPSCap", &SettingsButtons::FPSCap);
    t.field("fpsButton", &SettingsButtons::fpsButton);
    t.field("fpsToggle", &SettingsButtons::fpsToggle);
    t.op("QualityLow", &SettingsButtons::QualityLow);
    t.op("QualityMedium", &SettingsButtons::QualityMedium);
    t.op("QualityHigh", &SettingsButtons::QualityHigh);
    t.op("SetFPS30", &SettingsButtons::SetFPS30);
    t.op("SetFPS60", &SettingsButtons::SetFPS60);
    t.op("SetFPSMax", &SettingsButtons::SetFPSMax);
    t.op("fpsToggleClick", &SettingsButtons::fpsToggleClick);
});

}  // namespace glom
