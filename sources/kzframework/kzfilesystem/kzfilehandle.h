#pragma once
// The byte-level file abstraction: one interface over disk and memory files, and the
// shared handle that adds typed reads and writes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "kzframework/kzstatus.h"

namespace KZ {

// Tag of the second raw write overload, kept apart so that ordinary calls never land on it.
struct RawWrite {};

class IFile {
public:
    enum MODE : int32_t {
        FILE_READ = 0,
        FILE_WRITE = 1,
        FILE_APPEND = 2,
        FILE_APPEND_PLUS = 3,
        FILE_READ_UPDATE = 4,
        FILE_WRITE_UPDATE = 5,
        FILE_APPEND_UPDATE = 6,
    };

    virtual ~IFile() = default;
    virtual const void* GetPointerConst() const = 0;
    virtual void* GetPointer() = 0;
    virtual bool Open(const std::filesystem::path& path, MODE mode) = 0;
    virtual bool Valid() const = 0;
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t Tell() const = 0;
    virtual uint64_t GetSize() const = 0;
    // True only when all `size` bytes were read; `bytesRead` gets the count actually read.
    virtual bool Read(void* data, uint64_t size, uint64_t* bytesRead = nullptr) = 0;
    virtual bool Write(void* data, uint64_t size, RawWrite) = 0;
    // True only when all bytes were written.
    virtual bool Write(const void* data, uint64_t size) = 0;
    virtual void Flush() {}
    // Whether any write or flush so far failed (a full disk, a size limit): sticky, so a
    // writer can check once after its last flush.
    virtual bool HasFailed() const { return false; }
    // The errno of the first failed write or flush, 0 when none failed or it is not known.
    virtual int GetFailureErrno() const { return 0; }
};

using IFilePtr = std::shared_ptr<IFile>;

// A file on disk, over one C stream; always binary.
class DiskFile : public IFile {
public:
    DiskFile() = default;
    DiskFile(const std::filesystem::path& path, MODE mode);
    ~DiskFile() override;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    const void* GetPointerConst() const override { return nullptr; }
    void* GetPointer() override { return nullptr; }
    bool Open(const std::filesystem::path& path, MODE mode) override;
    bool Valid() const override { return m_stream != nullptr; }
    void Seek(uint64_t position) override;
    uint64_t Tell() const override;
    uint64_t GetSize() const override;
    bool Read(void* data, uint64_t size, uint64_t* bytesRead = nullptr) override;
    bool Write(void* data, uint64_t size, RawWrite) override;
    bool Write(const void* data, uint64_t size) override;
    void Flush() override;
    bool HasFailed() const override;
    int GetFailureErrno() const override { return m_failureErrno; }

    // The C library's mode string of a mode, empty for values outside the table.
    static const char* ModeString(MODE mode);

private:
    void NoteFailure();

    FILE* m_stream = nullptr;
    bool m_failed = false;
    int m_failureErrno = 0;
};

// Memory files share their read and write rules; they differ in who owns the buffer.
class MemoryFileBase : public IFile {
public:
    const void* GetPointerConst() const override { return m_data; }
    bool Open(const std::filesystem::path&, MODE) override { return false; }
    bool Valid() const override { return m_data != nullptr; }
    void Seek(uint64_t position) override { m_position = position; }
    uint64_t Tell() const override { return m_position; }
    uint64_t GetSize() const override { return m_size; }
    bool Read(void* data, uint64_t size, uint64_t* bytesRead = nullptr) override;
    bool Write(void*, uint64_t, RawWrite) override { return false; }
    bool Write(const void* data, uint64_t size) override;

protected:
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

// Owns a fixed-size buffer, filled from `source` when it is not null.
class MemoryFile : public MemoryFileBase {
public:
    MemoryFile(const void* source, uint64_t size);
    ~MemoryFile() override;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    void* GetPointer() override { return m_data; }
};

// Works in place on a caller's buffer, which must outlive the file.
class MemoryFileNoCopy : public MemoryFileBase {
public:
    MemoryFileNoCopy(const void* data, uint64_t size);
    void* GetPointer() override { return nullptr; }
};

// A growable owned buffer; grows to the next power of two above the written end.
class MemoryFileAppenable : public MemoryFileBase {
public:
    MemoryFileAppenable();
    // Adopts a buffer from the C allocator; it is released with free.
    MemoryFileAppenable(void* data, uint64_t size);
    ~MemoryFileAppenable() override;
    MemoryFileAppenable(const MemoryFileAppenable&) = delete;
    MemoryFileAppenable& operator=(const MemoryFileAppenable&) = delete;
    void* GetPointer() override { return m_data; }
    bool Write(const void* data, uint64_t size) override;
    uint64_t GetCapacity() const { return m_capacity; }
    // Empty again, from the start, keeping the buffer: a file reused for short records
    // allocates only while it grows.
    void Truncate() {
        m_size = 0;
        m_position = 0;
    }
    // Cuts the file to `size` bytes (nothing when it is shorter) and gives the buffer back
    // down to the growth rule's size when it holds far more than that, so that bytes erased
    // from a long-lived file are freed, not only unseen.
    void ShrinkTo(uint64_t size);

private:
    uint64_t m_capacity = 0;
};

// A shared file and its path. Copies share the file and its position.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(IFile* file, std::filesystem::path path);
    FileHandle(IFilePtr file, std::filesystem::path path);
    FileHandle(const FileHandle&) = default;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(const FileHandle&) = default;
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle() = default;

