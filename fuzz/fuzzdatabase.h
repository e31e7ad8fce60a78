#pragma once
// A project metadata database for the fuzz targets that feed stored records: one per
// process in its own temporary folder, opened once and kept for every input.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "projectfileio/dbaccessor.h"

namespace QvFuzz {

// The folder (made afresh at the first call) and the database in it with the experiment
// "default".
inline const std::filesystem::path& ScratchFolder(const std::string& name) {
    static const std::filesystem::path s_folder =
        std::filesystem::temp_directory_path() / ("qvistor-fuzz-" + name + "-" + std::to_string(getpid()));
    return s_folder;
}

inline ProjectIO::DBAccessor& ScratchDatabase(const std::string& name) {
    static ProjectIO::DBAccessor* s_db = [&name] {
        std::filesystem::remove_all(ScratchFolder(name));
        std::filesystem::create_directories(ScratchFolder(name));
        auto* db = new ProjectIO::DBAccessor();
        db->SetPath((ScratchFolder(name) / "db").wstring());
        db->Open({true, true});
        db->AddDirectory("default");
        return db;
    }();
    return *s_db;
}

}  // namespace QvFuzz
