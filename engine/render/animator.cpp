/*
 * Turns a phase and a weight into a small pose and lays it over the object's transform. Each
 * update passes through advance(), which eases the weight towards the pace asked for, moves the
 * phase on, and hands poseAt()'s result to apply(). The pose last applied is remembered, so
 * apply() changes the transform only by the difference, and disabling applies the neutral pose.
 * The codecs carry the motion and the parameters to and from scene JSON.
 */
#include "engine/render/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"

namespace glom {

namespace {
constexpr float kTwoPi = 6.2831853f;
// How fast the motion settles into a new pace (per second): quick enough to read as a reaction,
// slow enough that starting to run does not snap the pose.
constexpr float kEaseRate = 6.0f;

struct MotionName {
    AnimatorMotion motion;
    const char* name;
};
constexpr MotionName kMotionNames[] = {
    {AnimatorMotion::Bob, "bob"},
    {AnimatorMotion::Waddle, "waddle"},
    {AnimatorMotion::Pulse, "pulse"},
    {AnimatorMotion::Spin, "spin"},
};
}  // namespace

Json Codec<AnimatorMotion>::toJson(const AnimatorMotion& v) {
    for (const auto& m : kMotionNames)
        if (m.motion == v) return m.name;
    return nullptr;
}

void Codec<AnimatorMotion>::fromJson(AnimatorMotion& v, const Json& j, ValueContext& c) {
    if (j.is_string())
        for (const auto& m : kMotionNames)
            if (j.get<std::string>() == m.name) {
                v = m.motion;
                return;
            }
    throw SchemaError(c.jsonPath, std::string("expected ") + name + ", got " + j.dump());
}

Json Codec<AnimatorBools>::toJson(const AnimatorBools& v) {
    Json o = Json::object();
    for (const auto& [k, b] : v.values) o[k] = b;
    return o;
}

void Codec<AnimatorBools>::fromJson(AnimatorBools& v, const Json& j, ValueContext& c) {
    if (!j.is_object()) throw SchemaError(c.jsonPath, std::string("expected an ") + name);
    // Filled apart from `v`, so a bad entry throws with the old parameters intact; on success the
    // whole set is replaced.
    AnimatorBools read;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it.value().is_boolean())
            throw SchemaError(c.jsonPath + "." + it.key(), "expected true or false for the parameter '" + it.key() + "'");
        read.values[it.key()] = it.value().get<bool>();
    }
    v = std::move(read);
}

Animator::Animator() { setHooks(kHookUpdate); }

void Animator::setBool(std::string_view name, bool value) {
    auto it = parameters.values.find(name);
    if (it == parameters.values.end()) {
        // insert() reports true only for a name not seen before, which limits the warning to once
        // per name.
        if (reportedUnknown_.insert(std::string(name)).second)
            log().warning(fmt::format("{} (Animator): no parameter '{}'; the value is ignored", object().path(), name));
        return;
    }
    it->second = value;
}

bool Animator::getBool(std::string_view name) const {
    auto it = parameters.values.find(name);
    return it != parameters.values.end() && it->second;
}

Animator::Pose Animator::poseAt(float phase, float weight) const {
    Pose p;
    const float a = amplitude * weight;
    const float s = std::sin(kTwoPi * phase);
    // 0 at rest, 1 at the top of the cycle: a bob lifts off the ground and never sinks into it.
    const float rise = 0.5f - 0.5f * std::cos(kTwoPi * phase);
    switch (motion) {
        case AnimatorMotion::Bob:
            p.offset.y = a * rise;
            break;
        case AnimatorMotion::Waddle:
            p.rotation = glm::angleAxis(a * s, Vec3(0, 0, 1));
            // One lift per side, two a cycle: amplitude 0.2 at phase 0.25 and full weight rolls
            // 0.2 radians and lifts 0.1.
            p.offset.y = 0.5f * a * std::abs(s);
            break;
        case AnimatorMotion::Pulse:
            // Kept above zero because apply() later divides by this scale: amplitude -2 at the top
            // would give -1, and becomes 0.01.
            p.scale = Vec3(std::max(0.01f, 1 + a * rise));
            break;
        case AnimatorMotion::Spin:
            // The weight is left out here: it only slows the phase, so an idling spin stops where
            // it is instead of turning back.
            p.rotation = glm::angleAxis(kTwoPi * phase, Vec3(0, 1, 0));
            break;
    }
    return p;
}

void Animator::apply(const Pose& next) {
    if (next.offset == applied_.offset && next.rotation == applied_.rotation && next.scale == applied_.scale) return;
    Transform& t = transform();
    if (next.offset != applied_.offset) t.setLocalPosition(t.localPosition() - applied_.offset + next.offset);
    // The old turn was multiplied on the right, so its inverse must come off there before the new
    // one goes on; normalising stops rounding errors from building up.
    if (next.rotation != applied_.rotation)
        t.setLocalRotation(glm::normalize(t.localRotation() * glm::inverse(applied_.rotation) * next.rotation));
    if (next.scale != applied_.scale) t.setLocalScale(t.localScale() / applied_.scale * next.scale);
    applied_ = next;
}

void Animator::advance(float dt) {
    if (dt < 0) dt = 0;
    const bool full = paceParameter.empty() || getBool(paceParameter);
    const float target = full ? 1.0f : std::clamp(idlePace, 0.0f, 1.0f);
    // Exponential easing gives the same curve at any frame rate and cannot overshoot on a long
    // frame: at 1/60 s, k is about 0.095.
    const float k = 1 - std::exp(-kEaseRate * dt);
    weight_ += (target - weight_) * k;
    // Easing alone only creeps closer; landing exactly on 0 holds the pose still, and apply() then
    // returns early.
    if (std::abs(target - weight_) < 1e-4f) weight_ = target;
    phase_ = std::fmod(phase_ + speed * weight_ * dt, 1.0f);
    // fmod keeps the sign, so a negative speed can leave -0.25, which becomes 0.75.
    if (phase_ < 0) phase_ += 1;
    apply(poseAt(phase_, weight_));
}

void Animator::onUpdate() {
    const Time& t = world().time();
    advance(unscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

void Animator::onEnable() {
    // Start at the pace the parameters ask for now: an animator switched on for a running
    // creature runs at once.
    const bool full = paceParameter.empty() || getBool(paceParameter);
    weight_ = full ? 1.0f : std::clamp(idlePace, 0.0f, 1.0f);
}

void Animator::onDisable() {
    // A destroyed object's transform is left alone. Otherwise the remembered pose becomes neutral
    // too, ready for the next enable.
    if (!object().destroyed()) apply(Pose{});
}

static const TypeRegistration<Animator> animatorReg("Animator", [](auto& t) {
    t.field("motion", &Animator::motion);
    t.field("speed", &Animator::speed);
    t.field("amplitude", &Animator::amplitude);
    t.field("paceParameter", &Animator::paceParameter);
    t.field("idlePace", &Animator::idlePace);
    t.field("unscaledTime", &Animator::unscaledTime);
    t.field("parameters", &Animator::parameters);
});

}  // namespace glom
