// The host program: loads the engine library and runs one command.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/qvistor/commands.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        QvApp::PrintUsage(stderr);
        return 2;
    }
    return QvApp::RunCommand(argc - 1, argv + 1);
}
