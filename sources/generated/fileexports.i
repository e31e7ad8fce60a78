// Members of the file layer: the file interface and its memory files, the shared handle with
// its typed reads and writes, the file system's static members, the path class under its
// Boost names (sources/kzframework/kzfilesystem/kzpathoperations.h), SHA-256 and the free
// file functions. Raw addresses cross as they are: the host keeps `count` bytes there.
%{
#include "bindings/fileexports.h"
#include "rendering/kzfbo/kzglutils.h"
#include "kzframework/kzfilesystem/kzpathoperations.h"
#include "network/packet.h"
namespace fs = std::filesystem;
%}

// Every operation goes through the file's virtual table, so an export named after one file
// class runs the object's own implementation on any file handle.
%define QV_FILE_POINTER_CONST(CLASS)
%extend CLASS { const char* GetPointerConst() {
    const KZ::IFile& file = *$self;
    return QvBindings::FileBytesText(file.GetPointerConst(), file.GetSize());
} }
%enddef
%define QV_FILE_POINTER(CLASS)
%extend CLASS { const char* GetPointer() {
    KZ::IFile& file = *$self;
    return QvBindings::FileBytesText(file.GetPointer(), file.GetSize());
} }
%enddef
%define QV_FILE_POSITION(CLASS)
%extend CLASS {
    bool Valid() { return static_cast<KZ::IFile&>(*$self).Valid(); }
    void Seek(size_t position) { static_cast<KZ::IFile&>(*$self).Seek(position); }
    size_t Tell() { return static_cast<KZ::IFile&>(*$self).Tell(); }
    size_t GetSize() { return static_cast<KZ::IFile&>(*$self).GetSize(); }
    bool Read(void* data, size_t count, unsigned long long* done) {
        uint64_t transferred = 0;
        const bool ok = static_cast<KZ::IFile&>(*$self).Read(data, count, &transferred);
        if (done) *done = transferred;
        return ok;
    }
    bool Read(void* data, size_t count) { return static_cast<KZ::IFile&>(*$self).Read(data, count); }
    bool Write(const void* data, size_t count) { return static_cast<KZ::IFile&>(*$self).Write(data, count); }
    bool Write(const wchar_t* data, size_t count) {
        return static_cast<KZ::IFile&>(*$self).Write(const_cast<wchar_t*>(data), count, KZ::RawWrite{});
    }
}
%enddef
%define QV_FILE_OPEN_FLUSH(CLASS)
%extend CLASS {
    bool Open(const boost::filesystem::path& path, int mode) {
        if (mode < KZ::IFile::FILE_READ || mode > KZ::IFile::FILE_APPEND_UPDATE) throw std::out_of_range("mode");
        return static_cast<KZ::IFile&>(*$self).Open(path, static_cast<KZ::IFile::MODE>(mode));
    }
    void Flush() { static_cast<KZ::IFile&>(*$self).Flush(); }
}
%enddef

QV_FILE_POINTER_CONST(KZ::IFile)
QV_FILE_POINTER(KZ::IFile)
QV_FILE_POSITION(KZ::IFile)
QV_FILE_OPEN_FLUSH(KZ::IFile)
QV_FILE_POINTER_CONST(KZ::MemoryFileNoCopy)
QV_FILE_POSITION(KZ::MemoryFileNoCopy)
QV_FILE_POINTER_CONST(KZ::MemoryFileAppenable)
QV_FILE_POINTER(KZ::MemoryFileAppenable)
QV_FILE_POSITION(KZ::MemoryFileAppenable)

