#pragma once
// Windows found on the test's X display with xdotool.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace QvTest {

// The ids `xdotool search ARGS` finds. xdotool ends on an X error when a window it is walking
// past closes (engines of other tests come and go on the same display), printing nothing or
// part of what it found: such a search is made again.
inline std::vector<unsigned long> SearchWindows(const std::string& args) {
    std::vector<unsigned long> ids;
    for (int attempt = 0; attempt < 50; ++attempt) {
        ids.clear();
        FILE* pipe = popen(("xdotool search " + args + " 2>&1").c_str(), "r");
        if (!pipe) return ids;
        bool broken = false;
        char line[256];
        while (std::fgets(line, sizeof(line), pipe)) {
            char* end = nullptr;
            const unsigned long id = std::strtoul(line, &end, 10);
            if (end != line && (*end == '\n' || *end == '\0'))
                ids.push_back(id);
            else
                broken = true;
        }
        pclose(pipe);
        if (!broken) break;
    }
    return ids;
}

}  // namespace QvTest
