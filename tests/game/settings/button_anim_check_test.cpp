// Tagged buttons animate only while they can be seen; the pass stops at a button it cannot read.
#include <functional>
#include <string>
#include <vector>

#include "engine/render/animator.h"
#include "engine/ui/layout.h"
#include "game/settings/button_anim_check.h"
#include "tests/game/powerups/json_scene.h"

namespace glom::scenetest {
namespace {

// An interface button in the middle of a 1920x1080 canvas, drawn by its image.
Json uiButton(const std::string& name, bool image = true, bool animator = true, Vec2 at = {0, 0}) {
    Json comps = {{{"type", "RectTransform"}, {"anchoredPosition", {at.x, at.y}}, {"sizeDelta", {300, 120}}}};
    if (image) comps.push_back({{"type", "Image"}});
    comps.push_back({{"type", "Button"}});
    if (animator) comps.push_back({{"type", "Animator"}, {"motion", "pulse"}, {"speed", 1.2}, {"amplitude", 0.05}});
    return {{"name", name}, {"tag", "Button"}, {"components", comps}};
}

class ButtonAnimation : public JsonScene {
protected:
    void loadButtons(const Json& buttons, const Json& extra = Json::array()) {
        Json objects = {{{"name", "Camera"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}},
                        {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", buttons}},
                        {{"name", "Check"}, {"components", {{{"type", "ButtonAnimCheck"}}}}}};
        for (const Json& o : extra) objects.push_back(o);
        load(Json{{"objects", objects}});
    }
    Animator& animator(const std::string& path) { return comp<Animator>(path); }
    ButtonAnimCheck& check() { return comp<ButtonAnimCheck>("Check"); }
};

TEST_F(ButtonAnimation, AButtonMovedOutOfViewStopsInTheNextFrameAndAnimatesAgainOnceBack) {
    // One button of the interface, one drawn in the 3D scene in front of the camera.
    const Json meshButton = {
        {"name", "Crate"},
        {"tag", "Button"},
        {"position", {0, 0, 10}},
        {"components", {{{"type", "MeshRenderer"}, {"mesh", "cube"}}, {{"type", "Animator"}, {"motion", "pulse"}}}}};
    loadButtons(Json::array({uiButton("Play")}), Json::array({meshButton}));
    struct Case {
        const char* path;
        std::function<void(bool away)> move;
    };
    const Case cases[] = {
        {"Canvas/Play",
         [&](bool away) { comp<RectTransform>("Canvas/Play").anchoredPosition = away ? Vec2(3000, 0) : Vec2(0, 0); }},
        {"Crate", [&](bool away) { obj("Crate").transform().setPosition(Vec3(0, 0, away ? -10.0f : 10.0f)); }},
    };
    frames(1);
    ASSERT_EQ(check().button.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        frames(10);
        EXPECT_TRUE(animator(c.path).enabled());
        EXPECT_NE(obj(c.path).transform().localScale().x, 1);  // it really pulses

        c.move(true);
        frames(1);
        EXPECT_FALSE(animator(c.path).enabled());
        EXPECT_EQ(obj(c.path).transform().localScale(), Vec3(1, 1, 1));  // back at rest
        frames(10);
        EXPECT_EQ(obj(c.path).transform().localScale(), Vec3(1, 1, 1));

        c.move(false);
        frames(1);
        EXPECT_TRUE(animator(c.path).enabled());
    }
    // A hidden panel hides its buttons just as well.
    obj("Canvas").setActive(false);
    frames(1);
    EXPECT_FALSE(animator("Canvas/Play").enabled());
}

TEST_F(ButtonAnimation, AButtonWithoutRendererOrAnimatorEndsThatFramesPassThere) {
    struct Case {
        const char* what;
        bool image, animator;
    };
    const Case cases[] = {{"no animator", true, false}, {"no renderer", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadButtons(Json::array({uiButton("Shown", true, true, {3000, 0}), uiButton("Odd", c.image, c.animator),
                                 uiButton("Away", true, true, {3000, 0})}));
        // Both off-screen buttons start animated; the first is updated, the one after "Odd" is not.
        frames(1);
        EXPECT_FALSE(animator("Canvas/Shown").enabled());
        EXPECT_TRUE(animator("Canvas/Away").enabled());
        frames(5);
        EXPECT_TRUE(animator("Canvas/Away").enabled());
    }
}

TEST_F(ButtonAnimation, OnlyButtonsActiveAtTheStartAreWatched) {
    Json late = uiButton("Late", true, true, {3000, 0});
    late["active"] = false;
    loadButtons(Json::array({uiButton("Play"), late}));
    frames(1);
    ASSERT_EQ(check().button.size(), 1u);
    obj("Canvas/Late").setActive(true);
    frames(5);
    EXPECT_TRUE(animator("Canvas/Late").enabled());  // off-screen, yet animating

    // A scene without tagged buttons: nothing to do, nothing reported.
    load(Json{{"objects", {{{"name", "Check"}, {"components", {{{"type", "ButtonAnimCheck"}}}}}}}});
    log().clear();
    frames(5);
    EXPECT_TRUE(check().button.empty());
    EXPECT_TRUE(log().lines().empty());
}

}  // namespace
}  // namespace glom::scenetest
