#include "engine/platform/headless.h"

#include <algorithm>

#include "engine/core/random.h"
#include "engine/scene/world.h"

namespace glom {

HeadlessLoop::HeadlessLoop(World& world, HeadlessOptions options) : world_(world), options_(options) {
    random().setSeed(options_.seed);
}

bool HeadlessLoop::step() {
    if (world_.quitRequested()) return false;
    world_.frame(options_.dt);
    ++framesRun_;
    return !world_.quitRequested();
}

void HeadlessLoop::runFrames(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i)
        if (!step()) return;
}

void HeadlessLoop::runSeconds(double seconds) {
    if (!(seconds > 0)) return;
    // Frame times are floats added up in double: 60 frames of 1/60 s come to 1.00000005 s, but
    // 3 frames of 0.7 s fall a hair short of 2.1 s. A shortfall far below one frame is rounding,
    // not a frame still to run.
    const double slack = options_.dt * 1e-3;
    const Time& t = world_.time();
    double gameStart = t.time;
    double pausedElapsed = 0;  // frame time of the frames that ran paused
    for (std::uint64_t i = 0; i < kMaxFramesPerCall; ++i) {
        if ((t.time - gameStart) + pausedElapsed >= seconds - slack) return;
        // The frame advances game time by the scale it starts with.
        bool paused = t.timeScale == 0;
        if (!step()) return;
        if (paused) pausedElapsed += t.unscaledDeltaTime;
    }
}

}  // namespace glom
