// Label handles of the length measurements, the hover query, moving a hovered point and
// deleting the hovered measurement.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "pointannotations/measuringtoolmanager/measurementkeys.h"
#include "pointannotations/measuringtoolmanager/measuringtoolmanager.h"

using namespace MeasurementKeys;

namespace {

// A handle sits this far from its point in the world's -z direction.
const glm::vec4 k_labelOffset(0.0f, 0.0f, -0.012f, 0.0f);
// World units, and exclusive: both hover searches start with this as the best distance and accept
// only something closer, so a point at exactly 0.01 is not hovered.
constexpr float k_hoverDistance = 0.01f;
// Angles' points in the hover grid: their owner has this bit set (lengths sort first).
constexpr uint32_t k_angleOwner = 0x40000000u;

// Maps a point, so w is 1 and the translation counts. k_labelOffset has w 0 instead, so a matrix
// turns and scales it without moving it.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

}  // namespace

// Returns null without a host, which both callers check before storing the handle. `world` is
// where the handle stands, `second` the same spot in project coordinates. The callback holds
// `this`, and the destructor takes the handles back from the host through ClearLabels.
std::shared_ptr<MeasurementLabel> MeasuringToolManager::MakeLabel(int index, const glm::vec3& world, const glm::vec3& second,
                                                                  const glm::vec3& voxelSize) {
    if (!m_host) return nullptr;
    // The position is stored when a grab ends, under the handle's number at that moment and
    // with the voxel size of the moment the handle was made; a session's drag stores nothing.
    return m_host->AddLabel(index, world, second, [this, voxelSize](const MeasurementLabel& label) {
        if (FullWriteGuard()) WriteVec3ToDB(m_db, Key(m_db, LabelName(label.GetIndex())), label.GetSecondPosition() / voxelSize);
    });
}

