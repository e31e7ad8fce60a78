#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>

#include "pointannotations/measuringtoolmanager/measurementrecords.h"
#include "pointannotations/measuringtoolmanager/measurementkeys.h"

using namespace MeasurementKeys;

namespace {

// Counts and record numbers come from the database; a damaged one must not drive an endless
// walk or an allocation of its size.
constexpr int k_maxMeasurements = 1 << 20;

bool IsFinitePosition(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The number that follows `prefix` in `key` and the rest after its "::" ("" when none);
// false when the key does not continue with a positive number.
bool SplitNumber(const std::string& key, size_t prefixLength, int& number, std::string& rest) {
    size_t i = prefixLength;
    long long value = 0;
    while (i < key.size() && key[i] >= '0' && key[i] <= '9' && value <= k_maxMeasurements) value = value * 10 + (key[i++] - '0');
    if (i == prefixLength || value < 1 || value > k_maxMeasurements) return false;
    number = static_cast<int>(value);
    rest = key.compare(i, 2, "::") == 0 ? key.substr(i + 2) : key.substr(i);
    return true;
}

}  // namespace

MeasuringToolManager::MeasuringToolManager() = default;

MeasuringToolManager::~MeasuringToolManager() { ClearLabels(); }

float MeasuringToolManager::ComputeAngle(const glm::vec3& a, const glm::vec3& vertex, const glm::vec3& b) {
    const glm::vec3 u = b - vertex;
    const glm::vec3 w = a - vertex;
    const float lengths = glm::length(u) * glm::length(w);
    // Coincident points have no angle; 0 keeps NaN out of the records and the texts.
    if (!(lengths > 0.0f) || !std::isfinite(lengths)) return 0.0f;
    const float cosine = std::max(-1.0f, std::min(1.0f, glm::dot(u, w) / lengths));
    return std::acos(cosine) * 57.295784f;
}

void MeasuringToolManager::ForgetHovers() {
    m_hovered = {};
    m_isHovering = false;
}

bool MeasuringToolManager::FullWriteGuard() const {
    return ::FullWriteGuard(m_host ? m_host->GetWriteGuardAnswers() : ProjectIO::WriteGuardAnswers{});
}

glm::vec3 MeasuringToolManager::VoxelSize() const {
    const glm::vec3 size = ReadVec3FromDB(m_db, k_voxelSizeKey, glm::vec3(1.0f));
    // A stored size that would turn positions into infinities or NaN is not used.
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(size[a]) || size[a] == 0.0f) return glm::vec3(1.0f);
    return size;
}

void MeasuringToolManager::Publish() {
    if (!m_host) return;
    m_host->PublishAngleMeasurements(m_angleMeasurements);
    m_host->PublishLengthMeasurements(m_lengthMeasurements);
}

// ---- loading ------------------------------------------------------------------------------

void MeasuringToolManager::InjectDB(ProjectIO::DBAccessor db) {
    m_db = std::move(db);
    m_lengthMeasurements.clear();
    m_hoverGridStale = true;
    ClearLabels();
    m_hovered = {};
    m_isHovering = false;
    const glm::vec3 voxelSize = VoxelSize();
    LoadLengths(voxelSize);
    LoadAngles(voxelSize);
}

