#pragma once

#include <string>

class AutoCounter;

namespace QvApp {

// What a count runs with, as `auto-count` and a view's report print it: "threshold T,
// channel C, kernel X Y Z, full|low resolution".
std::string DescribeAutoCount(const AutoCounter& counter);

// `qvistor auto-count PROJECT [options]`: the project's objects counted by the engine's
// automatic counter (window hidden); argv[0] is the command; returns the exit code.
int AutoCount(int argc, char** argv);

}  // namespace QvApp
