#pragma once
// The metadata half of every project implementation: experiments, the coordinate frame
// used by imports and exports, and the project's stored properties.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/raster.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

class ProjectMeta {
public:
    virtual ~ProjectMeta();

    // ---- experiments ---------------------------------------------------------------
    virtual void DeleteExperiment(const std::string& experiment);
    virtual void AddExperiment(const std::string& experiment);
    virtual void SetExperiment(const std::string& experiment);
    virtual bool CopyAnnotations(const std::string& keyPrefix, const std::string& source, const std::string& target);
    virtual bool CopyExperiment(const std::string& source, const std::string& target);
    virtual std::string GetCurrentExperiment();
    virtual std::vector<glm::vec4> GetCutplanes(const std::string& experiment);
    virtual void SetCoordinateFrame(const CoordinateFrame& frame);

    // ---- properties ----------------------------------------------------------------
    virtual bool SetDVIDFields(const std::string& experiment, const std::string& server, const std::string& uuid,
                               const std::string& dataTypeName);
    virtual std::string GetDVIDServer(const std::string& experiment);
    virtual std::string GetDVIDUUID(const std::string& experiment);
    virtual std::string GetDVIDDataTypeName(const std::string& experiment);
    virtual void SetCitation(const std::string& citation);
    virtual std::string GetCitation();
    virtual glm::vec3 GetMinROIPoint(const std::string& experiment, int id);
    virtual glm::vec3 GetMaxROIPoint(const std::string& experiment, int id);
    virtual void SetAcquisitionCoordinate(const glm::vec3& coordinate);
    virtual glm::vec3 GetAcquisitionCoordinate();
    virtual std::string GetProjectName() = 0;
    virtual void SetLiveAcquisitionDirectory(const std::string& path);
    virtual std::string GetLiveAcquisitionDirectory();
    virtual void SetLiveFilesPerImage(int count);
    virtual int GetLiveFilesPerImage();
    virtual std::string GetBlockHash();
    virtual void SetBlockHash(const std::string& hash);

    float GetSampleWeight();
    void SetSampleWeight(float weight);
    uint64_t GetTotalGrayLevelEstimate(int channel);

    // Region-of-interest masks under "roiMask::" and the id. Reading resamples a stored
    // mask to `size` (rows padded); storing resamples to `size` with unpadded rows.
    virtual Raster GetMaskRaster(const std::string& experiment, const glm::ivec3& size, int id);
    bool SetMaskRaster(Raster raster, int id, const std::string& experiment, const glm::ivec3& size);

    const CoordinateFrame& GetCoordinateFrame() const { return m_coordinateFrame; }

protected:
    // Makes the experiment current (and persisted); reports and answers false when it
    // is not registered, and the caller then returns its failure value.
    bool SelectExperiment(const std::string& experiment);

    DBAccessor m_dbAccessor;
    CoordinateFrame m_coordinateFrame;
};

}  // namespace ProjectIO
