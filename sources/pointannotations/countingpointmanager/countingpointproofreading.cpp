// Temporary points, the proofreading operations and the per-frame update and drawing of the
// counting points.
#include <algorithm>
#include <cmath>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/countproofreader.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "pointannotations/countingpointmanager/countingpointkeys.h"

namespace {

using namespace CountingPointKeys;

// How long results stay up after StopProofreading sets the timer to 0. The timer's initial 31 lies
// beyond it, so nothing is shown before a first session ends.
constexpr float k_proofOutputSeconds = 30.0f;

// Points on the border count as inside. The corners must be ordered per axis, or nothing is
// inside.
bool Inside(const glm::vec3& p, const CountingBox& box) {
    return glm::all(glm::greaterThanEqual(p, box.first)) && glm::all(glm::lessThanEqual(p, box.second));
}

// Sorts each axis by itself: corners (5, 0, 2) and (1, 3, 2) become (1, 0, 2) and (5, 3, 2).
CountingBox Ordered(const CountingBox& box) { return {glm::min(box.first, box.second), glm::max(box.first, box.second)}; }

double Distance(const glm::vec3& a, const glm::vec3& b) {
    const glm::dvec3 d = glm::dvec3(a) - glm::dvec3(b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

// ---- temporary points ----------------------------------------------------------------------

void CountingPointManager::AddTempPoint(const glm::vec3& position) {
    // True reports an added point; EraseProofPoint passes false when a temporary point is taken
    // away again.
    if (CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr) proofreader->RecordAddition(true);
    m_tempPoints.push_back(position);
    m_showCount = true;
    m_menusDirty = {true, true};
}

void CountingPointManager::InsertTempPoints(const std::vector<glm::vec3>& points, const CountingBox& box) {
    // In a box from 0 to 10 a coordinate of 12 becomes 10 and one of -3 becomes 0. This relies on
    // box.first being the lower corner.
    for (const glm::vec3& p : points) m_tempPoints.push_back(glm::min(glm::max(p, box.first), box.second));
    m_showCount = true;
    m_menusDirty = {true, true};
}

void CountingPointManager::ClearTempPoints(bool commit) {
    if (commit) {
        // Read once for the whole list, since each call goes to the database.
        const glm::vec3 voxelSize = VoxelSize();
        for (const glm::vec3& p : m_tempPoints) {
            // Ids are handed out in list order: with a next id of 12, three points get 12, 13 and
            // 14, and 15 is stored as the next id after the loop.
            const int id = m_countUniqueID++;
            m_points.push_back({p, m_autoCountColor, id});
            ++m_countMap[m_autoCountColor];
            ++m_totalCount;
            if (FullWriteGuard()) WritePoint(m_points.back(), voxelSize);
        }
        const bool written = FullWriteGuard();
        if (written) WriteUniqueID();
        // Large lists are left out of a session's messages, unless the database did not take
        // the points either: then the shared lists are all that keeps them.
        if (m_points.size() < k_maxSyncedCommit || !written) Publish();
    } else {
        WriteVec3ListToDB(m_db, Key(k_lastTempPointsKey), m_tempPoints);
        // The copy must be taken before the list is emptied below; ChooseTempPointsList(false)
        // brings it back.
        m_lastTempPoints = m_tempPoints;
    }
    m_tempPoints.clear();
    // The lock covers only the flag, which SetDrawTempPoints may set from another thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drawTempPoints = false;
}

void CountingPointManager::ChooseTempPointsList(bool discard) {
    // Replaces the current list instead of adding to it, and must run before m_lastTempPoints is
    // cleared. Either choice can be made once, as the stored and the remembered list both go.
    if (!discard) m_tempPoints = m_lastTempPoints;
    m_db.Delete(k_lastTempPointsKey);
    m_drawLastTempPoints = false;
    m_lastTempPoints.clear();
}

void CountingPointManager::SetDrawTempPoints(bool draw) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drawTempPoints = draw;
}

bool CountingPointManager::GetDrawTempPoints() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawTempPoints;
}

void CountingPointManager::SetDrawLastTempPoints(bool show) {
    // Asking to show is not enough: an empty last list or the setting turned off keeps the flag
    // false.
    m_drawLastTempPoints = show && !m_lastTempPoints.empty() && ConfigManager::GetBoolVariable("showLastCountResult");
}

// ---- proofreading --------------------------------------------------------------------------

void CountingPointManager::SetupProofreading() {
    CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr;
    if (!proofreader) return;
    // The proofreader is emptied first, then given its bounds, then the points to split into
    // regions. Points of hidden colours or outside the box are left out.
    proofreader->Reset();
    const CountingBox box = m_host->GetIsRoiDrawn() ? m_host->GetRoi() : Ordered(m_host->GetBoundingBox());
    proofreader->SetBounds(box.first, box.second);
    std::vector<glm::vec3> positions;
    for (const ColorPoint& point : m_points)
        if (m_colorShown[point.color] && Inside(point.position, box)) positions.push_back(point.position);
    proofreader->SetupRegions(positions);
}

void CountingPointManager::StartProofreading() {
    // State 1 means proofreading is running; Update then holds back the results and DrawPoints
    // dims or hides what lies outside the current region.
    m_state = 1;
    if (CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr) proofreader->StartSession();
    m_drawTempPoints = true;
}

bool CountingPointManager::ResumeProofreading() {
    CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr;
    // Restoring comes before any assignment, so a failure leaves the manager's state as it was.
    if (!proofreader || !proofreader->RestoreSession()) return false;
    m_state = 1;
    m_drawTempPoints = true;
    return true;
}

void CountingPointManager::StopProofreading() {
    // The temporary points become counting points before the session is finished. ClearTempPoints,
    // unlike InsertPoint, does not delete the proofreading session, which is still needed below.
    ClearTempPoints(true);
    m_state = 0;
    CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr;
    if (proofreader) {
        // Has to precede the write, so that the stored session is the finished one.
        proofreader->FinishSession();
        if (FullWriteGuard()) WriteProofSessionToDB(m_db, Key(k_proofSessionKey), proofreader->GetSession());
    }
    m_menusDirty = {true, true};
    if (m_host) {
        if (m_host->GetIsRoiDrawn())
            m_host->SetShowRoi(true);
        else
            m_host->UncropVolume();
    }
    // Restarts the period in which Update prints the session's results.
    m_proofOutputTimer = 0.0f;
}

CountingPointManager::ProofPoint CountingPointManager::GetNearestProofPoint(const glm::vec3& position) const {
    double best = 1e12;
    ProofPoint result;
    for (const glm::vec3& p : m_tempPoints) {
        const double d = Distance(p, position);
        // The best distance carries over into the second loop and the test is strict, so a
        // temporary point wins over a counting point equally near. With both lists empty the
        // answer is id -2 at the origin.
        if (d < best) {
            best = d;
            result.position = p;
        }
    }
    for (const ColorPoint& point : m_points) {
        const double d = Distance(point.position, position);
        if (d < best) {
            best = d;
            result = {point.uniqueID, point.position};
        }
    }
    return result;
}

// The position is taken by value because it may come from the very list that is erased from.
bool CountingPointManager::EraseProofPoint(glm::vec3 position, int uniqueID) {
    CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr;
    // Compares coordinates exactly, so the position must be one taken from the list, such as
    // GetNearestProofPoint returns. A temporary point at that place is removed first, and uniqueID
    // is then not looked at.
    const auto temp = std::find(m_tempPoints.begin(), m_tempPoints.end(), position);
    if (temp != m_tempPoints.end()) {
        m_tempPoints.erase(temp);
        if (proofreader) proofreader->RecordAddition(false);
        return true;
    }
    if (proofreader) proofreader->RecordDeletion(true);
    for (auto it = m_points.begin(); it != m_points.end(); ++it) {
        if (it->uniqueID != uniqueID) continue;
        --m_countMap[it->color];
        m_points.erase(it);
        --m_totalCount;
        if (FullWriteGuard()) m_db.Delete("countingPoints::" + std::to_string(uniqueID));
        return true;
    }
    return false;
}

// By value for the same reason as in EraseProofPoint. If `from` is no temporary point, nothing is
// removed and `to` is still added, so the list grows by one. A moved point goes to the end of the
// list.
void CountingPointManager::MoveProofPoint(glm::vec3 from, glm::vec3 to) {
    const auto it = std::find(m_tempPoints.begin(), m_tempPoints.end(), from);
    if (it != m_tempPoints.end()) m_tempPoints.erase(it);
    m_tempPoints.push_back(to);
}

bool CountingPointManager::CreateMaskRasterWithPoints() {
    if (!m_host) return false;
    // Ordered first, because the strict comparisons below would reject every point if a corner
    // pair were swapped. Unlike Inside, they leave out points on the border: in a box from 0 to
    // 10, x = 10 is not passed on.
    const CountingBox roi = Ordered(m_host->GetRoi());
    std::vector<glm::vec3> inside;
    for (const ColorPoint& point : m_points)
        if (glm::all(glm::greaterThan(point.position, roi.first)) && glm::all(glm::lessThan(point.position, roi.second)))
            inside.push_back(point.position);
    return m_host->InjectPointsIntoMask(inside, roi);
}

// ---- per frame -----------------------------------------------------------------------------

void CountingPointManager::SyncCountingPoints() { Publish(); }

void CountingPointManager::Update(float dt, GeometryRenderer* renderer) {
    CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr;
    if (m_proofOutputTimer < k_proofOutputSeconds) m_proofOutputTimer += dt;
    // Results appear for the set time after a session, or for as long as m_showLastProofOutput is
    // set, but not during proofreading.
    if (m_state != 1 && (m_proofOutputTimer < k_proofOutputSeconds || m_showLastProofOutput) && proofreader && m_host)
        proofreader->PrintSessionResults(*m_host);
    // While the points are hidden, neither the shared lists are taken over nor anything drawn.
    if (!m_showCount) return;

    SharedCountingPoints shared;
    if (m_host && m_host->ReadAppliedCountingPoints(shared)) {
        if (shared.hasPoints) m_points = std::move(shared.points);
        // Merges by colour: a colour absent from the shared map keeps its local count. The total
        // is taken from the list instead.
        if (shared.hasColorMap)
            for (const auto& [color, count] : shared.colorMap) m_countMap[color] = count;
        m_totalCount = static_cast<int>(m_points.size());
        // The higher next id wins on both sides, so that new points do not reuse an id. With 12
        // here, a shared 15 is adopted, while a shared 9 is answered by publishing 12.
        if (shared.uniqueID > m_countUniqueID)
            m_countUniqueID = shared.uniqueID;
        else if (shared.uniqueID < m_countUniqueID)
            m_host->PublishCountingPointUniqueID(m_countUniqueID);
    }
    if (renderer) DrawPoints(*renderer);
}

void CountingPointManager::DrawPoints(GeometryRenderer& renderer) {
    // A multiplier of 2, the default radius 0.005 and a scale of 100 give a size of 1 project
    // unit.
    const float size = ConfigManager::GetFloatVariable("radiusMultiplier") * m_defaultPointRadius *
                       (m_host ? m_host->GetRoomToProjectScale() : 1.0f);
    const bool proofreading = m_state == 1;
    const bool showAll = ConfigManager::GetBoolVariable("showAllProofPoints");
    const bool roiShown = m_host && m_host->GetShowRoi();
    const CountingBox roi = m_host ? Ordered(m_host->GetRoi()) : CountingBox{};
    CountProofreader* proofreader = m_host ? m_host->GetProofreader() : nullptr;
    const CountingBox region = proofreading && proofreader ? proofreader->GetRegionBox() : CountingBox{};

    // Alpha 25 outside the current region while proofreading; false when the point is not drawn.
    auto place = [&](const glm::vec3& p, int& alpha) {
        // Outside proofreading all points count as inside, and the region box is not consulted.
        const bool inside = !proofreading || Inside(p, region);
        alpha = inside ? 255 : 25;
        // The region of interest overrules the rest: a point outside it is dropped even with
        // showAll set, unless m_showOutsideROI is on. Otherwise, while proofreading, a point
        // outside the region is drawn at alpha 25 with showAll and not at all without.
        if (roiShown && !m_showOutsideROI && !Inside(p, roi)) return false;
        return !proofreading || inside || showAll;
    };
    if (!m_points.empty()) {
        for (const ColorPoint& point : m_points) {
            int alpha = 255;
            const bool drawn = place(point.position, alpha);
            if (!m_colorShown[point.color] || !drawn) continue;
            renderer.AddVertex(point.position, size, glm::ivec4(GetColorByID(point.color), alpha));
        }
        renderer.EndPoints();
    }
    if (GetDrawTempPoints() && !m_tempPoints.empty()) {
        for (const glm::vec3& p : m_tempPoints) {
            int alpha = 255;
            if (!place(p, alpha)) continue;
            // While proofreading they take the automatic colour, the one ClearTempPoints(true)
            // will commit them in. Otherwise magenta sets them apart from the seven counting
            // colours.
            const glm::ivec4 colour = proofreading ? glm::ivec4(GetColorByID(m_autoCountColor), alpha) : glm::ivec4(255, 0, 255, 255);
            renderer.AddVertex(p, size, colour);
        }
        renderer.EndPoints();
    }
    if (m_drawLastTempPoints) {
        // The last list bypasses `place`, so neither the region of interest nor the proofreading
        // region filters or dims it.
        for (const glm::vec3& p : m_lastTempPoints) renderer.AddVertex(p, size, glm::ivec4(0, 255, 255, 255));
        renderer.EndPoints();
    }
}
