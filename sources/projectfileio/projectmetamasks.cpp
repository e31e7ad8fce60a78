// Region-of-interest mask rasters stored in the project database.
#include <string>

#include "projectfileio/projectmeta.h"

namespace ProjectIO {

namespace {
const std::string k_roiMaskKeyPrefix = "roiMask::";
}  // namespace

Raster ProjectMeta::GetMaskRaster(const std::string& experiment, const glm::ivec3& size, int id) {
    if (!SelectExperiment(experiment)) return Raster();
    const Raster stored = m_dbAccessor.ReadExperimentValue(k_roiMaskKeyPrefix + std::to_string(id), Raster());
    if (stored.GetSize() == glm::ivec3(0)) return stored;
    return stored.Resize(size, true);
}

bool ProjectMeta::SetMaskRaster(Raster raster, int id, const std::string& experiment, const glm::ivec3& size) {
    if (!SelectExperiment(experiment)) return false;
    return m_dbAccessor.WriteExperimentValue(k_roiMaskKeyPrefix + std::to_string(id), raster.Resize(size, false));
}

}  // namespace ProjectIO
