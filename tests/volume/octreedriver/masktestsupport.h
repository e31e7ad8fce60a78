/*
 * Builds and compares mask blocks, and wraps disk files so that a test can replay their writes.
 * The files made by one RecordingOpener share a DiskLog, so writes from several opens land in one
 * ordered list. ApplyWrites replays the start of that list over an earlier image, which gives the
 * file as an interruption at that point would leave it.
 */
#pragma once
// Mask blocks with recognisable contents, and a disk file that records every write and can
// run out of room, for the mask octree file tests.
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "volume/octreedriver/maskoctree.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace QvTest {

// A block whose voxels depend on the seed and their position.
inline Raster MaskBlock(const glm::ivec3& size, int seed) {
    Raster raster = Raster::ConstructEmpty(Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            auto* line = reinterpret_cast<uint16_t*>(raster.GetScanLinePtr(y, z));
            // The remainder adds 1 to 97 to seed * 1000, so seeds 0 to 65 give no zero voxel; from
            // 66 on the 16-bit value wraps. Seed 2 at (1, 2, 3) has 1 + 6 + 21 = 28 and stores
            // 2029.
            for (int x = 0; x < size.x; ++x) line[x] = uint16_t(seed * 1000 + (x + 3 * y + 7 * z) % 97 + 1);
        }
    return raster;
}

inline bool SameMask(const Raster& a, const Raster& b) {
    // Sizes are compared first so that memcmp does not read past the shorter buffer. Two invalid
    // rasters do not count as the same.
    return a.Valid() && b.Valid() && a.GetSize() == b.GetSize() && a.GetDataSize() == b.GetDataSize() &&
           std::memcmp(a.GetBuffer().get(), b.GetBuffer().get(), a.GetDataSize()) == 0;
}

inline bool IsZeroMask(const Raster& a) {
    // An invalid raster must not pass for an empty block.
    if (!a.Valid()) return false;
    const unsigned char* bytes = a.GetBuffer().get();
    for (size_t i = 0; i < a.GetDataSize(); ++i)
        if (bytes[i]) return false;
    return true;
}

struct WriteStep {
    uint64_t position = 0;
    std::string bytes;
};

// Shared by the files one opener makes: the writes in order, and the size the disk allows.
struct DiskLog {
    std::mutex mutex;
    std::vector<WriteStep> writes;
    uint64_t limit = UINT64_MAX;
};

class RecordingFile : public KZ::IFile {
public:
    RecordingFile(const std::filesystem::path& path, MODE mode, std::shared_ptr<DiskLog> log)
        : m_inner(path, mode), m_log(std::move(log)) {}
    const void* GetPointerConst() const override { return nullptr; }
    void* GetPointer() override { return nullptr; }
    bool Open(const std::filesystem::path& path, MODE mode) override { return m_inner.Open(path, mode); }
    bool Valid() const override { return m_inner.Valid(); }
    void Seek(uint64_t position) override { m_inner.Seek(position); }
    uint64_t Tell() const override { return m_inner.Tell(); }
    uint64_t GetSize() const override { return m_inner.GetSize(); }
    bool Read(void* data, uint64_t size, uint64_t* bytesRead = nullptr) override {
        return m_inner.Read(data, size, bytesRead);
    }
    bool Write(void* data, uint64_t size, KZ::RawWrite) override { return Write(static_cast<const void*>(data), size); }
    bool Write(const void* data, uint64_t size) override {
        // Held across Tell, log and write, so files that share the log record in the order they
        // write.
        std::lock_guard<std::mutex> lock(m_log->mutex);
        const uint64_t at = m_inner.Tell();
        uint64_t allowed = size;
        // With limit 100, 30 bytes at 80 are cut to 20, which are logged and written before the
        // call returns false; at 100 or beyond nothing reaches the disk.
        if (at + size > m_log->limit) allowed = at >= m_log->limit ? 0 : m_log->limit - at;
        m_log->writes.push_back({at, std::string(static_cast<const char*>(data), size_t(allowed))});
        const bool ok = allowed == 0 || m_inner.Write(data, allowed);
        if (allowed < size) m_failed = true;
        return ok && allowed == size;
    }
    void Flush() override { m_inner.Flush(); }
    bool HasFailed() const override { return m_failed || m_inner.HasFailed(); }

private:
    KZ::DiskFile m_inner;
    std::shared_ptr<DiskLog> m_log;
    // No method clears this, so one short write marks the file as failed for good.
    bool m_failed = false;
};

inline MaskOctree::FileOpener RecordingOpener(std::shared_ptr<DiskLog> log) {
    return [log](const std::filesystem::path& path, KZ::IFile::MODE mode) {
        auto file = std::make_shared<RecordingFile>(path, mode, log);
        return file->Valid() ? KZ::FileHandle(file, path) : KZ::FileHandle();
    };
}

// The file as it stood after the first `steps` writes and `bytes` bytes of the next one.
inline std::string ApplyWrites(std::string image, const std::vector<WriteStep>& writes, size_t steps, size_t bytes) {
    for (size_t i = 0; i <= steps && i < writes.size(); ++i) {
        // With steps = 2 and bytes = 5, writes 0 and 1 go in whole and then the first 5 bytes of
        // write 2.
        const size_t length = i < steps ? writes[i].bytes.size() : std::min(bytes, writes[i].bytes.size());
        const size_t at = size_t(writes[i].position);
        if (length == 0) continue;
        // replace throws if at lies past the end, so the image grows first, with zeros filling any
        // gap.
        if (image.size() < at + length) image.resize(at + length, '\0');
        image.replace(at, length, writes[i].bytes.substr(0, length));
    }
    return image;
}

}  // namespace QvTest