void MeasuringToolManager::LoadLengths(const glm::vec3& voxelSize) {
    const int count = std::min(ReadIntFromDB(m_db, k_measurementCountKey, 0), k_maxMeasurements);
    // Older anchors hold physical positions under "measurements::%d::%d": they move to the
    // current keys in voxel units.
    const std::string legacyPrefix = Key(m_db, k_legacyDistancePrefix);
    std::vector<std::pair<std::string, Anchor>> legacy;
    ReadAnchorsFromDB(m_db, legacyPrefix, legacy);
    for (auto& [key, anchor] : legacy) {
        int m = 0;
        std::string rest;
        if (!SplitNumber(key, legacyPrefix.size(), m, rest) || m > count) continue;
        anchor.position /= voxelSize;
        WriteAnchorToDB(m_db, Key(m_db, k_distancePrefix + std::to_string(m) + "::" + rest), anchor);
    }
    m_db.DeletePrefix(k_legacyDistancePrefix);

    // One pass over the records, grouped by measurement number.
    const std::string prefix = Key(m_db, k_distancePrefix);
    std::vector<std::pair<std::string, Anchor>> stored;
    ReadAnchorsFromDB(m_db, prefix, stored);
    std::map<int, std::map<std::string, Anchor>> groups;
    for (const auto& [key, anchor] : stored) {
        int m = 0;
        std::string rest;
        if (SplitNumber(key, prefix.size(), m, rest) && m <= count) groups[m][rest] = anchor;
    }
    m_lengthRecordsOutOfStep = false;
    for (const auto& [m, records] : groups) {
        // The anchors numbered 1 to the number of records; a missing number is the origin.
        std::vector<Anchor> anchors;
        for (size_t a = 1; a <= records.size(); ++a) {
            const auto found = records.find(std::to_string(a));
            Anchor anchor;
            if (found != records.end() && IsFinitePosition(found->second.position)) anchor.position = found->second.position * voxelSize;
            anchor.segmentLength = anchors.empty() ? 0.0f : glm::distance(anchors.back().position, anchor.position);
            anchor.totalLength = anchors.empty() ? 0.0f : anchors.back().totalLength + anchor.segmentLength;
            anchors.push_back(anchor);
        }
        // A measurement needs two anchors; a shorter one is neither loaded nor labelled.
        if (anchors.size() < 2) continue;
        m_lengthMeasurements.push_back(std::move(anchors));
        m_hoverGridStale = true;
        if (static_cast<int>(m_lengthMeasurements.size()) != m) m_lengthRecordsOutOfStep = true;
        MakeLoadedLabel(m, m_lengthMeasurements.back(), voxelSize);
    }
    if (static_cast<int>(m_lengthMeasurements.size()) != count) m_lengthRecordsOutOfStep = true;
}

void MeasuringToolManager::LoadAngles(const glm::vec3& voxelSize) {
    m_angleMeasurements.clear();
    m_hoverGridStale = true;
    const int count = std::min(ReadIntFromDB(m_db, k_angleCountKey, 0), k_maxMeasurements);
    const std::string legacyPrefix = Key(m_db, k_legacyAnglePrefix);
    std::vector<std::pair<std::string, AngleAnchor>> legacy;
    ReadAngleAnchorsFromDB(m_db, legacyPrefix, legacy);
    for (auto& [key, angle] : legacy) {
        int n = 0;
        std::string rest;
        if (!SplitNumber(key, legacyPrefix.size(), n, rest) || !rest.empty()) continue;
        angle.position /= voxelSize;
        angle.ref1 /= voxelSize;
        angle.ref2 /= voxelSize;
        WriteExperimentAngleAnchorToDB(m_db, k_anglePrefix + std::to_string(n), angle);
    }
    m_db.DeletePrefix(k_legacyAnglePrefix);

    const std::string prefix = Key(m_db, k_anglePrefix);
    std::vector<std::pair<std::string, AngleAnchor>> stored;
    ReadAngleAnchorsFromDB(m_db, prefix, stored);
    std::map<int, AngleAnchor> byNumber;
    for (const auto& [key, angle] : stored) {
        int n = 0;
        std::string rest;
        if (SplitNumber(key, prefix.size(), n, rest) && rest.empty() && n <= count) byNumber[n] = angle;
    }
    // Numbers without a record load as zero points, up to the highest stored number only: a
    // damaged count adds no empty angles beyond what is there.
    const int last = byNumber.empty() ? 0 : byNumber.rbegin()->first;
    for (int n = 1; n <= last; ++n) {
        const auto found = byNumber.find(n);
        AngleAnchor angle;
        if (found != byNumber.end() && IsFinitePosition(found->second.position) && IsFinitePosition(found->second.ref1) &&
            IsFinitePosition(found->second.ref2)) {
            angle.position = found->second.position * voxelSize;
            angle.ref1 = found->second.ref1 * voxelSize;
            angle.ref2 = found->second.ref2 * voxelSize;
        }
        angle.angle = ComputeAngle(angle.ref1, angle.position, angle.ref2);
        m_hoverGridStale = true;
        m_angleMeasurements.push_back(angle);
    }
}

// ---- adding and removing ------------------------------------------------------------------

