#include "kzframework/kzfilesystem/kzdataarchive.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"
#include "platform/knownfolders.h"

namespace KZ {

ZipReaderPtr MountArchive(const FileHandle& file) {
    if (!file.Valid())
        return nullptr;
    const std::string key = Keys::Get(Keys::Id::Archive);
    auto archive = std::make_shared<ZipReader>(file, key.c_str());
    if (!archive->IsValid()) {
        Print(LogError, "Archive %s is damaged or was packed with another archive key", file.GetPath().string().c_str());
        return nullptr;
    }
    FileSystem::AddArchive(archive);
    return archive;
}

ZipReaderPtr MountDataArchive() { return MountDataArchive(Platform::GetModuleFolder()); }

ZipReaderPtr MountDataArchive(const std::filesystem::path& engineFolder) {
    FileHandle file = FileSystem::OpenFile("../data.kz", IFile::FILE_READ, Location::WorkingDir);
    if (!file.Valid())
        file = FileSystem::OpenFile("data.kz", IFile::FILE_READ, Location::WorkingDir);
    if (!file.Valid())
        file = FileSystem::OpenFile("data.kz", IFile::FILE_READ, Location::ProgramFiles);
    // QVISTOR_HOME moves the program folder with the user's folders; the archive installed
    // beside the engine library is still the engine's own, whatever the working folder.
    const std::filesystem::path installed = engineFolder.empty() ? engineFolder : engineFolder / "Qvistor" / "data.kz";
    if (!file.Valid() && !installed.empty())
        file = FileSystem::OpenFile(installed, IFile::FILE_READ, Location::WorkingDir);
    if (!file.Valid()) {
        // Nothing runs without it: a clear error rather than an assertion that goes on.
        Print(LogError, "Missing data.kz: the resource archive is neither beside the working folder nor in %s or %s",
              FileSystem::GetAbsolutePath("", Location::ProgramFiles).string().c_str(),
              installed.parent_path().string().c_str());
        return nullptr;
    }
    return MountArchive(file);
}

}  // namespace KZ
