/*
 * Presents one project as a movable handle over a shared implementation, chosen at construction
 * for standard, Imaris or MouseLight data. Plain calls pass straight through QV_FORWARD, while the
 * members that add blocks or finish the files test the pointer first and return an error status
 * when it is empty. Close, FinishFiles and moving from a handle empty it, after which it counts as
 * closed. On top of the forwarding, some values are worked out here from the project's blocks or
 * its metadata database: the block hash, the creation time, the voxel unit, the copied shader
 * settings and the list of ROI ids.
 */
#include "projectfileio/project.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "kzframework/kzassert.h"
#include "kzframework/sha256.h"
#include "projectfileio/closedproject.h"
#include "projectfileio/dbvalues.h"
#include "projectfileio/projectimplimaris.h"
#include "projectfileio/projectimplmouselight.h"
#include "projectfileio/projectimplstandard.h"

namespace ProjectIO {

namespace {

// How long CreateBlockHash waits for the first block before it gives up.
constexpr std::chrono::milliseconds k_blockHashWait{10000};

// Settings kept per experiment carry its name in front: "palette" under the experiment "default"
// becomes "default::palette". The name is read from the accessor passed in, so two databases can
// yield different keys for the same setting.
std::string ExperimentKey(const DBAccessor& db, const char* key) { return db.GetCurrentExperiment() + "::" + key; }

// A closed handle takes no block and finishes nothing: a failure, where the forwarding
// default would be ok.
KZ::Status ClosedHandle(const char* member) {
    // The failure is logged as well as returned, so a caller that ignores the status still leaves
    // a trace.
    Detail::ReportClosedProject(member);
    return KZ::Status::InvalidArgument(std::string("Project::") + member + ": the project handle is closed");
}

}  // namespace

void Detail::ReportClosedProject(const char* member) {
    Print(LogError, "Project::%s: the project handle is closed (it has no project); nothing was done.", member);
}

Project::Project() : m_impl(ProjectImplStandard::Create()) {}

Project::Project(std::shared_ptr<ProjectImplInterface> impl) : m_impl(std::move(impl)) {}

// The source handle is left without an implementation, so it behaves as a closed one from here on.
Project::Project(Project&& other) noexcept : m_impl(std::move(other.m_impl)) {}

Project& Project::operator=(Project&& other) noexcept {
    // The project held until now is released without Terminate or FinishFiles being called here. A
    // caller that needs either must call Close or FinishFiles before assigning.
    if (this != &other) m_impl = std::move(other.m_impl);
    return *this;
}

void Project::SetLiveAcquisitionDirectory(const std::string& path) { QV_FORWARD(SetLiveAcquisitionDirectory(path)); }
std::string Project::GetLiveAcquisitionDirectory() { return QV_FORWARD(GetLiveAcquisitionDirectory()); }
void Project::SetLiveFilesPerImage(int count) { QV_FORWARD(SetLiveFilesPerImage(count)); }
int Project::GetLiveFilesPerImage() { return QV_FORWARD(GetLiveFilesPerImage()); }

Project Project::CreateImaris() { return Project(ProjectImplImaris::Create()); }

Project Project::CreateMouselight() { return Project(ProjectImplMouselight::Create()); }

Project Project::CreateTestProject() { return Project(); }

void Project::Close() {
    // Terminate comes before the release because other owners of the shared pointer may keep the
    // implementation alive; resetting alone would not stop it then. A second Close finds no
    // implementation and does nothing.
    if (m_impl) m_impl->Terminate();
    m_impl.reset();
}

// The pointer is tested first, so a closed handle gives false without the log line that
// FinishFiles would write.
bool Project::Finish() { return m_impl && FinishFiles().IsOk(); }

KZ::Status Project::FinishFiles() {
    if (!m_impl) return ClosedHandle("FinishFiles");
    KZ::Status finished = m_impl->FinishFiles();
    // The handle is emptied even when finishing failed, so the returned status is the one chance
    // to learn the reason: a second call reports only a closed handle.
    m_impl.reset();
    return finished;
}

// Tested by hand so that a closed handle answers Unknown, and does so without logging.
MetadataOrigin Project::GetMetadataOrigin() const { return m_impl ? m_impl->GetMetadataOrigin() : MetadataOrigin::Unknown; }

void Project::Wait() { QV_FORWARD(Wait()); }

// ---- block store -------------------------------------------------------------------------

void Project::Init(DataType dataType, Channels channels, glm::ivec3 blockSize, int frameCount, int pyramidHeight) {
    QV_FORWARD(Init(dataType, channels, blockSize, frameCount, pyramidHeight));
}

KZ::Status Project::AddBlock(const Raster& raster, int timepoint, int pyramidPath, MemoryReservation reservation,
                             bool addToCache) {
    if (!m_impl) return ClosedHandle("AddBlock");
    return m_impl->AddBlock(raster, timepoint, pyramidPath, reservation, addToCache);
}

KZ::Status Project::AddEncodedBlock(const std::vector<ByteRun>& payload, int timepoint, int pyramidPath,
                                    MemoryReservation reservation) {
    if (!m_impl) return ClosedHandle("AddEncodedBlock");
    return m_impl->AddEncodedBlock(payload, timepoint, pyramidPath, std::move(reservation));
}

KZ::Status Project::AddEncodedBlock(std::shared_ptr<unsigned char> payload, uint64_t bytes, int timepoint,
                                    int pyramidPath, MemoryReservation reservation) {
    // The payload becomes a single run. A null pointer gives a run of length 0 whatever `bytes`
    // says. The run holds the bare pointer, and this call's share in the buffer ends when it
    // returns.
    return AddEncodedBlock({{payload.get(), payload ? bytes : 0}}, timepoint, pyramidPath, std::move(reservation));
}

Raster Project::GetBlock(int timepoint, int pyramidPath, bool request) {
    // The predicate answers true each time, so a request made through this overload is never
    // reported as no longer wanted.
    return GetBlock(timepoint, pyramidPath, request, [] { return true; });
}

Raster Project::GetBlock(int timepoint, int pyramidPath, bool request, std::function<bool()> stillWanted) {
    return QV_FORWARD(GetBlock(timepoint, pyramidPath, request, std::move(stillWanted)));
}

BlockTicket Project::RequestBlock(int timepoint, int pyramidPath) {
    return RequestBlock(timepoint, pyramidPath, [] { return true; });
}

BlockTicket Project::RequestBlock(int timepoint, int pyramidPath, std::function<bool()> stillWanted) {
    return QV_FORWARD(RequestBlock(timepoint, pyramidPath, std::move(stillWanted)));
}

Raster Project::GetBlockSynchronous(int timepoint, int pyramidPath, MemoryReservation reservation, bool keepInCache) {
    return QV_FORWARD(GetBlockSynchronous(timepoint, pyramidPath, reservation, keepInCache));
}

// The timepoint is ignored: the answer depends on the pyramid path alone and is the same for every
// frame.
bool Project::DoesBlockExist(int, int pyramidPath) { return QV_FORWARD(DoesBlockExist(pyramidPath)); }
void Project::FinilizeConversion() { QV_FORWARD(FinalizeConversion()); }
ProjectStatus Project::GetStatus() const { return QV_FORWARD(GetStatus()); }
KZ::Status Project::GetOpenStatus() const { return QV_FORWARD(GetOpenStatus()); }
MemoryReserver Project::GetReserver() { return QV_FORWARD(GetReserver()); }
int Project::GetFrameCount() const { return QV_FORWARD(GetFrameCount()); }
int Project::GetPyramidHeight() const { return QV_FORWARD(GetPyramidHeight()); }
int Project::GetTreeK() const { return QV_FORWARD(GetTreeK()); }
glm::ivec3 Project::GetBlockSize() const { return QV_FORWARD(GetBlockSize()); }
std::string Project::GetProjectHash() const { return QV_FORWARD(GetProjectHash()); }
Channels Project::GetChannelCount() const { return QV_FORWARD(GetChannelCount()); }
DataType Project::GetDataType() const { return QV_FORWARD(GetDataType()); }
std::filesystem::path Project::GetPathToQvgFile() { return QV_FORWARD(GetPathToQvgFile()); }
uint64_t Project::GetCacheSize() { return QV_FORWARD(GetCacheSize()); }
uint64_t Project::GetMaxCacheSize() { return QV_FORWARD(GetMaxCacheSize()); }
void Project::SetMinCacheSize(uint64_t bytes) { QV_FORWARD(SetMinCacheSize(bytes)); }
void Project::SetMaxCacheSize(uint64_t bytes) { QV_FORWARD(SetMaxCacheSize(bytes)); }
glm::mat4 Project::GetSWCTransform() { return QV_FORWARD(GetSWCTransform()); }
glm::vec3 Project::GetVoxelSize() { return QV_FORWARD(GetVoxelSize()); }
DBAccessor Project::GetDBAccessor() { return QV_FORWARD(GetDBAccessor()); }

// ---- derived values ----------------------------------------------------------------------

glm::vec3 Project::GetProjectDimensions() { return QV_FORWARD(GetProjectDimensions(GetVoxelSize())); }

glm::ivec3 Project::GetProjectDimensionsInUnitVoxels() {
    // A voxel size of 1 on each axis makes the result count voxels instead of physical units. The
    // conversion to integers drops any fraction.
    return glm::ivec3(QV_FORWARD(GetProjectDimensions(glm::vec3(1.0f))));
}

void Project::CreateBlockHash() {
    // A block size of zero on all three axes means there is no block to hash, so the call returns
    // before requesting one and waiting for it.
    if (GetBlockSize() == glm::ivec3(0)) return;
    const BlockTicket ticket = RequestBlock(0, 0);
    // Blocks the calling thread for up to 10 seconds. On a timeout or a failed load no hash is
    // written and the project stays usable.
    const BlockTicket::State state = ticket.WaitFor(k_blockHashWait);
    if (state != BlockTicket::State::Ready) {
        // A ticket still pending after the wait has no reason of its own, so the timeout is worded
        // here; any other state that is not Ready supplies its reason.
        const std::string why = state == BlockTicket::State::Pending ? "did not arrive in time" : ticket.GetReason();
        Print(LogError, "The first block of project %s was not read (%s); no block hash stored.",
              QV_FORWARD(GetProjectName()).c_str(), why.c_str());
        return;
    }
    CreateBlockHash(ticket.GetRaster());
}

void Project::CreateBlockHash(const Raster& firstBlock) {
    if (!firstBlock.Valid() || GetBlockSize() == glm::ivec3(0)) return;
    // The digest covers the raster's raw bytes only, GetDataSize() of them from the start of the
    // buffer. Its dimensions and data type do not enter the hash, so equal bytes give equal hashes
    // whatever their shape.
    QV_FORWARD(SetBlockHash(sha256(firstBlock.GetBuffer().get(), firstBlock.GetDataSize())));
}

std::string Project::GetProjectCreationTime() {
    DBAccessor db = GetDBAccessor();
    // A database that is not open and one without a timestamp both give an empty string, so
    // callers cannot tell the two apart.
    if (!db.IsOpen()) return {};
    return db.ReadValue<std::string>("creationTimestamp", std::string());
}

void Project::SetProjectCreationTime() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The time is broken down as UTC, which the literal Z in the format promises; local time here
    // would make the stored text wrong. The text takes 20 characters for a four-digit year, well
    // within the buffer. Each call replaces the timestamp stored before.
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%TZ", &utc);
    GetDBAccessor().WriteValue<std::string>("creationTimestamp", text);
}

