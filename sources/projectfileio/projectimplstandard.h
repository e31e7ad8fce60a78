#pragma once
// The native project: every voxel in one block container (.qvg) beside the metadata
// archive (.qvm). Blocks are compressed on a pool of its own and written, in the order
// they finish, by one serial thread that also serves asynchronous reads; read blocks are
// kept in a cache bounded by a memory budget.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "projectfileio/projectimplinterface.h"

class SerialTaskQueue;
class TaskManager;

namespace ProjectIO {

struct BlockRecordHeader;
class StagedReplacement;

class ProjectImplStandard : public ProjectImplInterface {
public:
    // A new store owned by a shared pointer, with its weak self reference and its budget.
    // When the last owner lets go on one of the store's own threads, the store is closed
    // on a thread of its own so that it can still join them.
    static std::shared_ptr<ProjectImplStandard> Create();
    // Closes the store: waits for accepted blocks, writes the index when it changed and
    // archives the metadata database.
    ~ProjectImplStandard() override;

    // ---- binding to files (the project functions call these) --------------------------
    // Project mode: folder/name.qvg, folder/name.qvm and the database's working folder
    // under the local application data; mask mode: folder/name as given.
    void SetPaths(const std::filesystem::path& folder, const std::string& name);
    void SetMaskMode(bool maskMode);
    bool IsMaskMode() const;
    // Opens the container at the path SetPaths chose; false with the reason in GetOpenStatus.
    bool OpenFile(KZ::IFile::MODE mode);
    // A store that was never bound to files because the project was refused: GetOpenStatus
    // says why, for those that later try to write it.
    void RefuseOpening(const KZ::Status& why);
    // Uses an already open file (a memory file, or a file with injected faults in tests).
    void SetFile(const KZ::FileHandle& file);
    std::filesystem::path GetArchivePath() const;
    std::filesystem::path GetWorkingFolder() const;
    // A new empty metadata database in the working folder.
    bool CreateDatabase(bool transient = false);
    // The metadata database restored from the archive (or its backup). Read-only stores
    // work on a private copy that is dropped on closing.
    bool OpenDatabase();
    // Nothing is written to the project's files from now on; set before OpenDatabase.
    void SetReadOnly(bool readOnly);
    // Opening then checks the root block's record without reading its voxels.
    void SetRootVoxelsUnread(bool unread);
    bool IsReadOnly() const;
    // The store builds a project that replaces another: when its files are finished, a
    // complete project takes the old one's place, anything else is thrown away (see
    // StagedReplacement). FinishFiles then answers ok only for a project in place.
    void SetReplacement(std::unique_ptr<StagedReplacement> replacement);
    KZ::Status FinishFiles() override;
    // Why this store no longer stands for the project at its path: another program removed
    // it, or put a new project of that name in its place, since it was opened; "" otherwise.
    // Such a store writes nothing more by path (its index, metadata archive) on finishing.
    std::string ReplacedOnDiskReason() const;
    // Blocks, index tables or headers that could not be written so far.
    int GetWriteFailureCount() const;

    // ---- block store --------------------------------------------------------------------
    void InitMemoryReservation() override;
    void Init(DataType dataType, Channels channels, glm::ivec3 blockSize, int frameCount, int pyramidHeight) override;
    // Waits until every accepted block is written, then stops the background threads;
    // later blocks are refused and queued loads are dropped.
    void Terminate() override;
    void Wait() override;
    // Refuses (false, reported) a block that does not match the store's block size and voxel
    // format, a time point or path outside the tree, and any block after Terminate.
    KZ::Status AddBlock(Raster raster, int timepoint, int pyramidPath, MemoryReservation reservation,
                        bool addToCache) override;
    // Refuses (why, logged too) what AddBlock refuses, and a payload whose prefix does not
    // describe a block of the store's byte size; only while converting into a new container.
    KZ::Status AddEncodedBlock(const std::vector<ByteRun>& payload, int timepoint, int pyramidPath,
                               MemoryReservation reservation) override;
    using ProjectImplInterface::GetBlock;
    Raster GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted) override;
    BlockTicket RequestBlock(int timepoint, int pyramidPath, std::function<bool()> stillWanted) override;
    Raster GetBlockSynchronous(int timepoint, int pyramidPath, MemoryReservation reservation,
                               bool keepInCache) override;
    void FinalizeConversion() override;
    void FreeBlock() override;
    void UpdateCacheSize() override;
    ProjectStatus GetStatus() override;
    MemoryReserver GetReserver() override;
    int GetFrameCount() override;
    int GetPyramidHeight() override;
    int GetTreeK() override { return 8; }
    glm::ivec3 GetBlockSize() override;
    std::string GetProjectHash() override;
    Channels GetChannelCount() override;
    DataType GetDataType() override;
    std::filesystem::path GetPathToQvgFile() override;
    uint64_t GetCacheSize() override;
    void SetMinCacheSize(uint64_t bytes) override;
    void SetMaxCacheSize(uint64_t bytes) override;
    uint64_t GetMaxCacheSize() override;
    glm::mat4 GetSWCTransform() override;
    glm::vec3 GetVoxelSize() override;
    // Reads the container's headers and index; a damaged file is refused, never read
    // beyond what it holds, with the reason in GetOpenStatus.
    void CreateIndex() override;
    KZ::Status GetOpenStatus() override;
    std::string GetProjectName() override;

