// Canvas scaling and anchored rectangles: where widgets land on screens of several shapes.
#include <gtest/gtest.h>

#include "engine/scene/world.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace glom {
namespace {

// Compares both corners within a thousandth of a pixel, since the expected values often come from
// multiplying by 2/3 and can't be matched exactly. EXPECT rather than ASSERT lets one call report
// all the sides that are off.
void expectRect(const UiRect& r, Vec2 min, Vec2 max) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f);
    EXPECT_NEAR(r.min.y, min.y, 1e-3f);
    EXPECT_NEAR(r.max.x, max.x, 1e-3f);
    EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

// The cases rely on a new canvas having a 1920x1080 reference. At 3840x540 the axis ratios are 2
// and 0.5; averaging their logarithms at match 0.5 gives 1, where a plain average would give 1.25.
// Match 0 takes the width ratio alone and match 1 the height ratio alone.
TEST(CanvasScale, BlendsWidthAndHeightLogarithmically) {
    struct Case {
        Vec2 screen;
        float match;
        float scale;
    } cases[] = {
        {{1920, 1080}, 0.5f, 1.0f},       {{960, 540}, 0.5f, 0.5f},
        {{3840, 540}, 0.5f, 1.0f},  // twice as wide, half as tall: the two cancel out
        {{3840, 540}, 0.0f, 2.0f},        {{3840, 540}, 1.0f, 0.5f},
        {{1280, 720}, 0.5f, 2.0f / 3.0f},
    };
    for (const Case& c : cases) {
        // The canvas belongs to no world: the scale comes from its own fields and the screen size
        // passed in.
        Canvas canvas;
        canvas.matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas.scaleFactor(c.screen), c.scale, 1e-5f) << c.screen.x << "x" << c.screen.y << " match " << c.match;
    }
}

