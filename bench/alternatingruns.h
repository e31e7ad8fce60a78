#pragma once
// Timings of runs that take turns with their reference in one benchmark run: the median, the
// fastest and the slowest of each side, and the machine's load while they ran (the machine may
// be shared, so the ratio of medians measured side by side is what compares).
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

struct RunFigures {
    double median = 0.0, min = 0.0, max = 0.0;
    size_t runs = 0;
};

inline RunFigures SummariseRuns(std::vector<double> values) {
    RunFigures f;
    if (values.empty()) return f;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    f.median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    f.min = values.front();
    f.max = values.back();
    f.runs = n;
    return f;
}

// "median M (min A, max B, N runs)" with the values scaled (1 for seconds, 1e3 for ms).
inline std::string DescribeRuns(const RunFigures& f, double scale = 1.0, const char* unit = "s") {
    char text[160];
    snprintf(text, sizeof(text), "median %.3f %s (min %.3f, max %.3f, %zu runs)", f.median * scale, unit,
             f.min * scale, f.max * scale, f.runs);
    return text;
}

// The one-minute load average, or -1 when it cannot be read.
inline double LoadAverage() {
    double load[1] = {-1.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}