std::string Project::GetVoxelUnit() {
    const std::string unit = GetDBAccessor().ReadValue<std::string>("voxelUnit", "??");
    // The lone byte B5 is not valid UTF-8, so it is replaced by the two-byte Greek mu. This
    // happens on reading only; the stored value stays as it was. The escape ends before the m
    // because m is not a hexadecimal digit.
    if (unit == "\xB5m") return "\xCE\xBCm";  // Latin-1 micro sign, as older projects stored it
    return unit;
}

void Project::SetVoxelUnit(const std::string& unit) { GetDBAccessor().WriteValue("voxelUnit", unit); }

void Project::SetVoxelSize(const glm::vec3& voxelSize) { GetDBAccessor().WriteValue("voxelSize", voxelSize); }

void Project::CopyShaderSettingsFromProject(Project& source) {
    DBAccessor s = source.GetDBAccessor();
    DBAccessor d = GetDBAccessor();
    // Each key is built from its own database's current experiment, so the setting moves from the
    // source's experiment to the target's even when their names differ.
    d.PutString(ExperimentKey(d, "activeRenderer"), s.GetString(ExperimentKey(s, "activeRenderer")));
    std::string palette;
    int32_t paletteIndex = 0;
    // A missing value, or one shorter than 4 bytes, leaves the index at 0, and that 0 is still
    // written below, replacing whatever palette the target had. Longer values count by their first
    // 4 bytes, copied in the machine's byte order.
    if (s.Get(ExperimentKey(s, "palette"), palette) && palette.size() >= 4) std::memcpy(&paletteIndex, palette.data(), 4);
    d.WriteRaw(ExperimentKey(d, "palette"), paletteIndex);
    const std::string experiment = d.LoadCurrentExperiment();
    d.CopyPrefixFromDatabase("renders", experiment, s);
}

