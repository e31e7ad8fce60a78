#pragma once
#include <cstdarg>
#include <cstdio>

namespace QvApp {

void PrintUsage(FILE* out);
// argv[0] is the command; returns the process exit code.
int RunCommand(int argc, char** argv);
// The log sink of the commands: they print their own texts on stdout, and of the engine's
// log only the errors go to stderr.
void ErrorsToStderr(const char* format, va_list args);

}  // namespace QvApp
