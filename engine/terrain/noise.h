#pragma once
// Two-dimensional gradient noise with values in [0, 1] (0.5 on every lattice point). The batch
// form runs eight samples at a time with AVX2 where the processor has it; both paths give the
// same bits for the same input, so a terrain does not depend on the machine that authored it.
#include <cstddef>

namespace glom {

float gradientNoise(float x, float y);

// out[i] = gradientNoise(xs[i], y) for i < n.
void gradientNoiseRow(const float* xs, float y, float* out, std::size_t n);

// One octave of a layered row: sums[i] = sums[i] + (gradientNoise(xs[i], y) × 2 − 1) × amplitude,
// in that order in single precision, on the vector path where there is one.
void addNoiseOctave(const float* xs, float y, float amplitude, float* sums, std::size_t n);

namespace noise_detail {
// The two paths, for tests and benchmarks that hold them side by side.
void rowScalar(const float* xs, float y, float* out, std::size_t n);
// False (and nothing written) when the processor has no AVX2.
bool rowAvx2(const float* xs, float y, float* out, std::size_t n);
bool haveAvx2();
}  // namespace noise_detail

}  // namespace glom
