// Every shipped screen laid out at the shapes phones come in, landscape and portrait: no two
// controls a thumb can press overlap, and none leaves the screen. Each screen is checked as it
// starts and with each of its panels opened in turn (pause, level complete, game over, the menu's
// sub-panels), since a panel's buttons share the screen with whatever stays visible beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/scene/world.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace glom {
namespace {

namespace fs = std::filesystem;

struct Shape {
    const char* name;
    float w, h;
};
// 16:9, 19.5:9, 4:3 and their portrait forms, at common phone resolutions.
const Shape kShapes[] = {{"16:9", 1920, 1080}, {"19.5:9", 2340, 1080}, {"4:3", 1440, 1080},
                         {"9:16", 1080, 1920}, {"9:19.5", 1080, 2340}, {"3:4", 1080, 1440}};

std::vector<std::string> shippedScenes() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(GLOM_ASSETS_DIR "/scenes"))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool interactive(const SceneObject& o) {
    if (auto* b = o.getComponent<Button>()) return b->enabled();
    if (auto* j = o.getComponent<Joystick>()) return j->enabled();
    return false;
}

// The panels a player can open: objects under a canvas that start inactive and hold a control.
void panelsOf(SceneObject& o, bool underCanvas, std::vector<SceneObject*>& out) {
    bool canvas = underCanvas || o.getComponent<Canvas>() != nullptr;
    if (canvas && !o.activeSelf() && o.getComponentInChildren<Button>()) {
        out.push_back(&o);
        return;
    }
    for (SceneObject* c : o.children()) panelsOf(*c, canvas, out);
}

