// File-mapped rasters: volumes larger than memory are assembled in a file of our own in the
// temporary folder. The file is created exclusively, so a caller's file is never adopted or
// deleted, and it is unlinked when the last owner of the buffer lets go.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"

namespace {

struct MappedFile {
    void* m_view = nullptr;
    size_t m_length = 0;
    std::string m_path;

    void operator()(unsigned char*) const {
        if (m_view) munmap(m_view, m_length);
        if (!m_path.empty()) unlink(m_path.c_str());
    }
};

// A unique name in the temporary folder that keeps the caller's file name for recognition.
int CreateOwnFile(const std::string& path, std::string& created) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    std::string stem = std::filesystem::path(path).filename().string();
    if (stem.empty()) stem = "qvistor-raster";
    std::string name = (folder / (stem + ".XXXXXX")).string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) created = buffer.data();
    return fd;
}

}  // namespace

Raster Raster::ConstructEmptyFileMapped(DataType type, const glm::ivec3& size, const std::string& path) {
    Raster raster;
    raster.m_fileMapped = true;
    raster.m_dataType = type;
    if (size.x < 0 || size.y < 0 || size.z < 0 || GetBytesPerVoxel(type) == 0) {
        QVWARN("Refused a file-mapped raster of type %d and size (%d, %d, %d)", static_cast<int>(type), size.x,
               size.y, size.z);
        return raster;
    }
    raster.m_size = size;
    raster.m_dataSize = ComputeDataSize(type, size);
    if (raster.m_dataSize == 0) return raster;

    std::string created;
    const int fd = CreateOwnFile(path, created);
    QVASSERT(fd >= 0, "Could not create file mapping object (%d).\n", errno);
    if (fd < 0) return raster;
    if (ftruncate(fd, static_cast<off_t>(raster.m_dataSize)) != 0) {
        const int error = errno;
        close(fd);
        unlink(created.c_str());
        QVASSERT(false, "Could not create file mapping object (%d).\n", error);
        return raster;
    }
    void* view = mmap(nullptr, static_cast<size_t>(raster.m_dataSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    close(fd);  // the mapping keeps the file open
    if (view == MAP_FAILED) {
        unlink(created.c_str());
        QVASSERT(view != MAP_FAILED, "Could not map view of file (%d).\n", error);
        return raster;
    }
    raster.m_buffer = std::shared_ptr<unsigned char>(static_cast<unsigned char*>(view),
                                                     MappedFile{view, static_cast<size_t>(raster.m_dataSize), created});
    return raster;
}

void Raster::TrimWorkingSet(size_t begin, size_t length) const {
    if (!m_fileMapped || !m_buffer || length == 0) return;
    // Shared file pages stay in the file; dropping them from this process only limits its
    // resident memory while a volume larger than memory is assembled.
    static const size_t s_pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_buffer.get()) + begin;
    const uintptr_t alignedStart = start & ~(uintptr_t(s_pageSize) - 1);
    madvise(reinterpret_cast<void*>(alignedStart), length + (start - alignedStart), MADV_DONTNEED);
}
