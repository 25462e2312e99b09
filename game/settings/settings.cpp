#include "game/settings/settings.h"

#include "engine/core/schema_json.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "game/common/store_keys.h"

namespace glom {

namespace {
// The world's renderer applies everything a level switches (buffers, shadow map) when it draws
// the next frame, so a change is complete before the player sees it.
void applyQualityLevel(World& w, std::int32_t level) { setQualityLevel(w, level); }
}  // namespace

void Settings::onStart() {
    Store& s = world().store();
    const std::int32_t q = s.getInt(keys::Graphics, keys::GraphicsDefault);
    qualitylevel = q;
    // Handed on as stored, even outside 0-2: the renderer keeps the value and draws the nearest level.
    applyQualityLevel(world(), q);

    FPSCap = s.getInt(keys::FPSCap, keys::FPSCapDefault);
    if (FPSCap == 0) FPS30();
    if (FPSCap == 1) FPS60();
    if (FPSCap == 2) FPSMax();

    // Level 2 was applied above and stays as stored.
    if (q == 0) Low();
    if (q == 1) Medium();
}

void Settings::setCap(std::int32_t choice, int fps) {
    FPSCap = choice;
    Store& s = world().store();
    s.setInt(keys::FPSCap, choice);
    s.save();
    setTargetFrameRate(fps);
}

void Settings::setQuality(std::int32_t level) {
    applyQualityLevel(world(), level);
    Store& s = world().store();
    s.setInt(keys::Graphics, level);
    s.save();
}

GLOM_STATIC(Settings, FPSCap);

static const TypeRegistration<Settings> settingsReg("Settings", [](auto& t) {
    t.field("qualitylevel", &Settings::qualitylevel);
    t.op("FPS30", &Settings::FPS30);
    t.op("FPS60", &Settings::FPS60);
    t.op("FPSMax", &Settings::FPSMax);
    t.op("Low", &Settings::Low);
    t.op("Medium", &Settings::Medium);
    t.op("High", &Settings::High);
});

}  // namespace glom
