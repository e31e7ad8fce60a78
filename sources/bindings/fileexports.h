#pragma once
// The file layer as the exports take it: location and mode codes arrive as the host's
// integers and are checked before the file system sees them (a code outside its table is
// reported as out of range and nothing is opened), texts are never null, and memory a file
// exposes reaches the host as a copy bounded by the file's size.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace KZ {
class FileHandle;
class IFile;
class ZipReader;
}  // namespace KZ
namespace Network {
class Packet;
}

namespace QvBindings {

using Path = std::filesystem::path;

// A location code as the file system's; a code outside its table is refused as out of range
// ("location").
KZ::Location::Type CheckLocation(int location);

// A file's bytes up to the first zero byte, never read past the file's size, zero-ended for
// the export to hand to the host's string callback (valid until the next call on this
// thread); null for a file without memory.
const char* FileBytesText(const void* bytes, uint64_t size);

KZ::FileHandle OpenFile(const char* path, int mode, int location);
KZ::FileHandle OpenFile(const Path& path, int mode, int location);
KZ::FileHandle OpenFileAuto(const Path& path, int mode);
bool GetFileList(const std::string& pattern, std::vector<std::string>& names, bool sort);
bool IsFile(const Path& path, int location);
bool IsDirectory(const Path& path, int location);
bool IsLocal(const Path path, int location);
void Copy(const Path& from, int fromLocation, const Path& to, int toLocation);
bool Rename(const Path& from, const Path& to, int location);
void Delete(const Path& path, int location);
Path GetAbsolutePath(const Path& path, int location);
Path GetPathFromBytes(const char* utf8);
void AddArchive(std::shared_ptr<KZ::ZipReader> archive);

// A handle over the packet's own bytes (no copy): the packet outlives every copy of it.
KZ::FileHandle ConstructFileHandle(Network::Packet& packet);
// The handle takes the file object over; a null file gives an empty handle.
KZ::FileHandle* NewFileHandle(KZ::IFile* file, const Path& path);

std::string Sha256OfText(const std::string& text);
std::string Sha256OfFile(KZ::FileHandle file, size_t count);
std::string Sha256OfBytes(const void* bytes, size_t count);

// LZ4's worst case for an input of n bytes, in the host's 32-bit arithmetic.
uint32_t LZ4CompressBound(uint32_t size);

}  // namespace QvBindings
