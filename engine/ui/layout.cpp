/*
 * Turns the canvases of a world into a flat list of screen rectangles, back to front with y up,
 * and finds what a point touches in it. layoutInterface takes the canvases listed in the
 * Interface, sorts them and walks each tree depth first; hitTest reads the result backwards, and
 * pointerTarget climbs from the hit to the button or joystick owning it. Canvases enter and leave
 * the Interface's list themselves as they are enabled, disabled or destroyed. Elements hold plain
 * object pointers, so a list must be laid out again after the scene changes.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "engine/ui/widgets.h"

namespace glom {

// --- Canvas and RectTransform ------------------------------------------------------------------

float Canvas::scaleFactor(Vec2 screen) const {
    // A size of zero or less has no usable logarithm, and canvasRoot divides by the result, so
    // such cases fall back to 1.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    // Blending the logarithms keeps the scale symmetric: a screen twice as wide and half as tall
    // as the reference keeps 1 at match 0.5, where a linear blend would grow it.
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    // For a 1920×1080 reference on a 3840×1080 screen the logarithms are 1 and 0: match 0 gives 2,
    // match 1 gives 1 and match 0.5 gives about 1.41.
    return std::exp2(logW + (logH - logW) * m);
}

// sizeDelta is added to the span between the anchors, so it is the whole size when they coincide
// and a margin when they stretch. In a parent 800 wide, anchors 0 and 1, pivot 0.5 and sizeDelta
// -100 give a size of 700 around 400, that is 50 to 750.
UiRect RectTransform::localRect(const UiRect& parent) const {
    Vec2 psize = parent.size();
    Vec2 aMin = parent.min + psize * anchorMin;
    Vec2 aMax = parent.min + psize * anchorMax;
    Vec2 size = (aMax - aMin) + sizeDelta;
    Vec2 pivotPoint = aMin + (aMax - aMin) * pivot + anchoredPosition;
    UiRect r;
    r.min = pivotPoint - size * pivot;
    r.max = r.min + size;
    return r;
}

static const TypeRegistration<Canvas> canvasReg("Canvas", [](auto& t) {
    t.field("referenceResolution", &Canvas::referenceResolution);
    t.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.field("sortOrder", &Canvas::sortOrder);
});

static const TypeRegistration<RectTransform> rectReg("RectTransform", [](auto& t) {
    t.field("anchorMin", &RectTransform::anchorMin);
    t.field("anchorMax", &RectTransform::anchorMax);
    t.field("pivot", &RectTransform::pivot);
    t.field("anchoredPosition", &RectTransform::anchoredPosition);
    t.field("sizeDelta", &RectTransform::sizeDelta);
});

// --- placing objects ------------------------------------------------------------------------------

namespace {

// Maps a point of a rectangle's frame to screen pixels: p * scale + offset.
struct Affine2 {
    Vec2 scale{1, 1};
    Vec2 offset{0, 0};
    Vec2 apply(Vec2 p) const { return p * scale + offset; }
    UiRect apply(const UiRect& r) const {
        Vec2 a = apply(r.min), b = apply(r.max);
        // A negative scale swaps the corners; sorting them keeps min below max, which hit tests
        // and size checks rely on.
        return UiRect{glm::min(a, b), glm::max(a, b)};
    }
};

// A placed object: its rectangle in its parent's frame and the frame's map to the screen.
struct Placed {
    UiRect local;
    Affine2 toScreen;
};

// The root rectangle is the screen in canvas units: at scale 2, a 3840×2160 screen is 1920×1080
// units. The canvas object's own RectTransform and scale play no part.
Placed canvasRoot(const Canvas& c, Vec2 screen) {
    float s = c.scaleFactor(screen);
    Placed p;
    p.local = UiRect{{0, 0}, screen / s};
    p.toScreen.scale = Vec2(s, s);
    return p;
}

// Places `o` inside its parent's placement; the object's scale works about its pivot and
// carries over to its children.
Placed placeChild(const SceneObject& o, const Placed& parent) {
    Placed p;
    Vec2 pivot{0.5f, 0.5f};
    if (auto* rt = o.getComponent<RectTransform>()) {
        p.local = rt->localRect(parent.local);
        pivot = rt->pivot;
    } else {
        // Without a RectTransform the object fills its parent's rectangle and scales about the
        // centre.
        p.local = parent.local;
    }
    Vec3 ls = o.transform().localScale();
    Vec2 s{ls.x, ls.y};
    Vec2 pv = p.local.min + p.local.size() * pivot;
    // q -> parent(pv + (q - pv) * s)
    p.toScreen.scale = parent.toScreen.scale * s;
    // The pivot stays put: with pv = 100 and s = 0.5 the offset is 50, and 100 * 0.5 + 50 is 100
    // again.
    p.toScreen.offset = parent.toScreen.apply(pv - pv * s);
    return p;
}

// Emits an object before its children, so children and later siblings lie on top. The clip is the
// full screen for every element, and pointerTarget reads the screen size back from it.
struct Walker {
    Vec2 screen;
    std::vector<UiElement>* out;
    Canvas* canvas = nullptr;
    UiRect clip;

    void walk(SceneObject& o, const Placed& placed) {
        UiElement e;
        e.object = &o;
        e.canvas = canvas;
        e.rect = placed.toScreen.apply(placed.local);
        e.clip = clip;
        e.scale = std::abs(placed.toScreen.scale.y);
        out->push_back(e);
        for (SceneObject* ch : o.children()) {
            if (!ch->activeInHierarchy()) continue;
            // An enabled nested canvas starts afresh from the full screen, ignoring its parent's
            // placement and its own sortOrder; its elements stay at this place in the list. A
            // disabled one is laid out as an ordinary child.
            if (auto* nested = ch->getComponent<Canvas>(); nested && nested->enabled()) {
                Walker inner{screen, out, nested, UiRect{{0, 0}, screen}};
                inner.walk(*ch, canvasRoot(*nested, screen));
                continue;
            }
            walk(*ch, placeChild(*ch, placed));
        }
    }
};

bool underAnotherCanvas(const SceneObject& o) {
    for (const SceneObject* p = o.parent(); p; p = p->parent())
        if (auto* c = p->getComponent<Canvas>(); c && c->enabled()) return true;
    return false;
}

void collectCanvases(const World& w, std::vector<std::pair<Canvas*, SceneObject*>>& out) {
    const Interface* ui = w.service<Interface>();
    if (!ui) return;
    for (Canvas* c : ui->canvases()) {
        if (!c->isActiveAndEnabled()) continue;
        if (underAnotherCanvas(c->object())) continue;  // nested canvases are laid out with their parent
        out.push_back({c, &c->object()});
    }
}

// Labels and bare groups let the pointer through to whatever lies beneath them.
bool catchesPointer(const SceneObject& o) {
    for (auto& c : o.components()) {
        if (c->destroyed() || !c->enabled()) continue;
        Component* p = c.get();
        if (dynamic_cast<Image*>(p) || dynamic_cast<Button*>(p) || dynamic_cast<Joystick*>(p)) return true;
    }
    return false;
}

}  // namespace

Canvas::Canvas() {
    static std::uint64_t made = 0;
    // A rising number that fixes creation order, whatever order canvases are enabled in later.
    madeAt_ = ++made;
    setHooks(kHookNone);
}

// The Interface keeps raw pointers, so a canvas still listed here must take itself out before it
// dies.
Canvas::~Canvas() { unlist(); }

void Canvas::onEnable() {
    Interface* ui = world().service<Interface>();
    if (!ui) return;
    listedIn_ = ui;
    auto& list = ui->canvases_;
    // Inserting by creation number returns a re-enabled canvas to its old place: with 1 and 3
    // listed, 2 goes between them.
    list.insert(
        std::upper_bound(list.begin(), list.end(), madeAt_, [](std::uint64_t m, const Canvas* c) { return m < c->madeAt_; }),
        this);
}

void Canvas::onDisable() { unlist(); }

// Clearing listedIn_ makes a repeated call harmless, as when onDisable is followed by the
// destructor.
void Canvas::unlist() {
    if (!listedIn_) return;
    auto& list = listedIn_->canvases_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    listedIn_ = nullptr;
}

// The nearest canvas counts even when it is disabled; isOnScreen tests that itself.
Canvas* canvasOf(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (auto* c = p->getComponent<Canvas>()) return c;
    return nullptr;
}

UiRect screenRect(const SceneObject& o, Vec2 screen) {
    std::vector<const SceneObject*> chain;
    const Canvas* canvas = nullptr;
    for (const SceneObject* p = &o; p; p = p->parent()) {
        if (auto* c = p->getComponent<Canvas>()) {
            canvas = c;
            break;
        }
        chain.push_back(p);
    }
    if (!canvas) return UiRect{};
    Placed placed = canvasRoot(*canvas, screen);
    // The chain was gathered from the object upwards, but each placement needs its parent's, so it
    // is replayed from the canvas down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) placed = placeChild(**it, placed);
    return placed.toScreen.apply(placed.local);
}

std::vector<UiElement> layoutInterface(const World& w, Vec2 screen) {
    std::vector<std::pair<Canvas*, SceneObject*>> canvases;
    collectCanvases(w, canvases);
    // Higher sortOrder comes later and so lies on top; stability keeps creation order among
    // equals.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const auto& a, const auto& b) { return a.first->sortOrder < b.first->sortOrder; });
    std::vector<UiElement> out;
    for (auto& [canvas, obj] : canvases) {
        Walker walker{screen, &out, canvas, UiRect{{0, 0}, screen}};
        walker.walk(*obj, canvasRoot(*canvas, screen));
    }
    return out;
}

// Searches from the end, so the topmost catching element wins. The result points into `elements`
// and dies with that vector's contents.
const UiElement* hitTest(const std::vector<UiElement>& elements, Vec2 point) {
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (!it->rect.contains(point) || !it->clip.contains(point)) continue;
        if (catchesPointer(*it->object)) return &*it;
    }
    return nullptr;
}

UiTarget pointerTarget(const std::vector<UiElement>& elements, Vec2 point) {
    UiTarget t;
    const UiElement* hit = hitTest(elements, point);
    if (!hit) return t;
    // Climbing lets a touch on a button's icon reach the button. Disabled widgets are passed over,
    // and a button wins over a joystick on the same object.
    for (SceneObject* o = hit->object; o; o = o->parent()) {
        auto* b = o->getComponent<Button>();
        auto* j = o->getComponent<Joystick>();
        if ((b && b->enabled()) || (j && j->enabled())) {
            t.button = b && b->enabled() ? b : nullptr;
            t.joystick = t.button ? nullptr : j;
            t.object = o;
            t.rect = o == hit->object ? hit->rect : screenRect(*o, Vec2(hit->clip.max));
            return t;
        }
        // Stops at the hit's own canvas, so a nested canvas never presses a button of the outer
        // one. The target stays empty, and a plain image still blocks what is under it.
        if (o == &hit->canvas->object()) break;
    }
    return t;
}

// Partial overlap with the screen is enough; being covered by other elements is not considered.
bool isOnScreen(const SceneObject& o, Vec2 screen) {
    if (o.destroyed() || !o.activeInHierarchy()) return false;
    Canvas* c = canvasOf(o);
    if (!c || !c->enabled()) return false;
    UiRect r = screenRect(o, screen);
    if (r.size().x <= 0 || r.size().y <= 0) return false;
    return r.overlaps(UiRect{{0, 0}, screen});
}

}  // namespace glom

// --- widget visibility (declared with the widgets) --------------------------------------------------

namespace glom {

// The fallback equals the Interface's own default size.
static Vec2 interfaceScreen(const World& w) {
    if (auto* ui = w.service<Interface>()) return ui->screenSize();
    return Vec2(1920, 1080);
}

// The component's own state is tested here because isOnScreen looks only at the object and its
// canvas.
bool Label::isVisible() const { return isActiveAndEnabled() && isOnScreen(object(), interfaceScreen(world())); }
bool Image::isVisible() const { return isActiveAndEnabled() && isOnScreen(object(), interfaceScreen(world())); }

}  // namespace glom