// The handle: the same operations on its file object (an empty handle answers false, 0 or
// nothing), the typed values in the file's own byte order, strings and LZ4 payloads.
%extend KZ::FileHandle {
    bool Valid() { return $self->Valid(); }
    const boost::filesystem::path& GetPath() { return $self->GetPath(); }
    const char* GetPointerConst() { return QvBindings::FileBytesText($self->GetPointerConst(), $self->GetSize()); }
    const char* GetPointer() { return QvBindings::FileBytesText($self->GetPointer(), $self->GetSize()); }
    bool Open(const boost::filesystem::path& path, int mode) {
        if (mode < KZ::IFile::FILE_READ || mode > KZ::IFile::FILE_APPEND_UPDATE) throw std::out_of_range("mode");
        return $self->Open(path, static_cast<KZ::IFile::MODE>(mode));
    }
    void Seek(size_t position) { $self->Seek(position); }
    size_t Tell() { return $self->Tell(); }
    size_t GetSize() { return $self->GetSize(); }
    void Flush() { $self->Flush(); }
    bool Read(void* data, size_t count, unsigned long long* done) {
        uint64_t transferred = 0;
        const bool ok = $self->Read(data, count, &transferred);
        if (done) *done = transferred;
        return ok;
    }
    bool Read(void* data, size_t count) { return $self->Read(data, count); }
    bool Write(const void* data, size_t count) { return $self->Write(data, count); }
    bool Write(const wchar_t* data, size_t count) {
        return $self->Write(const_cast<wchar_t*>(data), count, KZ::RawWrite{});
    }
    bool ReadBool(bool& value) { return $self->ReadBool(value); }
    bool ReadByte(int8_t& value) { return $self->ReadByte(value); }
    bool ReadInt16(int16_t& value) { return $self->ReadInt16(value); }
    bool ReadUInt16(uint16_t& value) { return $self->ReadUInt16(value); }
    bool ReadInt(int32_t& value) { return $self->ReadInt(value); }
    bool ReadUInt(uint32_t& value) { return $self->ReadUInt(value); }
    bool ReadFloat(float& value) { return $self->ReadFloat(value); }
    bool ReadInt64(int64_t& value) { return $self->ReadInt64(value); }
    bool ReadUInt64(uint64_t& value) { return $self->ReadUInt64(value); }
    bool ReadDouble(double& value) { return $self->ReadDouble(value); }
    bool WriteBool(bool value) { return $self->WriteBool(value); }
    bool WriteByte(signed char value) { return $self->WriteByte(value); }
    bool WriteInt16(short value) { return $self->WriteInt16(value); }
    bool WriteUInt16(unsigned short value) { return $self->WriteUInt16(value); }
    bool WriteInt(int value) { return $self->WriteInt(value); }
    bool WriteUInt(unsigned int value) { return $self->WriteUInt(value); }
    bool WriteFloat(float value) { return $self->WriteFloat(value); }
    bool WriteInt64(long long value) { return $self->WriteInt64(value); }
    bool WriteUInt64(unsigned long long value) { return $self->WriteUInt64(value); }
    bool WriteDouble(double value) { return $self->WriteDouble(value); }
    // The stored length is checked against the file before anything is allocated.
    bool ReadString(std::string& value) { return $self->ReadString(value); }
    bool WriteString(const std::string& text) { return $self->WriteString(text); }
    bool ReadCompressed(void* data, size_t expected, unsigned long long* done) {
        uint64_t transferred = 0;
        const bool ok = $self->ReadCompressed(data, expected, &transferred);
        if (done) *done = transferred;
        return ok;
    }
    bool ReadCompressed(void* data, size_t expected) { return $self->ReadCompressed(data, expected); }
    bool WriteCompressed(const void* data, size_t size) { return $self->WriteCompressed(data, size); }
}

