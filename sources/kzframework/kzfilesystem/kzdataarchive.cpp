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
        Print(LogError, "Archive %s can not be read", file.GetPath().string().c_str());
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
    QVASSERT(file.Valid(), "Missing data.kz. Did you run 'buildDataWithArchive.py'?");
    return MountArchive(file);
}

}  // namespace KZ
