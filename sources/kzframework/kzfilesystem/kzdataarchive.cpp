#include "kzframework/kzfilesystem/kzdataarchive.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"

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

ZipReaderPtr MountDataArchive() {
    FileHandle file = FileSystem::OpenFile("../data.kz", IFile::FILE_READ, Location::WorkingDir);
    if (!file.Valid())
        file = FileSystem::OpenFile("data.kz", IFile::FILE_READ, Location::WorkingDir);
    if (!file.Valid())
        file = FileSystem::OpenFile("data.kz", IFile::FILE_READ, Location::ProgramFiles);
    if (!file.Valid()) {
        // Nothing runs without it: a clear error rather than an assertion that goes on.
        Print(LogError, "Missing data.kz: the resource archive is neither beside the working folder nor in %s",
              FileSystem::GetAbsolutePath("", Location::ProgramFiles).string().c_str());
        return nullptr;
    }
    return MountArchive(file);
}

}  // namespace KZ
