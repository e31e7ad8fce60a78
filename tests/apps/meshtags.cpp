// qv_meshtags PROJECT TAG...: gives the project's meshes the review records TAG... (the mesh
// tags list of the current experiment), as a project whose meshes were tagged elsewhere holds.
// qv_meshtags PROJECT --mesh NAME TAG...: gives the mesh NAME its own tags TAG... instead.
// qv_meshtags PROJECT --opacity TAG VALUE: stores the tag's opacity, as the selector's panel does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "projectfileio/project.h"
#include "projectfileio/projectio.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_meshtags PROJECT TAG...\n");
        return 2;
    }
    ProjectIO::Project project;
    if (const KZ::Status opened = ProjectIO::OpenProject(argv[1], ProjectIO::OpenMode::ReadWrite, project);
        !opened.IsOk()) {
        std::fprintf(stderr, "qv_meshtags: %s\n", opened.GetMessage().c_str());
        return 1;
    }
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    if (std::string(argv[2]) == "--opacity") {
        if (argc != 5) {
            std::fprintf(stderr, "usage: qv_meshtags PROJECT --opacity TAG VALUE\n");
            return 2;
        }
        if (!db.WriteExperimentValue("tagOpacities::" + std::string(argv[3]), std::strtof(argv[4], nullptr))) {
            std::fprintf(stderr, "qv_meshtags: the opacity was not written\n");
            return 1;
        }
        return 0;
    }
    const bool ofMesh = std::string(argv[2]) == "--mesh" && argc >= 4;
    const std::vector<std::string> tags(argv + (ofMesh ? 4 : 2), argv + argc);
    if (!db.WriteExperimentValue(ofMesh ? "meshSpecificTags::" + std::string(argv[3]) : std::string("meshTags"), tags)) {
        std::fprintf(stderr, "qv_meshtags: the tags were not written\n");
        return 1;
    }
    return 0;
}