// Reads the stored position under the record's own number but numbers the handle by list place.
// With records 1 and 3 loaded and 2 too short, record 3 supplies the position of handle 2.
void MeasuringToolManager::MakeLoadedLabel(int recordNumber, const std::vector<Anchor>& anchors, const glm::vec3& voxelSize) {
    if (!m_host || anchors.empty()) return;
    // A zero fallback is still zero after scaling, so the test below also catches a handle that
    // has no record.
    glm::vec3 position = ReadVec3FromDB(m_db, Key(m_db, LabelName(recordNumber)), glm::vec3(0.0f)) * voxelSize;
    // (0, 0, 0) or a damaged value: no position was chosen, the handle goes beside the last anchor.
    if (position == glm::vec3(0.0f) || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        position = anchors.back().position + glm::vec3(m_host->GetInverseModelMatrix() * k_labelOffset);
    // The handle is numbered by its place in the list, the number the records get when saved.
    const int index = static_cast<int>(m_labels.size()) + 1;
    if (auto label = MakeLabel(index, Apply(m_host->GetModelMatrix(), position), position, voxelSize))
        m_labels.push_back(std::move(label));
}

// Call it after AddLengthMeasurement, since the handle belongs to the last measurement in the
// list.
void MeasuringToolManager::AddLabelPosition(const glm::vec3& position) {
    if (!m_host || m_host->IsMultiplayerActive()) return;
    // Keeps handle i beside measurement i. Three measurements with two handles get handle 3; a
    // repeated call, an empty list or an earlier measurement without a handle adds nothing.
    if (m_labels.size() + 1 != m_lengthMeasurements.size()) return;
    const glm::vec3 world = Apply(m_host->GetModelMatrix(), position) + glm::vec3(k_labelOffset);
    // Mapping the offset position back gives the project coordinates that are stored, so the
    // record does not depend on how the model is placed now.
    const glm::vec3 second = Apply(m_host->GetInverseModelMatrix(), world);
    const glm::vec3 voxelSize = VoxelSize();
    const int index = static_cast<int>(m_lengthMeasurements.size());
    auto label = MakeLabel(index, world, second, voxelSize);
    if (!label) return;
    m_labels.push_back(std::move(label));
    // The handle's callback writes only after a grab, so a handle that is never moved needs its
    // first record here.
    if (FullWriteGuard()) WriteVec3ToDB(m_db, Key(m_db, LabelName(index)), second / voxelSize);
}

// Removes handles only. Their stored positions stay, so a reload can bring them back; ClearLengths
// deletes the records itself.
void MeasuringToolManager::ClearLabels() {
    if (m_host)
        for (const auto& label : m_labels) m_host->RemoveLabel(label);
    m_labels.clear();
}

// Has no write guard and deletes nothing: callers check the guard and remove outdated numbers
// first.
void MeasuringToolManager::RewriteLabelRecords(int firstNumber) {
    const glm::vec3 voxelSize = VoxelSize();
    // Record numbers start at 1 and indices at 0: firstNumber 3 starts at k = 2, and anything
    // below 1 starts at the first handle.
    for (size_t k = size_t(std::max(firstNumber, 1) - 1); k < m_labels.size(); ++k)
        WriteVec3ToDB(m_db, Key(m_db, LabelName(static_cast<int>(k + 1))), m_labels[k]->GetSecondPosition() / voxelSize);
}

// True means the search was carried out, even if `found` still has kind 0. The caller passes a
// fresh `found`, because the tie test reads its kind. The grid holds project coordinates, so
// moving the model alone does not make it stale.
bool MeasuringToolManager::FindHoveredThroughGrid(const glm::vec3& pointer, const glm::mat4& model,
                                                  HoveredMeasurement& found) {
    // The world sphere of the hover reach, pulled back into project space, lies within the
    // largest stretch of the inverse mapping; its Frobenius norm bounds that stretch.
    const glm::mat3 linear(model);
    // Written as a negation so that a NaN determinant is rejected as well as a near-zero one.
    if (!(std::fabs(glm::determinant(linear)) > 1e-30f)) return false;
    const glm::mat3 inverse = glm::inverse(linear);
    float norm2 = 0.0f;
    for (int c = 0; c < 3; ++c) norm2 += glm::dot(inverse[c], inverse[c]);
    // A uniform model scale of 0.5 has an inverse with 2 on the diagonal: norm2 is 12 and reach
    // about 0.035, where 0.02 would do. The surplus candidates fall out at the world distance
    // test.
    const float reach = k_hoverDistance * std::sqrt(norm2);
    const glm::vec3 centre = inverse * (pointer - glm::vec3(model[3]));
    if (!std::isfinite(reach) || !std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z))
        return false;
    // Cells are built at twice the reach, so modest zooming reuses the grid. Built for reach 0.02
    // with cells of 0.04, it serves until the reach passes 0.04 or drops below 0.005.
    if (m_hoverGridStale || reach > m_hoverGrid.GetCellSize() || reach < m_hoverGrid.GetCellSize() / 8.0f) {
        m_hoverGrid.Reset(2.0f * reach);
        for (size_t m = 0; m < m_lengthMeasurements.size(); ++m)
            for (size_t a = 0; a < m_lengthMeasurements[m].size(); ++a)
                m_hoverGrid.Add(m_lengthMeasurements[m][a].position, uint32_t(m), uint32_t(a));
        for (size_t n = 0; n < m_angleMeasurements.size(); ++n) {
            const AngleAnchor& angle = m_angleMeasurements[n];
            // Angle 3 becomes owner 0x40000003, which is above the length indices, so a length
            // wins a tie.
            const uint32_t owner = uint32_t(n) | k_angleOwner;
            m_hoverGrid.Add(angle.position, owner, 0);
            m_hoverGrid.Add(angle.ref1, owner, 1);
            m_hoverGrid.Add(angle.ref2, owner, 2);
        }
        m_hoverGrid.Build();
        m_hoverGridStale = false;
    }
    // As the walk over every point would choose: the strictly nearest in the world, and among
    // equal distances the first in list order (lengths before angles).
    float best = k_hoverDistance;
    uint64_t bestOrder = ~uint64_t(0);
    m_hoverGrid.ForEachWithin(centre, reach, [&](const PointGrid::Entry& e) {
        const float d = glm::distance(pointer, Apply(model, e.position));
        const uint64_t order = (uint64_t(e.owner) << 32) | e.part;
        // The grid need not visit points in list order, so ties are settled by owner, then part.
        // The kind test keeps a point at exactly k_hoverDistance from tying with the starting
        // value.
        if (d < best || (d == best && order < bestOrder && found.kind != 0)) {
            best = d;
            bestOrder = order;
            if (e.owner & k_angleOwner)
                found = {2, static_cast<int>(e.owner & ~k_angleOwner), -1, static_cast<int>(e.part) + 1};
            else
                found = {1, static_cast<int>(e.owner), static_cast<int>(e.part), 0};
        }
    });
    return true;
}

