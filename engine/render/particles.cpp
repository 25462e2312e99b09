/*
 * Emits and steps bursts of particles on the CPU. Play fills particles_ from the component's
 * settings and its own generator, onUpdate passes the frame's time to simulate, and simulate
 * moves, blends and finally removes particles. An empty particles_ means that no burst is alive,
 * and together with played_ it decides whether Play may emit. onCreate seeds the generator before
 * any burst it starts itself.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/scene/started_record.h"
#include "engine/scene/world.h"

namespace glom {

namespace {
constexpr float kGravity = 9.81f;

// Does not clamp `t`; simulate passes it between 0 and 1.
Color mix(const Color& a, const Color& b, float t) {
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

ParticleSystem::ParticleSystem() { setHooks(kHookUpdate); }

void ParticleSystem::onCreate() {
    // Distinct systems scatter differently, yet a scene replays the same shapes on every run.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    // The seed depends on the path alone and replaces one set before creation. The unsigned cast
    // keeps bytes above 127 from being sign-extended.
    for (char ch : object().path()) seed = (seed ^ static_cast<unsigned char>(ch)) * 0x100000001B3ull;
    rng_.setSeed(seed);
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    const int n = std::max(0, count);
    // Returning before played_ is set means a call with a zero count doesn't use up a
    // non-repeating system's single burst.
    if (n == 0 || !particles_.empty() || (played_ && !repeat)) return;
    played_ = true;
    const Vec3 origin = transform().position();
    // The floor keeps simulate's age / lifetime from dividing by zero.
    const float life = std::max(lifetime, 1e-3f);
    particles_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A uniform direction on the sphere: uniform height and angle around the axis.
        float z = rng_.range(-1.0f, 1.0f);
        float a = rng_.range(0.0f, 6.2831853f);
        float rxy = std::sqrt(std::max(0.0f, 1 - z * z));
        Vec3 dir(rxy * std::cos(a), z, rxy * std::sin(a));
        Particle p;
        // The cube root spreads particles evenly through the volume: a draw of 0.125 lands at half
        // the radius. Without it they would crowd the centre.
        p.position = origin + dir * (radius * std::cbrt(rng_.value()));
        p.velocity = dir * (speed * rng_.range(0.5f, 1.0f));
        p.color = startColor;
        p.size = size;
        p.lifetime = life * rng_.range(0.7f, 1.0f);
        particles_.push_back(p);
    }
    if (auto* r = world().service<ParticleRecord>()) r->note(consoleWord(object().path()));
}

namespace {
const bool recordRegistered = [] {
    World::registerServiceFactory([](World& w) { w.addService<ParticleRecord>(); });
    return true;
}();
}  // namespace

void ParticleSystem::Stop() {
    particles_.clear();
    played_ = false;
}

// Colours, sizes and gravity are read from the settings at each step, so changing them alters a
// live burst; velocity and lifetime were drawn at emission.
void ParticleSystem::simulate(float dt) {
    if (dt <= 0 || particles_.empty()) return;
    const Vec3 pull(0, -kGravity * gravity, 0);
    const float sizeEnd = endSize < 0 ? size : endSize;
    for (Particle& p : particles_) {
        p.age += dt;
        // Semi-implicit Euler: stable for the few seconds a burst lives, and cheap.
        p.velocity += pull * dt;
        p.position += p.velocity * dt;
        float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        p.color = mix(startColor, endColor, t);
        p.size = size + (sizeEnd - size) * t;
    }
    // Removal comes last, so readers never meet a particle past its lifetime after a step.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleSystem::onUpdate() {
    const Time& t = world().time();
    simulate(useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

// The ranges stand with the fields; Play applies only its own floors to count and lifetime.
static const TypeRegistration<ParticleSystem> particleSystemReg("ParticleSystem", [](auto& t) {
    t.field("count", &ParticleSystem::count).within(0, ParticleSystem::kMaxCount);
    t.field("lifetime", &ParticleSystem::lifetime).within(0, 3600);
    t.field("speed", &ParticleSystem::speed);
    t.field("size", &ParticleSystem::size).within(0, 1e5);
    t.field("endSize", &ParticleSystem::endSize).within(0, 1e5);
    t.field("startColor", &ParticleSystem::startColor);
    t.field("endColor", &ParticleSystem::endColor);
    t.field("gravity", &ParticleSystem::gravity);
    t.field("radius", &ParticleSystem::radius).within(0, 1e5);
    t.field("playOnAwake", &ParticleSystem::playOnAwake);
    t.field("useUnscaledTime", &ParticleSystem::useUnscaledTime);
    t.field("repeat", &ParticleSystem::repeat);
    t.op("Play", &ParticleSystem::Play);
    t.op("Stop", &ParticleSystem::Stop);
});

}  // namespace glom
