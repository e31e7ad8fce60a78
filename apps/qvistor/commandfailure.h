#pragma once
// How a command says why it stopped: one line on stderr, and the exit code to return.
#include <string>

namespace QvApp {

int CommandFailed(const std::string& message, int code = 1);

}  // namespace QvApp