// The file system's static members (no handle). Location and mode codes are checked.
%rename(OpenFile__SWIG_6) KZ::FileSystem::OpenPathWithLocation;
%rename(OpenFile__SWIG_7) KZ::FileSystem::OpenPathWithMode;
%rename(OpenFile__SWIG_8) KZ::FileSystem::OpenPath;
%extend KZ::FileSystem {
    static KZ::FileHandle OpenFile(const char* path, int mode = 0, int location = 0) {
        return QvBindings::OpenFile(path, mode, location);
    }
    static KZ::FileHandle OpenPathWithLocation(const boost::filesystem::path& path, int mode, int location) {
        return QvBindings::OpenFile(path, mode, location);
    }
    static KZ::FileHandle OpenPathWithMode(const boost::filesystem::path& path, int mode) {
        return QvBindings::OpenFile(path, mode, KZ::Location::Resources);
    }
    static KZ::FileHandle OpenPath(const boost::filesystem::path& path) {
        return QvBindings::OpenFile(path, KZ::IFile::FILE_READ, KZ::Location::Resources);
    }
    static KZ::FileHandle OpenFileAuto(const boost::filesystem::path& path, int mode = 0) {
        return QvBindings::OpenFileAuto(path, mode);
    }
    static bool GetFileList(const std::string& pattern, std::vector< std::string >& names, bool sort = false) {
        return QvBindings::GetFileList(pattern, names, sort);
    }
    static bool IsFile(const boost::filesystem::path& path, int location = 0) { return QvBindings::IsFile(path, location); }
    static bool IsDirectory(const boost::filesystem::path& path, int location = 0) {
        return QvBindings::IsDirectory(path, location);
    }
    static bool IsLocal(const boost::filesystem::path path, int location = 0) { return QvBindings::IsLocal(path, location); }
    static bool MkDir(const boost::filesystem::path& path) { return KZ::FileSystem::MkDir(path); }
    static void Copy(const boost::filesystem::path& from, int fromLocation, const boost::filesystem::path& to,
                     int toLocation = 9) {
        QvBindings::Copy(from, fromLocation, to, toLocation);
    }
    static bool Rename(const boost::filesystem::path& from, const boost::filesystem::path& to, int location) {
        return QvBindings::Rename(from, to, location);
    }
    static void Delete(const boost::filesystem::path& path, int location) { QvBindings::Delete(path, location); }
    static boost::filesystem::path GetAbsolutePath(const boost::filesystem::path& path, int location) {
        return QvBindings::GetAbsolutePath(path, location);
    }
    static boost::filesystem::path GetInstallationPath() { return KZ::FileSystem::GetInstallationPath(); }
    static boost::filesystem::path GetPathFromBytes(const char* utf8) { return QvBindings::GetPathFromBytes(utf8); }
    static std::string GetNativePathString(const boost::filesystem::path& path) {
        return KZ::FileSystem::GetNativePathString(path);
    }
    static std::string GetNativeParentPathString(const boost::filesystem::path& path) {
        return KZ::FileSystem::GetNativeParentPathString(path);
    }
    static void GetTimes(const boost::filesystem::path& path, time_t& a, time_t& b, time_t& c) {
        KZ::FileSystem::GetTimes(path, a, b, c);
    }
    static void AddArchive(KZ::ZipReaderPtr archive) { QvBindings::AddArchive(archive); }
    static void AddResourcesSearchPath(const boost::filesystem::path& folder) {
        KZ::FileSystem::AddResourcesSearchPath(folder);
    }
    // The owner alone gets access here (see README: file permissions).
    static void GrantAllUsersFilePermission(const boost::filesystem::path& path) {
        KZ::FileSystem::GrantAllUsersFilePermission(path);
    }
    static void DumpSystemPaths() { KZ::FileSystem::DumpSystemPaths(); }
    static std::string GenDateTimeSecStr() { return KZ::FileSystem::GenDateTimeSecStr(); }
}

