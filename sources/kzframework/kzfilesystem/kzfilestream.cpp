// C-stream style access over file handles, for libraries that read through callbacks.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace KZ {
namespace {

struct StreamRecord {
    std::string path;
    uint64_t sequence = 0;
};

std::mutex s_streamMutex;
// Streams still open, keyed by handle address; FileHandleCloseStream looks here to decide how a
// pointer is closed.
std::map<void*, StreamRecord> s_streams;
uint64_t s_streamSequence = 0;

// Compares whole strings, so null, "r" and "rb" alike end as FILE_READ.
IFile::MODE StreamMode(const char* mode) {
    if (!mode) return IFile::FILE_READ;
    if (!strcmp(mode, "w")) return IFile::FILE_WRITE;
    if (!strcmp(mode, "w+")) return IFile::FILE_WRITE_UPDATE;
    if (!strcmp(mode, "a")) return IFile::FILE_APPEND;
    if (!strcmp(mode, "a+")) return IFile::FILE_APPEND_UPDATE;
    if (!strcmp(mode, "r+")) return IFile::FILE_READ_UPDATE;
    return IFile::FILE_READ;
}

}  // namespace

void* FileHandleOpenStream(const char* path, const char* mode) {
    if (!path) return nullptr;
    std::lock_guard<std::mutex> lock(s_streamMutex);
    auto* handle = new FileHandle(FileSystem::OpenFileAuto(std::filesystem::path(path), StreamMode(mode)));
    // An unopened handle is freed before it enters the table, so the caller gets null and has
    // nothing to close.
    if (!handle->Valid()) {
        delete handle;
        return nullptr;
    }
    s_streams[handle] = StreamRecord{path, ++s_streamSequence};
    return handle;
}

int FileHandleCloseStream(void* stream) {
    std::lock_guard<std::mutex> lock(s_streamMutex);
    // A pointer found in the table came from FileHandleOpenStream and is deleted; another non-null
    // pointer is passed to fclose as a C stream, and null gives EOF.
    auto it = s_streams.find(stream);
    if (it != s_streams.end()) {
        delete static_cast<FileHandle*>(stream);
        s_streams.erase(it);
        return 0;
    }
    return stream ? fclose(static_cast<FILE*>(stream)) : EOF;
}

size_t FileHandleReadStream(void* buffer, size_t size, size_t count, void* stream) {
    if (!stream || size == 0 || count == 0) return 0;
    // The product of size and count must fit in size_t; a request that would overflow reads
    // nothing.
    if (count > SIZE_MAX / size) return 0;
    uint64_t bytesRead = 0;
    // The result counts bytes, not items as fread does: size 4 and count 10 with 12 bytes left
    // gives 12.
    static_cast<FileHandle*>(stream)->Read(buffer, static_cast<uint64_t>(size) * count, &bytesRead);
    return static_cast<size_t>(bytesRead);
}

int FileHandleSeekStream(void* stream, long offset, int origin) {
    if (!stream) return 1;
    auto* handle = static_cast<FileHandle*>(stream);
    const int32_t delta = static_cast<int32_t>(offset);
    int64_t base = 0;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<int64_t>(handle->Tell()); break;
        case SEEK_END: base = static_cast<int64_t>(handle->GetSize()); break;
        default: return 1;
    }
    const int64_t target = base + delta;
    // A target before the start is clamped: position 10 with offset -25 from SEEK_CUR gives -15
    // and seeks to 0.
    handle->Seek(static_cast<uint64_t>(target < 0 ? 0 : target));
    return 0;
}

long FileHandleTellStream(void* stream) {
    return stream ? static_cast<long>(static_cast<FileHandle*>(stream)->Tell()) : -1;
}

}  // namespace KZ
