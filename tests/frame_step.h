#pragma once
// The step the scenario tests advance their worlds by: one frame at 60 frames a second.
namespace glom {
inline constexpr float kFrame = 1.0f / 60.0f;
}  // namespace glom