// The path class under its Boost names; the older names are synonyms. append, normalize and
// remove_leaf change the path and give back the same handle.
%rename(string_) boost::filesystem::path::Text;
%extend boost::filesystem::path {
    boost::filesystem::path& append(const std::string& text) { return KZ::PathOperations::Append(*$self, text); }
    boost::filesystem::path& normalize() { return KZ::PathOperations::Normalize(*$self); }
    boost::filesystem::path& remove_leaf() { return KZ::PathOperations::RemoveLeaf(*$self); }
    boost::filesystem::path branch_path() { return $self->parent_path(); }
    boost::filesystem::path parent_path() { return $self->parent_path(); }
    boost::filesystem::path filename() { return KZ::PathOperations::Filename(*$self); }
    boost::filesystem::path leaf() { return KZ::PathOperations::Filename(*$self); }
    boost::filesystem::path stem() { return $self->stem(); }
    boost::filesystem::path extension() { return $self->extension(); }
    boost::filesystem::path generic() { return KZ::PathOperations::Generic(*$self); }
    boost::filesystem::path relative_path() { return $self->relative_path(); }
    boost::filesystem::path root_directory() { return $self->root_directory(); }
    boost::filesystem::path root_name() { return $self->root_name(); }
    boost::filesystem::path root_path() { return $self->root_path(); }
    std::string Text() { return $self->string(); }
    bool empty() { return $self->empty(); }
    bool filename_is_dot() { return KZ::PathOperations::FilenameIsDot(*$self); }
    bool filename_is_dot_dot() { return KZ::PathOperations::FilenameIsDotDot(*$self); }
    bool has_extension() { return $self->has_extension(); }
    bool has_filename() { return KZ::PathOperations::HasFilename(*$self); }
    bool has_leaf() { return KZ::PathOperations::HasFilename(*$self); }
    bool has_parent_path() { return $self->has_parent_path(); }
    bool has_branch_path() { return $self->has_parent_path(); }
    bool has_relative_path() { return $self->has_relative_path(); }
    bool has_root_directory() { return $self->has_root_directory(); }
    bool has_root_name() { return $self->has_root_name(); }
    bool has_root_path() { return $self->has_root_path(); }
    bool has_stem() { return $self->has_stem(); }
    bool is_absolute() { return $self->is_absolute(); }
    bool is_complete() { return $self->is_absolute(); }
    bool is_relative() { return $self->is_relative(); }
}

%extend SHA256 {
    void init() { $self->init(); }
    void update(const void* bytes, size_t count) {
        if (!bytes && count > 0) throw QvBindings::NullArgument("null bytes");
        $self->update(static_cast<const unsigned char*>(bytes), static_cast<unsigned int>(count));
    }
    // The host's buffer holds DIGEST_SIZE bytes.
    void final(void* digest) {
        if (!digest) throw QvBindings::NullArgument("null digest");
        $self->final(static_cast<unsigned char*>(digest));
    }
}
%rename(SHA256_DIGEST_SIZE_get) QvBindings::Sha256DigestSize;

%rename(ConstructFileHandle) QvBindings::ConstructFileHandle;
%rename(sha256) QvBindings::Sha256OfText;
%rename(sha256) QvBindings::Sha256OfFile;
%rename(sha256) QvBindings::Sha256OfBytes;
%rename(exists) QvBindings::PathExists;
%rename(CheckExtension) QvBindings::HasExtension;
%{
namespace QvBindings {
inline unsigned int Sha256DigestSize() { return SHA256::DIGEST_SIZE; }
inline bool PathExists(const fs::path& path) { return KZ::PathOperations::Exists(path); }
inline bool HasExtension(const char* name) {
    if (!name) throw QvBindings::NullArgument("null string");
    return CheckFrameThread("CSharp_CheckExtension") && ::CheckExtension(name);
}
}
%}
namespace QvBindings {
unsigned int Sha256DigestSize();
KZ::FileHandle ConstructFileHandle(Network::Packet& packet);
std::string Sha256OfText(const std::string& text);
std::string Sha256OfFile(KZ::FileHandle file, size_t count);
std::string Sha256OfBytes(const void* bytes, size_t count);
bool PathExists(const fs::path& path);
bool HasExtension(const char* name);
}
