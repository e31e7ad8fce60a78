#pragma once
#include <cstdio>

namespace QvApp {

void PrintUsage(FILE* out);
// argv[0] is the command; returns the process exit code.
int RunCommand(int argc, char** argv);

}  // namespace QvApp
