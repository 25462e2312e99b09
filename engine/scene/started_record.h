#pragma once
// What was started since the last look, one entry per start: the sounds played and the particle
// bursts emitted. A headless run keeps it too, so a console script can check what a player would
// have heard and seen without a sound device or a screen.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/world.h"

namespace glom {

template <typename Kind>
class StartedRecord : public Service {
public:
    // A game that nobody asks keeps only the latest entries, so the record never grows without end.
    static constexpr std::size_t kKept = 1000;

    void note(std::string entry) {
        if (entries_.size() >= kKept) {
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(kKept / 2));
            dropped_ += kKept / 2;
        }
        entries_.push_back(std::move(entry));
    }
    // The entries since the previous call, oldest first, and how many older ones were dropped.
    std::vector<std::string> take(std::size_t* dropped = nullptr) {
        if (dropped) *dropped = dropped_;
        dropped_ = 0;
        return std::exchange(entries_, {});
    }

private:
    std::vector<std::string> entries_;
    std::size_t dropped_ = 0;
};

struct SoundStarts {};
struct ParticleStarts {};
using SoundRecord = StartedRecord<SoundStarts>;
using ParticleRecord = StartedRecord<ParticleStarts>;

// "Ball:pop": who started what, the object's path quoted when it has blanks.
std::string startedEntry(const SceneObject& by, std::string_view what);

}  // namespace glom
