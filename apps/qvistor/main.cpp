// The host program: loads the engine library and runs one command.
#include <cstdio>
#include <cstring>
#include <string>

#include "annotationformats.h"
#include "apps/qvistor/commands.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        QvApp::PrintUsage(stderr);
        return 2;
    }
    // The commands that open projects without the application (an Imaris file brings its
    // spots and filaments in) use the same annotation formats.
    ProjectIO::InstallAnnotationFormats(EngineAnnotationFormats());
    return QvApp::RunCommand(argc - 1, argv + 1);
}
