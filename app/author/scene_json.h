#pragma once
// Small builders for scene-file JSON, shared by the authoring commands.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"

namespace glom::author {

using Json = nlohmann::json;

// Authored numbers need no more than four decimals; written in full, a float's nearest double
// (0.2f is 0.20000000298023224) makes level files half as large again and slower to read.
inline double num(float v) { return std::round(static_cast<double>(v) * 1e4) / 1e4; }
inline Json vec(Vec3 v) { return Json::array({num(v.x), num(v.y), num(v.z)}); }
inline Json vec2(Vec2 v) { return Json::array({num(v.x), num(v.y)}); }
inline Json color(Color c) { return Json::array({num(c.r), num(c.g), num(c.b), num(c.a)}); }
inline Color shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
inline Json object(std::string name) { return Json{{"name", std::move(name)}}; }

// A renderer of a primitive mesh with the scene's material of that colour.
Json meshRenderer(const std::string& mesh, Color c);
// The "materials" section for the renderers made since the last call.
Json takeMaterials();

// An anchored interface rectangle (reference pixels of a 1920 x 1080 canvas).
Json rect(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position, Vec2 size);
inline Json rectAt(Vec2 anchor, Vec2 position, Vec2 size) { return rect(anchor, anchor, anchor, position, size); }
inline Json stretch() { return rect({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}); }

Json label(const std::string& text, int fontSize, Color c = Color{1, 1, 1, 1}, const std::string& align = "center",
           bool bold = false);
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
