#pragma once
// The two backends behind AudioService (internal to the audio module).
#include <memory>

#include "engine/audio/audio.h"

namespace glom::detail {

class SilentBackend : public AudioBackend {
public:
    std::string name() const override { return "silent"; }
    std::uint64_t start(const std::shared_ptr<AudioClip>&, float, bool) override { return 0; }
    void stop(std::uint64_t) override {}
    void setVolume(std::uint64_t, float) override {}
    void setPaused(std::uint64_t, bool) override {}
};

// SDL_mixer on the process's one sound device; null when no device opens (not even the
// dummy driver's). The reason is written to the log once.
std::unique_ptr<AudioBackend> openMixerBackend();
void closeMixerDevice();

}  // namespace glom::detail
