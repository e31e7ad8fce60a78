// The engine's files: the file interface, the shared handle with its typed reads and writes,
// the named locations and the file system's look-ups. Buffers are ByteLists; a typed read
// returns its value and raises OSError when the bytes are not there. Reads, writes, copies and
// listings release the interpreter lock.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using H = KZ::FileHandle;
using FS = KZ::FileSystem;
using Mode = KZ::IFile::MODE;
using Where = KZ::Location::Type;

// Raw reads fill the list, resized to the size asked for and cut back to what arrived.
template <class F>
bool ReadInto(F& file, Bytes& data, uint64_t size, Cell<uint64_t>* got) {
    // The list gets its full length first, because Read fills it through a bare pointer. With 100
    // bytes asked for and 40 arrived it ends up 40 long. A size the vector cannot allocate throws
    // here, and RunCaught turns that into a Python exception.
    data.resize(size);
    uint64_t arrived = 0;
    const bool done = file.Read(data.data(), size, &arrived);
    // Done on failure as well: `arrived` starts at 0, so a Read that fails without setting it
    // leaves an empty list, not one full of zeros.
    data.resize(arrived);
    if (got) got->value = arrived;
    return done;
}
template <class F>
bool ReadAsked(F& file, Bytes& data, uint64_t size) {
    // No count cell in this form: the caller sees how much arrived from the length of the list.
    return ReadInto(file, data, size, nullptr);
}
// Writes the first `size` bytes of the list; more than it holds is refused.
template <class F>
bool WriteSome(F& file, const Bytes& data, uint64_t size) {
    // Checked before the file is touched, since Write gets only a pointer and a length: asking for
    // 12 bytes of a 10-byte list would read past its end. RunCaught makes the throw a ValueError.
    // Asking for 4 of the 10 writes the first 4.
    if (size > data.size()) throw std::invalid_argument("size beyond the bytes given");
    return file.Write(data.data(), size);
}
template <class F>
bool WriteAll(F& file, const Bytes& data) {
    return file.Write(data.data(), data.size());
}
template <class F>
PyObject* Address(const void* address) {
    // None and NewPointer are Python objects, which may only be handled with the interpreter lock
    // held, so the pointer entries below must stay without k_releaseGil.
    if (!address) Py_RETURN_NONE;
    return NewPointer(const_cast<void*>(address), BytePointerType(), false);
}
template <class F>
PyObject* PointerOf(F& file) {
    return Address<F>(file.GetPointer());
}
template <class F>
PyObject* PointerConstOf(const F& file) {
    return Address<F>(file.GetPointerConst());
}
template <class F>
bool OpenAt(F& file, const fs::path& path, Mode mode) {
    return file.Open(path, mode);
}
// Returns void, so whatever Seek gives back is dropped and Python receives None; FlushOf does the
// same for Flush.
template <class F>
void SeekTo(F& file, uint64_t position) {
    file.Seek(position);
}
template <class F>
uint64_t TellOf(const F& file) {
    return file.Tell();
}
template <class F>
uint64_t SizeOf(const F& file) {
    return file.GetSize();
}
template <class F>
bool ValidOf(const F& file) {
    return file.Valid();
}
template <class F>
void FlushOf(F& file) {
    file.Flush();
}

// A handle made over a file object takes it over: Python holds no file object it may give.
Owned<H> HandleOver(KZ::IFile* file, const fs::path& path) {
    // Only a null file passes, and the handle is then made from the path alone. The throw reaches
    // Python as a ValueError.
    if (file) throw std::invalid_argument("a file object held by Python cannot be handed to a handle");
    return {new H(nullptr, path)};
}
bool ReadPacked(const H& file, Bytes& data, uint64_t size, Cell<uint64_t>* got) {
    data.resize(size);
    uint64_t arrived = 0;
    const bool done = file.ReadCompressed(data.data(), size, &arrived);
    if (got) got->value = arrived;
    return done;
}
bool ReadPackedAsked(const H& file, Bytes& data, uint64_t size) { return ReadPacked(file, data, size, nullptr); }
bool WritePacked(const H& file, const Bytes& data, uint64_t size) {
    // The same bound as in WriteSome, for the same reason: the callee sees no end of the list,
    // only the length passed to it.
    if (size > data.size()) throw std::invalid_argument("size beyond the bytes given");
    return file.WriteCompressed(data.data(), size);
}

