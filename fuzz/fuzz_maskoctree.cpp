// Opens mask octree files made of arbitrary bytes: reads their index (or the last complete
// one) and every block it offers, then lets the octree driver's file object add a block and
// checks that the file it leaves opens with a complete index holding the new block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "volume/octreedriver/maskoctree.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/maskoctreefile.h"

namespace {

// Reads the index, then visits the offsets that are set and tries each record. A refused record is
// a normal outcome for damaged bytes; a record that is accepted but gives an invalid raster traps.
void ReadEveryBlock(const KZ::FileHandle& file) {
    ProjectIO::MaskFileContents contents;
    const auto state = ProjectIO::ReadMaskFileIndex(file, contents);
    if (state != ProjectIO::MaskFileState::Complete && state != ProjectIO::MaskFileState::Recovered) return;
    const uint64_t bytes = ProjectIO::MaskBlockBytes(contents.mainHeader.blockSize);
    const int64_t perFrame = contents.index.blockCountPerFrame;
    // Counts only entries with a non-zero offset, so a long run of empty entries does not use up
    // the limit of 64 reads.
    int reads = 0;
    for (size_t entry = 0; entry < contents.index.offsets.size() && reads < 64; ++entry) {
        if (contents.index.offsets[entry] == 0) continue;
        ++reads;
        ProjectIO::BlockRecordHeader record;
        std::string why;
        // Offsets lie frame after frame: with 9 blocks per frame, entry 13 is frame 1, node 4.
        const int frame = int(int64_t(entry) / perFrame), node = int(int64_t(entry) % perFrame);
        if (ProjectIO::ReadMaskRecord(file, contents.index.offsets[entry], frame, node, bytes, record, why)) {
            const Raster raster = ProjectIO::MaskRecordRaster(record, contents.mainHeader.blockSize);
            if (!raster.Valid()) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    ReadEveryBlock(KZ::FileHandle(std::make_shared<KZ::MemoryFile>(data, size), "fuzz.qvk"));

    // The process id keeps fuzzers running side by side from writing over each other's file.
    static const std::filesystem::path s_path =
        std::filesystem::temp_directory_path() / ("fuzz_maskoctree_" + std::to_string(getpid()) + ".qvk");
    {
        std::FILE* out = std::fopen(s_path.c_str(), "wb");
        if (!out) return 0;
        if (size) std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    const MaskOctreeLayout layout{glm::ivec3(4, 4, 4), 8, 2, 1};
    bool saved = false;
    {
        MaskOctree masks(s_path, layout);
        masks.OpenMaskOctree();
        // The results are dropped on purpose: blocks from arbitrary bytes may be missing or
        // refused, but asking for them must not crash.
        for (int frame = 0; frame < 2; ++frame)
            for (int node = 0; node < 9; ++node) masks.GetMaskBlockFromFile(frame, node);
        Raster block = Raster::ConstructEmpty(Raster::R16, layout.paddedBlockSize);
        block.GetBuffer().get()[0] = 7;
        // The enclosing scope destroys this object before the file is opened a second time, so the
        // check below sees what was left on disk.
        saved = masks.SaveMaskBlock(1, 4, block);
    }
    if (saved) {
        MaskOctree reopened(s_path, layout);
        // Stricter than the first read: after a successful save, a recovered index is not enough.
        if (reopened.OpenMaskOctree() != ProjectIO::MaskFileState::Complete) __builtin_trap();
        const Raster back = reopened.GetMaskBlockFromFile(1, 4);
        if (!back.Valid() || back.GetBuffer().get()[0] != 7) __builtin_trap();
    }
    std::error_code error;
    std::filesystem::remove(s_path, error);
    return 0;
}
