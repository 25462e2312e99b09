#pragma once
// Small builders for scene-file JSON, shared by the authoring commands.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"

namespace glom::author {

using Json = nlohmann::json;

inline Json vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
inline Json vec2(Vec2 v) { return Json::array({v.x, v.y}); }
inline Json color(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }
inline Color shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
inline Json object(std::string name) { return Json{{"name", std::move(name)}}; }

// A renderer of a primitive mesh with an inline material.
Json meshRenderer(const std::string& mesh, Color c);

// An anchored interface rectangle (reference pixels of a 1920 x 1080 canvas).
Json rect(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size);
inline Json rectAt(Vec2 anchor, Vec2 position, Vec2 size) { return rect(anchor, anchor, anchor, position, size); }
inline Json stretch() { return rect({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}); }

Json label(const std::string& text, int fontSize, Color c = Color{1, 1, 1, 1}, const std::string& align = "center", bool bold = false);
Json image(Color c, const std::string& shape = "rect", float fill = 1);
// A button with a caption; `bindings` is an array of {object, component, operation[, argument]}.
Json button(const std::string& name, const std::string& caption, Json rectangle, Json bindings, Color c, int fontSize = 44,
            const std::string& hotkey = "");
Json binding(const std::string& object, const std::string& component, const std::string& operation, Json argument = nullptr);

// The in-game interface of a level: texts, joysticks, jump and pause buttons, power-up bars,
// the pause, level-complete and game-over panels.
Json gameCanvas();
// The object carrying the panels' components, and the scene fader on its own top canvas.
Json levelFlow(int levelNumber, const std::string& nextLevel);
Json fader();

}  // namespace glom::author
