#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace KZ {

FileHandle FileSystem::OpenFileAuto(const std::filesystem::path& path, IFile::MODE mode) {
    // Named locations and mounted archives join this search when they exist.
    return OpenDiskFile(path, mode);
}

}  // namespace KZ
