/*
 * Reads the ball's size late in each frame and turns it into a fill fraction and a marker
 * position, both measured against winMass so that they share one scale.
 */
#include "game/ball/size_meter.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/core/schema_json.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "game/ball/sticky_ball.h"

namespace glom {

float SizeMeter::nextThreshold(const StickyBall& b) {
    // Returns the first match in category order, which is the nearest threshold as long as the
    // sizes ascend. Those at or past winMass are passed over, as they would fall off the bar.
    for (float t : {b.Category2Size, b.Category3Size, b.Category4Size, b.Category5Size})
        if (t > b.size && t < b.winMass) return t;
    return -1;
}

void SizeMeter::onLateUpdate() {
    const StickyBall* b = ball.get();
    if (!b || b->winMass <= 0) return;
    if (Image* f = fill.get()) f->setFillAmount(std::clamp(b->size / b->winMass, 0.0f, 1.0f));
    RectTransform* m = marker.get();
    if (!m) return;
    const float next = nextThreshold(*b);
    m->object().setActive(next > 0);
    if (next <= 0) return;
    // The bar's width is the marker parent's size in reference pixels.
    const SceneObject* bar = m->object().parent();
    const auto* barRect = bar ? bar->getComponent<RectTransform>() : nullptr;
    // A threshold of 3 with a win mass of 12 on a bar 200 wide puts the marker at 50.
    if (barRect) m->anchoredPosition.x = barRect->sizeDelta.x * (next / b->winMass);
}

static const TypeRegistration<SizeMeter> sizeMeterReg("SizeMeter", [](auto& t) {
    t.field("ball", &SizeMeter::ball);
    t.field("fill", &SizeMeter::fill);
    t.field("marker", &SizeMeter::marker);
});

}  // namespace glom
