/*
 * Keeps a project's small stored properties and switches between its experiments, all through the
 * one database accessor m_dbAccessor. Project-wide values are read and written directly by key.
 * Values of one experiment first pass through SelectExperiment, because the calls that read and
 * write them take no experiment name and work on the current one. Asking for one experiment's
 * value therefore also leaves that experiment current. The coordinate frame and the table of
 * annotation formats are members in memory, and nothing here stores them.
 */
#include "projectfileio/projectmeta.h"

#include "kzframework/kzassert.h"
#include "projectfileio/annotationservices.h"
#include "projectfileio/dbvalues.h"

namespace ProjectIO {

namespace {
// Project keys, shared by every experiment.
constexpr const char* k_citationKey = "citation";
constexpr const char* k_acquisitionCoordinateKey = "acquisitionCoordinate";
constexpr const char* k_liveDirectoryKey = "liveDirectory";
constexpr const char* k_liveFilesPerImageKey = "liveFilesPerImage";
constexpr const char* k_blockHashKey = "blockHash";
constexpr const char* k_sampleWeightKey = "sampleWeight";
constexpr const char* k_grayLevelKeyPrefix = "estimatedGrayLevelCh";
// Experiment keys.
constexpr const char* k_cutPlaneListKey = "cutPlaneList";
constexpr const char* k_dvidServerKey = "dvid_server";
constexpr const char* k_dvidUuidKey = "dvid_uuid";
constexpr const char* k_dvidDataTypeNameKey = "dvid_datatypename";
constexpr const char* k_roiMetaKeyPrefix = "roiMeta::";
}  // namespace

ProjectMeta::ProjectMeta() : m_annotationFormats(EmptyAnnotationFormats()) {}

ProjectMeta::~ProjectMeta() = default;

// Null is swapped for the empty table because the import and export methods dereference the
// pointer without a test. Another thread may be loading it meanwhile, so once the object is built
// the member is touched only through atomic_store and atomic_load.
void ProjectMeta::SetAnnotationFormats(std::shared_ptr<const AnnotationFormats> formats) {
    std::atomic_store(&m_annotationFormats, formats ? std::move(formats) : EmptyAnnotationFormats());
}

std::shared_ptr<const AnnotationFormats> ProjectMeta::GetAnnotationFormats() const {
    return std::atomic_load(&m_annotationFormats);
}

// The name is checked before it is made current, so a mistyped experiment leaves the earlier
// selection in place. The return after QVASSERT gives callers their failure value whenever the
// assertion hands control back.
bool ProjectMeta::SelectExperiment(const std::string& experiment) {
    if (m_dbAccessor.HasDirectory(experiment)) return m_dbAccessor.SetCurrentExperiment(experiment);
    QVASSERT(false, "Specified dbAccessor directory does not exist");
    return false;
}

void ProjectMeta::DeleteExperiment(const std::string& experiment) { m_dbAccessor.DeleteDirectory(experiment); }

void ProjectMeta::AddExperiment(const std::string& experiment) { m_dbAccessor.AddDirectory(experiment); }

// Unlike SelectExperiment, this neither looks whether the experiment is registered nor passes on
// the accessor's answer.
void ProjectMeta::SetExperiment(const std::string& experiment) { m_dbAccessor.SetCurrentExperiment(experiment); }

bool ProjectMeta::CopyAnnotations(const std::string& keyPrefix, const std::string& source, const std::string& target) {
    return m_dbAccessor.CopyExperimentPrefix(keyPrefix, source, target);
}

bool ProjectMeta::CopyExperiment(const std::string& source, const std::string& target) {
    // The separator belongs to both prefixes: copying "a" matches keys that begin with "a::" and
    // leaves those of an experiment "ab" alone.
    return m_dbAccessor.CopyPrefix(source + "::", target + "::");
}

std::string ProjectMeta::GetCurrentExperiment() { return m_dbAccessor.LoadCurrentExperiment(); }

std::vector<glm::vec4> ProjectMeta::GetCutplanes(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    return m_dbAccessor.ReadExperimentValue(k_cutPlaneListKey, std::vector<glm::vec4>());
}

// Imports and exports take the frame from this member when they build their request, so a new
// frame affects the operations that start after it.
void ProjectMeta::SetCoordinateFrame(const CoordinateFrame& frame) { m_coordinateFrame = frame; }

bool ProjectMeta::SetDVIDFields(const std::string& experiment, const std::string& server, const std::string& uuid,
                                const std::string& dataTypeName) {
    if (!SelectExperiment(experiment)) return false;
    // False when a record was not stored (a key past the database's limit, a failed write).
    const bool storedServer = m_dbAccessor.WriteExperimentValue(k_dvidServerKey, server);
    const bool storedUuid = m_dbAccessor.WriteExperimentValue(k_dvidUuidKey, uuid);
    // The write stands first in the condition so that it runs even when an earlier one failed; all
    // three records are attempted and one failure makes the answer false.
    return m_dbAccessor.WriteExperimentValue(k_dvidDataTypeNameKey, dataTypeName) && storedServer && storedUuid;
}

std::string ProjectMeta::GetDVIDServer(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    return m_dbAccessor.ReadExperimentValue(k_dvidServerKey, std::string());
}

std::string ProjectMeta::GetDVIDUUID(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    return m_dbAccessor.ReadExperimentValue(k_dvidUuidKey, std::string());
}

std::string ProjectMeta::GetDVIDDataTypeName(const std::string& experiment) {
    if (!SelectExperiment(experiment)) return {};
    return m_dbAccessor.ReadExperimentValue(k_dvidDataTypeNameKey, std::string());
}

void ProjectMeta::SetCitation(const std::string& citation) { m_dbAccessor.PutString(k_citationKey, citation); }

std::string ProjectMeta::GetCitation() { return m_dbAccessor.GetString(k_citationKey); }

glm::vec3 ProjectMeta::GetMinROIPoint(const std::string& experiment, int id) {
    if (!SelectExperiment(experiment)) return glm::vec3(0.0f);
    // Region 3 is read from "roiMeta::3". A region without a record gives the corner of a default
    // RoiMeta, while an unregistered experiment gives the zero vector above.
    return m_dbAccessor.ReadExperimentValue(k_roiMetaKeyPrefix + std::to_string(id), RoiMeta()).min;
}

glm::vec3 ProjectMeta::GetMaxROIPoint(const std::string& experiment, int id) {
    if (!SelectExperiment(experiment)) return glm::vec3(0.0f);
    return m_dbAccessor.ReadExperimentValue(k_roiMetaKeyPrefix + std::to_string(id), RoiMeta()).max;
}

void ProjectMeta::SetAcquisitionCoordinate(const glm::vec3& coordinate) {
    m_dbAccessor.WriteValue(k_acquisitionCoordinateKey, coordinate);
}

glm::vec3 ProjectMeta::GetAcquisitionCoordinate() {
    return m_dbAccessor.ReadValue(k_acquisitionCoordinateKey, glm::vec3(0.0f));
}

void ProjectMeta::SetLiveAcquisitionDirectory(const std::string& path) { m_dbAccessor.PutString(k_liveDirectoryKey, path); }

std::string ProjectMeta::GetLiveAcquisitionDirectory() { return m_dbAccessor.GetString(k_liveDirectoryKey); }

void ProjectMeta::SetLiveFilesPerImage(int count) {
    // The cast fixes the stored width at 32 bits, which GetLiveFilesPerImage relies on when it
    // reads the raw value back as int32_t.
    m_dbAccessor.WriteRaw(k_liveFilesPerImageKey, static_cast<int32_t>(count));
}

int ProjectMeta::GetLiveFilesPerImage() { return m_dbAccessor.ReadRaw(k_liveFilesPerImageKey, int32_t(0)); }

std::string ProjectMeta::GetBlockHash() { return m_dbAccessor.GetString(k_blockHashKey); }

void ProjectMeta::SetBlockHash(const std::string& hash) { m_dbAccessor.PutString(k_blockHashKey, hash); }

float ProjectMeta::GetSampleWeight() { return m_dbAccessor.ReadValue(k_sampleWeightKey, 0.0f); }

void ProjectMeta::SetSampleWeight(float weight) { m_dbAccessor.WriteValue(k_sampleWeightKey, weight); }

uint64_t ProjectMeta::GetTotalGrayLevelEstimate(int channel) {
    // Channels count from 0 in the call and from 1 in the key, so channel 0 reads
    // "estimatedGrayLevelCh1".
    return m_dbAccessor.ReadValue(k_grayLevelKeyPrefix + std::to_string(channel + 1), uint64_t(0));
}

}  // namespace ProjectIO
