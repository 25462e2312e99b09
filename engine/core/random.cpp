#include "engine/core/random.h"

namespace glom {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::setSeed(std::uint64_t seed) {
    s_[0] = splitmix(seed);
    s_[1] = splitmix(seed);
}

std::uint32_t Random::nextU32() {
    // xoroshiro128+; the upper bits are the good ones.
    std::uint64_t s0 = s_[0], s1 = s_[1];
    std::uint64_t result = s0 + s1;
    s1 ^= s0;
    s_[0] = ((s0 << 24) | (s0 >> 40)) ^ s1 ^ (s1 << 16);
    s_[1] = (s1 << 37) | (s1 >> 27);
    return static_cast<std::uint32_t>(result >> 32);
}

float Random::range(float a, float b) {
    // 24 random bits over 2^24 - 1 steps reach both ends exactly.
    float u = static_cast<float>(nextU32() >> 8) / 16777215.0f;
    float v = a + (b - a) * u;
    if (a <= b) return v < a ? a : (v > b ? b : v);
    return v > a ? a : (v < b ? b : v);
}

int Random::range(int a, int b) {
    if (b <= a) return a;
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
    // Multiply-shift maps 32 bits onto the span without a modulo's bias towards low values.
    std::uint64_t r = (static_cast<std::uint64_t>(nextU32()) * span) >> 32;
    return static_cast<int>(a + static_cast<std::int64_t>(r));
}

Random& random() {
    static Random instance;
    return instance;
}

}  // namespace glom
