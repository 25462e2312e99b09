#pragma once
// Runs each tagged button's animation only while the button can be seen, so buttons scrolled
// away or under a hidden panel cost no animation work.
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class SceneObject;

class ButtonAnimCheck : public Component {
public:
    ButtonAnimCheck() { setHooks(kHookUpdate); }

    // The active objects tagged "Button" when the scene started. Buttons activated later are
    // not in it and keep animating whether seen or not.
    std::vector<Ref<SceneObject>> button;

    void onStart() override;
    // A button without a renderer or an animator ends this frame's pass at that button.
    void onUpdate() override;

    // Whether the object's renderer is seen right now: a mesh renderer inside a camera's view,
    // or, for an interface object, its image on the screen. Empty when it has neither.
    static std::optional<bool> rendererVisible(const SceneObject& o);
};

}  // namespace glom
