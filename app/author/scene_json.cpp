#include "app/author/scene_json.h"
#include "engine/core/schema_json.h"

#include <map>

namespace glom::author {

namespace {
// Colours used so far, each a named material of the scene: thousands of renderers then share a
// handful of materials instead of carrying one each.
std::map<std::string, Json>& usedMaterials() {
    static std::map<std::string, Json> m;
    return m;
}
}  // namespace

Json meshRenderer(const std::string& mesh, Color c) {
    Json col = color(c);
    std::string name = "c";
    for (auto& v : col) name += "_" + std::to_string(static_cast<int>(std::lround(v.get<double>() * 1000)));
    // A wide outline: absorbable objects must stand out from across the level.
    usedMaterials().emplace(name, Json{{"color", col}, {"outlineWidth", 0.14}});
    Json r = {{"type", "MeshRenderer"}, {"material", name}};
    if (mesh != "cube") r["mesh"] = mesh;  // the cube is the default
    return r;
}

Json takeMaterials() {
    Json out = Json::object();
    for (auto& [name, m] : usedMaterials()) out[name] = m;
    usedMaterials().clear();
    return out;
}

Json rect(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size) {
    return {{"type", "RectTransform"}, {"anchorMin", vec2(anchorMin)},       {"anchorMax", vec2(anchorMax)},
            {"pivot", vec2(pivot)},    {"anchoredPosition", vec2(position)}, {"sizeDelta", vec2(size)}};
}

Json label(const std::string& text, int fontSize, Color c, const std::string& align, bool bold) {
    return {{"type", "Label"}, {"text", text}, {"fontSize", fontSize}, {"color", color(c)}, {"alignment", align}, {"bold", bold}};
}

Json image(Color c, const std::string& shape, float fill) {
    return {{"type", "Image"}, {"color", color(c)}, {"shape", shape}, {"fillAmount", fill}};
}

Json binding(const std::string& object, const std::string& component, const std::string& operation, Json argument) {
    Json b = {{"object", object}, {"component", component}, {"operation", operation}};
    if (!argument.is_null()) b["argument"] = std::move(argument);
    return b;
}

Json button(const std::string& name, const std::string& caption, Json rectangle, Json bindings, Color c, int fontSize,
            const std::string& hotkey) {
    Json o = object(name);
    Json b = {{"type", "Button"},
              {"onClick", std::move(bindings)},
              {"normalColor", color(c)},
              {"pressedColor", color(shade(c, 0.75f))},
              {"disabledColor", color(Color{0.45f, 0.45f, 0.48f, 0.7f})}};
    if (!hotkey.empty()) b["hotkey"] = hotkey;
    o["components"] = Json::array({std::move(rectangle), image(c), b});
    Json text = object("Text");
    text["components"] = Json::array({stretch(), label(caption, fontSize, Color{1, 1, 1, 1}, "center", true)});
    o["children"].push_back(text);
    return o;
}

namespace {

// Opaque, with the buttons' rounded corners: a panel is a card, not a film over the level.
const Color kPanel{0.08f, 0.1f, 0.16f, 1.0f};
const Color kGo{0.2f, 0.65f, 0.35f, 1}, kNeutral{0.25f, 0.45f, 0.8f, 1}, kStop{0.75f, 0.3f, 0.3f, 1};

Json textObject(const std::string& name, Json rectangle, Json lbl) {
    Json o = object(name);
    o["components"] = Json::array({std::move(rectangle), std::move(lbl)});
    return o;
}

// A stick's base, in reference pixels: about a thumb's sweep on a phone.
constexpr float kStickSize = 300;

Json joystick(const std::string& name, Vec2 anchor, Vec2 position, const std::string& keys) {
    Json o = object(name);
    o["components"] = Json::array({rectAt(anchor, position, {kStickSize, kStickSize}),
                                   image(Color{1, 1, 1, 0.18f}, "circle"),
                                   {{"type", "Joystick"}, {"keys", keys}, {"range", 110}}});
    Json knob = object("Knob");
    knob["components"] = Json::array({rectAt({0.5f, 0.5f}, {0, 0}, {140, 140}), image(Color{1, 1, 1, 0.55f}, "circle")});
    o["children"].push_back(knob);
    return o;
}

// A running power-up as a chip: its colour drains over a dark track of the same size, an icon
// at the left names it at a glance, and its label stays put while the bar drains.
Json powerupBar(const std::string& name, const std::string& caption, const std::string& icon, Color c) {
    Json o = object(name);
    o["active"] = false;
    Json bar = image(c, "rect", 1);
    bar["trackColor"] = color(Color{0.05f, 0.06f, 0.1f, 0.6f});
    bar["cornerRadius"] = 24;
    o["components"] = Json::array({rect({0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {380, 48}), bar});
    Json badge = object("Icon");
    badge["components"] =
        Json::array({rect({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {6, 0}, {38, 38}), image(Color{1, 1, 1, 0.92f}, "circle")});
    Json glyph = object("Glyph");
    glyph["components"] = Json::array({stretch(), label(icon, 22, Color{c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, 1}, "center", true)});
    badge["children"].push_back(glyph);
    o["children"].push_back(badge);
    Json t = object("Text");
    Json l = label(caption, 26, Color{1, 1, 1, 1}, "left", true);
    l["outline"] = true;
    t["components"] = Json::array({rect({0, 0}, {1, 1}, {0.5f, 0.5f}, {30, 0}, {-72, 0}), l});
    o["children"].push_back(t);
    return o;
}

// How far the ball is on its way to the win mass, with a tick at the next category's threshold.
Json sizeMeter() {
    Json o = object("SizeMeter");
    Json track = image(Color{0.3f, 0.85f, 0.4f, 1}, "rect", 0);
    track["trackColor"] = color(Color{0.05f, 0.06f, 0.1f, 0.55f});
    track["cornerRadius"] = 11;
    o["components"] = Json::array({rect({0, 1}, {0, 1}, {0, 1}, {40, -228}, {460, 22}),
                                   track,
                                   {{"type", "SizeMeter"},
                                    {"ball", "Ball"},
                                    {"fill", "Canvas/GameUI/SizeMeter"},
                                    {"marker", "Canvas/GameUI/SizeMeter/Next"}}});
    Json next = object("Next");
    next["components"] = Json::array({rect({0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {6, 12}), image(Color{1, 1, 1, 0.95f})});
    o["children"].push_back(next);
    return o;
}

// The run in one line under a result panel's title; RunSummary fills it in.
Json summary() {
    return textObject("Summary", rectAt({0.5f, 1}, {0, -200}, {700, 56}), label("", 36, Color{0.85f, 0.9f, 1, 1}, "center"));
}

Json panel(const std::string& name, const std::string& title, Json buttons, Json extra = Json::array()) {
    Json o = object(name);
    o["active"] = false;
    o["components"] = Json::array({stretch(), image(Color{0, 0, 0, 0.45f})});
    Json box = object("Box");
    Json card = image(kPanel);
    card["cornerRadius"] = 36;
    box["components"] = Json::array({rectAt({0.5f, 0.5f}, {0, 0}, {760, extra.empty() ? 640.f : 760.f}), card});
    box["children"].push_back(
        textObject("Title", rectAt({0.5f, 1}, {0, -90}, {700, 110}), label(title, 72, Color{1, 1, 1, 1}, "center", true)));
    for (auto& e : extra) box["children"].push_back(e);
    for (auto& b : buttons) box["children"].push_back(b);
    o["children"].push_back(box);
    return o;
}

}  // namespace

Json levelFlow(int levelNumber, const std::string& nextLevel) {
    // The panels' components live on an object that is always active, so their fades and
    // routines run whichever panel is showing.
    Json flow = object("LevelFlow");
    flow["components"] =
        Json::array({{{"type", "RunSummary"},
                      {"ball", "Ball"},
                      {"completeText", "Canvas/LevelComplete/Box/Summary"},
                      {"gameOverText", "Canvas/GameOver/Box/Summary"}},
                     {{"type", "PauseMenu"}, {"ui", "Canvas/PausePanel"}, {"menuSceneName", "MainMenu"}, {"sceneFader", "Fader"}},
                     {{"type", "CompleteLevel"},
                      {"menuSceneName", "MainMenu"},
                      {"nextLevel", nextLevel},
                      {"levelToUnlock", levelNumber + 1},
                      {"sceneFader", "Fader"}},
                     {{"type", "GameOver"}, {"menuSceneName", "MainMenu"}, {"sceneFader", "Fader"}}});
    return flow;
}

Json fader() {
    // A canvas of its own above every other one: the fade covers the whole interface too.
    Json f = object("Fader");
    f["components"] = Json::array({{{"type", "Canvas"}, {"referenceResolution", vec2({1920, 1080})}, {"sortOrder", 100}},
                                   {{"type", "SceneFader"}, {"img", "Fader/Overlay"}, {"Loading", "Fader/Loading"}}});
    Json overlay = object("Overlay");
    overlay["components"] = Json::array({stretch(), image(Color{0, 0, 0, 1})});
    f["children"].push_back(overlay);
    f["children"].push_back(textObject("Loading", rect({1, 0}, {1, 0}, {1, 0}, {-60, 50}, {500, 70}),
                                       label("Loading...", 40, Color{1, 1, 1, 0}, "right")));
    return f;
}

Json gameCanvas() {
    Json canvas = object("Canvas");
    canvas["components"] = Json::array({{{"type", "Canvas"}, {"referenceResolution", vec2({1920, 1080})}}});

    Json game = object("GameUI");
    game["components"] = Json::array({stretch()});
    Json& g = game["children"];
    // Texts over the world carry a dark rim, so they read on every level's colours.
    auto hud = [](Json l) {
        l["outline"] = true;
        return l;
    };
    const Color white{1, 1, 1, 1};
    g.push_back(textObject("MassText", rect({0, 1}, {0, 1}, {0, 1}, {40, -30}, {700, 70}),
                           hud(label("Mass: 0.5 /4", 54, white, "left", true))));
    g.push_back(
        textObject("SpeedText", rect({0, 1}, {0, 1}, {0, 1}, {40, -100}, {700, 60}), hud(label("Speed: 5", 44, white, "left"))));
    g.push_back(textObject("CategoryText", rect({0, 1}, {0, 1}, {0, 1}, {40, -160}, {700, 60}),
                           hud(label("Category: 1 /5", 40, Color{1, 0.9f, 0.45f, 1}, "left", true))));
    // As wide as the screen allows (less a margin), so a long message wraps on an upright phone
    // instead of running past its edges.
    g.push_back(textObject("UpgradeText", rect({0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 230}, {-120, 160}),
                           hud(label("", 64, Color{1, 0.85f, 0.3f, 1}, "center", true))));
    g.push_back(sizeMeter());
    // Running power-ups stack from the top middle, without gaps between the ones that run.
    Json bars = object("Powerups");
    bars["components"] = Json::array({rectAt({0.5f, 1}, {0, -30}, {380, 300}), {{"type", "StackLayout"}, {"spacing", 8}}});
    bars["children"] = Json::array({powerupBar("SpeedUp", "Speed up", ">>", Color{0.95f, 0.7f, 0.1f, 0.95f}),
                                    powerupBar("SpeedDown", "Speed down", "<<", Color{0.45f, 0.45f, 0.52f, 0.95f}),
                                    powerupBar("DoubleAbsorb", "Double absorb", "x2", Color{0.6f, 0.35f, 0.85f, 0.95f}),
                                    powerupBar("AllCategories", "All categories", "5", Color{0.95f, 0.45f, 0.15f, 0.95f}),
                                    powerupBar("HalfDrain", "Half drain", "1/2", Color{0.15f, 0.65f, 0.65f, 0.95f})});
    g.push_back(bars);
    // Thumbs rest in the bottom corners: the sticks sit there, a thumb's margin from the edges
    // (clear of a phone's rounded corners and gesture bar), and Jump just inside the right stick,
    // where the right thumb reaches it without leaving its stick for long.
    const float stickMargin = 70, jumpSize = 170, jumpGap = 30;
    g.push_back(joystick("MoveJoystick", {0, 0}, {stickMargin, stickMargin}, "move"));
    g.push_back(joystick("LookJoystick", {1, 0}, {-stickMargin, stickMargin}, "look"));
    g.push_back(button("JumpButton", "Jump",
                       rectAt({1, 0}, {-(stickMargin + kStickSize + jumpGap), stickMargin}, {jumpSize, jumpSize}),
                       Json::array({binding("Ball", "JumpScript", "Jump")}), Color{0.2f, 0.6f, 0.9f, 0.85f}, 44, "jump"));
    g.push_back(button("PauseButton", "II", rectAt({1, 1}, {-90, -80}, {120, 120}),
                       Json::array({binding("LevelFlow", "PauseMenu", "Toggle")}), Color{0.2f, 0.2f, 0.25f, 0.8f}, 48, "back"));
    canvas["children"].push_back(game);

    Json pause = panel("PausePanel", "Paused",
                       Json::array({button("Resume", "Resume", rectAt({0.5f, 0.5f}, {0, 60}, {520, 110}),
                                           Json::array({binding("LevelFlow", "PauseMenu", "Toggle")}), kGo, 48, "back"),
                                    button("Retry", "Retry", rectAt({0.5f, 0.5f}, {0, -80}, {520, 110}),
                                           Json::array({binding("LevelFlow", "PauseMenu", "Retry")}), kNeutral),
                                    button("Menu", "Menu", rectAt({0.5f, 0.5f}, {0, -220}, {520, 110}),
                                           Json::array({binding("LevelFlow", "PauseMenu", "Menu")}), kStop)}));
    canvas["children"].push_back(pause);

    Json complete = panel(
        "LevelComplete", "Level Complete!",
        Json::array(
            {button("Continue", "Continue", rectAt({0.5f, 0.5f}, {0, 30}, {520, 110}),
                    Json::array({binding("LevelFlow", "CompleteLevel", "Continue")}), kGo),
             button("KeepPlaying", "Keep playing", rectAt({0.5f, 0.5f}, {0, -110}, {520, 110}),
                    Json::array({binding("LevelFlow", "CompleteLevel", "Resume"), binding("Ball", "StickyBall", "ResumeLevel")}),
                    kNeutral),
             button("Menu", "Menu", rectAt({0.5f, 0.5f}, {0, -250}, {520, 110}),
                    Json::array({binding("LevelFlow", "CompleteLevel", "Menu")}), kStop)}),
        Json::array({summary()}));
    canvas["children"].push_back(complete);

    Json over = panel("GameOver", "Game Over",
                      Json::array({button("Retry", "Retry", rectAt({0.5f, 0.5f}, {0, 0}, {520, 110}),
                                          Json::array({binding("LevelFlow", "GameOver", "Retry")}), kGo),
                                   button("Menu", "Menu", rectAt({0.5f, 0.5f}, {0, -150}, {520, 110}),
                                          Json::array({binding("LevelFlow", "GameOver", "Menu")}), kStop)}),
                      Json::array({summary()}));
    canvas["children"].push_back(over);
    return canvas;
}

}  // namespace glom::author
