#pragma once
// The octree driver's side of painted masks: the project's .qvk file (created, appended to,
// saved into, read back) and the sets of edited, to-be-saved and to-be-down-sampled nodes.
//
// Threads: the frame thread paints, schedules and down-samples; a task saves one block at a
// time. Every file operation takes the file lock, which covers the file handle, the headers,
// the index and the file's end, so a block is never read while it is being written and an
// append never interleaves with another. The node sets and the saving flag have their own
// lock. No operation holds both. The MaskBlockHolder is used on the frame thread only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <glm/vec3.hpp>

#include "volume/octreedriver/maskblockholder.h"
#include "voxels/raster.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/blockcontainer.h"
#include "projectfileio/index.h"
#include "projectfileio/maskoctreefile.h"

// The block tree the masks follow: the project's, with blocks rounded up to 4 voxels.
struct MaskOctreeLayout {
    glm::ivec3 paddedBlockSize{0};
    int treeK = 8;
    int frameCount = 1;
    int pyramidHeight = 0;
};

class MaskOctree {
public:
    using FileOpener = std::function<KZ::FileHandle(const std::filesystem::path&, KZ::IFile::MODE)>;
    // Saves a block on another thread (the region-of-interest manager's task); it ends by
    // calling SaveMaskBlock and then, on the frame thread, SetIsSavingMaskBlock(false).
    using AsyncSave = std::function<void(int frame, int node, Raster raster)>;

    // `opener` opens the file (a disk file by default).
    MaskOctree(std::filesystem::path path, const MaskOctreeLayout& layout, FileOpener opener = {});
    ~MaskOctree();
    MaskOctree(const MaskOctree&) = delete;
    MaskOctree& operator=(const MaskOctree&) = delete;

    // ---- the file ------------------------------------------------------------------------
    // Opens an existing file and loads its index (done on first use otherwise). A file that does not end with a sound
    // index is read from its last complete one; a file that is not a mask file of this
    // tree is refused and never written.
    ProjectIO::MaskFileState OpenMaskOctree();
    ProjectIO::MaskFileState GetFileState();
    const std::filesystem::path& GetMaskOctreePath() const { return m_path; }

    // Creates the zero-filled record of a block unless it has one. The new index is written
    // in full before the record goes where the old index stood, so a cut-off append leaves
    // the old index readable. False (reported) when nothing could be written.
    bool AppendMaskBlock(int node) { return AppendMaskBlock(GetFrame(), node); }
    bool AppendMaskBlock(int frame, int node);
    // File offset of the block's payload; -1 (reported) when it has no record.
    int64_t GetOctreeBlockOffsetByID(int node) { return GetOctreeBlockOffsetByID(GetFrame(), node); }
    int64_t GetOctreeBlockOffsetByID(int frame, int node);
    bool HasRecord(int frame, int node);
    // The block as stored; empty when it has no record or cannot be read (reported).
    Raster GetMaskBlockFromFile(int node) { return GetMaskBlockFromFile(GetFrame(), node); }
    Raster GetMaskBlockFromFile(int frame, int node);
    // Writes a block (R16 of the padded block size) into its record, appending the record
    // first when needed. Safe from any thread; the raster must not change meanwhile.
    bool SaveMaskBlock(int frame, int node, const Raster& raster);

    // ---- blocks of the current frame (frame thread) ---------------------------------------
    void SetFrame(int frame) { m_frame.store(frame); }
    int GetFrame() const { return m_frame.load(); }
    // With demo mode nothing is written: appends and saves are skipped.
    void SetDemoMode(bool demo) { m_demoMode.store(demo); }
    // Makes sure the node holds a block before it is painted: its stored block, or a new
    // zero block when it has no record (the file is not touched yet). False when its
    // record cannot be read; the node then keeps the placeholder.
    bool PrepareMaskBlock(int node, MaskBlockHolder& holder);
    // Loads the stored blocks of the nodes into the holder.
    void ReadMaskBlocks(const std::vector<int>& nodes, MaskBlockHolder& holder);
    // Rebuilds the coarser blocks above the nodes level by level up to the root, saving
    // each; the children are released (their data is on file already).
    void DownSampleMaskBlocks(std::set<int> nodes, bool async, MaskBlockHolder& holder);
    void SetAsyncSave(AsyncSave save);
    // Writes every edited block now (the scheduled ones and those edited since), then
    // rebuilds the coarser blocks above them up to the root. The number of edited blocks
    // saved; a block that cannot be written is reported, stays edited and keeps its data.
    int SaveEditedMaskBlocks(MaskBlockHolder& holder);

    // ---- edited nodes ---------------------------------------------------------------------
    void MarkMaskBlockUpdated(int node);
    // After a failed save: the node is edited again and its parent is not rebuilt from it
    // (which would release it) until it is on file.
    void KeepMaskBlockEdited(int node);
    // Moves the edited nodes that hold a block into the save and down-sample sets.
    void SaveUpdatedMaskBlocks(const MaskBlockHolder& holder);
    // The next node to save, -1 when none (or, unless forced, while a save is running);
    // marks a save as running.
    int GetNextMaskBlockToSave(bool force);
    void SetIsSavingMaskBlock(bool saving);
    bool IsSavingMaskBlock();
    std::set<int> GetUpdatedMaskIDs();
    std::set<int> GetBlockIDsForDownSample();
    void ClearBlockIDsForDownSample();

    // Header words as read or written.
    uint32_t GetMaskMagic();
    uint32_t GetMaskVersion();
    ProjectIO::MainHeader GetMaskMainHeader();

private:
    // All below run under m_fileMutex.
    ProjectIO::MaskFileState OpenLocked();
    // Every operation reads an existing file first, so that its blocks are never taken
    // for absent ones.
    void EnsureOpenLocked();
    bool SizeIndexLocked();
    int64_t EntryLocked(int frame, int node) const;
    bool CreateFileLocked();
    bool AppendLocked(int frame, int node);
    // Writes the index at `table`, trailer last; on failure the file is cut back to where
    // it ended and the index in use stays as it was.
    bool WriteIndexLocked(uint64_t table);
    // Before the first write to a file that was opened from an earlier index or none.
    bool RepairLocked();
    bool IsRecordOfLocked(uint64_t offset, int frame, int node);
    // A new handle after a failed write: the old one keeps reporting the failure.
    void ReopenLocked();
    void SaveParent(int frame, int node, MaskBlockHolder& holder, bool async);

    const std::filesystem::path m_path;
    const MaskOctreeLayout m_layout;
    const uint64_t m_blockBytes;
    FileOpener m_opener;

    std::mutex m_fileMutex;
    KZ::FileHandle m_file;
    ProjectIO::MaskFileState m_state = ProjectIO::MaskFileState::Missing;
    bool m_opened = false;
    uint32_t m_maskMagic = 0;
    uint32_t m_maskVersion = 0;
    ProjectIO::MainHeader m_maskMainHeader;
    ProjectIO::Index m_maskIndex;
    // The index table in use lies at m_maskIndex.indexOffset; without one, records go to the end.
    bool m_hasTable = false;
    uint64_t m_fileEnd = 0;
    std::vector<unsigned char> m_zeroBlock;

    std::mutex m_maskSaveMutex;
    std::set<int> m_updatedMaskIDs;
    std::set<int> m_maskBlocksToSave;
    std::set<int> m_blockIDsForDownSample;
    bool m_isSavingMaskBlock = false;
    AsyncSave m_asyncSave;

    std::atomic<int> m_frame{0};
    std::atomic<bool> m_demoMode{false};
};
