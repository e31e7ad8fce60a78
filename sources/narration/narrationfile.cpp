/*
 * Turns a narration record into bytes and back, field by field, with strings and blobs prefixed by
 * their length. Writing to disk serialises into memory first and replaces the target in one call,
 * and both creating and updating a narration end in that path. Reading fills a local record and
 * copies it to the caller's only after every field was read. The write and read chains define the
 * format together, so a change of order or width in one needs the same change in the other.
 */
#include "narration/narrationfile.h"

#include <memory>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/stringencoding.h"

namespace {

// The list is an int32 count, then for each string an int32 length and its bytes without a
// terminator. Once a write fails, ok stays false and the short-circuit skips the remaining writes.
bool WriteStringList(const KZ::FileHandle& file, const std::vector<std::string>& list) {
    if (list.size() > size_t(INT32_MAX)) return false;
    bool ok = file.WriteInt(int32_t(list.size()));
    for (const std::string& text : list) {
        if (text.size() > size_t(INT32_MAX)) return false;
        ok = ok && file.WriteInt(int32_t(text.size())) && file.Write(text.data(), text.size());
    }
    return ok;
}

// The size goes first as 64 bits. An invalid handle is stored like an empty blob, as size 0 with
// no bytes after it.
bool WriteBlob(const KZ::FileHandle& file, const KZ::FileHandle& blob) {
    const uint64_t size = blob.Valid() ? blob.GetSize() : 0;
    if (!file.WriteUInt64(size)) return false;
    if (size == 0) return true;
    const void* bytes = blob.GetPointerConst();
    if (bytes) return file.Write(bytes, size);
    // A disk-backed blob is copied through memory from its first byte.
    const uint64_t position = blob.Tell();
    std::string content(size, '\0');
    blob.Seek(0);
    const bool read = blob.Read(content.data(), size);
    // The handle belongs to the caller, so its position is put back whether or not the read
    // worked.
    blob.Seek(position);
    return read && file.Write(content.data(), size);
}

// Dividing the bytes left avoids the overflow that multiplying the count could cause. With 10
// bytes left and 4 per element the limit is 10 / 4 = 2, so a count of 2 passes and 3 is refused.
bool ReadCount(const KZ::FileHandle& file, uint64_t unitBytes, int32_t& count) {
    if (!file.ReadInt(count) || count < 0) return false;
    // Every element takes at least `unitBytes` bytes, so a count the file cannot hold is
    // refused before anything is allocated for it.
    return uint64_t(count) <= file.Remaining() / unitBytes;
}

bool ReadStringList(const KZ::FileHandle& file, std::vector<std::string>& list) {
    int32_t count = 0;
    // The unit is 4 because even an empty string occupies its int32 length.
    if (!ReadCount(file, 4, count)) return false;
    list.assign(size_t(count), std::string());
    for (std::string& text : list) {
        int32_t length = 0;
        if (!ReadCount(file, 1, length)) return false;
        text.resize(size_t(length));
        if (length > 0 && !file.Read(text.data(), uint64_t(length))) return false;
    }
    return true;
}

bool ReadBlob(const KZ::FileHandle& file, std::string& bytes) {
    uint64_t size = 0;
    // The size is held against the bytes left before the resize, so a damaged length cannot
    // trigger a huge allocation.
    if (!file.ReadUInt64(size) || size > file.Remaining()) return false;
    bytes.resize(size);
    return size == 0 || file.Read(bytes.data(), size);
}

KZ::FileHandle MemoryFileOf(const std::string& bytes) {
    KZ::FileHandle file = NewMemoryFile();
    if (!bytes.empty()) file.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end; a reader has to find the first byte.
    file.Seek(0);
    return file;
}

}  // namespace

KZ::FileHandle NewMemoryFile() { return KZ::FileHandle(std::make_shared<KZ::MemoryFileAppenable>(), ""); }

NarrationFile::Narration::Narration() : recording(NewMemoryFile()) {}

NarrationFile::NarrationFile() : preview(NewMemoryFile()) {}

bool WriteNarrationFileRecord(const KZ::FileHandle& file, const NarrationFile& record) {
    // The chain stops at the first failure, so a failed call can leave a partial record in the
    // file. WriteNarrationFileReplacing therefore hands in a memory file.
    const bool ok = file.Valid() && file.WriteUInt16(record.header.formatVersion) &&
                    file.WriteUInt(record.header.minBuildNumber) && WriteStringList(file, record.projectNames) &&
                    WriteStringList(file, record.supplementaryFilePaths) &&
                    file.WriteInt(record.narration.narrationDurationSeconds) &&
                    WriteBlob(file, record.narration.recording) && WriteBlob(file, record.preview);
    if (!ok) Print(LogError, "A narration could not be written to %s", file.GetPath().string().c_str());
    return ok;
}

bool ReadNarrationFileRecord(const KZ::FileHandle& file, NarrationFile& record) {
    NarrationFile read;
    std::string recording, preview;
    const bool ok = file.Valid() && file.ReadUInt16(read.header.formatVersion) &&
                    file.ReadUInt(read.header.minBuildNumber) && ReadStringList(file, read.projectNames) &&
                    ReadStringList(file, read.supplementaryFilePaths) &&
                    file.ReadInt(read.narration.narrationDurationSeconds) && ReadBlob(file, recording) &&
                    ReadBlob(file, preview);
    if (!ok) {
        Print(LogError, "%s is not a whole narration file (a count or length runs past its end)",
              file.GetPath().string().c_str());
        return false;
    }
    // An empty blob leaves the target's file as it was.
    if (!recording.empty()) read.narration.recording = MemoryFileOf(recording);
    else read.narration.recording = record.narration.recording;
    if (!preview.empty()) read.preview = MemoryFileOf(preview);
    else read.preview = record.preview;
    record = read;
    return true;
}

bool WriteNarrationFileReplacing(const std::filesystem::path& path, const NarrationFile& record) {
    KZ::FileHandle memory = NewMemoryFile();
    if (!WriteNarrationFileRecord(memory, record)) return false;
    std::error_code error;
    // The error_code overload reports a failure without throwing. The code is not looked at: the
    // result of the write below is what the caller gets.
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path(), error);
    return KZ::FileSystem::WriteFileReplacing(path, memory.GetPointerConst(), memory.GetSize());
}

bool CreateNarrationFileOnDisk(int32_t buildNumber, const std::string& name, const KZ::FileHandle& recording,
                               int32_t durationSeconds, const std::vector<std::string>& projectNames,
                               const std::vector<std::string>& supplementaryFilePaths,
                               const KZ::FileHandle& preview) {
    NarrationFile record;
    record.header.formatVersion = 1;
    record.header.minBuildNumber = uint32_t(buildNumber);
    record.projectNames = projectNames;
    record.supplementaryFilePaths = supplementaryFilePaths;
    record.narration.narrationDurationSeconds = durationSeconds;
    // An invalid handle leaves the empty memory file made by the constructor in place, so the blob
    // is written with size 0.
    if (recording.Valid()) record.narration.recording = recording;
    if (preview.Valid()) record.preview = preview;
    const std::filesystem::path relative =
        std::filesystem::path("narration") / StringEncoding::ASCIIToUnicode(name + ".qvn");
    return WriteNarrationFileReplacing(KZ::FileSystem::GetAbsolutePath(relative, KZ::Location::ProgramData), record);
}

bool UpdateNarrationFileOnDisk(const NarrationFile& record, const std::wstring& path) {
    return WriteNarrationFileReplacing(
        KZ::FileSystem::GetAbsolutePath(std::filesystem::path(path), KZ::Location::ProgramData), record);
}
