// A standard store that grows while it is shown: the geometry fixed by the first time point,
// and frames that repeat the previous one without new records.
#include <string>

#include "kzframework/kzassert.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectimplstandardstate.h"
#include "projectfileio/record.h"

namespace ProjectIO {

namespace {

// Rewrites the main header in place and returns to where the file stood (file lock held).
bool RewriteMainHeaderLocked(const KZ::FileHandle& file, const MainHeader& header) {
    const uint64_t position = file.Tell();
    file.Seek(k_mainHeaderOffset);
    const bool written = ProjectBlockContainer::WriteMainHeader(file, header);
    file.Seek(position);
    file.Flush();
    return written;
}

}  // namespace

bool ProjectImplStandard::PrepareLiveProject() {
    State& s = *m_state;
    std::lock_guard<std::mutex> file(s.fileLock);
    if (s.mainHeader.blockSize != glm::ivec3(0)) return false;
    if (!s.file.Valid()) {
        Print(LogError, "The live project has no open container file.");
        return true;
    }
    s.mainHeader.frameCount = 0;
    s.frameCount = 0;
    // A new container is open for appending, where every write lands at the end; the
    // headers are rewritten in place from now on.
    if (!s.containerPath.empty()) {
        const KZ::FileHandle update = KZ::OpenDiskFile(s.containerPath, KZ::IFile::FILE_READ_UPDATE);
        if (update.Valid())
            s.file = update;
        else
            Print(LogError, "The live project %s could not be opened for changes.", s.containerPath.string().c_str());
    }
    if (s.file.GetSize() == 0) {
        s.firstHeader.magicInt = IO_MAGIC_INT;
        s.firstHeader.version = IO_VERSION;
        s.file.Seek(k_firstHeaderOffset);
        if (!ProjectBlockContainer::WriteFirstHeader(s.file, s.firstHeader) ||
            !ProjectBlockContainer::WriteMainHeader(s.file, s.mainHeader))
            Print(LogError, "The headers of the live project %s could not be written.", s.containerPath.string().c_str());
        s.file.Flush();
        return true;
    }
    RewriteMainHeaderLocked(s.file, s.mainHeader);
    return true;
}

bool ProjectImplStandard::SetLiveGeometry(DataType dataType, Channels channels, glm::ivec3 blockSize,
                                          int pyramidHeight) {
    State& s = *m_state;
    MainHeader header;
    header.blockSize = blockSize;
    header.frameCount = 1;  // what a sound header needs; the live project starts with none
    header.pyramidHeight = pyramidHeight;
    header.channels = channels;
    header.dataType = dataType;
    std::string why;
    if (!ProjectBlockContainer::IsMainHeaderSound(header, why) || pyramidHeight > 9) {
        Print(LogError, "The live project can not take blocks of (%d, %d, %d) in a tree of height %d: %s.", blockSize.x,
              blockSize.y, blockSize.z, pyramidHeight, why.empty() ? "the tree is too deep" : why.c_str());
        return false;
    }
    header.frameCount = 0;
    std::lock_guard<std::mutex> cache(s.cacheLock);
    std::lock_guard<std::mutex> file(s.fileLock);
    if (s.mainHeader.blockSize != glm::ivec3(0)) {
        Print(LogError, "The live project already has its block geometry.");
        return false;
    }
    if (!s.file.Valid()) {
        Print(LogError, "The live project has no open container file.");
        return false;
    }
    s.firstHeader.magicInt = IO_MAGIC_INT;
    s.firstHeader.version = IO_VERSION;
    s.file.Seek(k_firstHeaderOffset);
    bool written = ProjectBlockContainer::WriteFirstHeader(s.file, s.firstHeader);
    written = ProjectBlockContainer::WriteMainHeader(s.file, header) && written;
    s.file.Flush();
    if (!written) {
        Print(LogError, "The headers of the live project %s could not be written.", s.containerPath.string().c_str());
        return false;
    }
    s.mainHeader = header;
    s.frameCount = header.frameCount;
    s.rasterType = DataTypeAndChannelToRasterType(dataType, channels);
    s.blockBytes = Raster::ComputeDataSize(s.rasterType, blockSize);
    s.index = Index();
    s.index.Resize(8, 0, pyramidHeight);
    s.heap.Clear();
    s.heap.values = &s.index.useStamps;
    s.heapDirty = false;
    s.overwrite = false;
    s.indexDirty = true;
    // Records go where the file ends; a table read earlier no longer describes anything.
    s.index.indexOffset = 0;
    s.status = PS_VALID;
    return true;
}

bool ProjectImplStandard::AppendCopyOfLastFrame(int frame) {
    State& s = *m_state;
    std::lock_guard<std::mutex> cache(s.cacheLock);
    std::lock_guard<std::mutex> file(s.fileLock);
    if (s.status.load() != PS_VALID || frame < 1 || frame != s.mainHeader.frameCount) {
        Print(LogError, "Time point %d can not repeat the previous one: the project has %d time points.", frame,
              s.mainHeader.frameCount);
        return false;
    }
    if (!s.index.Resize(8, frame + 1, s.mainHeader.pyramidHeight)) return false;
    const int perFrame = s.index.blockCountPerFrame;
    for (int i = 0; i < perFrame; ++i) {
        const int64_t from = s.index.GetEntry(frame - 1, i);
        const int64_t to = s.index.GetEntry(frame, i);
        if (from < 0 || to < 0) return false;
        const uint64_t offset = s.index.offsets[size_t(from)];
        if (offset == 0)
            Print(LogError, "Out of order block processing: tried to get offset of block at path %d, but it was zero.", i);
        s.index.offsets[size_t(to)] = offset;
        // A block left in the cache by an attempt at this frame that did not finish.
        if (s.index.useStamps[size_t(to)] != k_stampNotCached) {
            s.index.useStamps[size_t(to)] = k_stampNotCached;
            s.index.rasters[size_t(to)] = Raster();
            s.heapDirty = true;
        }
    }
    Print(LogInfo, "Time point %d repeats time point %d (%d blocks).", frame, frame - 1, perFrame);
    s.mainHeader.frameCount = frame + 1;
    s.frameCount = frame + 1;
    s.indexDirty = true;
    if (!RewriteMainHeaderLocked(s.file, s.mainHeader))
        Print(LogError, "The main header of %s could not be rewritten.", s.containerPath.string().c_str());
    return true;
}

}  // namespace ProjectIO
