/*
 * Redraws a coin balance from the store each frame and fits a camera to a field rectangle. The
 * camera part turns screen fractions into a pixel region, derives one world-units-per-pixel scale
 * from it, and from that sets both the field of view and the position. Nothing is cached between
 * calls, so a resized window or an edited field is picked up at the next fit.
 */
#include "game/minigames/minigame_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

// --- MiniGameCoins -----------------------------------------------------------------------------

void MiniGameCoins::onUpdate() { text->setText(prefix + formatInt(world().store().getInt(keys::Coins, keys::CoinsDefault))); }

static const TypeRegistration<MiniGameCoins> coinsReg("MiniGameCoins", [](auto& t) {
    t.field("text", &MiniGameCoins::text);
    t.field("prefix", &MiniGameCoins::prefix);
});

// --- FieldCamera -------------------------------------------------------------------------------

void FieldCamera::fit() { fitTo(interfaceOf(world()).screenSize()); }

void FieldCamera::fitTo(Vec2 screen) {
    auto* camera = getComponent<Camera>();
    // Written as !(x > 0) so that NaN is turned away along with zero and negative values; the
    // camera then keeps its last placement.
    if (!camera || !(screen.x > 0) || !(screen.y > 0) || !(distance > 0)) return;
    const bool tall = screen.y > screen.x;
    const Vec2 lo = (tall ? portraitMin : landscapeMin) * screen;
    const Vec2 hi = (tall ? portraitMax : landscapeMax) * screen;
    // At least one pixel each way, so equal or swapped corners cannot cause a division by zero
    // below.
    const Vec2 region = glm::max(hi - lo, Vec2(1, 1));
    // World units per pixel: the tighter of the two directions decides.
    const float perPixel = std::max(size.x / region.x, size.y / region.y);
    const float visibleHeight = screen.y * perPixel;
    // With the defaults on 1920x1080 the region is 960x918 pixels, the height decides with 20 /
    // 918 = 0.0218 units per pixel, 23.5 units are visible, and the angle is about 13.4 degrees.
    camera->fieldOfView = 2 * std::atan(visibleHeight / 2 / distance) / kDegToRad;
    // The region's centre is off the screen's centre by this many pixels; move the camera the
    // other way so the field's centre lands in the region's.
    const Vec2 offset = ((lo + hi) * 0.5f - screen * 0.5f) * perPixel;
    transform().setPositionAndRotation(Vec3(center.x - offset.x, center.y - offset.y, -distance), Quat(1, 0, 0, 0));
}

static const TypeRegistration<FieldCamera> fieldCameraReg("FieldCamera", [](auto& t) {
    t.field("center", &FieldCamera::center);
    t.field("size", &FieldCamera::size);
    t.field("distance", &FieldCamera::distance);
    t.field("landscapeMin", &FieldCamera::landscapeMin);
    t.field("landscapeMax", &FieldCamera::landscapeMax);
    t.field("portraitMin", &FieldCamera::portraitMin);
    t.field("portraitMax", &FieldCamera::portraitMax);
    t.op("Fit", &FieldCamera::fit);
});

}  // namespace glom
