#include "engine/ui/interface.h"

#include <algorithm>

#include "engine/ui/widgets.h"

namespace glom {

static const bool interfaceFactory = [] {
    World::registerServiceFactory([](World& w) { w.addService<Interface>(w); });
    return true;
}();

Interface& interfaceOf(World& w) {
    if (auto* s = w.service<Interface>()) return *s;
    return w.addService<Interface>(w);
}

void Interface::relayout() { elements_ = layoutInterface(world_, screen_); }

void Interface::processInput() {
    relayout();
    // A pressed button that went inactive or greyed under the finger drops its pressed look.
    for (auto& [id, g] : grabs_)
        if (Button* b = g.button.get(); b && (!b->isActiveAndEnabled() || !b->interactable())) b->setPressed(false);
}

// --- pointers -----------------------------------------------------------------------------------

void Interface::pointerDown(long long id, Vec2 windowPos) {
    if (grabs_.count(id)) pointerUp(id, windowPos);
    relayout();
    Vec2 p = toScreen(windowPos);
    UiTarget t = pointerTarget(elements_, p);
    Grab g;
    if (t.button) {
        // A greyed button swallows the press: nothing under it is reached. Its refusal (a locked
        // level saying why) answers the touch at once.
        if (!t.button->isActiveAndEnabled()) return;
        if (!t.button->interactable()) {
            t.button->click();
            return;
        }
        g.button = Ref<Button>(t.button);
        g.inside = true;
        t.button->setPressed(true);
    } else if (t.joystick && t.joystick->isActiveAndEnabled()) {
        g.joystick = Ref<Joystick>(t.joystick);
        g.origin = t.rect.center();
        float scale = 1;
        for (const UiElement& e : elements_)
            if (e.object == t.object) scale = e.scale;
        g.rangePx = std::max(1.0f, t.joystick->range() * scale);
        dragJoystick(g, p);
    } else {
        return;
    }
    grabs_[id] = g;
}

void Interface::pointerMove(long long id, Vec2 windowPos) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    Grab& g = it->second;
    Vec2 p = toScreen(windowPos);
    if (Button* b = g.button.get()) {
        // Sliding off a button lifts it; sliding back presses it again, as touch screens do.
        relayout();
        UiTarget t = pointerTarget(elements_, p);
        g.inside = t.button == b;
        b->setPressed(g.inside && b->interactable());
    } else if (g.joystick.get()) {
        dragJoystick(g, p);
    }
}

void Interface::pointerUp(long long id, Vec2 windowPos) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    Grab g = it->second;
    grabs_.erase(it);
    Vec2 p = toScreen(windowPos);
    if (Button* b = g.button.get()) {
        b->setPressed(false);
        relayout();
        UiTarget t = pointerTarget(elements_, p);
        // A click is a press and a release on the same button; the button itself refuses when
        // it became greyed or inactive meanwhile.
        if (t.button == b) b->click();
    } else if (Joystick* j = g.joystick.get()) {
        j->release();
    }
}

void Interface::releaseAll() {
    for (auto& [id, g] : grabs_) {
        if (Button* b = g.button.get()) b->setPressed(false);
        if (Joystick* j = g.joystick.get()) j->release();
    }
    grabs_.clear();
}

void Interface::dragJoystick(Grab& g, Vec2 p) {
    Joystick* j = g.joystick.get();
    if (!j) return;
    Vec2 v = (p - g.origin) / g.rangePx;
    float len = glm::length(v);
    if (len > 1) v /= len;  // the knob stops at the rim; values stay on the unit circle
    j->setValues(v.x, v.y);
}

bool Interface::joystickHeld(const Joystick* j) const {
    for (auto& [id, g] : grabs_)
        if (g.joystick.get() == j) return true;
    return false;
}

// --- device axes ----------------------------------------------------------------------------------

void Interface::setAxis(const std::string& channel, const std::string& device, Vec2 value) {
    Vec2& slot = axes_[channel][device];
    if (slot == value) return;
    slot = value;
    Vec2 sum{0, 0};
    for (auto& [dev, v] : axes_[channel]) sum += v;
    applyAxis(channel, glm::clamp(sum, Vec2(-1), Vec2(1)));
}

void Interface::applyAxis(const std::string& channel, Vec2 value) {
    for (Joystick* j : world_.findComponents<Joystick>()) {
        if (j->keys() != channel || !j->enabled() || joystickHeld(j)) continue;
        j->setValues(value.x, value.y);
    }
}

// --- hotkeys --------------------------------------------------------------------------------------

bool Interface::pressHotkey(const std::string& name) {
    if (name.empty()) return false;
    for (Button* b : world_.findComponents<Button>()) {
        if (b->hotkey() != name || !b->enabled()) continue;
        // The first active button with the hotkey answers; a greyed one answers by doing nothing.
        return b->click();
    }
    return false;
}

}  // namespace glom
