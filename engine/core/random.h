#pragma once
// The game's random numbers. Seeded; the same seed gives the same sequence on every machine
// (no std distributions, whose output differs between standard libraries).
#include <cstdint>

namespace glom {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { setSeed(seed); }
    void setSeed(std::uint64_t seed);

    // Uniform in [a, b], both ends possible.
    float range(float a, float b);
    // Uniform in [a, b), the upper end excluded; returns a when b <= a.
    int range(int a, int b);
    // Uniform in [0, 1].
    float value() { return range(0.0f, 1.0f); }
    std::uint32_t nextU32();

private:
    std::uint64_t s_[2];
};

// The process-wide generator the game draws from.
Random& random();

}  // namespace glom
