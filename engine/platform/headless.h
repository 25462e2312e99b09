#pragma once
// The headless frame loop: no window, no sound, a fixed frame time and a seeded random generator,
// so the same script on the same scene gives the same run on every machine.
#include <cstdint>

namespace glom {

class World;

// What moves a run forward. The headless loop runs the frames at once; a windowed run driven by a
// script waits for its own frames instead.
class FrameDriver {
public:
    virtual ~FrameDriver() = default;
    // Runs `n` whole frames (fewer if the game quits on the way).
    virtual void runFrames(std::uint64_t n) = 0;
    // Runs whole frames until `seconds` of game time have passed. A frame that runs paused (time
    // scale 0) counts its frame time instead, so a paused game still moves on: `seconds 1` while
    // paused runs one second's worth of frames of zero game time.
    virtual void runSeconds(double seconds) = 0;
};

struct HeadlessOptions {
    float dt = 1.0f / 60.0f;  // frame time in seconds; must be > 0
    std::uint64_t seed = 1;   // for the process random generator
};

class HeadlessLoop : public FrameDriver {
public:
    // Seeds the process random generator with `options.seed`.
    HeadlessLoop(World& world, HeadlessOptions options);

    void runFrames(std::uint64_t n) override;
    void runSeconds(double seconds) override;

    float dt() const { return options_.dt; }
    std::uint64_t framesRun() const { return framesRun_; }

    // Upper bound on the frames one runSeconds call may take (a time scale of 1e-9 would
    // otherwise hang the run); reaching it stops the call early.
    static constexpr std::uint64_t kMaxFramesPerCall = 10'000'000;

private:
    bool step();  // one frame; false once the game has asked to quit

    World& world_;
    HeadlessOptions options_;
    std::uint64_t framesRun_ = 0;
};

}  // namespace glom
