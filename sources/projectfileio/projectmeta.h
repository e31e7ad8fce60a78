#pragma once
// The metadata half of every project implementation: experiments, the coordinate frame
// used by imports and exports, and the project's stored properties.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "voxels/raster.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

namespace SWCP {
struct Graph;
}

namespace ProjectIO {

class MeshIO;
struct AnnotationFormats;

class ProjectMeta {
public:
    ProjectMeta();

    // The annotation and mesh formats this project's imports and exports run through; an
    // empty table until whoever opened the project hands one over. Shared, so that a running
    // operation keeps its table while another is set.
    void SetAnnotationFormats(std::shared_ptr<const AnnotationFormats> formats);
    std::shared_ptr<const AnnotationFormats> GetAnnotationFormats() const;

    // ---- experiments ---------------------------------------------------------------
    virtual void DeleteExperiment(const std::string& experiment);
    virtual void AddExperiment(const std::string& experiment);
    virtual void SetExperiment(const std::string& experiment);
    virtual bool CopyAnnotations(const std::string& keyPrefix, const std::string& source, const std::string& target);
    virtual bool CopyExperiment(const std::string& source, const std::string& target);
    virtual std::string GetCurrentExperiment();
    virtual std::vector<glm::vec4> GetCutplanes(const std::string& experiment);
    virtual void SetCoordinateFrame(const CoordinateFrame& frame);

    // ---- annotation records (projectmetaannotations.cpp) ------------------------------
    virtual int GetNumberOfCounts(const std::string& experiment);
    virtual void DeleteCounts(const std::string& experiment);
    virtual bool ExportCountJSON(const std::string& experiment, const std::string& path);
    virtual bool ExportCountCSV(const std::string& experiment, const std::string& path);
    virtual bool ImportCountJSON(const std::string& experiment, const std::string& path);
    virtual bool ImportCountCSV(const std::string& experiment, const std::string& path);
    virtual bool ImportCountCSVFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 scale);
    virtual bool ImportCountLists(const std::vector<std::vector<glm::vec3>>& lists);
    virtual int GetNumberOfOnionSeries(const std::string& experiment);
    virtual void DeleteOnionSeries(const std::string& experiment);
    virtual bool ExportOnionSeriesCSV(const std::string& experiment, const std::string& path);
    virtual bool ImportOnionSeriesCSV(const std::string& experiment, const std::string& path);
    virtual int GetNumberOfTraces(const std::string& experiment);
    virtual void DeleteTraces(const std::string& experiment);
    virtual bool ExportTraceJSON(const std::string& experiment, const std::string& path);
    virtual bool ExportTraceCSV(const std::string& experiment, const std::string& path);
    virtual bool ImportTraceJSON(const std::string& experiment, const std::string& path);
    virtual bool ImportTraceCSV(const std::string& experiment, const std::string& path);
    virtual int GetNumberOfMeasurements(const std::string& experiment);
    virtual void DeleteMeasurements(const std::string& experiment);
    virtual bool ExportMeasurementJSON(const std::string& experiment, const std::string& path);
    virtual bool ExportMeasurementCSV(const std::string& experiment, const std::string& path);
    virtual bool ImportMeasurementJSON(const std::string& experiment, const std::string& path);
    virtual bool ImportMeasurementCSV(const std::string& experiment, const std::string& path);
    virtual int GetNumberOfSkeletonNodes(const std::string& experiment);
    virtual void DeleteSkeletons(const std::string& experiment);
    virtual bool ExportSkeletonHOC(const std::string& experiment, const std::string& path);
    virtual bool ExportSkeletonSWC(const std::string& experiment, const std::string& path);
    virtual bool ExportSkeletonCSV(const std::string& experiment, const std::string& path);
    virtual bool ExportAdjacencyListCSV(const std::string& experiment, const std::string& path);
    virtual bool ImportSkeletonSWC(const std::string& experiment, const std::vector<std::string>& paths);
    virtual bool ImportSkeletonSWCFromVaa3D(const std::string& experiment, const std::string& path, glm::vec3 v);
    virtual bool ImportSkeletonHOC(const std::string& experiment, const std::vector<std::string>& paths);
    virtual bool ImportSWCGraph(SWCP::Graph& graph);

