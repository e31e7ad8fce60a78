// Arbitrary bytes as the volume library's index file ("library.json" in the program-data
// folder): the library loads it, or sets it aside as damaged and starts empty, and then adds
// and finds an entry. Deep nesting, huge numbers and broken text must end as one of those.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "datalibraries/volumelibrary.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    // The program data of this run only: a folder of its own unless a home is given.
    static const bool s_home = [] {
        if (!std::getenv("QVISTOR_HOME")) {
            const std::string home = (std::filesystem::temp_directory_path() /
                                      ("qvistor-fuzz-library-" + std::to_string(getpid()))).string();
            setenv("QVISTOR_HOME", home.c_str(), 1);
        }
        return true;
    }();
    (void)s_home;
    const std::filesystem::path index = VolumeLibrary::GetIndexPath();
    std::error_code error;
    std::filesystem::create_directories(index.parent_path(), error);
    // A damaged index is kept aside under a new numbered name each time: keep none between inputs.
    for (const auto& file : std::filesystem::directory_iterator(index.parent_path(), error))
        if (file.path().filename().string().rfind(index.filename().string() + ".damaged", 0) == 0)
            std::filesystem::remove(file.path(), error);
    {
        std::ofstream out(index, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VolumeLibrary library;
    library.ReloadLibrary();
    for (const VolumeLibrary::LibraryEntry& entry : library.GetLibraryEntries()) library.GetEntryFromPath(entry.path);
    library.EnsureEntryForPath("/nowhere/fuzzed/sample.qvg");
    std::filesystem::remove(index, error);
    return 0;
}
