#pragma once
// Game time. `deltaTime` is the frame time scaled by `timeScale`; the unscaled values go on
// while the game is paused (time scale 0).
#include <cstdint>

namespace glom {

struct Time {
    static constexpr float kFixedDeltaTime = 0.02f;  // one physics step
    static constexpr int kMaxStepsPerFrame = 10;     // catch-up bound after a long frame

    double time = 0;      // game time, seconds
    float deltaTime = 0;  // game time of this frame
    float timeScale = 1;
    double unscaledTime = 0;
    float unscaledDeltaTime = 0;
    double fixedTime = 0;  // game time reached by physics steps
    std::uint64_t frameCount = 0;
    bool inFixedStep = false;  // deltaTime reads as the fixed step inside physics steps
};

}  // namespace glom
