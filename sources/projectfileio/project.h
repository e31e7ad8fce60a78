#pragma once
// The handle through which the rest of the engine reaches one project: a small value that
// shares one implementation and forwards to it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "projectfileio/projectimplinterface.h"

namespace ProjectIO {

class Project {
public:
    // A new standard store, not yet bound to any file.
    Project();
    // Adopts an implementation as it is.
    explicit Project(std::shared_ptr<ProjectImplInterface> impl);
    Project(const Project&) = default;
    Project(Project&& other) noexcept;
    Project& operator=(const Project&) = default;
    Project& operator=(Project&& other) noexcept;
    // Releases this reference only; the last one finishes the project's files.
    ~Project() = default;

    virtual void SetLiveAcquisitionDirectory(const std::string& path);
    virtual std::string GetLiveAcquisitionDirectory();
    virtual void SetLiveFilesPerImage(int count);
    virtual int GetLiveFilesPerImage();

    // Handles on new, unbound Imaris and MouseLight implementations.
    static Project CreateImaris();
    static Project CreateMouselight();
    static Project CreateTestProject();

    const std::shared_ptr<ProjectImplInterface>& GetImpl() const { return m_impl; }
    bool IsEmpty() const { return m_impl == nullptr; }

    // ---- lifetime ----------------------------------------------------------------------
    // Terminates the implementation and empties this handle.
    void Close();
    void Wait();

    // ---- block store ---------------------------------------------------------------------
    void Init(DataType dataType, Channels channels, glm::ivec3 blockSize, int frameCount, int pyramidHeight);
    bool AddBlock(const Raster& raster, int timepoint, int pyramidPath, MemoryReservation reservation,
                  bool addToCache);
    Raster GetBlock(int timepoint, int pyramidPath, bool request);
    Raster GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted);
    Raster GetBlockSynchronous(int timepoint, int pyramidPath, MemoryReservation reservation, bool keepInCache);
    bool DoesBlockExist(int timepoint, int pyramidPath);
    void FinilizeConversion();
    ProjectStatus GetStatus() const;
    MemoryReserver GetReserver();
    int GetFrameCount() const;
    int GetPyramidHeight() const;
    int GetTreeK() const;
    glm::ivec3 GetBlockSize() const;
    std::string GetProjectHash() const;
    Channels GetChannelCount() const;
    DataType GetDataType() const;
    std::filesystem::path GetPathToQvgFile();
    uint64_t GetCacheSize();
    uint64_t GetMaxCacheSize();
    void SetMinCacheSize(uint64_t bytes);
    void SetMaxCacheSize(uint64_t bytes);
    glm::mat4 GetSWCTransform();
    glm::vec3 GetVoxelSize();
    DBAccessor GetDBAccessor();

    // ---- derived values ------------------------------------------------------------------
    // The extent in physical units, and in voxels (truncated).
    glm::vec3 GetProjectDimensions();
    glm::ivec3 GetProjectDimensionsInUnitVoxels();
    // Stores the SHA-256 of the first block's bytes as "blockHash". Gives up (nothing
    // stored) when the block does not arrive within a few seconds.
    void CreateBlockHash();
    std::string GetProjectCreationTime();
    void SetProjectCreationTime();
    std::string GetVoxelUnit();
    void SetVoxelUnit(const std::string& unit);
    void SetVoxelSize(const glm::vec3& voxelSize);
    void CopyShaderSettingsFromProject(Project& source);
    std::vector<int> GetRoiIDList();

    // ---- metadata --------------------------------------------------------------------------
    void DeleteExperiment(const std::string& experiment);
    void AddExperiment(const std::string& experiment);
    void SetExperiment(const std::string& experiment);
    bool CopyAnnotations(const std::string& keyPrefix, const std::string& source, const std::string& target);
    bool CopyExperiment(const std::string& source, const std::string& target);
    std::string GetCurrentExperiment();
    std::vector<glm::vec4> GetCutplanes(const std::string& experiment);
    void SetCoordinateFrame(const CoordinateFrame& frame);
    bool SetDVIDFields(const std::string& experiment, const std::string& server, const std::string& uuid,
                       const std::string& dataTypeName);
    std::string GetDVIDServer(const std::string& experiment);
    std::string GetDVIDUUID(const std::string& experiment);
    std::string GetDVIDDataTypeName(const std::string& experiment);
    void SetCitation(const std::string& citation);
    std::string GetCitation();
    glm::vec3 GetMinROIPoint(const std::string& experiment, int id);
    Raster GetMaskRaster(const std::string& experiment, const glm::ivec3& size, int id);
    // Stores the mask resampled to the project's block size.
    bool SetMaskRaster(Raster raster, int id, const std::string& experiment);
    glm::vec3 GetMaxROIPoint(const std::string& experiment, int id);
    void SetAcquisitionCoordinate(const glm::vec3& coordinate);
    glm::vec3 GetAcquisitionCoordinate();
    std::string GetProjectName();
    std::string GetBlockHash();
    float GetSampleWeight();
    void SetSampleWeight(float weight);
    uint64_t GetTotalGrayLevelEstimate(int channel);

private:
    std::shared_ptr<ProjectImplInterface> m_impl;
};

}  // namespace ProjectIO
