/*
 * Gives disk files and memory buffers one interface, and builds typed values, strings and LZ4
 * blocks on top of it. FileHandle forwards to the file it holds and answers zero, false or null
 * when it holds none; its typed calls all end in its own Read and Write, so they work on either
 * kind of file. The position is shared state that reads and writes start from and advance.
 * OpenDiskFile wraps a new DiskFile in a handle, and its Status form relies on the errno that
 * DiskFile::Open leaves behind.
 */
#include "kzframework/kzfilesystem/kzfilehandle.h"

#include <fcntl.h>
#include <lz4.h>
#include <lz4hc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kzframework/kzassert.h"

namespace KZ {

// The errno a disk file reports for a FIFO, socket or device in a file's place.
constexpr int k_notRegularErrno = ENODEV;

// ---------------------------------------------------------------------------------------
// Disk file

const char* DiskFile::ModeString(MODE mode) {
    switch (mode) {
        case FILE_READ: return "rb";
        case FILE_WRITE: return "wb";
        case FILE_APPEND: return "ab";
        case FILE_APPEND_PLUS: return "a+b";
        case FILE_READ_UPDATE: return "r+b";
        case FILE_WRITE_UPDATE: return "w+b";
        case FILE_APPEND_UPDATE: return "a+b";
    }
    // The empty string marks a value outside the enum; callers test its first character to refuse
    // the mode.
    return "";
}

// A constructor cannot return the result, so a failed open shows only as a null stream, on which
// the other methods answer zero or false.
DiskFile::DiskFile(const std::filesystem::path& path, MODE mode) { Open(path, mode); }

DiskFile::~DiskFile() {
    if (m_stream) fclose(m_stream);
}

bool DiskFile::Open(const std::filesystem::path& path, MODE mode) {
    // The old stream is closed before the new path is tried, so after a failed Open the object is
    // closed, not still on the old file.
    if (m_stream) {
        fclose(m_stream);
        m_stream = nullptr;
    }
    const char* modeString = ModeString(mode);
    if (!*modeString) return false;
    // As fopen would, but without waiting: a FIFO or device in a file's place would block
    // the open (or every read) for ever, so only regular files are opened.
    int flags = O_CLOEXEC | O_NONBLOCK;
    // fdopen neither creates nor truncates a file, so those effects of each mode have to come from
    // these flags, and the access they ask for must suit the mode string.
    switch (mode) {
        case FILE_READ: flags |= O_RDONLY; break;
        case FILE_WRITE: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case FILE_APPEND: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
        case FILE_APPEND_PLUS:
        case FILE_APPEND_UPDATE: flags |= O_RDWR | O_CREAT | O_APPEND; break;
        case FILE_READ_UPDATE: flags |= O_RDWR; break;
        case FILE_WRITE_UPDATE: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return false;
    struct stat status {};
    // The check is made on the open descriptor, not the path, so the file checked is the file used
    // even if the path is replaced meanwhile. O_NONBLOCK has done its work once the open returns
    // and is removed again.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        // A folder can be opened read-only, so that case gets this far and is given the errno that
        // opening it for writing would produce.
        const bool folder = S_ISDIR(status.st_mode);
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = folder ? EISDIR : k_notRegularErrno;
        return false;
    }
    m_stream = fdopen(fd, modeString);
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    if (!m_stream) ::close(fd);
    return m_stream != nullptr;
}

void DiskFile::Seek(uint64_t position) {
    if (m_stream) fseeko(m_stream, static_cast<off_t>(position), SEEK_SET);
}

uint64_t DiskFile::Tell() const {
    if (!m_stream) return 0;
    const off_t position = ftello(m_stream);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

// The size is found by seeking to the end and back, which also writes out buffered data, so bytes
// not yet on disk are counted. The stream's position moves during the call although the method is
// const.
uint64_t DiskFile::GetSize() const {
    if (!m_stream) return 0;
    const off_t position = ftello(m_stream);
    fseeko(m_stream, 0, SEEK_END);
    const off_t size = ftello(m_stream);
    fseeko(m_stream, position, SEEK_SET);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

bool DiskFile::Read(void* data, uint64_t size, uint64_t* bytesRead) {
    // A read of zero bytes skips fread and succeeds on an open stream. At the end of the file the
    // count is short and the result false, but the bytes that were there are in `data`.
    const size_t count = m_stream && size ? fread(data, 1, size, m_stream) : 0;
    if (bytesRead) *bytesRead = count;
    return m_stream && count == size;
}

bool DiskFile::Write(void* data, uint64_t size, RawWrite) { return Write(static_cast<const void*>(data), size); }

bool DiskFile::Write(const void* data, uint64_t size) {
    if (!m_stream) return false;
    if (size == 0) return true;
    // Success means only that the stream took the bytes. A full disk may show up no earlier than
    // the flush, which is why Flush notes failures too.
    if (fwrite(data, 1, size, m_stream) == size) return true;
    NoteFailure();
    return false;
}

void DiskFile::Flush() {
    if (m_stream && fflush(m_stream) != 0) NoteFailure();
}

// Keeps the errno of the first failure, since later ones may only follow from it. It has to run
// before another call can change errno.
void DiskFile::NoteFailure() {
    if (!m_failed) m_failureErrno = errno;
    m_failed = true;
}

// ferror adds errors that did not pass through NoteFailure, such as a failed read; for those no
// errno is kept.
bool DiskFile::HasFailed() const { return m_failed || (m_stream && ferror(m_stream)); }

// ---------------------------------------------------------------------------------------
// Memory files

bool MemoryFileBase::Read(void* data, uint64_t size, uint64_t* bytesRead) {
    // A position past the end counts as nothing available; the plain subtraction would wrap to a
    // huge number.
    uint64_t available = m_position < m_size ? m_size - m_position : 0;
    const bool complete = size <= available;
    // With 10 bytes and the position at 6, a read of 8 copies 4, moves to 10, reports 4 and
    // returns false.
    const uint64_t count = complete ? size : available;
    if (count) memcpy(data, m_data + m_position, count);
    if (m_position < m_size) m_position += count;
    if (bytesRead) *bytesRead = count;
    return complete && m_data != nullptr;
}

// Writes all or nothing and does not grow the buffer. The size is compared with the room left,
// because adding it to the position could overflow.
bool MemoryFileBase::Write(const void* data, uint64_t size) {
    if (!m_data || m_position > m_size || size > m_size - m_position) return false;
    if (size) memcpy(m_data + m_position, data, size);
    m_position += size;
    return true;
}

MemoryFile::MemoryFile(const void* source, uint64_t size) {
    // An empty file still gets one byte, so a null m_data means only that the allocation failed.
    m_data = new (std::nothrow) uint8_t[size ? size : 1];
    if (!m_data) return;
    m_size = size;
    // Without a source the contents start as zeros, not as whatever the memory held.
    if (source && size) memcpy(m_data, source, size);
    else if (size) memset(m_data, 0, size);
}

MemoryFile::~MemoryFile() { delete[] m_data; }

// Keeps the caller's pointer instead of a copy, so the buffer must stay alive as long as this
// object is used.
MemoryFileNoCopy::MemoryFileNoCopy(const void* data, uint64_t size) {
    m_data = static_cast<uint8_t*>(const_cast<void*>(data));
    m_size = size;
}

MemoryFileAppenable::MemoryFileAppenable() {
    m_capacity = 50;
    m_data = static_cast<uint8_t*>(malloc(m_capacity));
    if (!m_data) m_capacity = 0;
}

// Takes the buffer over: it must come from malloc, since it is later passed to realloc and free.
MemoryFileAppenable::MemoryFileAppenable(void* data, uint64_t size) {
    m_data = static_cast<uint8_t*>(data);
    m_size = size;
    m_capacity = size;
}

MemoryFileAppenable::~MemoryFileAppenable() { free(m_data); }

bool MemoryFileAppenable::Write(const void* data, uint64_t size) {
    if (size > UINT64_MAX / 2 - m_position) return false;
    const uint64_t end = m_position + size;
    if (end >= m_size) {
        // The capacity becomes the smallest power of two above `end`, so growing by many small
        // writes stays cheap. From the initial 50 bytes, a first write of 50 already moves to 64,
        // because the capacity must exceed the end, not just equal it.
        if (m_capacity <= end) {
            uint64_t capacity = 1;
            while (capacity <= end) capacity <<= 1;
            // With a null buffer realloc acts as malloc, so a write after a failed first
            // allocation tries again.
            auto* grown = static_cast<uint8_t*>(realloc(m_data, capacity));
            if (!grown) return false;  // the old buffer stays valid and unchanged
            m_data = grown;
            m_capacity = capacity;
        }
        // A write past the end leaves no stale bytes in the gap.
        if (m_position > m_size) memset(m_data + m_size, 0, m_position - m_size);
        m_size = end;
    }
    if (!m_data) return false;
    if (size) memcpy(m_data + m_position, data, size);
    m_position = end;
    return true;
}

// Only ever shortens the file. A position beyond the new end is pulled back to it, so the next
// write leaves no gap.
void MemoryFileAppenable::ShrinkTo(uint64_t size) {
    if (size >= m_size) return;
    m_size = size;
    m_position = std::min(m_position, m_size);
    // The buffer a write of `size` bytes would have grown to; a buffer four times that or
    // more is cut down, so that a file swinging between sizes does not reallocate each time.
    uint64_t wanted = 64;
    while (wanted <= size) wanted <<= 1;
    // Shrinking to 100 bytes wants 128, so a buffer of 512 or more is cut to 128 and one of 256 is
    // kept.
    if (m_capacity < 4 * wanted) return;
    auto* smaller = static_cast<uint8_t*>(realloc(m_data, wanted));
    if (!smaller) return;  // the larger buffer stays valid
    m_data = smaller;
    m_capacity = wanted;
}

// ---------------------------------------------------------------------------------------
// File handle

FileHandle::FileHandle(IFile* file, std::filesystem::path path) : m_file(file), m_path(std::move(path)) {}

FileHandle::FileHandle(IFilePtr file, std::filesystem::path path) : m_file(std::move(file)), m_path(std::move(path)) {}

// A moved-from path has an unspecified value, so it is cleared to leave the other handle with
// neither file nor path.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : m_file(std::move(other.m_file)), m_path(std::move(other.m_path)) {
    other.m_path.clear();
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would clear the handle's own path.
    if (this != &other) {
        m_file = std::move(other.m_file);
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

// The methods are const because they leave the handle as it is, though the file behind it changes.
// Opening another path does not update m_path.
bool FileHandle::Open(const std::filesystem::path& path, IFile::MODE mode) const {
    return m_file && m_file->Open(path, mode);
}

void FileHandle::Seek(uint64_t position) const {
    if (m_file) m_file->Seek(position);
}

uint64_t FileHandle::Tell() const { return m_file ? m_file->Tell() : 0; }

uint64_t FileHandle::GetSize() const { return m_file ? m_file->GetSize() : 0; }

// A position past the end gives 0. ReadString and ReadCompressed use this to test a stored length
// before they allocate.
uint64_t FileHandle::Remaining() const {
    if (!m_file) return 0;
    const uint64_t size = m_file->GetSize();
    const uint64_t position = m_file->Tell();
    return position < size ? size - position : 0;
}

void FileHandle::Flush() const {
    if (m_file) m_file->Flush();
}

bool FileHandle::HasFailed() const { return m_file && m_file->HasFailed(); }

int FileHandle::GetFailureErrno() const { return m_file ? m_file->GetFailureErrno() : 0; }

void* FileHandle::GetPointer() const { return m_file ? m_file->GetPointer() : nullptr; }

const void* FileHandle::GetPointerConst() const { return m_file ? m_file->GetPointerConst() : nullptr; }

bool FileHandle::Read(void* data, uint64_t size, uint64_t* bytesRead) const {
    // The count is set here too, so a caller never reads an uninitialised one.
    if (!m_file) {
        if (bytesRead) *bytesRead = 0;
        return false;
    }
    return m_file->Read(data, size, bytesRead);
}

bool FileHandle::Write(void* data, uint64_t size, RawWrite tag) const {
    return m_file && m_file->Write(data, size, tag);
}

bool FileHandle::Write(const void* data, uint64_t size) const { return m_file && m_file->Write(data, size); }

template <typename T>
bool FileHandle::ReadValue(T& value) const {
    // Read into zeroed bytes so a short read never leaves uninitialised data behind.
    unsigned char bytes[sizeof(T)] = {};
    const bool ok = Read(bytes, sizeof(T));
    // `value` is overwritten even on failure: two bytes read of a four-byte integer leave the
    // other two zero. The bytes are taken in the machine's own order, as WriteValue stores them.
    memcpy(&value, bytes, sizeof(T));
    return ok;
}

template <typename T>
bool FileHandle::WriteValue(const T& value) const {
    return Write(static_cast<const void*>(&value), sizeof(T));
}

// Goes through a byte because a bool holding anything but 0 or 1 is undefined behaviour; any
// non-zero byte reads as true.
bool FileHandle::ReadBool(bool& value) const {
    uint8_t byte = 0;
    const bool ok = ReadValue(byte);
    value = byte != 0;
    return ok;
}
bool FileHandle::ReadByte(int8_t& value) const { return ReadValue(value); }
bool FileHandle::ReadInt16(int16_t& value) const { return ReadValue(value); }
bool FileHandle::ReadUInt16(uint16_t& value) const { return ReadValue(value); }
bool FileHandle::ReadInt(int32_t& value) const { return ReadValue(value); }
bool FileHandle::ReadUInt(uint32_t& value) const { return ReadValue(value); }
bool FileHandle::ReadInt64(int64_t& value) const { return ReadValue(value); }
bool FileHandle::ReadUInt64(uint64_t& value) const { return ReadValue(value); }
bool FileHandle::ReadFloat(float& value) const { return ReadValue(value); }
bool FileHandle::ReadDouble(double& value) const { return ReadValue(value); }

bool FileHandle::WriteBool(bool value) const { return WriteValue(static_cast<uint8_t>(value ? 1 : 0)); }
bool FileHandle::WriteByte(int8_t value) const { return WriteValue(value); }
bool FileHandle::WriteInt16(int16_t value) const { return WriteValue(value); }
bool FileHandle::WriteUInt16(uint16_t value) const { return WriteValue(value); }
bool FileHandle::WriteInt(int32_t value) const { return WriteValue(value); }
bool FileHandle::WriteUInt(uint32_t value) const { return WriteValue(value); }
bool FileHandle::WriteInt64(int64_t value) const { return WriteValue(value); }
bool FileHandle::WriteUInt64(uint64_t value) const { return WriteValue(value); }
bool FileHandle::WriteFloat(float value) const { return WriteValue(value); }
bool FileHandle::WriteDouble(double value) const { return WriteValue(value); }

bool FileHandle::ReadString(std::string& value) const {
    int32_t length = 0;
    if (!ReadInt(length)) {
        value.clear();
        return false;
    }
    // Tested before the string is sized, so a damaged length cannot cause a huge allocation. The
    // four length bytes have been consumed by then, and the position is not put back.
    if (length < 0 || static_cast<uint64_t>(length) > Remaining()) {
        Print(LogError, "String length %d does not fit in the file", length);
        value.clear();
        return false;
    }
    value.assign(static_cast<size_t>(length), '\0');
    return length == 0 || Read(value.data(), static_cast<uint64_t>(length));
}

bool FileHandle::WriteString(const std::string& value) const { return Write(value.data(), value.size()); }

// The block is a 32-bit length followed by the data: a positive length means LZ4 bytes, -1 means
// the input as it was. The original size is not stored, so the reader has to know it.
bool FileHandle::WriteCompressed(const void* data, uint64_t size) const {
    if (size >= static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE)) {
        QVASSERT(size < static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE), "Payload too large to compress: %llu bytes",
                 static_cast<unsigned long long>(size));
        return false;
    }
    const int inputSize = static_cast<int>(size);
    // LZ4_compressBound covers the worst case, so compression cannot fail for lack of room.
    std::vector<char> compressed(static_cast<size_t>(LZ4_compressBound(inputSize)) + 4);
    const int length = inputSize == 0
                           ? 0
                           : LZ4_compress_HC(static_cast<const char*>(data), compressed.data(), inputSize,
                                             static_cast<int>(compressed.size()), 9);
    // 1000 bytes packed to 400 take 404 in the file. If they would pack to 1000 or more they are
    // stored plain in 1004, so a block costs at most four bytes over its input. Empty input also
    // takes the plain form.
    if (length > 0 && length < inputSize) {
        if (!WriteInt(length)) return false;
        return Write(compressed.data(), static_cast<uint64_t>(length));
    }
    if (!WriteInt(-1)) return false;
    return Write(data, size);
}

// `size` must be the exact size of the original data, and `data` must have room for it.
bool FileHandle::ReadCompressed(void* data, uint64_t size, uint64_t* bytesRead) const {
    if (bytesRead) *bytesRead = 0;
    if (size >= static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE)) {
        Print(LogError, "Compressed payload size %llu is too large", static_cast<unsigned long long>(size));
        return false;
    }
    int32_t length = 0;
    if (!ReadInt(length)) return false;
    // Plain data: the writer marks it with -1, and zero is read the same way.
    if (length <= 0) return Read(data, size, bytesRead);

    // The stored length must be one an encoder can produce for this size, and the file
    // must hold it, before anything is allocated for it.
    const uint64_t bound = static_cast<uint64_t>(LZ4_compressBound(static_cast<int>(size)));
    if (static_cast<uint64_t>(length) > bound || static_cast<uint64_t>(length) > Remaining()) {
        Print(LogError, "Compressed block of %d bytes does not fit (expected %llu bytes)", length,
              static_cast<unsigned long long>(size));
        return false;
    }
    std::vector<char> block(static_cast<size_t>(length));
    if (!Read(block.data(), static_cast<uint64_t>(length))) return false;
    const int decoded = LZ4_decompress_safe(block.data(), static_cast<char*>(data), length, static_cast<int>(size));
    // A damaged block gives a negative result, and one made from shorter data gives a smaller one;
    // both are refused, though `data` may already be partly overwritten.
    if (decoded != static_cast<int>(size)) {
        Print(LogError, "Compressed block is damaged: decoded %d of %llu bytes", decoded,
              static_cast<unsigned long long>(size));
        return false;
    }
    // For a compressed block this is the packed length without its four-byte prefix, not the
    // number of bytes placed in `data`.
    if (bytesRead) *bytesRead = static_cast<uint64_t>(length);
    return true;
}

std::string FileHandle::ReadAll() const {
    const uint64_t position = Tell();
    std::string contents(static_cast<size_t>(GetSize()), '\0');
    Read(contents.data(), contents.size());
    Seek(position);
    return contents;
}

FileHandle OpenDiskFile(const std::filesystem::path& path, IFile::MODE mode) {
    return FileHandle(new DiskFile(path, mode), path);
}

Status OpenDiskFile(const std::filesystem::path& path, IFile::MODE mode, FileHandle& file) {
    // Refused up front, since DiskFile::Open would fail on such a mode without setting errno and
    // the reason would be lost.
    if (!*DiskFile::ModeString(mode)) return Status::InvalidArgument("no file can be opened in mode " + std::to_string(mode));
    // Cleared so that an error left by some earlier call is not reported as the reason.
    errno = 0;
    // The caller's handle is replaced even when the open fails.
    file = OpenDiskFile(path, mode);
    if (file.Valid()) return Status::Ok();
    const int error = errno;
    const std::string why = error == k_notRegularErrno ? "it is not a regular file"
                            : error                      ? std::strerror(error)
                                                         : "unknown error";
    const std::string text = path.string() + " cannot be opened: " + why;
    // Only a missing file or folder gives NotFound, so callers can tell it from a file that exists
    // but cannot be opened.
    return error == ENOENT ? Status::NotFound(text) : Status::IOError(text);
}

}  // namespace KZ
