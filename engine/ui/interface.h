#pragma once
// The interface's input side, independent of any window library: pointers (fingers or the
// mouse) press buttons and drag joysticks through the canvas layout, device axes (keys, gamepad
// sticks) feed the joysticks that take them, and hotkeys press the scene's jump and back
// buttons. The window's input layer translates its events into these calls during the frame's
// input step; tests and the console make the same calls headless.
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/world.h"
#include "engine/ui/layout.h"

namespace glom {

class Button;
class Joystick;

class Interface : public Service {
public:
    explicit Interface(World& w) : world_(w) {}

    // Window size in pixels (1920×1080 until a window says otherwise).
    Vec2 screenSize() const { return screen_; }
    void setScreenSize(Vec2 s) { screen_ = s; }

    // --- pointers: ids are fingers (or the mouse); positions in window pixels, origin top-left,
    // +Y down, as windows report them.
    void pointerDown(long long id, Vec2 windowPos);
    void pointerMove(long long id, Vec2 windowPos);
    void pointerUp(long long id, Vec2 windowPos);
    // Lets go of every pointer (focus lost, scene change): joysticks return to 0, no click.
    void releaseAll();

    // --- device axes: a channel ("move", "look") has one value per device ("keys", "pad").
    // A joystick whose `keys` names the channel follows it while no pointer holds it. A device
    // writes only when its value changes, so values set by the console or code stay put while
    // nobody touches the keys.
    void setAxis(const std::string& channel, const std::string& device, Vec2 value);

    // Presses the active button whose hotkey is `name` ("jump", "back"), if it is interactable.
    // Returns whether a button ran.
    bool pressHotkey(const std::string& name);

    // The last laid-out elements (refreshed by every pointer event and each input step).
    const std::vector<UiElement>& elements() const { return elements_; }

    void processInput() override;
    void sceneUnloading() override { releaseAll(); }

    // This world's canvases that are active and enabled, in the order they were made (a scene's
    // in file order). The interface is laid out every frame; walking a level of thousands of
    // objects to find its one or two canvases would cost more than the rest of the frame.
    const std::vector<Canvas*>& canvases() const { return canvases_; }

private:
    friend class Canvas;
    struct Grab {
        Ref<Button> button;
        Ref<Joystick> joystick;
        Vec2 origin{0, 0};    // where the joystick's centre is, screen pixels (y up)
        float rangePx = 1;    // knob travel in screen pixels
        bool inside = false;  // pointer over the pressed button right now
    };
    Vec2 toScreen(Vec2 windowPos) const { return Vec2(windowPos.x, screen_.y - windowPos.y); }
    void relayout();
    void dragJoystick(Grab& g, Vec2 p);
    bool joystickHeld(const Joystick* j) const;
    void applyAxis(const std::string& channel, Vec2 value);

    World& world_;
    Vec2 screen_{1920, 1080};
    std::vector<UiElement> elements_;
    std::map<long long, Grab> grabs_;
    std::map<std::string, std::map<std::string, Vec2>> axes_;  // channel -> device -> value
    std::vector<Canvas*> canvases_;
};

// The world's interface service (every World has one).
Interface& interfaceOf(World& w);

}  // namespace glom
