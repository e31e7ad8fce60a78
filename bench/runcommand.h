#pragma once
// Runs a shell command (a benchmark's in-run reference, usually a Python script) and returns
// what it printed; empty when it could not be started.
#include <cstdio>
#include <string>

inline std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
