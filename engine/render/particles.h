#pragma once
// Short particle bursts (level complete, category unlock). The simulation is plain CPU work done
// in the component's update, so it runs headless and tests can step it; the renderer only reads
// particles() and draws each as a camera-facing quad.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/random.h"

namespace glom {

struct Particle {
    Vec3 position{0, 0, 0};  // world space: a burst stays where it was emitted if the emitter moves
    Vec3 velocity{0, 0, 0};  // units per second
    Color color;             // startColor blended towards endColor over the life, alpha included
    float size = 0;          // edge length of the drawn quad, world units
    float age = 0;           // seconds since emission
    float lifetime = 0;      // seconds this particle lives
};

class RenderLists;

class ParticleSystem : public Component {
public:
    ParticleSystem();

    // --- settings (scene data) ------------------------------------------------------------------
    int count = 30;  // particles per burst
    // Each particle is drawn every frame; far past this a burst is a hang, not an effect.
    static constexpr int kMaxCount = 100000;
    float lifetime = 1.0f;  // seconds; each particle lives between 70 % and 100 % of it
    float speed = 3.0f;     // initial speed, units/s; each particle gets 50 %–100 % of it
    float size = 0.25f;     // quad size at emission
    float endSize = -1;     // quad size at the end of life; negative: same as `size`
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float gravity = 0;  // multiple of the usual 9.81 units/s² pull along -Y
    float radius = 0;   // particles start anywhere within this sphere around the object
    bool playOnAwake = false;
    // Bursts run on game time by default, so a paused game freezes them; set this to let them
    // run on while paused (interface effects).
    bool useUnscaledTime = false;
    // When false, one burst per arming: Play() after the first burst does nothing until Stop(),
    // so a won level that asks every frame gets a single celebration.
    bool repeat = true;

    // --- operations -----------------------------------------------------------------------------
    // Emits one burst of `count` particles at the object's current world position. While a
    // burst is alive, further calls do nothing: code that asks every frame (a won level) gets
    // one burst, then a fresh one each time the last has died out.
    void Play();
    // Ends emission and removes every live particle at once; re-arms a system that does not repeat.
    void Stop();

    // True while any particle of a burst is alive.
    bool isPlaying() const { return !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Advances every particle by `dt` seconds (the update does this with the frame's time).
    void simulate(float dt);
    // Seeds this system's own generator, so a burst's shape is reproducible and particles never
    // draw from the game's random sequence (which would change the game's behaviour).
    void setSeed(std::uint64_t seed) { rng_.setSeed(seed); }

    void onCreate() override;
    void onUpdate() override;
    void onEnable() override;
    void onDisable() override;
    ~ParticleSystem() override;

private:
    friend class RenderLists;
    RenderLists* listedIn_ = nullptr;
    Random rng_;
    std::vector<Particle> particles_;
    bool played_ = false;
};

// The world's enabled particle systems on active objects, in the order they were enabled: the
// renderer draws from this list instead of searching the scene every frame.
const std::vector<ParticleSystem*>& particleSystems(const World& w);

}  // namespace glom
