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
    // Terminates the implementation and empties this handle; every later member logs that the
    // handle is closed and answers a zero result (false, 0, empty).
    void Close();
    // Finishes the project's files now and empties this handle: the index, the container's
    // buffered bytes and the metadata archive. False when any write of the project's life
    // failed (a block, the index, the archive): its files are then not to be trusted.
    bool Finish();
    // The same, answering which write failed, why, and where what it held stays (the
    // metadata that was not archived stays in its working folder for the next opening).
    KZ::Status FinishFiles();
    void Wait();
    // Where the metadata came from when the project was opened; `Lost` when it opened with
    // an empty database in place of metadata that could not be read.
    MetadataOrigin GetMetadataOrigin() const;

    // ---- block store ---------------------------------------------------------------------
    void Init(DataType dataType, Channels channels, glm::ivec3 blockSize, int frameCount, int pyramidHeight);
    // Ok when the store took the block (it is written later, by the store's own tasks), else
    // why it was refused, naming the project's file and the block.
    KZ::Status AddBlock(const Raster& raster, int timepoint, int pyramidPath, MemoryReservation reservation,
                        bool addToCache);
    // See ProjectImplInterface::AddEncodedBlock; the second form takes the payload whole.
    KZ::Status AddEncodedBlock(const std::vector<ByteRun>& payload, int timepoint, int pyramidPath,
                               MemoryReservation reservation);
    KZ::Status AddEncodedBlock(std::shared_ptr<unsigned char> payload, uint64_t bytes, int timepoint, int pyramidPath,
                               MemoryReservation reservation);
    Raster GetBlock(int timepoint, int pyramidPath, bool request);
    Raster GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted);
    // The ticket of an asynchronous read (ProjectImplInterface::RequestBlock).
    BlockTicket RequestBlock(int timepoint, int pyramidPath);
    BlockTicket RequestBlock(int timepoint, int pyramidPath, std::function<bool()> stillWanted);
    Raster GetBlockSynchronous(int timepoint, int pyramidPath, MemoryReservation reservation, bool keepInCache);
    bool DoesBlockExist(int timepoint, int pyramidPath);
    void FinilizeConversion();
    ProjectStatus GetStatus() const;
    // Why the project's files could not be opened (see ProjectImplInterface::GetOpenStatus).
    KZ::Status GetOpenStatus() const;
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
    // Stores the SHA-256 of the first block's bytes as "blockHash". Waits on the calling
    // thread for the block, at most a few seconds; gives up (nothing stored) when the block
    // does not arrive by then or cannot be read.
    void CreateBlockHash();
    // The same from the first block already at hand (time point 0, path 0); an empty
    // raster stores nothing.
    void CreateBlockHash(const Raster& firstBlock);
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

    // ---- annotation, mesh and molecule records (projectannotations.cpp) ----------------------
    int GetNumberOfCounts(const std::string& experiment);
    void DeleteCounts(const std::string& experiment);
    bool ExportCountJSON(const std::string& experiment, const std::string& path);
    bool ExportCountCSV(const std::string& experiment, const std::string& path);
    bool ImportCountJSON(const std::string& experiment, const std::string& path);
    bool ImportCountCSV(const std::string& experiment, const std::string& path);
    bool ImportCountLists(const std::vector<std::vector<glm::vec3>>& lists);
    int GetNumberOfOnionSeries(const std::string& experiment);
    void DeleteOnionSeries(const std::string& experiment);
    bool ExportOnionSeriesCSV(const std::string& experiment, const std::string& path);
    bool ImportOnionSeriesCSV(const std::string& experiment, const std::string& path);
    int GetNumberOfTraces(const std::string& experiment);
    void DeleteTraces(const std::string& experiment);
    bool ExportTraceJSON(const std::string& experiment, const std::string& path);
    bool ExportTraceCSV(const std::string& experiment, const std::string& path);
    bool ImportTraceJSON(const std::string& experiment, const std::string& path);
    bool ImportTraceCSV(const std::string& experiment, const std::string& path);
    int GetNumberOfMeasurements(const std::string& experiment);
    void DeleteMeasurements(const std::string& experiment);
    bool ExportMeasurementJSON(const std::string& experiment, const std::string& path);
    bool ExportMeasurementCSV(const std::string& experiment, const std::string& path);
    bool ImportMeasurementJSON(const std::string& experiment, const std::string& path);
    bool ImportMeasurementCSV(const std::string& experiment, const std::string& path);
    int GetNumberOfSkeletonNodes(const std::string& experiment);
    void DeleteSkeletons(const std::string& experiment);
    bool ExportSkeletonHOC(const std::string& experiment, const std::string& path);
    bool ExportSkeletonSWC(const std::string& experiment, const std::string& path);
    bool ExportSkeletonCSV(const std::string& experiment, const std::string& path);
    bool ExportAdjacencyListCSV(const std::string& experiment, const std::string& path);
    bool ImportSkeletonSWC(const std::string& experiment, const std::vector<std::string>& paths);
    bool ImportSkeletonSWCFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v);
    bool ImportSkeletonHOC(const std::string& experiment, const std::vector<std::string>& paths);
    bool ImportSWCGraph(SWCP::Graph& graph);
    bool ImportMeshOBJs(const std::string& experiment, const std::string& paths);
    // Wide paths as StringEncoding::BytesToWide makes them from a file name's bytes.
    bool ImportMeshOBJsSync(const std::string& experiment, const std::vector<std::wstring>& paths);
    bool ExportMeshOBJs(const std::string& experiment, const std::string& meshNames, const std::string& paths);
    bool ExportMeshOBJsSync(const std::string& experiment, const std::vector<std::string>& meshNames,
                            const std::vector<std::wstring>& paths);
    void CancelMeshIO();
    float GetMeshIOPercentage();
    std::string GetMeshIOName();
    std::pair<int, int> GetMeshIOItemizedProgress();
    std::map<std::string, std::pair<int, int>> GetMeshNamesAndSizes(const std::string& experiment);
    void DeleteMeshByName(const std::string& experiment, const std::string& mesh);
    void RenameMesh(const std::string& experiment, const std::string& oldName, const std::string& newName);
    void DeleteAllMeshes(const std::string& experiment);
    bool SetMeshColor(const std::string& experiment, const std::string& mesh, int color);
    bool RandomizeMeshColors(const std::string& experiment);
    std::map<std::string, int> GetMeshColors(const std::string& experiment);
    bool SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& placement);
    std::vector<std::string> GetPDBs(const std::string& experiment);
    bool DeletePDB(const std::string& experiment, const std::string& name);
    std::vector<std::string> GetTags(const std::string& experiment);
    bool CreateTag(const std::string& experiment, const std::string& tag);
    bool DeleteTag(const std::string& experiment, const std::string& tag);
    bool AddTagToMesh(const std::string& experiment, const std::string& tag, const std::string& mesh);
    bool RemoveTagFromMesh(const std::string& experiment, const std::string& tag, const std::string& mesh);
    std::vector<std::string> GetMeshTags(const std::string& experiment, const std::string& mesh);
    void SetTagOpacity(const std::string& experiment, const std::string& tag, float opacity);
    bool ExportMeshReviewJSON(const std::string& experiment, const std::string& path);
    bool ImportMeshReviewJSON(const std::string& experiment, const std::string& path);
    bool CreateLabel(const std::string& experiment, const std::string& text);
    bool DeleteLabel(const std::string& experiment, const std::string& text);
    std::vector<std::string> GetLabels(const std::string& experiment);
    int GetNumberOfMVDPoints(const std::string& experiment);
    bool ImportMultivariateDataCSV(const std::string& experiment, const std::string& path);
    void DeleteMultivariateData(const std::string& experiment);
    // The extent is the project's own, in voxels; `v` is not used.
    bool ImportCountCSVFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v);

private:
    std::shared_ptr<ProjectImplInterface> m_impl;
};

}  // namespace ProjectIO
