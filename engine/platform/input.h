#pragma once
// Desktop and phone input for the windowed loop: SDL events become interface calls (engine/ui/
// interface.h) in the frame's input step. Fingers and the mouse (as a finger) press buttons
// and drag joysticks; WASD feeds the joysticks taking "move", arrows and Q/E those taking
// "look"; a gamepad's left and right sticks feed "move" and "look"; Space presses the "jump"
// hotkey, Escape and a phone's back key the "back" one.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/world.h"

union SDL_Event;

namespace glom {

class DesktopInput : public Service {
public:
    // `pollEvents` false: the keys come only through queueKey (the console's, headless).
    explicit DesktopInput(World& w, bool pollEvents = true);
    ~DesktopInput() override;

    // Reads every pending event.
    void processInput() override;
    // One event, as processInput would handle it (tests push events through here).
    void handle(const SDL_Event& e);

    // A key press or release handled in the next input step exactly as the window's key event
    // would be (an SDL scancode).
    void queueKey(int scancode, bool down);

    // Window-level requests seen in the events, taken by the window loop.
    bool takeFullscreenToggle();
    // The drawable size the interface lays out for.
    void setDrawableSize(Vec2 size);

private:
    void keyChanged(int scancode, bool down);
    void updateKeyAxes();
    void padAxis(int axis, int value);

    World& world_;
    bool pollEvents_ = true;
    std::vector<std::pair<int, bool>> queuedKeys_;
    Vec2 drawable_{1280, 720};
    std::set<int> keysDown_;
    std::map<int, float> padAxes_;
    std::map<int, void*> pads_;  // instance id -> SDL_GameController*
    bool fullscreenToggle_ = false;
};

}  // namespace glom
