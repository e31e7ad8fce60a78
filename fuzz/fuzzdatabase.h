#pragma once
// A project metadata database for the fuzz targets that feed stored records: one per
// process in a fresh folder of its own under the temporary folder, with the experiment
// "default", opened once and kept for every input; targets empty it between inputs.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "projectfileio/dbaccessor.h"

namespace QvFuzz {

// The folder of the process's database, fixed by the first call (a process runs one target).
inline const std::filesystem::path& ScratchFolder(const std::string& name) {
    static const std::filesystem::path s_folder =
        std::filesystem::temp_directory_path() / ("qvistor-fuzz-" + name + "-" + std::to_string(getpid()));
    return s_folder;
}

inline ProjectIO::DBAccessor& ScratchDatabase(const std::string& name) {
    static ProjectIO::DBAccessor* s_db = [&name] {
        const std::filesystem::path& folder = ScratchFolder(name);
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
