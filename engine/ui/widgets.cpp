/*
 * Holds the behaviour behind the widgets' state and registers each widget type under the names
 * scene data uses. Label edits raise version counters, so a reader can tell that something changed
 * without comparing contents. A click looks up its bindings by component and operation name at
 * that moment, then calls the listeners added by code. Button marks and stacked positions are
 * recomputed in late update from current state, so setters need not notify anyone. Toast drives a
 * Label it refers to and counts down in its own update.
 */
#include "engine/ui/widgets.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/layout.h"

namespace glom {

void ButtonBinding::describe(RecordFields<ButtonBinding>& f) {
    f.field("object", &ButtonBinding::object);
    f.field("component", &ButtonBinding::component);
    f.field("operation", &ButtonBinding::operation);
    f.field("argument", &ButtonBinding::argument);
}

// --- Label -------------------------------------------------------------------------------------

void Label::setText(std::string t) {
    // Setting the same text again leaves the version alone, so a script may call this every frame
    // without forcing the label to be redrawn from scratch.
    if (t == text_) return;
    text_ = std::move(t);
    ++version_;
}

// Duplicates are dropped by a linear search, and a repeated text leaves expectedVersion_
// unchanged. This counter is separate from version_ because announcing a future text changes
// nothing on screen now.
void Label::expectText(std::string t) {
    if (std::find(expectedTexts_.begin(), expectedTexts_.end(), t) != expectedTexts_.end()) return;
    expectedTexts_.push_back(std::move(t));
    ++expectedVersion_;
}

void Label::setColor(Color c) {
    if (c == color_) return;
    color_ = c;
    ++version_;
}

void Label::setFontSize(int s) {
    if (s == fontSize_) return;
    fontSize_ = s;
    ++version_;
}

void Label::describe(TypeBuilder<Label>& t) {
    // Set from data, any of these changes the drawn text.
    t.field("text", &Label::text_).afterSet(&Label::touch);
    t.field("color", &Label::color_).afterSet(&Label::touch);
    t.field("fontSize", &Label::fontSize_).afterSet(&Label::touch);
    t.field("alignment", &Label::alignName_).afterSet(&Label::touch);
    t.field("bold", &Label::bold_).afterSet(&Label::touch);
    // No touch here: the backdrop is a box around the text, so changing it leaves version_ as it
    // was.
    t.field("backdrop", &Label::backdrop_);
    t.field("outline", &Label::outline_).afterSet(&Label::touch);
    t.field("expectedTexts", &Label::expectedTexts_).afterSet(&Label::touchExpected);
}

static const TypeRegistration<Label> labelReg("Label", [](auto& t) { Label::describe(t); });

// --- Button ------------------------------------------------------------------------------------

namespace {

// Runs the bindings in list order with one shared context; `what` only labels the error messages.
// A binding that cannot be resolved is logged and skipped, so the ones after it still run.
void runBindings(Button& self, const std::vector<ButtonBinding>& list, const char* what) {
    World& w = self.world();
    LiveContext ctx(w);
    for (const ButtonBinding& b : list) {
        SceneObject* target = b.object.get();
        if (!target) {
            log().errorf("{} (Button): {} binding to {}.{}: the object is gone", self.object().path(), what, b.component,
                         b.operation);
            continue;
        }
        Component* c = target->getComponent(b.component);
        if (!c || !c->type()) {
            log().errorf("{} (Button): {} binding: {} has no component {}", self.object().path(), what, target->path(),
                         b.component);
            continue;
        }
        // A null argument is passed as a null pointer, which tells the operation that none was
        // given.
        const Json* arg = b.argument.isNull() ? nullptr : &b.argument.value();
        w.guard(*c, b.operation.c_str(), [&] { c->type()->invoke(*c, b.operation, arg, &ctx); });
    }
}

}  // namespace

// True means the press was accepted, even if some bindings were skipped with an error. A press on
// an inactive or disabled button runs nothing, while one on a greyed button runs the onRefused_
// bindings and skips the listeners.
bool Button::click() {
    if (!isActiveAndEnabled()) return false;
    if (!interactable_) {
        runBindings(*this, onRefused_, "refused");
        return false;
    }
    runBindings(*this, onClick_, "click");
    World& w = world();
    // Iterates over a copy because a listener may call addListener or removeAllListeners, which
    // would invalidate a loop over listeners_ itself. Such changes take effect from the next
    // click.
    for (auto& l : std::vector<std::function<void()>>(listeners_)) w.guard(*this, "click listener", [&] { l(); });
    return true;
}

// A mark should be active exactly when the button is not interactable, so equal flags mean it is
// out of step: interactable with an active mark hides it. setActive is called only on a mismatch,
// and unset marks are skipped.
void Button::onLateUpdate() {
    for (const Ref<SceneObject>* r : {&selectedMark_, &lockedMark_})
        if (SceneObject* mark = r->get(); mark && mark->activeSelf() == interactable_) mark->setActive(!interactable_);
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable_);
    t.field("onClick", &Button::onClick_);
    t.field("normalColor", &Button::normalColor_);
    t.field("pressedColor", &Button::pressedColor_);
    t.field("disabledColor", &Button::disabledColor_);
    t.field("hotkey", &Button::hotkey_);
    t.field("onRefused", &Button::onRefused_);
    t.field("selectedMark", &Button::selectedMark_);
    t.field("lockedMark", &Button::lockedMark_);
}