void MeasuringToolManager::AppendLength(const std::vector<glm::vec3>& positions, const std::vector<float>& segmentLengths,
                                        bool write) {
    const int m = static_cast<int>(m_lengthMeasurements.size()) + 1;
    const glm::vec3 voxelSize = VoxelSize();
    std::vector<Anchor> anchors;
    float total = 0.0f;
    for (size_t i = 0; i < positions.size(); ++i) {
        Anchor anchor;
        anchor.position = positions[i];
        // A length the tool did not give is measured here.
        anchor.segmentLength = i < segmentLengths.size() ? segmentLengths[i]
                               : i == 0                  ? 0.0f
                                                         : glm::distance(positions[i - 1], positions[i]);
        total += anchor.segmentLength;
        anchor.totalLength = total;
        anchors.push_back(anchor);
        if (write) {
            Anchor stored = anchor;
            stored.position /= voxelSize;
            WriteAnchorToDB(m_db, Key(m_db, AnchorName(m, static_cast<int>(i + 1))), stored);
        }
    }
    m_lengthMeasurements.push_back(std::move(anchors));
    m_hoverGridStale = true;
    if (write) WriteIntToDB(m_db, k_measurementCountKey, m);
}

void MeasuringToolManager::AddLengthMeasurement(const std::vector<glm::vec3>& positions,
                                                const std::vector<float>& segmentLengths) {
    const bool write = FullWriteGuard();
    if (write && m_lengthRecordsOutOfStep) RewriteLengthRecords(true);
    AppendLength(positions, segmentLengths, write);
    if (m_host) m_host->PublishLengthMeasurements(m_lengthMeasurements);
}

void MeasuringToolManager::AppendAngle(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2, bool write) {
    m_angleMeasurements.push_back({vertex, ref1, ref2, ComputeAngle(ref1, vertex, ref2)});
    m_hoverGridStale = true;
    if (!write) return;
    const int n = static_cast<int>(m_angleMeasurements.size());
    const glm::vec3 v = VoxelSize();
    // The stored angle is the one of the stored (voxel) points.
    AngleAnchor stored{vertex / v, ref1 / v, ref2 / v, 0.0f};
    stored.angle = ComputeAngle(stored.ref1, stored.position, stored.ref2);
    WriteExperimentAngleAnchorToDB(m_db, k_anglePrefix + std::to_string(n), stored);
    WriteIntToDB(m_db, k_angleCountKey, n);
}

void MeasuringToolManager::AddAngleMeasurement(const glm::vec3& ref1, const glm::vec3& vertex, const glm::vec3& ref2) {
    AppendAngle(ref1, vertex, ref2, FullWriteGuard());
    if (m_host) m_host->PublishAngleMeasurements(m_angleMeasurements);
}

void MeasuringToolManager::RewriteLengthRecords(bool write) {
    if (write) {
        m_db.DeletePrefix(k_distancePrefix);
        WriteIntToDB(m_db, k_measurementCountKey, 0);
    }
    // Appended again in order: renumbered 1, 2, ... and the running totals recomputed.
    const std::vector<std::vector<Anchor>> lengths = std::move(m_lengthMeasurements);
    m_lengthMeasurements.clear();
    m_hoverGridStale = true;
    for (const std::vector<Anchor>& anchors : lengths) {
        std::vector<glm::vec3> positions;
        std::vector<float> segments;
        for (const Anchor& anchor : anchors) {
            positions.push_back(anchor.position);
            segments.push_back(anchor.segmentLength);
        }
        AppendLength(positions, segments, write);
    }
    if (write && m_lengthRecordsOutOfStep) {
        // The label records follow the new numbers too.
        m_db.DeletePrefix(k_labelPositionPrefix);
        RewriteLabelRecords(1);
        m_lengthRecordsOutOfStep = false;
    }
}

void MeasuringToolManager::RewriteAngleRecords(bool write) {
    if (write) {
        m_db.DeletePrefix(k_anglePrefix);
        WriteIntToDB(m_db, k_angleCountKey, 0);
    }
    const std::vector<AngleAnchor> angles = std::move(m_angleMeasurements);
    m_angleMeasurements.clear();
    m_hoverGridStale = true;
    for (const AngleAnchor& angle : angles) AppendAngle(angle.ref1, angle.position, angle.ref2, write);
}

