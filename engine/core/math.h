#pragma once
// Vectors and rotations. Coordinates follow the common game-engine convention: left-handed,
// +X right, +Y up, +Z forward. Rotation matrices are the usual ones (a positive turn about +Y
// swings +Z towards +X), so only projection and view need the left-handed forms (glm's ...LH).
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace glom {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    // Spelled out rather than left to aggregate initialisation, which not every compiler of the
    // build accepts in its parenthesised form.
    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

inline constexpr float kDegToRad = 0.017453292f;

// Euler angles in degrees applied as Z, then X, then Y (roll, pitch, yaw), like common engines.
Quat quatFromEuler(Vec3 degrees);
Vec3 eulerFromQuat(Quat q);
// A rotation whose forward (+Z) is `forward` and whose up is as close to `up` as possible.
Quat quatLookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0));
Vec3 clampMagnitude(Vec3 v, float maxLength);

}  // namespace glom