    // ---- a project that grows while it is shown (projectimplstandardlive.cpp) ----------
    // True when the container has no block geometry yet; such a container gets its headers
    // (block size 0, no frames) written so that it is recognisable as a project file.
    bool PrepareLiveProject();
    // Fixes the geometry of a live project that has none: headers, voxel format and an
    // empty index; frames are then appended by AddBlock. False (reported) otherwise.
    bool SetLiveGeometry(DataType dataType, Channels channels, glm::ivec3 blockSize, int pyramidHeight);
    // Appends `frame` (the current frame count) as a copy of frame - 1: its index entries
    // point to the previous frame's records, and no record is written. False (reported)
    // when there is no previous frame or the index cannot grow.
    bool AppendCopyOfLastFrame(int frame);

    // ---- inspection ---------------------------------------------------------------------
    int64_t GetUseStamp(int timepoint, int pyramidPath);
    uint64_t GetRecordOffset(int timepoint, int pyramidPath);
    uint64_t GetIndexOffset();
    size_t GetCachedBlockCount();

private:
    // Logs the refusal of a block and answers it, naming the container.
    KZ::Status RefuseBlock(int pyramidPath, int timepoint, const std::string& why);
    struct State;
    ProjectImplStandard();

    // CreateIndex's work, with both locks held.
    KZ::Status ReadIndex();

    // Background steps of writing and reading.
    void CompressBlock(Raster raster, int timepoint, int pyramidPath, MemoryReservation reservation);
    // A large block compresses in pieces on all workers (lz4joined.h); the last piece done
    // joins them and queues the record.
    struct PiecedBlock;
    void CompressPiece(const std::shared_ptr<PiecedBlock>& block, size_t piece);
    void JoinPieces(PiecedBlock& block);
    void WriteBlock(const std::shared_ptr<unsigned char>& payload, const BlockRecordHeader& header);
    // Writes a record during conversion on the calling worker; queues it for WriteBlock when
    // the store does not write that way.
    void WriteOrQueueBlock(const std::shared_ptr<unsigned char>& payload, const BlockRecordHeader& header,
                           const MemoryReservation& reservation);
    // The same for a payload given as runs (header.dataSize bytes together); `whole` is the
    // payload in one buffer when the caller has it, so a queued write need not copy it.
    void WriteOrQueueRuns(const std::vector<ByteRun>& payload, const BlockRecordHeader& header,
                          const MemoryReservation& reservation, const std::shared_ptr<unsigned char>& whole);
    // Puts what the windows still hold into the file and closes the conversion's descriptors.
    // With `indexTable` (an encoded table whose position is filled in here) the table is
    // written right after the last record the same way; answers where it went, 0 when not.
    uint64_t CloseDirectFile(std::string* indexTable = nullptr);
    // Writes a window's bytes at `offset`; `aligned` when O_DIRECT may take them. False (logged)
    // when they could not be written.
    bool WriteWindow(uint64_t offset, const unsigned char* data, uint64_t bytes, bool aligned);
    // Puts what the windows from `offset` on hold so far into the file, for a read of a
    // record in them; with the file lock held.
    void ExposeWindows(std::unique_lock<std::mutex>& fileLock, uint64_t offset);
    void ReadBlock(int timepoint, int pyramidPath, uint64_t offset, const std::function<bool()>& stillWanted);
    void DecodeBlock(const BlockRecordHeader& header, MemoryReservation reservation, int timepoint, int pyramidPath);

    // Cache helpers (cache lock held by the caller).
    void InsertLocked(int64_t entry, const Raster& raster);
    // A pending load that did not finish: the block can be asked for again, and whoever
    // waits on its ticket learns why.
    void ClearPendingStamp(int64_t entry, const std::string& reason);
    // Evicts the oldest cached block; false when none is cached.
    bool EvictOldest();
    // Evicts until `bytes` more fit under the budget's limit (or the cache is empty), so that
    // a load does not wait out the budget's polling interval once per evicted block.
    void MakeRoom(uint64_t bytes);

    bool RunsOnOwnThread() const;
    // The compression pool and the serial queue, started on first use; null once the
    // background work stopped (what would be added then never runs).
    TaskManager* Pool();
    SerialTaskQueue* Queue();
    // A share of the reservation, or nothing when the caller reserved nothing.
    static MemoryReservation SplitIfHeld(MemoryReservation& reservation, uint64_t bytes);
    void StopBackgroundWork(bool writeQueued);
    void WriteIndexIfChanged();
    void LogLine(const std::string& text);

    std::unique_ptr<State> m_state;
    // The metadata of a project its creator discards unless it is written whole.
    bool m_transientMetadata = false;
    std::unique_ptr<StagedReplacement> m_replacement;
};

}  // namespace ProjectIO
