// Opening an Imaris file in place, its virtual block tree and its block reads.
#include "projectfileio/projectimplimaris.h"

#include <system_error>

#include "voxels/hdf5reader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectio.h"
#include "taskmanager/serialtaskqueue.h"

namespace ProjectIO {

namespace {

// A thin stack whose coarsest level fits one block in depth is cut as a quadtree.
constexpr uint64_t k_quadtreeBlockBytes = uint64_t(256) << 20;

}  // namespace

// The 80 is the percentage of used plus available memory that the block cache may take;
// GetCacheSize applies it.
ProjectImplImaris::ProjectImplImaris() : ProjectImplInPlace(80) {}

std::shared_ptr<ProjectImplImaris> ProjectImplImaris::Create() { return Adopt(new ProjectImplImaris()); }

// Close has to run here, not just in the base destructor: a queued ReadTask uses m_reader, m_table
// and m_dataFile, which are gone by the time the base destructor runs. The base's own call then
// returns at once.
ProjectImplImaris::~ProjectImplImaris() { Close(); }

// The paths are set before the first check, so a caller can still open the metadata database after
// a false answer.
bool ProjectImplImaris::Open(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path absolute = KZ::FileSystem::GetAbsolutePath(folder, KZ::Location::WorkingDir);
    std::error_code error;
    if (absolute.empty()) absolute = std::filesystem::absolute(folder, error);
    m_projectName = name;
    m_projectFolder = StringEncoding::BytesToWide(absolute.native());
    m_dataFile = absolute / (name + ".ims");
    m_archivePath = StringEncoding::BytesToWide(MetadataArchive::ArchivePathFor(absolute, name).native());
    m_dbAccessor.SetPath(StringEncoding::BytesToWide(MetadataArchive::WorkingFolderFor(absolute, name).native()));

    if (!std::filesystem::is_regular_file(m_dataFile, error)) {
        Print(LogError, "The Imaris file %s does not exist; it cannot be opened.", m_dataFile.string().c_str());
        return false;
    }
    // The project refuses to open rather than show nothing; a reader that refused the file
    // has logged why already.
    KZ::Result<DataProvider> opened = OpenHDF5(m_dataFile.string());
    if (!opened) return false;
    m_reader = std::move(opened).Value();
    HDF5Reader* native = m_reader.GetNativeHDF5Reader();
    // Refusing a file with no resolution layer here means CreateIndex has at least one level to
    // work with after a successful open.
    if (!native || !native->IsOpen() || native->GetResolutionLayersCount() < 1) {
        Print(LogError, "The Imaris file %s is damaged or not in the Imaris layout; it cannot be opened.",
              m_dataFile.string().c_str());
        return false;
    }
    m_counts = native->GetCounts();
    return true;
}

// Derives the tree from the file's pyramid: the block is the full size halved once per extra
// level, rounding down each time, so the coarsest level is one block. With 2048 x 2048 x 100
// voxels, 4 levels and 2 bytes per voxel, C is 256 x 256 x 12. A full-depth block takes about 13
// MB and 100 * 100 is below 256 * 256, so K becomes 4, the block 256 x 256 x 100 and the extent
// 2048 x 2048 x 100. Without a reader the sizes are zero and K stays 8.
void ProjectImplImaris::CreateIndex() {
    const glm::ivec3 S = m_reader.Valid() ? m_reader.GetSize() : glm::ivec3(0);
    const int L = m_reader.Valid() ? m_reader.GetResolutionLayersCount() : 0;
    glm::ivec3 C = S;
    for (int l = 1; l < L; ++l) C /= 2;
    m_blockSize = C;
    m_K = 8;
    const uint64_t bytesPerVoxel = m_reader.Valid() ? m_reader.GetBytesPerVoxel() : 0;
    // The factors are widened before multiplying, since the byte count of a large stack overflows
    // an int.
    if (bytesPerVoxel * uint64_t(C.x) * uint64_t(C.y) * uint64_t(S.z) < k_quadtreeBlockBytes &&
        int64_t(S.z) * S.z < int64_t(C.x) * C.y) {
        m_K = 4;
        m_blockSize.z = S.z;
    }
    // The root, at depth 0, stands for the coarsest level, so L levels give a height of L - 1.
    m_height = L > 0 ? L - 1 : 0;
    const int n = 1 << m_height;
    m_extent = glm::ivec3(n * C.x, n * C.y, m_K == 4 ? S.z : n * C.z);
    m_blocksPerFrame = int(Index::BlockCountPerFrame(m_K, m_height));
    m_table.clear();
    FillTable(m_K, m_table, 0, 0, glm::ivec3(0), m_blocksPerFrame);
    const int frames = m_reader.Valid() ? m_reader.GetFrameCount() : 0;
    if (!BuildIndex(m_K, frames, m_height))
        Print(LogError, "The block tree of %s cannot be held; no block will be served.", m_dataFile.string().c_str());
}

// Callers test w, the depth: it is negative only for a path that is not in the table.
glm::ivec4 ProjectImplImaris::GetBlockPosition(int pyramidPath) const {
    const auto it = m_table.find(pyramidPath);
    return it == m_table.end() ? glm::ivec4(-1) : it->second;
}

void ProjectImplImaris::ScheduleRead(int timepoint, int pyramidPath, std::function<bool()> stillWanted) {
    // The task holds a strong reference, so the project outlives its queued reads. If that
    // reference is the last one, the deleter set by Adopt moves the destruction off the queue's
    // thread.
    std::shared_ptr<ProjectImplInterface> keep = Lock();
    m_queue->Add([this, keep, timepoint, pyramidPath, stillWanted = std::move(stillWanted)] {
        ReadTask(timepoint, pyramidPath, stillWanted);
    });
}

// Runs on the serial queue. Each way out goes through Publish or ClearPending; a plain return
// would leave the stamp at "load queued", and later requests would wait on a ticket that no read
// will settle.
void ProjectImplImaris::ReadTask(int timepoint, int pyramidPath, const std::function<bool()>& stillWanted) {
    if (m_terminating) return ClearPending(timepoint, pyramidPath, "the project is closing");
    // An empty predicate counts as "not wanted", because calling an empty std::function throws.
    if (!stillWanted || !stillWanted()) return ClearPending(timepoint, pyramidPath, "the load was no longer wanted");
    const glm::ivec4 p = GetBlockPosition(pyramidPath);
    // Tree depth and file level run in opposite directions: with a height of 3, depth 0 reads
    // level 3 (coarsest) and depth 3 reads level 0 (full resolution).
    const int level = m_height - p.w;
    QVASSERT(p.w >= 0 && level >= 0 && level < m_reader.GetResolutionLayersCount(), "Wrong resolution layer");
    if (p.w < 0) return ClearPending(timepoint, pyramidPath, "the block has no place in the file's pyramid");
    // The offset is in voxels of the level being read, so it is not scaled by depth: position (3,
    // 1, 0) with blocks of 256 x 256 x 100 starts at (768, 256, 0).
    const glm::ivec3 offset(p.x * m_blockSize.x, p.y * m_blockSize.y, p.z * m_blockSize.z);
    const uint64_t wanted = 2 * uint64_t(m_reader.GetDataSizeForBlock(m_blockSize));
    MemoryReservation reservation = GetReserver().MakeReservation(wanted);
    // An empty reservation means refusal only when bytes were asked for; a wanted size of zero
    // carries on.
    if (wanted > 0 && reservation.IsEmpty()) {
        // A block larger than the whole budget (a file whose coarsest level is huge) is not
        // read at all; it stays askable for when the budget grows.
        Print(LogError, "Block %d of time point %d of %s does not fit in the memory budget; it was not read.",
              pyramidPath, timepoint, m_dataFile.string().c_str());
        return ClearPending(timepoint, pyramidPath, "the memory budget refused the block");
    }
    Raster raster = m_reader.ReadBlockAtResolution(offset, m_blockSize, timepoint, level);
    if (!raster.Valid()) {
        Print(LogError, "Block %d of time point %d could not be read from %s.", pyramidPath, timepoint,
              m_dataFile.string().c_str());
        return ClearPending(timepoint, pyramidPath, "the block could not be read from the file");
    }
    // Attached before Publish, so that the raster placed in the cache carries its share of the
    // budget and gives it back on eviction.
    raster.AssignMemoryReservation(reservation);
    Publish(timepoint, pyramidPath, raster);
}

void ProjectImplImaris::SetExperiment(const std::string&) {
    if (!m_dbAccessor.IsOpen()) return;
    // Signed samples are served shifted, as a converted project stores them: say by how much.
    const int32_t valueOffset = m_reader.Valid() ? m_reader.GetValueOffset() : 0;
    // A missing key reads as 0, which differs from any offset that gets this far, so it is
    // written; an equal stored value causes no write.
    if (valueOffset != 0 && m_dbAccessor.ReadValue(k_valueOffsetKey, 0.0f) != float(valueOffset))
        m_dbAccessor.WriteValue(k_valueOffsetKey, float(valueOffset));
    const glm::vec3 stored = m_dbAccessor.ReadValue("voxelSize", glm::vec3(0.0f));
    // A zero vector stands for "none stored". Any other size is kept, and the unit is then left
    // alone too, because the two are seeded together.
    if (stored != glm::vec3(0.0f)) return;
    m_dbAccessor.WriteValue("voxelSize", GetVoxelSize());
    HDF5Reader* native = m_reader.Valid() ? m_reader.GetNativeHDF5Reader() : nullptr;
    m_dbAccessor.PutString("voxelUnit", native ? native->GetUnits() : std::string());
}

// These getters also answer without a valid reader: no frames, a single channel, UINT8 and a voxel
// size of 1.
int ProjectImplImaris::GetFrameCount() { return m_reader.Valid() ? m_reader.GetFrameCount() : 0; }
Channels ProjectImplImaris::GetChannelCount() {
    return m_reader.Valid() ? m_reader.GetChannelsCount() : SingleChannel;
}
DataType ProjectImplImaris::GetDataType() { return m_reader.Valid() ? m_reader.GetDataType() : UINT8; }
glm::vec3 ProjectImplImaris::GetVoxelSize() {
    return m_reader.Valid() ? m_reader.GetVoxelDimensions() : glm::vec3(1.0f);
}

// Replaces the base formula because a quadtree does not split depth. With a height of 3, blocks of
// 256 x 256 x 100 and voxels of 0.5 x 0.5 x 2, the result is 1024 x 1024 x 200; scaling z as well
// would give 1600.
glm::vec3 ProjectImplImaris::GetProjectDimensions(glm::vec3 voxelSize) {
    const float n = float(1 << m_height);
    const glm::vec3 b(m_blockSize);
    if (m_K == 4) return glm::vec3(n * b.x * voxelSize.x, n * b.y * voxelSize.y, b.z * voxelSize.z);
    return n * b * voxelSize;
}

std::vector<std::vector<glm::vec3>> ProjectImplImaris::GetCounts() { return m_counts; }

// Asks the reader on each call, while GetCounts returns the copy taken by Open.
SWCP::Graph ProjectImplImaris::GetSWCGraph() {
    HDF5Reader* native = m_reader.Valid() ? m_reader.GetNativeHDF5Reader() : nullptr;
    return native ? native->GetSWCGraph() : SWCP::Graph();
}

}  // namespace ProjectIO
