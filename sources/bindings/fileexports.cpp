#include "bindings/fileexports.h"

#include <cstring>
#include <stdexcept>

#include "bindings/handlecheck.h"
#include "bindings/nullargument.h"
#include "kzframework/kzfilesystem/kzfiledigest.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzzipreader.h"
#include "kzframework/sha256.h"
#include "network/packet.h"

namespace QvBindings {

// The out-of-range report names the parameter (the runtime turns out_of_range into it).
KZ::Location::Type CheckLocation(int location) {
    if (location < KZ::Location::Resources || location > KZ::Location::UserMusic) throw std::out_of_range("location");
    return static_cast<KZ::Location::Type>(location);
}

namespace {

KZ::IFile::MODE CheckMode(int mode) {
    if (mode < KZ::IFile::FILE_READ || mode > KZ::IFile::FILE_APPEND_UPDATE) throw std::out_of_range("mode");
    return static_cast<KZ::IFile::MODE>(mode);
}

}  // namespace

const char* FileBytesText(const void* bytes, uint64_t size) {
    if (!bytes) return nullptr;
    // The export makes the host's string of it at once, on this thread.
    thread_local std::string s_text;
    const auto* text = static_cast<const char*>(bytes);
    s_text.assign(text, strnlen(text, static_cast<size_t>(size)));
    return s_text.c_str();
}

KZ::FileHandle OpenFile(const char* path, int mode, int location) {
    if (!path) throw NullArgument("null string");
    return KZ::FileSystem::OpenFile(path, CheckMode(mode), CheckLocation(location));
}

KZ::FileHandle OpenFile(const Path& path, int mode, int location) {
    return KZ::FileSystem::OpenFile(path, CheckMode(mode), CheckLocation(location));
}

KZ::FileHandle OpenFileAuto(const Path& path, int mode) { return KZ::FileSystem::OpenFileAuto(path, CheckMode(mode)); }

bool GetFileList(const std::string& pattern, std::vector<std::string>& names, bool sort) {
    return KZ::FileSystem::GetFileList(pattern, names, sort);
}

bool IsFile(const Path& path, int location) { return KZ::FileSystem::IsFile(path, CheckLocation(location)); }

bool IsDirectory(const Path& path, int location) {
    return KZ::FileSystem::IsDirectory(path, CheckLocation(location));
}

bool IsLocal(const Path path, int location) { return KZ::FileSystem::IsLocal(path, CheckLocation(location)); }

void Copy(const Path& from, int fromLocation, const Path& to, int toLocation) {
    KZ::FileSystem::Copy(from, CheckLocation(fromLocation), to, CheckLocation(toLocation));
}

bool Rename(const Path& from, const Path& to, int location) {
    return KZ::FileSystem::Rename(from, to, CheckLocation(location));
}

void Delete(const Path& path, int location) { KZ::FileSystem::Delete(path, CheckLocation(location)); }

Path GetAbsolutePath(const Path& path, int location) {
    return KZ::FileSystem::GetAbsolutePath(path, CheckLocation(location));
}

Path GetPathFromBytes(const char* utf8) {
    // The engine reads a null as the empty path.
    return KZ::FileSystem::GetPathFromBytes(reinterpret_cast<uint8_t*>(const_cast<char*>(utf8)));
}

void AddArchive(std::shared_ptr<KZ::ZipReader> archive) {
    if (!archive) throw NullArgument("Attempt to dereference null KZ::ZipReaderPtr");
    KZ::FileSystem::AddArchive(std::move(archive));
}

KZ::FileHandle ConstructFileHandle(Network::Packet& packet) {
    // The memory file views the packet's bytes; without a buffer it is not valid.
    return KZ::FileHandle(new KZ::MemoryFileNoCopy(packet.GetData(), packet.GetLength()), Path(std::string()));
}

KZ::FileHandle* NewFileHandle(KZ::IFile* file, const Path& path) {
    // The file object is the handle's from now on: a checked build refuses the host's
    // old handle of it from here (deleting it as well would free it twice).
    if (file && !GiveUpHandle(file, "KZ::IFile", "CSharp_new_FileHandle__SWIG_1")) return nullptr;
    return new KZ::FileHandle(file, path);
}

std::string Sha256OfText(const std::string& text) { return sha256(text); }

std::string Sha256OfFile(KZ::FileHandle file, size_t count) { return sha256(std::move(file), count); }

std::string Sha256OfBytes(const void* bytes, size_t count) {
    if (!bytes && count > 0) throw NullArgument("null bytes");
    return sha256(static_cast<const unsigned char*>(bytes), count);
}

uint32_t LZ4CompressBound(uint32_t size) { return size + size / 255u + 16u; }

}  // namespace QvBindings
