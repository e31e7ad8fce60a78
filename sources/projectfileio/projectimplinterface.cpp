/*
 * Supplies the answers a project gives when its own kind does not override them, and the plumbing
 * for metadata and lifetime. Adopting code hands the object its own shared pointer through
 * SetPointer, and background tasks later call Lock to stay alive while they run.
 */
#include "projectfileio/projectimplinterface.h"

#include "kzframework/kzcommon.h"
#include "projectfileio/metadataarchive.h"
#include "kzframework/stringencoding.h"

namespace ProjectIO {

ProjectImplInterface::~ProjectImplInterface() = default;

Raster ProjectImplInterface::GetBlock(int timepoint, int pyramidPath, bool request) {
    return GetBlock(timepoint, pyramidPath, request, [] { return true; });
}

std::string ProjectImplInterface::GetProjectHash() { return {}; }

bool ProjectImplInterface::DoesBlockExist(int) { return true; }

KZ::Status ProjectImplInterface::GetOpenStatus() { return KZ::Status::Ok(); }

KZ::Status ProjectImplInterface::AddEncodedBlock(const std::vector<ByteRun>&, int, int, MemoryReservation) {
    return KZ::Status::NotSupported(GetPathToQvgFile().string() + ": this kind of project takes no encoded blocks");
}

// Reports success because this default tracks no writes; a store with something to lose overrides
// it.
KZ::Status ProjectImplInterface::FinishFiles() {
    Terminate();
    return KZ::Status::Ok();
}

glm::vec3 ProjectImplInterface::GetProjectDimensions(glm::vec3 voxelSize) {
    // A height of 3 with blocks 64 wide and voxels of 0.5 gives 8 * 64 * 0.5 = 256.
    const int n = ipow(2, GetPyramidHeight());
    const glm::ivec3 b = GetBlockSize();
    return glm::vec3(float(n * b.x) * voxelSize.x, float(n * b.y) * voxelSize.y, float(n * b.z) * voxelSize.z);
}

bool ProjectImplInterface::InitDB(const DBOpenOptions& options) {
    const MetadataArchive archive(std::filesystem::path(StringEncoding::WideToBytes(m_dbAccessor.GetPath())),
                                  std::filesystem::path(StringEncoding::WideToBytes(m_archivePath)));
    return archive.InitDB(m_dbAccessor, options);
}

// Held weakly, since a strong self reference would keep the project from ever being destroyed.
void ProjectImplInterface::SetPointer(const std::shared_ptr<ProjectImplInterface>& self) { m_self = self; }

std::shared_ptr<ProjectImplInterface> ProjectImplInterface::Lock() { return m_self.lock(); }

DBAccessor ProjectImplInterface::GetDBAccessor() { return m_dbAccessor; }

}  // namespace ProjectIO
