#include "engine/ui/widgets.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

namespace glom {

void ButtonBinding::describe(RecordFields<ButtonBinding>& f) {
    f.field("object", &ButtonBinding::object);
    f.field("component", &ButtonBinding::component);
    f.field("operation", &ButtonBinding::operation);
    f.field("argument", &ButtonBinding::argument);
}

// --- Label -------------------------------------------------------------------------------------

void Label::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    ++version_;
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
    t.field("outline", &Label::outline_).afterSet(&Label::touch);
}

static const TypeRegistration<Label> labelReg("Label", [](auto& t) { Label::describe(t); });

// --- Button ------------------------------------------------------------------------------------

bool Button::click() {
    if (!interactable_ || !isActiveAndEnabled()) return false;
    World& w = world();
    LiveContext ctx(w);
    for (const ButtonBinding& b : onClick_) {
        SceneObject* target = b.object.get();
        if (!target) {
            log().errorf("{} (Button): click binding to {}.{}: the object is gone", object().path(), b.component, b.operation);
            continue;
        }
        Component* c = target->getComponent(b.component);
        if (!c || !c->type()) {
            log().errorf("{} (Button): click binding: {} has no component {}", object().path(), target->path(), b.component);
            continue;
        }
        const Json* arg = b.argument.isNull() ? nullptr : &b.argument.value();
        w.guard(*c, b.operation.c_str(), [&] { c->type()->invoke(*c, b.operation, arg, &ctx); });
    }
    for (auto& l : std::vector<std::function<void()>>(listeners_)) w.guard(*this, "click listener", [&] { l(); });
    return true;
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable_);
    t.field("onClick", &Button::onClick_);
    t.field("normalColor", &Button::normalColor_);
    t.field("pressedColor", &Button::pressedColor_);
    t.field("disabledColor", &Button::disabledColor_);
    t.field("hotkey", &Button::hotkey_);
}

static const TypeRegistration<Button> buttonReg("Button", [](auto& t) { Button::describe(t); });

// --- Image -------------------------------------------------------------------------------------

void Image::setFillAmount(float f) { fillAmount_ = std::clamp(f, 0.0f, 1.0f); }

void Image::describe(TypeBuilder<Image>& t) {
    t.field("color", &Image::color_);
    t.field("fillAmount", &Image::fillAmount_);
    t.field("texture", &Image::texture_);
    t.field("shape", &Image::shape_);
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

}  // namespace glom