std::vector<int> Project::GetRoiIDList() {
    DBAccessor db = GetDBAccessor();
    std::vector<std::pair<std::string, RoiMeta>> records;
    // The closing "::" belongs to the prefix: it keeps out keys that merely begin with the same
    // letters, such as "roiMetaOld".
    db.ReadAllWithPrefix(db.GetCurrentExperiment() + "::" + "roiMeta::", records);
    std::vector<int> ids;
    ids.reserve(records.size());
    // The ids come from the records, not from their keys, and the database's key order need not
    // match their numeric order, hence the sort. Equal ids would all be kept.
    for (const auto& record : records) ids.push_back(record.second.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- metadata ------------------------------------------------------------------------------

void Project::DeleteExperiment(const std::string& experiment) { QV_FORWARD(DeleteExperiment(experiment)); }
void Project::AddExperiment(const std::string& experiment) { QV_FORWARD(AddExperiment(experiment)); }
void Project::SetExperiment(const std::string& experiment) { QV_FORWARD(SetExperiment(experiment)); }
bool Project::CopyAnnotations(const std::string& keyPrefix, const std::string& source, const std::string& target) {
    return QV_FORWARD(CopyAnnotations(keyPrefix, source, target));
}
bool Project::CopyExperiment(const std::string& source, const std::string& target) {
    return QV_FORWARD(CopyExperiment(source, target));
}
std::string Project::GetCurrentExperiment() { return QV_FORWARD(GetCurrentExperiment()); }
std::vector<glm::vec4> Project::GetCutplanes(const std::string& experiment) { return QV_FORWARD(GetCutplanes(experiment)); }
void Project::SetCoordinateFrame(const CoordinateFrame& frame) { QV_FORWARD(SetCoordinateFrame(frame)); }
bool Project::SetDVIDFields(const std::string& experiment, const std::string& server, const std::string& uuid,
                            const std::string& dataTypeName) {
    return QV_FORWARD(SetDVIDFields(experiment, server, uuid, dataTypeName));
}
std::string Project::GetDVIDServer(const std::string& experiment) { return QV_FORWARD(GetDVIDServer(experiment)); }
std::string Project::GetDVIDUUID(const std::string& experiment) { return QV_FORWARD(GetDVIDUUID(experiment)); }
std::string Project::GetDVIDDataTypeName(const std::string& experiment) {
    return QV_FORWARD(GetDVIDDataTypeName(experiment));
}
void Project::SetCitation(const std::string& citation) { QV_FORWARD(SetCitation(citation)); }
std::string Project::GetCitation() { return QV_FORWARD(GetCitation()); }
glm::vec3 Project::GetMinROIPoint(const std::string& experiment, int id) { return QV_FORWARD(GetMinROIPoint(experiment, id)); }
Raster Project::GetMaskRaster(const std::string& experiment, const glm::ivec3& size, int id) {
    return QV_FORWARD(GetMaskRaster(experiment, size, id));
}
bool Project::SetMaskRaster(Raster raster, int id, const std::string& experiment) {
    // The project's own block size goes along with the mask, so callers do not supply it and the
    // implementation gets it with each mask.
    return QV_FORWARD(SetMaskRaster(std::move(raster), id, experiment, GetBlockSize()));
}
glm::vec3 Project::GetMaxROIPoint(const std::string& experiment, int id) { return QV_FORWARD(GetMaxROIPoint(experiment, id)); }
void Project::SetAcquisitionCoordinate(const glm::vec3& coordinate) { QV_FORWARD(SetAcquisitionCoordinate(coordinate)); }
glm::vec3 Project::GetAcquisitionCoordinate() { return QV_FORWARD(GetAcquisitionCoordinate()); }
std::string Project::GetProjectName() { return QV_FORWARD(GetProjectName()); }
std::string Project::GetBlockHash() { return QV_FORWARD(GetBlockHash()); }
float Project::GetSampleWeight() { return QV_FORWARD(GetSampleWeight()); }
void Project::SetSampleWeight(float weight) { QV_FORWARD(SetSampleWeight(weight)); }
uint64_t Project::GetTotalGrayLevelEstimate(int channel) { return QV_FORWARD(GetTotalGrayLevelEstimate(channel)); }

}  // namespace ProjectIO
