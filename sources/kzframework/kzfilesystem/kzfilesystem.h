#pragma once
// Named folder locations and the file look-up over them.
#include <filesystem>

#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace KZ {

class FileSystem {
public:
    // Resources, then the working directory, then the local application data folder.
    static FileHandle OpenFileAuto(const std::filesystem::path& path, IFile::MODE mode = IFile::FILE_READ);
};

}  // namespace KZ
