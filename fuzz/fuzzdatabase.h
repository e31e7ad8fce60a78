#pragma once
// One metadata database per fuzz process, in a fresh folder of its own under the temporary
// folder, with the experiment "default"; targets empty it between inputs.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "projectfileio/dbaccessor.h"

namespace QvFuzz {

inline std::filesystem::path ScratchFolder(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("qvistor-fuzz-" + name + "-" + std::to_string(getpid()));
}

inline ProjectIO::DBAccessor& ScratchDatabase(const std::string& name) {
    static ProjectIO::DBAccessor* s_db = [&name] {
        const std::filesystem::path folder = ScratchFolder(name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto* db = new ProjectIO::DBAccessor();
        db->SetPath((folder / "db").wstring());
        db->Open({true, true});
        db->AddDirectory("default");
        return db;
    }();
    return *s_db;
}

}  // namespace QvFuzz
