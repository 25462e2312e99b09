#pragma once
// A small procedural animator: it moves its object's local transform around its rest pose (a bob,
// a waddle, a pulse or a spin) at a pace that can follow one of its boolean parameters. Pure CPU
// work in the component's update, so it behaves the same with and without a window.
//
// The animation is applied as a change on top of whatever else moves the object: each frame the
// previous frame's offset is taken back before the new one goes on, so a creature moved by its
// controller keeps its path and the animator only adds the bob. Disabling the animator returns
// the object to its rest pose.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/schema.h"

namespace glom {

enum class AnimatorMotion { Bob, Waddle, Pulse, Spin };

// Boolean parameters by name, as scene data: {"isRunning": false}.
struct AnimatorBools {
    std::map<std::string, bool, std::less<>> values;
};

template <>
struct Codec<AnimatorMotion> {
    static constexpr const char* name = "\"bob\", \"waddle\", \"pulse\" or \"spin\"";
    static Json toJson(const AnimatorMotion& v);
    static void fromJson(AnimatorMotion& v, const Json& j, ValueContext& c);
};
template <>
struct Codec<AnimatorBools> {
    static constexpr const char* name = "object of boolean parameters {\"name\": false}";
    static Json toJson(const AnimatorBools& v);
    static void fromJson(AnimatorBools& v, const Json& j, ValueContext& c);
};

class Animator : public Component {
public:
    Animator();

    // --- settings (scene data) ------------------------------------------------------------------
    AnimatorMotion motion = AnimatorMotion::Bob;
    float speed = 1.0f;  // cycles per second at full pace (spin: turns per second)
    // How big the motion is: bob, the lift in units; waddle, the roll in radians (with a lift of
    // half as many units); pulse, the growth as a fraction of the scale. Spin ignores it.
    float amplitude = 0.1f;
    // The parameter that sets the pace: true gives full pace, false `idlePace`. Empty: always full.
    std::string paceParameter;
    float idlePace = 0.0f;      // fraction of full pace (and size) while the pace parameter is false
    bool unscaledTime = false;  // run on while the game is paused (interface animations)
    AnimatorBools parameters;

    // --- parameters -----------------------------------------------------------------------------
    // Setting a parameter the animator does not declare is a scene mistake: it is reported once
    // per name and ignored, and reading one gives false.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    bool hasParameter(std::string_view name) const { return parameters.values.find(name) != parameters.values.end(); }

    // Advances the animation by `dt` seconds (the update does this with the frame's time).
    void advance(float dt);
    // Where in its cycle the motion is (0–1), and how much of it is applied (0–1, eases towards
    // the pace the parameter asks for).
    float phase() const { return phase_; }
    float weight() const { return weight_; }

    void onUpdate() override;
    void onEnable() override;
    void onDisable() override;

private:
    struct Pose {
        Vec3 offset{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1, 1, 1};
    };
    Pose poseAt(float phase, float weight) const;
    void apply(const Pose& next);

    float phase_ = 0;
    float weight_ = 0;
    Pose applied_;  // what this animator has added to the transform so far
    std::set<std::string, std::less<>> reportedUnknown_;
};

}  // namespace glom
