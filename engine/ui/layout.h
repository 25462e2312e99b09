#pragma once
// Interface layout: a canvas scales a reference resolution to the screen, and every widget
// object below it is placed by an anchored rectangle. All of it is plain math on the scene, so
// hit testing and on-screen tests work headless exactly as in a window.
//
// Coordinates: canvas units are reference pixels; screen rectangles are in window pixels with
// the origin at the bottom-left corner and +Y up (as in GL). Input converts from the window's
// top-left origin before it asks for a hit.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace glom {

class Interface;

class Button;
class Joystick;
class World;

struct UiRect {
    Vec2 min{0, 0};
    Vec2 max{0, 0};

    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    bool overlaps(const UiRect& o) const { return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y; }
};

// The root of an interface: its children are widgets, drawn in hierarchy order (a later
// sibling on top of an earlier one, a child on top of its parent). Canvases are drawn by
// ascending sortOrder, over the 3D scene.
class Canvas : public Component {
public:
    Canvas();
    ~Canvas() override;
    // Joins (leaves) its world's list of canvases to lay out.
    void onEnable() final;
    void onDisable() final;

    // The screen size the interface was designed for, in reference pixels.
    Vec2 referenceResolution{1920, 1080};
    // 0 scales with the width only, 1 with the height only; in between, a logarithmic blend
    // (so a screen twice as wide and half as tall keeps scale 1 at 0.5).
    float matchWidthOrHeight = 0.5f;
    int sortOrder = 0;

    // Screen pixels per reference pixel on a screen of `screen` pixels.
    float scaleFactor(Vec2 screen) const;

private:
    void unlist();
    Interface* listedIn_ = nullptr;
    std::uint64_t madeAt_;
};

// Where a widget object sits inside its parent's rectangle (the canvas for a top-level widget).
// The anchors are fractions of the parent's rectangle: equal anchors pin a fixed-size widget to
// that point, distinct anchors stretch it with the parent. All lengths in reference pixels.
class RectTransform : public Component {
public:
    RectTransform() { setHooks(kHookNone); }

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    // The point of the widget (fraction of its own size) that anchoredPosition places, and the
    // centre of its object's scale.
    Vec2 pivot{0.5f, 0.5f};
    // Offset of the pivot from the anchor reference point (the anchors' box, at the pivot's
    // fraction).
    Vec2 anchoredPosition{0, 0};
    // Size minus the anchors' box: with equal anchors simply the size.
    Vec2 sizeDelta{100, 100};

    // This widget's rectangle in its parent's rectangle, before any object scale.
    UiRect localRect(const UiRect& parent) const;
};

// The canvas an object belongs to (itself or its nearest ancestor carrying one), else nullptr.
Canvas* canvasOf(const SceneObject& o);

// The object's rectangle on a screen of `screen` pixels. An object under a canvas without a
// RectTransform fills its parent. The objects' local scales (x, y) up the chain scale about
// each pivot, so a pulsing button grows with its label. Objects outside a canvas give an empty
// rectangle.
UiRect screenRect(const SceneObject& o, Vec2 screen);

// One laid-out interface object, in draw order.
struct UiElement {
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;
    UiRect rect;      // screen pixels
    UiRect clip;      // the canvas's screen rectangle (the whole screen)
    float scale = 1;  // screen pixels per reference pixel, object scale included
};

// Every active object under every active canvas, in draw order: canvases by sortOrder (stable
// in scene order), then each canvas's objects depth-first in hierarchy order.
std::vector<UiElement> layoutInterface(const World& w, Vec2 screen);

// The topmost element under `point` that catches the pointer (one with an Image, Button or
// Joystick that is enabled), or nullptr. Labels let the pointer through.
const UiElement* hitTest(const std::vector<UiElement>& elements, Vec2 point);

// What a press at a point reaches: the button or joystick of the topmost catching element or
// of its nearest ancestor. A greyed button is still found (it swallows the press); the caller
// asks it whether it is interactable.
struct UiTarget {
    Button* button = nullptr;
    Joystick* joystick = nullptr;
    SceneObject* object = nullptr;  // the object that carries it
    UiRect rect;                    // its screen rectangle
};
UiTarget pointerTarget(const std::vector<UiElement>& elements, Vec2 point);

// Whether an interface object is drawn on a screen of `screen` pixels: active, under an active
// canvas, and its rectangle overlaps the screen.
bool isOnScreen(const SceneObject& o, Vec2 screen);

}  // namespace glom
