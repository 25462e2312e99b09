#include "app/glom/window_script.h"

#include <ostream>

#include "engine/scene/world.h"

namespace glom::app {

WindowScript::WindowScript(World& world, std::vector<std::string> lines, std::ostream& out)
    : world_(world), console_(world, *this), lines_(std::move(lines)), out_(out) {}

void WindowScript::runSeconds(double seconds) {
    waitSeconds_ = seconds > 0 ? seconds : 0;
    lastGameTime_ = world_.time().time;
}

void WindowScript::perFrame() {
    // The frame that just ran counts towards the wait the last command set, exactly as a
    // headless frame would: game time, or frame time while paused.
    if (waitFrames_ > 0) {
        --waitFrames_;
        if (waitFrames_ > 0) return;
    } else if (waitSeconds_ > 0) {
        const Time& t = world_.time();
        double passed = t.timeScale == 0 && t.deltaTime == 0 ? t.unscaledDeltaTime : t.time - lastGameTime_;
        lastGameTime_ = t.time;
        waitSeconds_ -= passed;
        if (waitSeconds_ > t.unscaledDeltaTime * 1e-3) return;
        waitSeconds_ = 0;
    }
    while (next_ < lines_.size() && !waiting() && !world_.quitRequested()) {
        std::optional<Console::Result> r = console_.execute(lines_[next_++]);
        if (!r) continue;
        if (!r->ok) ++failures_;
        out_ << r->line << '\n';
        out_.flush();
    }
}

}  // namespace glom::app