// The member to call is a template argument, so one body serves the fixed-size readers and each
// instance is still a plain function that Form can take. A false from the member becomes an
// IOError status, which CallWith raises as OSError; otherwise the value itself is returned.
template <class T, bool (H::*Read)(T&) const>
KZ::Result<T> Typed(const H& file) {
    T value{};
    if (!(file.*Read)(value)) return KZ::Status::IOError("could not read the value: the file ends before it");
    return value;
}
KZ::Result<std::string> Text(const H& file) {
    std::string value;
    // ReadString reports only true or false, so the message has to name both possible causes.
    if (!file.ReadString(value))
        return KZ::Status::IOError("could not read the text: its length is wrong or the file ends before it");
    return value;
}

// A function pointer carries no default arguments, so each argument count Python may use needs a
// function of its own. These wrappers spell out one, two and three arguments and leave the rest to
// the defaults or overloads of FS::OpenFile.
H OpenPath(const fs::path& path) { return FS::OpenFile(path); }
H OpenPathAs(const fs::path& path, Mode mode) { return FS::OpenFile(path, mode); }
H OpenPathIn(const fs::path& path, Mode mode, Where where) { return FS::OpenFile(path, mode, where); }
// The same three counts for a text path. Two forms then share each count, so Dispatch cannot
// choose by count alone: it asks Accepts in the order listed, and the fs::path form is tried
// before this one.
H OpenText(const std::string& path) { return FS::OpenFile(path); }
H OpenTextAs(const std::string& path, Mode mode) { return FS::OpenFile(path, mode); }
H OpenTextIn(const std::string& path, Mode mode, Where where) { return FS::OpenFile(path, mode, where); }
H OpenAuto(const fs::path& path) { return FS::OpenFileAuto(path); }
H OpenAutoAs(const fs::path& path, Mode mode) { return FS::OpenFileAuto(path, mode); }
// Leaves off what follows `to` in FS::Copy, so the default applies there. The full function is its
// own form in the entry.
void CopyToWorkingDir(const fs::path& from, Where fromWhere, const fs::path& to) { FS::Copy(from, fromWhere, to); }
// The one-argument forms of the look-ups: they stand beside the full FS functions in the table,
// and Dispatch tells the two apart by the number of arguments.
bool IsDirectoryOf(const fs::path& path) { return FS::IsDirectory(path); }
bool IsFileOf(const fs::path& path) { return FS::IsFile(path); }
bool IsLocalOf(const fs::path& path) { return FS::IsLocal(path); }
bool ListOf(const std::string& pattern, std::vector<std::string>& out) { return FS::GetFileList(pattern, out); }
// Python cannot receive values through C++ references, so the caller passes three cells and reads
// their `value` afterwards, in the order GetTimes fills them.
void TimesOf(const fs::path& path, Cell<time_t>& a, Cell<time_t>& b, Cell<time_t>& c) {
    FS::GetTimes(path, a.value, b.value, c.value);
}
// The bytes end where the list ends: a terminator is added, never read past the list.
fs::path PathFromBytes(const Bytes& utf8) {
    // Works on a copy, so the caller's list does not grow. Three bytes become four with the
    // closing zero, and an empty list becomes a single zero, so data() has a byte to point at.
    Bytes text(utf8);
    text.push_back(0);
    return FS::GetPathFromBytes(text.data());
}

}  // namespace

