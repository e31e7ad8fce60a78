#pragma once
// A benchmark's timings summarised: the median and the spread from the 10th to the 90th
// percentile.
#include <algorithm>
#include <cstddef>
#include <vector>

struct Spread {
    double median, low, high;
};

inline Spread Summarise(std::vector<double> values) {
    if (values.empty()) return {0.0, 0.0, 0.0};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}