void MeasuringToolManager::SaveMeasurements() {
    // Unstored (a session, a demonstration), the lists still get their totals and angles anew.
    const bool write = FullWriteGuard();
    RewriteLengthRecords(write);
    RewriteAngleRecords(write);
    Publish();
}

// Removals and clears write only outside sessions: a session's changes never delete the
// project's own records.
void MeasuringToolManager::RemoveLastLength() {
    ForgetHovers();
    const int n = static_cast<int>(m_lengthMeasurements.size());
    if (FullWriteGuard()) {
        if (m_lengthRecordsOutOfStep) RewriteLengthRecords(true);
        m_db.DeletePrefix(k_distancePrefix + std::to_string(n) + "::");
        WriteIntToDB(m_db, k_measurementCountKey, std::max(n - 1, 0));
        m_db.Delete(LabelName(n));
    }
    if (n == 0) return;
    m_lengthMeasurements.pop_back();
    m_hoverGridStale = true;
    // Handles run alongside the list from its start: the last one is the last measurement's
    // only when every measurement has one.
    if (static_cast<int>(m_labels.size()) >= n) {
        if (m_host) m_host->RemoveLabel(m_labels.back());
        m_labels.pop_back();
    }
}

void MeasuringToolManager::RemoveLastAngle() {
    ForgetHovers();
    const int n = static_cast<int>(m_angleMeasurements.size());
    if (FullWriteGuard()) {
        // The exact record: "angleMeasurements::1" must not take 10 to 19 with it.
        m_db.Delete(k_anglePrefix + std::to_string(n));
        WriteIntToDB(m_db, k_angleCountKey, std::max(n - 1, 0));
    }
    if (n > 0) m_angleMeasurements.pop_back();
    m_hoverGridStale = true;
}

void MeasuringToolManager::ClearLengths() {
    ForgetHovers();
    m_lengthMeasurements.clear();
    m_hoverGridStale = true;
    ClearLabels();
    if (!FullWriteGuard()) return;
    m_db.DeletePrefix(k_distancePrefix);
    WriteIntToDB(m_db, k_measurementCountKey, 0);
    m_db.DeletePrefix(k_labelPositionPrefix);
    m_lengthRecordsOutOfStep = false;
}

void MeasuringToolManager::ClearAngles() {
    ForgetHovers();
    m_angleMeasurements.clear();
    m_hoverGridStale = true;
    if (!FullWriteGuard()) return;
    m_db.DeletePrefix(k_anglePrefix);
    WriteIntToDB(m_db, k_angleCountKey, 0);
}

// ---- the shared state ----------------------------------------------------------------------

void MeasuringToolManager::FollowWorldState() {
    if (!m_host) return;
    std::vector<AngleAnchor> angles;
    std::vector<std::vector<Anchor>> lengths;
    if (m_isFollowingWorldState && m_host->ReadAppliedMeasurements(angles, lengths)) {
        ForgetHovers();
        // Peers' values are outside input: only finite points are kept.
        m_angleMeasurements.clear();
        m_hoverGridStale = true;
        for (const AngleAnchor& angle : angles)
            if (IsFinitePosition(angle.position) && IsFinitePosition(angle.ref1) && IsFinitePosition(angle.ref2)) m_angleMeasurements.push_back(angle);
        m_lengthMeasurements.clear();
        m_hoverGridStale = true;
        for (std::vector<Anchor>& anchors : lengths) {
            const bool finite = std::all_of(anchors.begin(), anchors.end(), [](const Anchor& a) {
                return IsFinitePosition(a.position) && std::isfinite(a.totalLength);
            });
            if (finite && !anchors.empty()) m_lengthMeasurements.push_back(std::move(anchors));
        }
        // No handles while the lists are the session's; once gone, nothing is rebuilt here.
        if (!m_labels.empty()) ClearLabels();
    }
    const int narration = m_host->GetNarrationPlayerState();
    const bool narrationActive = narration == 2 || narration == 3;
    const bool connected = m_host->GetMultiplayerState() == 2;
    // The project's own measurements come back when a session or a narration ends.
    if ((m_wasConnected && !connected) || (m_wasNarrationActive && !narrationActive)) InjectDB(m_db);
    m_wasConnected = connected;
    m_wasNarrationActive = narrationActive;
}
