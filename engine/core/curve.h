#pragma once
// Key-framed curves: keys of (time, value, in tangent, out tangent), evaluated with cubic
// Hermite segments and clamped to the first and last value outside the keys.
#include <vector>

namespace glom {

struct CurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class Curve {
public:
    Curve() = default;
    explicit Curve(std::vector<CurveKey> keys);
    static Curve linear(float t0, float v0, float t1, float v1);
    static Curve constant(float v);

    float evaluate(float t) const;
    const std::vector<CurveKey>& keys() const { return keys_; }
    void setKeys(std::vector<CurveKey> keys);
    bool empty() const { return keys_.empty(); }

private:
    std::vector<CurveKey> keys_;  // sorted by time
};

}  // namespace glom