// Appends to the table and removes nothing. The entry names are what the Python side looks up, so
// renaming one breaks its callers even though this still compiles.
void AddFileEntries(Table& table) {
    using I = KZ::IFile;
    // Not constructible: the class gets its delete and registration entries but no `_swiginit`,
    // and no `new_IFile` is listed below.
    AddClass<"IFile", I>(table, false);
    // The object counts as an argument. IFile_Read with three arguments is ReadAsked and with four
    // ReadInto; IFile_Write with two is WriteAll and with three WriteSome. As the counts differ,
    // the chosen form reports its own argument errors.
    table.insert(table.end(), {
        Fn<"IFile_GetPointerConst", &PointerConstOf<I>>(),
        Fn<"IFile_GetPointer", &PointerOf<I>>(),
        Fn<"IFile_Open", &OpenAt<I>, k_releaseGil>(),
        Fn<"IFile_Valid", &ValidOf<I>>(),
        Fn<"IFile_Seek", &SeekTo<I>>(),
        Fn<"IFile_Tell", &TellOf<I>>(),
        Fn<"IFile_GetSize", &SizeOf<I>>(),
        Def<"IFile_Read", Form<&ReadAsked<I>, k_releaseGil>, Form<&ReadInto<I>, k_releaseGil>>(),
        Def<"IFile_Write", Form<&WriteSome<I>, k_releaseGil>, Form<&WriteAll<I>, k_releaseGil>>(),
        Fn<"IFile_Flush", &FlushOf<I>, k_releaseGil>(),
    });

    AddClass<"FileHandle", H>(table, true);
    // The fixed-size typed reads and writes keep the interpreter lock; the block and string
    // transfers, Open and Flush release it. For `new_FileHandle`, no arguments give the default
    // constructor and two give HandleOver.
    table.insert(table.end(), {
        Def<"new_FileHandle", Form<&New<H>::Make>, Form<&HandleOver>>(),
        Fn<"FileHandle_GetPath", &H::GetPath>(),
        Fn<"FileHandle_GetPointerConst", &PointerConstOf<H>>(),
        Fn<"FileHandle_GetPointer", &PointerOf<H>>(),
        Fn<"FileHandle_Open", &H::Open, k_releaseGil>(),
        Fn<"FileHandle_Valid", &H::Valid>(),
        Fn<"FileHandle_Seek", &H::Seek>(),
        Fn<"FileHandle_Tell", &H::Tell>(),
        Fn<"FileHandle_GetSize", &H::GetSize>(),
        Def<"FileHandle_Read", Form<&ReadAsked<H>, k_releaseGil>, Form<&ReadInto<H>, k_releaseGil>>(),
        Def<"FileHandle_Write", Form<&WriteSome<H>, k_releaseGil>, Form<&WriteAll<H>, k_releaseGil>>(),
        Def<"FileHandle_ReadCompressed", Form<&ReadPackedAsked, k_releaseGil>, Form<&ReadPacked, k_releaseGil>>(),
        Fn<"FileHandle_WriteCompressed", &WritePacked, k_releaseGil>(),
        Fn<"FileHandle_ReadByte", &Typed<int8_t, &H::ReadByte>>(),
        Fn<"FileHandle_ReadInt", &Typed<int32_t, &H::ReadInt>>(),
        Fn<"FileHandle_ReadUInt", &Typed<uint32_t, &H::ReadUInt>>(),
        Fn<"FileHandle_ReadInt64", &Typed<int64_t, &H::ReadInt64>>(),
        Fn<"FileHandle_ReadUInt64", &Typed<uint64_t, &H::ReadUInt64>>(),
        Fn<"FileHandle_ReadInt16", &Typed<int16_t, &H::ReadInt16>>(),
        Fn<"FileHandle_ReadUInt16", &Typed<uint16_t, &H::ReadUInt16>>(),
        Fn<"FileHandle_ReadFloat", &Typed<float, &H::ReadFloat>>(),
        Fn<"FileHandle_ReadDouble", &Typed<double, &H::ReadDouble>>(),
        Fn<"FileHandle_ReadBool", &Typed<bool, &H::ReadBool>>(),
        Fn<"FileHandle_ReadString", &Text, k_releaseGil>(),
        Fn<"FileHandle_WriteByte", &H::WriteByte>(),
        Fn<"FileHandle_WriteInt", &H::WriteInt>(),
        Fn<"FileHandle_WriteUInt", &H::WriteUInt>(),
        Fn<"FileHandle_WriteInt64", &H::WriteInt64>(),
        Fn<"FileHandle_WriteUInt64", &H::WriteUInt64>(),
        Fn<"FileHandle_WriteInt16", &H::WriteInt16>(),
        Fn<"FileHandle_WriteUInt16", &H::WriteUInt16>(),
        Fn<"FileHandle_WriteFloat", &H::WriteFloat>(),
        Fn<"FileHandle_WriteDouble", &H::WriteDouble>(),
        Fn<"FileHandle_WriteBool", &H::WriteBool>(),
        Fn<"FileHandle_WriteString", &H::WriteString, k_releaseGil>(),
        Fn<"FileHandle_Flush", &H::Flush, k_releaseGil>(),
    });

    AddClass<"Location", KZ::Location>(table, true);
    // New with no argument types calls the default constructor. A single form without parameters
    // makes CallingForm choose METH_NOARGS.
    table.push_back(Fn<"new_Location", &New<KZ::Location>::Make>());

    AddClass<"FileSystem", FS>(table, true);
    // OpenFile, Copy and the look-ups wrapped above belong to the class, not to an object, so the
    // first argument from Python is already the path or pattern. Where an entry has several forms
    // of equal count, their order here decides which is tried first.
    table.insert(table.end(), {
        Fn<"new_FileSystem", &New<FS>::Make>(),
        Def<"FileSystem_OpenFile", Form<&OpenPath, k_releaseGil>, Form<&OpenPathAs, k_releaseGil>,
            Form<&OpenPathIn, k_releaseGil>, Form<&OpenText, k_releaseGil>, Form<&OpenTextAs, k_releaseGil>,
            Form<&OpenTextIn, k_releaseGil>>(),
        Def<"FileSystem_OpenFileAuto", Form<&OpenAuto, k_releaseGil>, Form<&OpenAutoAs, k_releaseGil>>(),
        Def<"FileSystem_Copy", Form<&FS::Copy, k_releaseGil>, Form<&CopyToWorkingDir, k_releaseGil>>(),
        Def<"FileSystem_IsDirectory", Form<&FS::IsDirectory>, Form<&IsDirectoryOf>>(),
        Def<"FileSystem_IsFile", Form<&FS::IsFile>, Form<&IsFileOf>>(),
        Def<"FileSystem_IsLocal", Form<&FS::IsLocal>, Form<&IsLocalOf>>(),
        Fn<"FileSystem_GetAbsolutePath", &FS::GetAbsolutePath>(),
        Fn<"FileSystem_GetNativePathString", &FS::GetNativePathString>(),
        Fn<"FileSystem_GetNativeParentPathString", &FS::GetNativeParentPathString>(),
        Fn<"FileSystem_Rename", &FS::Rename, k_releaseGil>(),
        Fn<"FileSystem_Delete", &FS::Delete, k_releaseGil>(),
        Fn<"FileSystem_AddResourcesSearchPath", &FS::AddResourcesSearchPath>(),
        Fn<"FileSystem_AddArchive", &FS::AddArchive>(),
        Def<"FileSystem_GetFileList", Form<&FS::GetFileList, k_releaseGil>, Form<&ListOf, k_releaseGil>>(),
        Fn<"FileSystem_MkDir", &FS::MkDir>(),
        Fn<"FileSystem_GetTimes", &TimesOf>(),
        Fn<"FileSystem_GetInstallationPath", &FS::GetInstallationPath>(),
        Fn<"FileSystem_DumpSystemPaths", &FS::DumpSystemPaths>(),
        Fn<"FileSystem_GenDateTimeSecStr", &FS::GenDateTimeSecStr>(),
        Fn<"FileSystem_GrantAllUsersFilePermission", &FS::GrantAllUsersFilePermission>(),
        Fn<"FileSystem_GetPathFromBytes", &PathFromBytes>(),
    });
}

}  // namespace PyExtension
