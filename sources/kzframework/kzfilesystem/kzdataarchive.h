#pragma once
// The engine's resource archive "data.kz": found beside or above the working folder or in
// the program folder, read with the archive key and searched before the resource folders.
#include <filesystem>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzzipreader.h"

namespace KZ {

// Tries "../data.kz" and "data.kz" in the working folder, then "data.kz" in the program
// folder, then in the product folder "Qvistor" of `engineFolder` (the engine library's own
// folder, which is the program folder unless QVISTOR_HOME moved it); the first valid one is
// mounted. Null (after an error line) when none is found or the one found is damaged.
ZipReaderPtr MountDataArchive(const std::filesystem::path& engineFolder);
ZipReaderPtr MountDataArchive();
// Mounts one archive file; null when it is not a readable archive.
ZipReaderPtr MountArchive(const FileHandle& file);

}  // namespace KZ
