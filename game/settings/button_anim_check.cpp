/*
 * Collects the tagged buttons once at the start, then each frame copies each one's visibility into
 * its animator's enabled state.
 */
#include "game/settings/button_anim_check.h"

#include "engine/core/object.h"
#include "engine/core/schema_json.h"
#include "engine/render/animator.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace glom {

void ButtonAnimCheck::onStart() {
    // Emptied first, so entries already in the list are not kept beside the found ones.
    button.clear();
    for (SceneObject* o : world().findAllWithTag("Button")) button.emplace_back(o);
}

void ButtonAnimCheck::onUpdate() {
    for (const Ref<SceneObject>& b : button) {
        SceneObject* o = b.get();
        if (!o) return;  // destroyed since the scene started: like a missing renderer
        const std::optional<bool> visible = rendererVisible(*o);
        Animator* animator = o->getComponent<Animator>();
        // Tests whether there is an answer at all, not whether the button is hidden. Buttons later
        // in the list keep the animator state they last had.
        if (!visible || !animator) return;
        animator->setEnabled(*visible);
    }
}

std::optional<bool> ButtonAnimCheck::rendererVisible(const SceneObject& o) {
    // The mesh renderer is asked first, so an object with both kinds is judged by its mesh alone.
    if (const MeshRenderer* r = o.getComponent<MeshRenderer>()) return r->isVisible();
    if (const Image* i = o.getComponent<Image>()) return i->isVisible();
    return std::nullopt;
}

static const TypeRegistration<ButtonAnimCheck> buttonAnimCheckReg("ButtonAnimCheck",
                                                                  [](auto& t) { t.field("button", &ButtonAnimCheck::button); });

}  // namespace glom