    const std::filesystem::path& GetPath() const { return m_path; }
    const IFilePtr& GetFile() const { return m_file; }
    bool Valid() const { return m_file && m_file->Valid(); }

    bool Open(const std::filesystem::path& path, IFile::MODE mode) const;
    void Seek(uint64_t position) const;
    uint64_t Tell() const;
    uint64_t GetSize() const;
    // Bytes from the position to the end (0 when the position is past the end).
    uint64_t Remaining() const;
    void Flush() const;
    bool HasFailed() const;
    // See IFile::GetFailureErrno.
    int GetFailureErrno() const;
    void* GetPointer() const;
    const void* GetPointerConst() const;
    bool Read(void* data, uint64_t size, uint64_t* bytesRead = nullptr) const;
    bool Write(void* data, uint64_t size, RawWrite tag) const;
    bool Write(const void* data, uint64_t size) const;

    // Typed reads; on failure the value holds the bytes that arrived, the rest zero.
    bool ReadBool(bool& value) const;
    bool ReadByte(int8_t& value) const;
    bool ReadInt16(int16_t& value) const;
    bool ReadUInt16(uint16_t& value) const;
    bool ReadInt(int32_t& value) const;
    bool ReadUInt(uint32_t& value) const;
    bool ReadInt64(int64_t& value) const;
    bool ReadUInt64(uint64_t& value) const;
    bool ReadFloat(float& value) const;
    bool ReadDouble(double& value) const;

    bool WriteBool(bool value) const;
    bool WriteByte(int8_t value) const;
    bool WriteInt16(int16_t value) const;
    bool WriteUInt16(uint16_t value) const;
    bool WriteInt(int32_t value) const;
    bool WriteUInt(uint32_t value) const;
    bool WriteInt64(int64_t value) const;
    bool WriteUInt64(uint64_t value) const;
    bool WriteFloat(float value) const;
    bool WriteDouble(double value) const;

    // int32 length, then the bytes. A negative length or one beyond the end of the file
    // fails and leaves the string empty.
    bool ReadString(std::string& value) const;
    // The bytes only (text output); not the inverse of ReadString.
    bool WriteString(const std::string& value) const;

    // int32 n, then one LZ4 block of n bytes, or -1 and the raw bytes.
    bool WriteCompressed(const void* data, uint64_t size) const;
    // Fills exactly `size` bytes; a block that does not decode to that size fails.
    bool ReadCompressed(void* data, uint64_t size, uint64_t* bytesRead = nullptr) const;

    // The contents from the current position (normally 0) to the end; the position is kept.
    std::string ReadAll() const;

private:
    template <typename T>
    bool ReadValue(T& value) const;
    template <typename T>
    bool WriteValue(const T& value) const;

    IFilePtr m_file;
    std::filesystem::path m_path;
};

// Opens a disk file into a handle (no search; the path is used as given).
FileHandle OpenDiskFile(const std::filesystem::path& path, IFile::MODE mode);
// The same, with why it could not be opened: the path and the system's words.
Status OpenDiskFile(const std::filesystem::path& path, IFile::MODE mode, FileHandle& file);

// C-stream style access for the font library: streams are heap-allocated handles
// opened through the file system's search paths and mounted archives.
void* FileHandleOpenStream(const char* path, const char* mode);
int FileHandleCloseStream(void* stream);
size_t FileHandleReadStream(void* buffer, size_t size, size_t count, void* stream);
int FileHandleSeekStream(void* stream, long offset, int origin);
long FileHandleTellStream(void* stream);

}  // namespace KZ
