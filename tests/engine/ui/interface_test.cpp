// Pointers, keys and sticks reaching buttons and joysticks through the canvas layout.
#include <gtest/gtest.h>

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace glom {
namespace {

// A 1920x1080 reference canvas shown on a 960x540 window (scale 0.5). Window coordinates have
// their origin at the top-left, so a widget at reference (x, y) from the bottom-left is at
// window (x / 2, 540 - y / 2).
struct InterfaceFixture : ::testing::Test {
    World world;
    Interface* ui = nullptr;
    SceneObject* canvas = nullptr;

    void SetUp() override {
        ui = &interfaceOf(world);
        ui->setScreenSize({960, 540});
        canvas = &world.create("Canvas");
        canvas->addComponent<Canvas>();
    }

    // A widget with its bottom-left corner at `pos` (reference pixels from the bottom-left).
    SceneObject& widget(const char* name, Vec2 pos, Vec2 size, SceneObject* parent = nullptr) {
        SceneObject& o = world.create(name, parent ? parent : canvas);
        auto& rt = o.addComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return o;
    }
    Button& button(const char* name, Vec2 pos, Vec2 size, int* clicks) {
        SceneObject& o = widget(name, pos, size);
        o.addComponent<Image>();
        Button& b = o.addComponent<Button>();
        b.addListener([clicks] { ++*clicks; });
        return b;
    }
    static Vec2 window(Vec2 ref) { return Vec2(ref.x / 2, 540 - ref.y / 2); }
    void tap(Vec2 ref, long long id = 1) {
        ui->pointerDown(id, window(ref));
        ui->pointerUp(id, window(ref));
    }
};

TEST_F(InterfaceFixture, TapsHitButtonsThroughTheCanvasScale) {
    int clicks = 0;
    button("Play", {800, 400}, {300, 100}, &clicks);
    struct Case {
        Vec2 ref;
        int clicks;
    } cases[] = {
        {{950, 450}, 1},  // centre
        {{802, 402}, 1},  // just inside the corner
        {{798, 450}, 0},  // just left of it
        {{950, 505}, 0},  // just above
        // Where the button would be if the scale were ignored (window pixels taken as reference).
        {{1900, 1000}, 0},
    };
    for (const Case& c : cases) {
        clicks = 0;
        tap(c.ref);
        EXPECT_EQ(clicks, c.clicks) << c.ref.x << "," << c.ref.y;
    }
}

TEST_F(InterfaceFixture, TheTopWidgetWinsAndAGreyedButtonSwallowsThePress) {
    int below = 0, above = 0;
    button("Below", {100, 100}, {400, 400}, &below);
    Button& top = button("Above", {300, 300}, {400, 400}, &above);
    tap({400, 400});  // where both overlap: the later sibling is drawn on top
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
    tap({200, 200});  // only the lower one
    EXPECT_EQ(below, 1);

    top.setInteractable(false);
    tap({400, 400});
    EXPECT_EQ(above, 1) << "a greyed button does nothing";
    EXPECT_EQ(below, 1) << "and the press does not fall through to the button under it";
    EXPECT_FALSE(top.pressed());

    top.object().setActive(false);
    tap({400, 400});
    EXPECT_EQ(below, 2) << "an inactive widget is not hit at all";
}

TEST_F(InterfaceFixture, AnImageOverAButtonBlocksItButALabelDoesNot) {
    int clicks = 0;
    button("Button", {0, 0}, {400, 400}, &clicks);
    widget("Caption", {0, 0}, {400, 200}).addComponent<Label>();
    widget("Cover", {0, 200}, {400, 200}).addComponent<Image>();
    tap({100, 100});
    EXPECT_EQ(clicks, 1);
    tap({100, 300});
    EXPECT_EQ(clicks, 1);
}

TEST_F(InterfaceFixture, AClickNeedsPressAndReleaseOnTheSameButton) {
    int clicks = 0;
    Button& b = button("B", {0, 0}, {200, 200}, &clicks);
    ui->pointerDown(1, window({100, 100}));
    EXPECT_TRUE(b.pressed());
    ui->pointerMove(1, window({600, 600}));
    EXPECT_FALSE(b.pressed()) << "sliding off lifts the pressed look";
    ui->pointerUp(1, window({600, 600}));
    EXPECT_EQ(clicks, 0);

    ui->pointerDown(1, window({100, 100}));
    ui->pointerMove(1, window({600, 600}));
    ui->pointerMove(1, window({150, 150}));
    EXPECT_TRUE(b.pressed());
    b.setInteractable(false);  // greyed while held: the release does nothing
    ui->pointerUp(1, window({150, 150}));
    EXPECT_EQ(clicks, 0);
}

// Two joysticks held by two fingers at once, each with the default knob range of 60 reference
// pixels.
TEST_F(InterfaceFixture, JoysticksFollowDragsClampAndReturnToZero) {
    SceneObject& m = widget("Move", {100, 100}, {300, 300});  // centre (250, 250)
    Joystick& move = m.addComponent<Joystick>();
    SceneObject& l = widget("Look", {1500, 100}, {300, 300});  // centre (1650, 250)
    Joystick& look = l.addComponent<Joystick>();
    ASSERT_EQ(move.range(), 60.0f);
    ui->pointerDown(1, window({250, 250}));
    ui->pointerDown(2, window({1650, 250}));
    ui->pointerMove(1, window({250 + 30, 250}));
    ui->pointerMove(2, window({1650, 250 - 60}));
    EXPECT_NEAR(move.horizontal(), 0.5f, 1e-4f);
    EXPECT_NEAR(move.vertical(), 0.0f, 1e-4f);
    EXPECT_NEAR(look.horizontal(), 0.0f, 1e-4f);
    EXPECT_NEAR(look.vertical(), -1.0f, 1e-4f);

    ui->pointerMove(1, window({250 + 600, 250 + 600}));  // far outside: the knob stops at the rim
    EXPECT_NEAR(move.horizontal(), 0.70711f, 1e-4f);
    EXPECT_NEAR(move.vertical(), 0.70711f, 1e-4f);

    ui->pointerUp(1, window({850, 850}));
    EXPECT_EQ(move.horizontal(), 0.0f);
    EXPECT_EQ(move.vertical(), 0.0f);
    EXPECT_NEAR(look.vertical(), -1.0f, 1e-4f) << "the other finger still holds its joystick";
    ui->releaseAll();
    EXPECT_EQ(look.vertical(), 0.0f);
}

TEST_F(InterfaceFixture, DeviceAxesFeedTheJoysticksThatTakeThem) {
    Joystick& move = widget("Move", {0, 0}, {300, 300}).addComponent<Joystick>();
    SceneObject& lo = widget("Look", {1500, 0}, {300, 300});
    Joystick& look = lo.addComponent<Joystick>();
    // Look takes "look": set through the schema as a scene would.
    LiveContext ctx(world);
    look.type()->field("keys")->set(&look, "look", ctx);

    ui->setAxis("move", "keys", {0, 1});  // W
    EXPECT_EQ(move.vertical(), 1.0f);
    EXPECT_EQ(look.vertical(), 0.0f);
    ui->setAxis("move", "pad", {0.8f, 0.5f});  // the pad adds to the keys, clamped
    EXPECT_NEAR(move.horizontal(), 0.8f, 1e-6f);
    EXPECT_EQ(move.vertical(), 1.0f);
    ui->setAxis("move", "pad", {0, 0});
    ui->setAxis("move", "keys", {0, 0});  // released: back to 0
    EXPECT_EQ(move.vertical(), 0.0f);
    EXPECT_EQ(move.horizontal(), 0.0f);

    // Unchanged device values leave a value set by other means (the console) alone.
    move.setValues(0.25f, 0.25f);
    ui->setAxis("move", "keys", {0, 0});
    ui->processInput();
    EXPECT_EQ(move.horizontal(), 0.25f);

    // A finger on the joystick wins over the keys.
    ui->pointerDown(7, window({150, 150}));
    ui->setAxis("move", "keys", {-1, 0});
    EXPECT_EQ(move.horizontal(), 0.0f);
}

TEST_F(InterfaceFixture, HotkeysPressTheScenesJumpAndBackButtons) {
    int jumps = 0, backs = 0;
    Button& jump = button("Jump", {0, 0}, {100, 100}, &jumps);
    Button& back = button("Pause", {200, 0}, {100, 100}, &backs);
    LiveContext ctx(world);
    jump.type()->field("hotkey")->set(&jump, "jump", ctx);
    back.type()->field("hotkey")->set(&back, "back", ctx);
    EXPECT_TRUE(ui->pressHotkey("jump"));
    EXPECT_TRUE(ui->pressHotkey("back"));
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(backs, 1);
    jump.setInteractable(false);  // cooling down
    EXPECT_FALSE(ui->pressHotkey("jump"));
    back.object().setActive(false);  // a scene without a pause button
    EXPECT_FALSE(ui->pressHotkey("back"));
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace glom

namespace glom {
namespace {

// Two worlds in one process lay out and take taps independently: the same button in the same
// place in each, a tap in one clicks that one only.
TEST(TwoWorlds, EachInterfaceLaysOutAndHitsItsOwnCanvases) {
    World a, b;
    int clicksA = 0, clicksB = 0;
    auto make = [](World& w, const char* name, int* clicks) {
        SceneObject& canvas = w.create("Canvas");
        canvas.addComponent<Canvas>();
        SceneObject& o = w.create(name, &canvas);
        o.addComponent<RectTransform>().sizeDelta = {400, 400};
        o.addComponent<Image>();
        o.addComponent<Button>().addListener([clicks] { ++*clicks; });
    };
    make(a, "A", &clicksA);
    make(b, "B", &clicksB);
    interfaceOf(b).setScreenSize({960, 540});

    auto names = [](const World& w, Vec2 screen) {
        std::vector<std::string> out;
        for (const UiElement& e : layoutInterface(w, screen)) out.push_back(e.object->name());
        return out;
    };
    EXPECT_EQ(names(a, {1920, 1080}), (std::vector<std::string>{"Canvas", "A"}));
    EXPECT_EQ(names(b, {960, 540}), (std::vector<std::string>{"Canvas", "B"}));

    interfaceOf(a).pointerDown(1, {960, 540});
    interfaceOf(a).pointerUp(1, {960, 540});
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 0);
    interfaceOf(b).pointerDown(1, {480, 270});
    interfaceOf(b).pointerUp(1, {480, 270});
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 1);

    a.find("Canvas")->getComponent<Canvas>()->setEnabled(false);
    EXPECT_TRUE(names(a, {1920, 1080}).empty());
    EXPECT_EQ(names(b, {960, 540}).size(), 2u);
}

}  // namespace
}  // namespace glom
