#pragma once
// A console script run inside a window: commands that move time on (`frames`, `seconds`) wait
// for the window's own frames instead of running frames themselves.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/platform/console.h"

namespace glom::app {

class WindowScript : public FrameDriver {
public:
    WindowScript(World& world, std::vector<std::string> lines, std::ostream& out);

    // Called once per window frame: runs commands until one asks for frames to pass.
    void perFrame();
    bool finished() const { return next_ >= lines_.size() && !waiting(); }
    int failures() const { return failures_; }

    void runFrames(std::uint64_t n) override { waitFrames_ = n; }
    void runSeconds(double seconds) override;

private:
    bool waiting() const { return waitFrames_ > 0 || waitSeconds_ > 0; }

    World& world_;
    Console console_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::ostream& out_;
    int failures_ = 0;
    std::uint64_t waitFrames_ = 0;
    double waitSeconds_ = 0;  // still to pass
    double lastGameTime_ = 0;
};

}  // namespace glom::app
