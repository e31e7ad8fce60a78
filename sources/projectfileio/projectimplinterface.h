#pragma once
// What every kind of project offers: the metadata operations of ProjectMeta followed by
// those of a block store. Implementations are always owned by a shared pointer and keep a
// weak reference to it, so that their background tasks can keep them alive.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "foundation/memorymanagement/memoryreserver.h"
#include "voxels/raster.h"
#include "kzframework/kzstatus.h"
#include "projectfileio/blockticket.h"
#include "projectfileio/byterun.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectmeta.h"
#include "voxels/projectsampletypes.h"

namespace ProjectIO {

enum ProjectStatus : int32_t {
    PS_INVALID = 0,
    PS_PROJECTFILE_WAS_CREATED_BY_NEWER_VERSION_OF_QVISTOR = 1,
    PS_CONVERSION_WAS_INTERRUPTED = 2,
    PS_CONVERTING = 3,
    PS_CONVERSION_DONE = 4,
    PS_VALID = 5,
};

// The virtual operations keep their order: ProjectMeta's first, then the block store's from
// the destructor to DoesBlockExist (tests/projectfileio pins it).
class ProjectImplInterface : public ProjectMeta {
public:
    ~ProjectImplInterface() override;

    virtual void InitMemoryReservation() = 0;
    virtual void Init(DataType dataType, Channels channels, glm::ivec3 blockSize, int frameCount,
                      int pyramidHeight) = 0;
    virtual void Terminate() = 0;
    virtual void Wait() = 0;
    // Ok when the block was taken, else why it was refused.
    virtual KZ::Status AddBlock(Raster raster, int timepoint, int pyramidPath, MemoryReservation reservation,
                                bool addToCache) = 0;
    // Loads with a predicate that always answers true.
    virtual Raster GetBlock(int timepoint, int pyramidPath, bool request);
    virtual Raster GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted) = 0;
    virtual Raster GetBlockSynchronous(int timepoint, int pyramidPath, MemoryReservation reservation,
                                       bool keepInCache) = 0;
    virtual void FinalizeConversion() = 0;
    virtual void FreeBlock() = 0;
    virtual void UpdateCacheSize() = 0;
    virtual ProjectStatus GetStatus() = 0;
    virtual MemoryReserver GetReserver() = 0;
    virtual int GetFrameCount() = 0;
    virtual int GetPyramidHeight() = 0;
    virtual int GetTreeK() = 0;
    virtual glm::ivec3 GetBlockSize() = 0;
    virtual std::string GetProjectHash();
    virtual Channels GetChannelCount() = 0;
    virtual DataType GetDataType() = 0;
    virtual std::filesystem::path GetPathToQvgFile() = 0;
    virtual uint64_t GetCacheSize() = 0;
    virtual void SetMinCacheSize(uint64_t bytes) = 0;
    virtual void SetMaxCacheSize(uint64_t bytes) = 0;
    virtual uint64_t GetMaxCacheSize() = 0;
    virtual glm::mat4 GetSWCTransform() = 0;
    virtual glm::vec3 GetVoxelSize() = 0;
    virtual void CreateIndex() = 0;
    // 2^height block sizes per axis, times the voxel size.
    virtual glm::vec3 GetProjectDimensions(glm::vec3 voxelSize);
    virtual bool DoesBlockExist(int pyramidPath);

    // Our own operations come after those above, whose order hosts of the interface expect.
    // A block already encoded as a record payload (record.h: prefix, then LZ4 or raw bytes),
    // given as runs whose concatenation it is, written as it stands; never cached. The runs
    // need to stay valid only during the call. Stores that cannot take one refuse.
    virtual KZ::Status AddEncodedBlock(const std::vector<ByteRun>& payload, int timepoint, int pyramidPath,
                                       MemoryReservation reservation);
    // Asks for a block as GetBlock with a request does, and answers a ticket that says when
    // the load ends: ready at once for a cached block, failed at once for a block that does
    // not exist, otherwise pending until the store delivers or gives up.
    virtual BlockTicket RequestBlock(int timepoint, int pyramidPath, std::function<bool()> stillWanted) = 0;
    // Why the project's files could not be opened, in one message naming the file; ok when
    // they opened or when the implementation does not say.
    virtual KZ::Status GetOpenStatus();
    // Finishes the files now (index, buffered bytes, metadata archive) and answers whether
    // every write of the project's life succeeded: ok, or the first write that failed, why and
    // where what it held stays. The project is closed afterwards; later calls answer the same.
    virtual KZ::Status FinishFiles();
    // Where the metadata came from when the project was opened.
    MetadataOrigin GetMetadataOrigin() const { return m_metadataOrigin; }

    // Opens the metadata database in the folder the accessor points at.
    bool InitDB(const DBOpenOptions& options);
    void SetPointer(const std::shared_ptr<ProjectImplInterface>& self);
    // A strong reference to this implementation; empty once its owners are gone.
    std::shared_ptr<ProjectImplInterface> Lock();
    DBAccessor GetDBAccessor();

protected:
    std::string m_projectName;
    std::wstring m_projectFolder;
    std::wstring m_archivePath;
    std::weak_ptr<ProjectImplInterface> m_self;
    MetadataOrigin m_metadataOrigin = MetadataOrigin::Unknown;
};

}  // namespace ProjectIO