// Size is the anchor span plus sizeDelta, and the pivot point sits at the anchor plus the
// position. For the top-left case the anchor is (100, 250), so the pivot lands on (110, 240) and
// the 50x20 box hangs below it. For the full stretch, 400 x 200 less 20 each way leaves 380 x 180
// about the centre (300, 150).
TEST(RectTransformLayout, AnchorsPivotsAndStretching) {
    const UiRect parent{{100, 50}, {500, 250}};  // 400 x 200
    struct Case {
        const char* what;
        Vec2 aMin, aMax, pivot, pos, size;
        Vec2 min, max;
    } cases[] = {
        {"centred fixed size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {250, 130}, {350, 170}},
        {"top-left corner, pivot top-left", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {50, 20}, {110, 220}, {160, 240}},
        {"bottom-right, pivot bottom-right", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {60, 30}, {435, 55}, {495, 85}},
        {"full stretch with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {110, 60}, {490, 240}},
        {"horizontal stretch, fixed height at top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 30}, {100, 220}, {500, 250}},
    };
    for (const Case& c : cases) {
        RectTransform rt;
        rt.anchorMin = c.aMin;
        rt.anchorMax = c.aMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.pos;
        rt.sizeDelta = c.size;
        // Failures are raised inside expectRect, so without the trace they would not say which
        // case broke.
        SCOPED_TRACE(c.what);
        expectRect(rt.localRect(parent), c.min, c.max);
    }
}

// A canvas with a panel and a button inside it, on a 1280x720 screen (scale 2/3).
struct CanvasFixture : ::testing::Test {
    World world;
    // Borrowed pointers into the world, null until SetUp fills them; each test gets a new fixture,
    // so edits don't carry over.
    SceneObject* canvas = nullptr;
    SceneObject* panel = nullptr;
    SceneObject* button = nullptr;

    void SetUp() override {
        canvas = &world.create("Canvas");
        canvas->addComponent<Canvas>();
        panel = &world.create("Panel", canvas);
        auto& prt = panel->addComponent<RectTransform>();
        prt.anchorMin = {0, 0};
        prt.anchorMax = {1, 1};
        prt.sizeDelta = {-300, -300};  // 1620 x 780 reference pixels, centred
        panel->addComponent<Image>();
        button = &world.create("Button", panel);
        auto& brt = button->addComponent<RectTransform>();
        brt.anchorMin = brt.anchorMax = {0, 0};
        brt.pivot = {0, 0};
        brt.anchoredPosition = {30, 60};
        brt.sizeDelta = {300, 150};
        button->addComponent<Image>();
        button->addComponent<Button>();
    }
};

// The button's corner is the panel's (150, 150) plus (30, 60), giving (180, 210) in reference
// pixels before the scale is applied.
TEST_F(CanvasFixture, NestedRectanglesScaleToTheScreen) {
    const float s = 2.0f / 3.0f;
    expectRect(screenRect(*panel, {1280, 720}), Vec2(150, 150) * s, Vec2(1770, 930) * s);
    expectRect(screenRect(*button, {1280, 720}), Vec2(180, 210) * s, Vec2(480, 360) * s);
}

TEST_F(CanvasFixture, ObjectScaleWorksAboutThePivotAndCarriesToChildren) {
    auto* label = &world.create("Label", button);
    // Unscaled, the label spans (280, 260) to (380, 310). Doubling distances from the button's
    // pivot (180, 210) gives (380, 310) to (580, 410).
    label->addComponent<RectTransform>().sizeDelta = {100, 50};  // centred in the button
    label->addComponent<Label>();
    button->transform().setLocalScale({2, 2, 1});
    // The button grows from its bottom-left pivot; its centred label grows with it and stays centred.
    const float s = 2.0f / 3.0f;
    expectRect(screenRect(*button, {1280, 720}), Vec2(180, 210) * s, Vec2(780, 510) * s);
    expectRect(screenRect(*label, {1280, 720}), Vec2(380, 310) * s, Vec2(580, 410) * s);
}

TEST_F(CanvasFixture, DrawOrderFollowsHierarchyAndSortOrder) {
    SceneObject& overlay = world.create("Overlay");
    overlay.addComponent<Canvas>().sortOrder = -1;  // drawn first although it comes later
    world.create("Child", &overlay).addComponent<Image>();
    auto els = layoutInterface(world, {1280, 720});
    std::vector<std::string> names;
    for (auto& e : els) names.push_back(e.object->name());
    // Canvases are listed as elements too, each parent ahead of its children.
    EXPECT_EQ(names, (std::vector<std::string>{"Overlay", "Child", "Canvas", "Panel", "Button"}));

    panel->setActive(false);
    els = layoutInterface(world, {1280, 720});
    // Overlay, Child and Canvas remain.
    EXPECT_EQ(els.size(), 3u) << "an inactive panel hides its children";
}

TEST_F(CanvasFixture, VisibilityNeedsActiveAndOnScreen) {
    auto* img = button->getComponent<Image>();
    EXPECT_TRUE(img->isVisible());
    // The left edge moves to 150 + 5000 = 5150 reference pixels, far past the 1920 width.
    button->getComponent<RectTransform>()->anchoredPosition = {5000, 60};  // scrolled off to the right
    EXPECT_FALSE(img->isVisible());
    // Each cause is undone before the next one is tried, so every false result has a single
    // reason.
    button->getComponent<RectTransform>()->anchoredPosition = {30, 60};
    canvas->getComponent<Canvas>()->setEnabled(false);
    EXPECT_FALSE(img->isVisible());
    canvas->getComponent<Canvas>()->setEnabled(true);
    panel->setActive(false);
    EXPECT_FALSE(img->isVisible());
    panel->setActive(true);
    img->setEnabled(false);
    EXPECT_FALSE(img->isVisible());
}

// The object is active and its image enabled, yet with no canvas above it there is nothing to
// place it on a screen.
TEST(UiVisibility, OutsideACanvasNothingIsOnScreen) {
    World world;
    SceneObject& loose = world.create("Loose");
    EXPECT_FALSE(loose.addComponent<Image>().isVisible());
}

}  // namespace
}  // namespace glom
