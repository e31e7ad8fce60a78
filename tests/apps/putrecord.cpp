// qv_putrecord PROJECT KEY HEX: replaces the bytes of record KEY of the project's current
// experiment with HEX (pairs of hexadecimal digits), as a damaged or foreign writer might have
// left it. The project is opened and closed through the project store, so its metadata
// archive is written back as the engine writes it.
#include <cstdio>
#include <string>

#include "projectfileio/project.h"
#include "projectfileio/projectio.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qv_putrecord PROJECT KEY HEX\n");
        return 2;
    }
    const std::string hex = argv[3];
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    ProjectIO::Project project;
    if (const KZ::Status opened = ProjectIO::OpenProject(argv[1], ProjectIO::OpenMode::ReadWrite, project);
        !opened.IsOk()) {
        std::fprintf(stderr, "qv_putrecord: %s\n", opened.GetMessage().c_str());
        return 1;
    }
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    std::string key;
    if (!db.MakeExperimentKey(argv[2], key) || !db.Put(key, bytes)) {
        std::fprintf(stderr, "qv_putrecord: %s was not written\n", argv[2]);
        return 1;
    }
    return 0;
}