static const TypeRegistration<Button> buttonReg("Button", [](auto& t) { Button::describe(t); });

// --- Image -------------------------------------------------------------------------------------

void Image::setFillAmount(float f) { fillAmount_ = std::clamp(f, 0.0f, 1.0f); }

void Image::describe(TypeBuilder<Image>& t) {
    t.field("color", &Image::color_);
    t.field("fillAmount", &Image::fillAmount_);
    t.field("texture", &Image::texture_).assetPath();
    t.field("shape", &Image::shape_);
    t.field("trackColor", &Image::trackColor_);
    t.field("cornerRadius", &Image::cornerRadius_);
}

static const TypeRegistration<Image> imageReg("Image", [](auto& t) { Image::describe(t); });

// --- Joystick ----------------------------------------------------------------------------------

void Joystick::setValues(float h, float v) {
    horizontal_ = std::clamp(h, -1.0f, 1.0f);
    vertical_ = std::clamp(v, -1.0f, 1.0f);
}

void Joystick::describe(TypeBuilder<Joystick>& t) {
    t.field("horizontal", &Joystick::horizontal_);
    t.field("vertical", &Joystick::vertical_);
    t.field("keys", &Joystick::keys_);
    t.field("range", &Joystick::range_);
}

static const TypeRegistration<Joystick> joystickReg("Joystick", [](auto& t) { Joystick::describe(t); });

// --- StackLayout -------------------------------------------------------------------------------

void StackLayout::Arrange() {
    float y = 0;
    for (SceneObject* child : object().children()) {
        if (!child->activeSelf()) continue;
        auto* rt = child->getComponent<RectTransform>();
        if (!rt) continue;
        // The child's top edge goes to y, whatever its pivot.
        rt->anchoredPosition.y = y - rt->sizeDelta.y * (1 - rt->pivot.y);
        y -= rt->sizeDelta.y + spacing;
    }
}

static const TypeRegistration<StackLayout> stackLayoutReg("StackLayout", [](auto& t) {
    t.field("spacing", &StackLayout::spacing);
    t.op("Arrange", &StackLayout::Arrange);
});

// --- Toast -------------------------------------------------------------------------------------

void Toast::Show(std::string message) {
    Label* l = text.get();
    if (!l) return;
    // Copied, not moved: gcc 12 inlines the move and setText's compare here and then reports the
    // moved-from string as "maybe uninitialized" (a false positive that -Werror turns into a stop).
    l->setText(message);
    l->object().setActive(true);
    // Restarts the full countdown, so a second message replaces the first and does not inherit its
    // remaining time.
    left_ = duration;
}

void Toast::onUpdate() {
    // Zero or less means idle. The label's object is therefore hidden once, on the update where
    // the time runs out, and other code may show it later without this update hiding it again.
    // With duration 2 and steps of 0.5 s, that is the fourth update.
    if (left_ <= 0) return;
    left_ -= world().time().unscaledDeltaTime;
    if (left_ > 0) return;
    if (Label* l = text.get()) l->object().setActive(false);
}

static const TypeRegistration<Toast> toastReg("Toast", [](auto& t) {
    t.field("text", &Toast::text);
    t.field("duration", &Toast::duration);
    t.op("Show", &Toast::Show);
});

}  // namespace glom