    // ---- meshes, tags, review and molecules (projectmetameshes.cpp) ---------------------
    virtual bool ImportMeshOBJs(const std::string& experiment, const std::string& paths);
    // Wide paths as StringEncoding::BytesToWide makes them from a file name's bytes.
    virtual bool ImportMeshOBJsSync(const std::string& experiment, const std::vector<std::wstring>& paths);
    virtual bool ExportMeshOBJs(const std::string& experiment, const std::string& meshNames, const std::string& paths);
    virtual void CancelMeshIO();
    virtual float GetMeshIOPercentage();
    virtual std::string GetMeshIOName();
    virtual std::pair<int, int> GetMeshIOItemizedProgress();
    virtual std::map<std::string, std::pair<int, int>> GetMeshNamesAndSizes(const std::string& experiment);
    virtual void DeleteMeshByName(const std::string& experiment, const std::string& mesh);
    virtual void RenameMesh(const std::string& experiment, const std::string& oldName, const std::string& newName);
    virtual void DeleteAllMeshes(const std::string& experiment);
    virtual bool SetMeshColor(const std::string& experiment, const std::string& mesh, int color);
    virtual bool RandomizeMeshColors(const std::string& experiment);
    virtual std::map<std::string, int> GetMeshColors(const std::string& experiment);
    virtual bool SetPDB(const std::string& experiment, const std::string& name, const glm::mat4& placement);
    virtual std::vector<std::string> GetPDBs(const std::string& experiment);
    virtual bool DeletePDB(const std::string& experiment, const std::string& name);
    virtual std::vector<std::string> GetTags(const std::string& experiment);
    virtual bool CreateTag(const std::string& experiment, const std::string& tag);
    virtual bool DeleteTag(const std::string& experiment, const std::string& tag);
    virtual bool AddTagToMesh(const std::string& experiment, const std::string& tag, const std::string& mesh);
    virtual bool RemoveTagFromMesh(const std::string& experiment, const std::string& tag, const std::string& mesh);
    virtual std::vector<std::string> GetMeshTags(const std::string& experiment, const std::string& mesh);
    virtual void SetTagOpacity(const std::string& experiment, const std::string& tag, float opacity);
    virtual int GetNumberOfReviewedMeshes(const std::string& experiment);
    virtual bool DeleteMeshReview(const std::string& experiment);
    virtual bool ExportMeshReviewJSON(const std::string& experiment, const std::string& path);
    virtual bool ImportMeshReviewJSON(const std::string& experiment, const std::string& path);

    // ---- properties ----------------------------------------------------------------
    virtual bool SetDVIDFields(const std::string& experiment, const std::string& server, const std::string& uuid,
                               const std::string& dataTypeName);
    virtual std::string GetDVIDServer(const std::string& experiment);
    virtual std::string GetDVIDUUID(const std::string& experiment);
    virtual std::string GetDVIDDataTypeName(const std::string& experiment);
    virtual bool CreateLabel(const std::string& experiment, const std::string& text);
    virtual bool DeleteLabel(const std::string& experiment, const std::string& text);
    virtual std::vector<std::string> GetLabels(const std::string& experiment);
    virtual void SetCitation(const std::string& citation);
    virtual std::string GetCitation();
    virtual int GetNumberOfMVDPoints(const std::string& experiment);
    virtual bool ImportMultivariateDataCSV(const std::string& experiment, const std::string& path);
    virtual void DeleteMultivariateData(const std::string& experiment);
    virtual glm::vec3 GetMinROIPoint(const std::string& experiment, int id);
    virtual glm::vec3 GetMaxROIPoint(const std::string& experiment, int id);
    virtual void SetAcquisitionCoordinate(const glm::vec3& coordinate);
    virtual glm::vec3 GetAcquisitionCoordinate();
    virtual std::string GetProjectName() = 0;
    // Region-of-interest masks under "roiMask::" and the id, a stored mask resampled to
    // `size` (rows padded).
    virtual Raster GetMaskRaster(const std::string& experiment, const glm::ivec3& size, int id);
    virtual void SetLiveAcquisitionDirectory(const std::string& path);
    virtual std::string GetLiveAcquisitionDirectory();
    virtual void SetLiveFilesPerImage(int count);
    virtual int GetLiveFilesPerImage();
    virtual std::string GetBlockHash();
    virtual void SetBlockHash(const std::string& hash);
    // Declared after the operations above, which keeps them in the first slots of the table
    // of virtual functions, in the order hosts of the interface expect; the block store's
    // follow it. Nothing virtual goes between them.
    virtual ~ProjectMeta();

    // Mesh i written to path i as OBJ text on the calling thread; false when any was not.
    bool ExportMeshOBJsSync(const std::string& experiment, const std::vector<std::string>& meshNames,
                            const std::vector<std::wstring>& paths);

    float GetSampleWeight();
    void SetSampleWeight(float weight);
    uint64_t GetTotalGrayLevelEstimate(int channel);

    // Region-of-interest masks under "roiMask::" and the id: see GetMaskRaster; storing
    // resamples to `size` with unpadded rows.
    bool SetMaskRaster(Raster raster, int id, const std::string& experiment, const glm::ivec3& size);

    const CoordinateFrame& GetCoordinateFrame() const { return m_coordinateFrame; }

protected:
    // Makes the experiment current (and persisted); reports and answers false when it
    // is not registered, and the caller then returns its failure value.
    bool SelectExperiment(const std::string& experiment);
    // Waits for a running mesh import or export and releases its manager; implementations
    // call it before they close the database the job writes to.
    void EndMeshIO();

    DBAccessor m_dbAccessor;
    // The mesh manager of the latest mesh import or export; released once it reports 100.
    std::shared_ptr<MeshIO> m_meshIO;
    CoordinateFrame m_coordinateFrame;
    std::shared_ptr<const AnnotationFormats> m_annotationFormats;
};

}  // namespace ProjectIO
