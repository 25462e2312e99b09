#pragma once
// The state of the interface widgets. Layout, drawing and input devices live beside them
// (engine/ui/canvas.h); headless runs, tests and the console use this state directly.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/schema.h"

namespace glom {

enum class TextAlign { Left, Center, Right };

// A text label. `version` changes only when what it shows changes, so the drawing side rebuilds
// the label's texture only then.
class Label : public Component {
public:
    Label() { setHooks(kHookNone); }

    const std::string& text() const { return text_; }
    void setText(std::string t);
    Color color() const { return color_; }
    void setColor(Color c);
    int fontSize() const { return fontSize_; }
    void setFontSize(int s);
    bool bold() const { return bold_; }
    // Drawn as a rounded box just around the text, and only while there is text: a figure that
    // must read over any background (alpha 0, the default: none).
    Color backdrop() const { return backdrop_; }
    // A dark rim around the letters, for texts over the 3D world.
    bool outline() const { return outline_; }
    TextAlign align() const {
        return alignName_ == "left" ? TextAlign::Left : alignName_ == "right" ? TextAlign::Right : TextAlign::Center;
    }
    std::uint64_t version() const { return version_; }
    void touch() { ++version_; }
    // Texts the label will show later (a message a script writes when something happens). The
    // drawing side lays them out ahead, when it first draws the label, so the frame that shows one
    // does not pay for its glyphs.
    const std::vector<std::string>& expectedTexts() const { return expectedTexts_; }
    void expectText(std::string t);
    std::uint64_t expectedVersion() const { return expectedVersion_; }
    void touchExpected() { ++expectedVersion_; }
    // Drawn this frame: active, enabled, under an active canvas and on the screen.
    bool isVisible() const;

    static void describe(TypeBuilder<Label>& t);

private:
    std::string text_;
    Color color_{1, 1, 1, 1};
    int fontSize_ = 28;
    std::string alignName_ = "center";
    bool bold_ = false;
    Color backdrop_{0, 0, 0, 0};
    bool outline_ = false;
    std::uint64_t version_ = 1;
    std::vector<std::string> expectedTexts_;
    std::uint64_t expectedVersion_ = 0;
};

// What a click runs: an operation of a component on an object, with an optional argument.
struct ButtonBinding {
    Ref<SceneObject> object;
    std::string component;
    std::string operation;
    JsonValue argument;  // null: none

    static void describe(RecordFields<ButtonBinding>& f);
};

class Button : public Component {
public:
    Button() { setHooks(kHookLateUpdate); }

    bool interactable() const { return interactable_; }
    void setInteractable(bool on) { interactable_ = on; }
    // Presses the button as a player would: nothing happens (false) when it is not interactable
    // or not active; otherwise the scene's bindings run in order, then the listeners added by code.
    bool click();
    void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    void removeAllListeners() { listeners_.clear(); }
    const std::vector<ButtonBinding>& bindings() const { return onClick_; }

    // Drawing state: held down by a pointer right now.
    bool pressed() const { return pressed_; }
    void setPressed(bool p) { pressed_ = p; }
    Color normalColor() const { return normalColor_; }
    Color disabledColor() const { return disabledColor_; }
    Color pressedColor() const { return pressedColor_; }
    const std::string& hotkey() const { return hotkey_; }
    // A button that is greyed because it is the current choice (a game mode) names a mark (a
    // check) to show while it is not interactable; it is then drawn in its own colour with a
    // light rim instead of greyed.
    const Ref<SceneObject>& selectedMark() const { return selectedMark_; }
    bool showsSelected() const { return static_cast<bool>(selectedMark_); }
    // Shown while the button is not interactable, with the usual greyed look (a lock).
    const Ref<SceneObject>& lockedMark() const { return lockedMark_; }

    void onLateUpdate() override;

    static void describe(TypeBuilder<Button>& t);

private:
    bool interactable_ = true;
    std::vector<ButtonBinding> onClick_;
    // Run when a player presses the button while it is not interactable (a locked level says
    // why); click() still reports that nothing was done.
    std::vector<ButtonBinding> onRefused_;
    Ref<SceneObject> selectedMark_, lockedMark_;
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
    Color normalColor_{1, 1, 1, 1};
    Color pressedColor_{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor_{0.55f, 0.55f, 0.55f, 0.6f};
    // A key that presses this button in a window: "jump" (Space), "back" (Escape, a phone's
    // back key), "up" / "down" / "left" / "right" (W A S D and the arrow keys), or empty.
    std::string hotkey_;
};

// An image: a coloured rectangle (optionally textured) filled from the left by `fillAmount`.
class Image : public Component {
public:
    Image() { setHooks(kHookNone); }

    Color color() const { return color_; }
    void setColor(Color c) { color_ = c; }
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);
    const std::string& texture() const { return texture_; }
    // "rect" or "circle": the shape drawn (joystick bases and knobs are round).
    const std::string& shape() const { return shape_; }
    // Drawn under the unfilled part of a partly filled image, so a draining bar keeps its size
    // on screen (transparent by default: nothing is drawn there).
    Color trackColor() const { return trackColor_; }
    // Rounded corners of a "rect" image, in reference pixels of the canvas.
    float cornerRadius() const { return cornerRadius_; }
    // Drawn this frame: active, enabled, under an active canvas and on the screen.
    bool isVisible() const;

    static void describe(TypeBuilder<Image>& t);

private:
    Color color_{1, 1, 1, 1};
    float fillAmount_ = 1;
    std::string texture_;
    std::string shape_ = "rect";
    Color trackColor_{0, 0, 0, 0};
    float cornerRadius_ = 0;
};

// The on-screen joystick: horizontal and vertical values in [-1, 1], 0 at rest.
class Joystick : public Component {
public:
    Joystick() { setHooks(kHookNone); }

    float horizontal() const { return horizontal_; }
    float vertical() const { return vertical_; }
    // Sets both values, clamped to [-1, 1] (a drag, a key, a stick or the console).
    void setValues(float h, float v);
    void release() { setValues(0, 0); }

    // Which desktop devices feed this joystick: "move" (WASD, left stick) or "look" (arrows and
    // Q/E, right stick); the pointer drives any joystick it grabs.
    const std::string& keys() const { return keys_; }
    // Radius of the knob's travel, in canvas units.
    float range() const { return range_; }

    static void describe(TypeBuilder<Joystick>& t);

private:
    float horizontal_ = 0;
    float vertical_ = 0;
    std::string keys_ = "move";
    float range_ = 60;
};

// Lines up its active children from its top edge down, one under the other with `spacing`
// reference pixels between them, so chips that come and go leave no gaps. Only the children's
// vertical positions are set (each child keeps its own anchors at the top).
class StackLayout : public Component {
public:
    StackLayout() { setHooks(kHookLateUpdate); }

    float spacing = 8;

    // Places the children now (also run after all per-frame work, every frame).
    void Arrange();
    void onLateUpdate() override { Arrange(); }
};

// A short message that shows for a while and goes: a locked level says why it cannot be played.
// Runs on unscaled time, so it also shows over a paused game.
class Toast : public Component {
public:
    Toast() { setHooks(kHookUpdate); }

    Ref<Label> text;     // its object is shown with the message and hidden afterwards
    float duration = 2;  // seconds

    void Show(std::string message);
    void onUpdate() override;

private:
    float left_ = 0;
};

}  // namespace glom
