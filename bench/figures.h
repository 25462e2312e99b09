#pragma once
// Samples of one figure over a run, read as quantiles (median, p99) once the run is over.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace glom::bench {

struct Figures {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double at(double q) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    }
};

}  // namespace glom::bench
