#pragma once

namespace QvApp {

// argv[0] is the command; returns the process exit code.
int RenderProject(int argc, char** argv);

}  // namespace QvApp