bool isUnder(const SceneObject* o, const SceneObject* ancestor) {
    for (const SceneObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

bool coversScreen(const UiElement& e, const Shape& s) {
    return e.rect.min.x <= 1 && e.rect.min.y <= 1 && e.rect.max.x >= s.w - 1 && e.rect.max.y >= s.h - 1;
}

bool overlaps(const UiRect& a, const UiRect& b, float slack) {
    return a.min.x < b.max.x - slack && b.min.x < a.max.x - slack && a.min.y < b.max.y - slack && b.min.y < a.max.y - slack;
}

// About the part of a label's box its text fills: one line of the font's height around the
// middle, as wide as the text at the font's average advance (0.62 em, 0.7 em bold), placed by
// the label's alignment; a text too long for one line fills the box.
UiRect textBox(const UiElement& e, const Label& l) {
    UiRect r = e.rect;
    const float em = l.fontSize() * e.scale;
    const float boxW = r.max.x - r.min.x, boxH = r.max.y - r.min.y;
    const float w = std::min(boxW, static_cast<float>(l.text().size()) * em * (l.bold() ? 0.7f : 0.62f));
    const float lines = std::ceil(static_cast<float>(l.text().size()) * em * 0.62f / std::max(1.0f, boxW));
    const float h = std::min(boxH, em * 1.2f * std::max(1.0f, lines));
    const float mid = (r.min.y + r.max.y) / 2;
    r.min.y = mid - h / 2;
    r.max.y = mid + h / 2;
    switch (l.align()) {
        case TextAlign::Left:
            r.max.x = r.min.x + w;
            break;
        case TextAlign::Right:
            r.min.x = r.max.x - w;
            break;
        case TextAlign::Center:
            r.min.x = (r.min.x + r.max.x - w) / 2, r.max.x = r.min.x + w;
            break;
    }
    return r;
}

std::string describe(const UiElement& e) { return e.object->path(); }

// The layer spanning the screen that the topmost element at a point belongs to: the element
// itself, or an object it sits in (a result box on a full-screen panel that a tap closes).
const SceneObject* backdropOf(const std::vector<UiElement>& all, const UiElement& top, const Shape& s) {
    for (const SceneObject* o = top.object; o; o = o->parent())
        for (const UiElement& e : all)
            if (e.object == o && e.canvas == top.canvas && coversScreen(e, s)) return o;
    return nullptr;
}

// Overlaps and escapes of the controls on screen now.
std::vector<std::string> problems(World& world, const Shape& s) {
    std::vector<std::string> out;
    const Vec2 screen(s.w, s.h);
    std::vector<UiElement> controls;
    const std::vector<UiElement> all = layoutInterface(world, screen);
    for (const UiElement& e : all) {
        if (!interactive(*e.object) || e.rect.max.x <= e.rect.min.x) continue;
        // A control under an open panel's backdrop cannot be pressed while the panel is open.
        const UiElement* top = hitTest(all, (e.rect.min + e.rect.max) * 0.5f);
        const SceneObject* backdrop = top && top->canvas == e.canvas ? backdropOf(all, *top, s) : nullptr;
        if (backdrop && backdrop != e.object && !isUnder(backdrop, e.object) && !isUnder(e.object, backdrop)) continue;
        controls.push_back(e);
    }
    const float slack = 1;  // a pixel of rounding
    for (const UiElement& e : controls) {
        if (e.rect.min.x < -slack || e.rect.min.y < -slack || e.rect.max.x > s.w + slack || e.rect.max.y > s.h + slack)
            out.push_back(describe(e) + " leaves the screen");
    }
    // Nor does a control cover a text that is not its own caption.
    for (const UiElement& e : all) {
        const Label* l = e.object->getComponent<Label>();
        if (!l || l->text().empty() || !l->enabled()) continue;
        const UiElement* top = hitTest(all, (e.rect.min + e.rect.max) * 0.5f);
        const SceneObject* backdrop = top && top > &e ? backdropOf(all, *top, s) : nullptr;
        if (backdrop && backdrop != e.object && !isUnder(e.object, backdrop)) continue;
        for (const UiElement& c : controls) {
            if (isUnder(e.object, c.object) || e.canvas != c.canvas) continue;
            if (overlaps(textBox(e, *l), c.rect, 1)) out.push_back(describe(c) + " covers the text " + describe(e));
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const UiRect &a = controls[i].rect, &b = controls[j].rect;
            // A control inside another (a knob in its stick) is one control.
            if (isUnder(controls[i].object, controls[j].object) || isUnder(controls[j].object, controls[i].object)) continue;
            if (a.min.x < b.max.x - slack && b.min.x < a.max.x - slack && a.min.y < b.max.y - slack && b.min.y < a.max.y - slack)
                out.push_back(describe(controls[i]) + " overlaps " + describe(controls[j]));
        }
    return out;
}

class TouchLayout : public ::testing::TestWithParam<std::string> {};

TEST_P(TouchLayout, ControlsNeitherOverlapNorLeaveTheScreen) {
    World world;
    world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    log().setEcho(false);
    std::string err;
    ASSERT_TRUE(world.loadScene(GetParam(), &err)) << err;
    // Past the scene's fade-in, whose overlay covers everything while it lasts.
    for (int i = 0; i < 120; ++i) world.frame(1.0f / 60);
    std::vector<SceneObject*> panels;
    for (SceneObject* r : world.roots()) panelsOf(*r, false, panels);
    for (const Shape& s : kShapes) {
        for (const std::string& p : problems(world, s)) ADD_FAILURE() << GetParam() << " at " << s.name << ": " << p;
        for (SceneObject* panel : panels) {
            // Menu panels take turns: opening one closes the menu panels beside it.
            std::vector<SceneObject*> closed;
            if (panel->getComponent("MenuPanel") && panel->parent())
                for (SceneObject* sib : panel->parent()->children())
                    if (sib != panel && sib->activeSelf() && sib->getComponent("MenuPanel")) closed.push_back(sib);
            for (SceneObject* c : closed) c->setActive(false);
            panel->setActive(true);
            for (const std::string& p : problems(world, s))
                ADD_FAILURE() << GetParam() << " with " << panel->path() << " open at " << s.name << ": " << p;
            panel->setActive(false);
            for (SceneObject* c : closed) c->setActive(true);
        }
    }
    log().setEcho(true);
}

INSTANTIATE_TEST_SUITE_P(Screens, TouchLayout, ::testing::ValuesIn(shippedScenes()), [](const auto& info) { return info.param; });

}  // namespace
}  // namespace glom
