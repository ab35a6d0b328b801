#pragma once

// The figures the benchmarks print: a percentile of measured values and a
// duration in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

// The value below which the share q (0 to 1) of the values lie, the nearest
// one measured; 0 without values.
inline double percentile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = std::clamp(q, 0.0, 1.0) * double(values.size() - 1) + 0.5;
    return values[std::min(values.size() - 1, std::size_t(at))];
}

template <typename Duration>
double milliseconds(Duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace bench