// Stores the result in the hand's slot and returns a reference to that slot, so the next query for
// this hand or a ForgetHovers changes what the caller sees.
const MeasuringToolManager::HoveredMeasurement& MeasuringToolManager::GetHoveredMeasurement(const glm::vec3& pointer,
                                                                                           bool hand) {
    const glm::mat4 model = m_host ? m_host->GetModelMatrix() : glm::mat4(1.0f);
    HoveredMeasurement found;
    if (!FindHoveredThroughGrid(pointer, model, found)) {
        found = {};
        float best = k_hoverDistance;
        // Strictly closer only: among equal distances the first candidate stays.
        for (size_t m = 0; m < m_lengthMeasurements.size(); ++m)
            for (size_t a = 0; a < m_lengthMeasurements[m].size(); ++a) {
                const float d = glm::distance(pointer, Apply(model, m_lengthMeasurements[m][a].position));
                if (d < best) {
                    best = d;
                    found = {1, static_cast<int>(m), static_cast<int>(a), 0};
                }
            }
        for (size_t n = 0; n < m_angleMeasurements.size(); ++n) {
            const AngleAnchor& angle = m_angleMeasurements[n];
            const glm::vec3 points[3] = {angle.position, angle.ref1, angle.ref2};
            for (int p = 0; p < 3; ++p) {
                const float d = glm::distance(pointer, Apply(model, points[p]));
                if (d < best) {
                    best = d;
                    found = {2, static_cast<int>(n), -1, p + 1};
                }
            }
        }
    }
    HoveredMeasurement& record = m_hovered[hand ? 1 : 0];
    record = found;
    // Covers both hands: one hand finding nothing does not end the other's hover.
    m_isHovering = std::any_of(m_hovered.begin(), m_hovered.end(),
                               [](const HoveredMeasurement& h) { return h.kind != 0 || h.pointIndex != 0; });
    return record;
}

void MeasuringToolManager::ClearHoveredMeasurement(bool hand) { m_hovered[hand ? 1 : 0] = {}; }

// Changes the lists only; nothing is stored or published until SaveMeasurements. The hover record
// stays, so repeated calls drag the same point.
void MeasuringToolManager::MoveHoveredPoint(bool hand, const glm::vec3& position) {
    const HoveredMeasurement& r = m_hovered[hand ? 1 : 0];
    if (r.kind == 1 && r.measurement >= 0 && size_t(r.measurement) < m_lengthMeasurements.size()) {
        std::vector<Anchor>& anchors = m_lengthMeasurements[size_t(r.measurement)];
        if (r.anchor < 0 || size_t(r.anchor) >= anchors.size()) return;
        anchors[size_t(r.anchor)].position = position;
        m_hoverGridStale = true;
        // One moved anchor changes two segments and the later totals. With anchors at x = 0, 3, 7,
        // moving the middle one to 5 gives segments 0, 5, 2 and totals 0, 5, 7.
        for (size_t i = 0; i < anchors.size(); ++i) {
            anchors[i].segmentLength = i == 0 ? 0.0f : glm::distance(anchors[i - 1].position, anchors[i].position);
            anchors[i].totalLength = i == 0 ? 0.0f : anchors[i - 1].totalLength + anchors[i].segmentLength;
        }
    } else if (r.kind == 2 && r.measurement >= 0 && size_t(r.measurement) < m_angleMeasurements.size()) {
        AngleAnchor& angle = m_angleMeasurements[size_t(r.measurement)];
        if (r.pointIndex == 1) angle.position = position;
        else if (r.pointIndex == 2) angle.ref1 = position;
        else if (r.pointIndex == 3) angle.ref2 = position;
        else return;
        angle.angle = ComputeAngle(angle.ref1, angle.position, angle.ref2);
        m_hoverGridStale = true;
    }
}

void MeasuringToolManager::DeleteHoveredMeasurement(bool hand) {
    // A copy, because ForgetHovers resets the slot before the indices are used.
    const HoveredMeasurement r = m_hovered[hand ? 1 : 0];
    if (r.kind != 0) ForgetHovers();
    if (r.kind == 1 && r.measurement >= 0 && size_t(r.measurement) < m_lengthMeasurements.size()) {
        m_lengthMeasurements.erase(m_lengthMeasurements.begin() + r.measurement);
        m_hoverGridStale = true;
        const size_t j = size_t(r.measurement) + 1;
        // Handles may be fewer than measurements; one without a handle leaves handles and label
        // records untouched here.
        if (j <= m_labels.size()) {
            if (m_host) m_host->RemoveLabel(m_labels[j - 1]);
            m_labels.erase(m_labels.begin() + static_cast<std::ptrdiff_t>(j - 1));
            // A later grab stores under the handle's current number, so the handles that moved up
            // must take their new ones.
            for (size_t k = 0; k < m_labels.size(); ++k) m_labels[k]->SetIndex(static_cast<int>(k + 1));
            if (FullWriteGuard()) {
                // Deleting measurement 2 of five with handles leaves four: records 2 to 5 go, then
                // 2 to 4 are rewritten, so no record 5 is left behind.
                for (size_t number = j; number <= m_labels.size() + 1; ++number) m_db.Delete(LabelName(static_cast<int>(number)));
                RewriteLabelRecords(static_cast<int>(j));
            }
        }
        // Renumbers the stored measurements and publishes both lists; when the guard refuses
        // writing, it still publishes.
        SaveMeasurements();
    } else if (r.kind == 2 && r.measurement >= 0 && size_t(r.measurement) < m_angleMeasurements.size()) {
        m_angleMeasurements.erase(m_angleMeasurements.begin() + r.measurement);
        m_hoverGridStale = true;
        SaveMeasurements();
    }
}
