/*
 * Keeps a project's surface meshes from pending name to loaded mesh, and works out where they lie,
 * in which order they draw and which one a ray hits. Names are announced first, AddMesh appends
 * the finished mesh and OnMeshLoaded ends the wait for it. New meshes form the tail of the list,
 * counted by m_newMeshCount, until they are kept or discarded; Update sorts only the part before
 * them. The mutex is a plain, non-recursive one, so session and manager calls are made while it is
 * not held.
 */
#include "meshes/meshset/meshset.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/surfacemesh.h"
#include "regions/roimanager/roimanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "kzframework/kzconstants.h"

namespace {

// The placeholder boxes are this user's alone: their runs are shared with nobody.
class UnsharedRuns : public LineRunSync {
public:
    void EndLines() override {}
};

}  // namespace

MeshSession& MeshSession::None() {
    static EmptyMeshSession s_none;
    return s_none;
}

MeshSet::MeshSet(bool attached, MeshSession* session) : m_session(session), m_attached(attached) {}

MeshSet::~MeshSet() = default;

// Callers need no test for a missing session, but the empty one returns null managers, so those
// pointers still need one.
MeshSession& MeshSet::Session() const { return m_session ? *m_session : MeshSession::None(); }

// ---- meshes and loading ---------------------------------------------------------------------

void MeshSet::AddMesh(const MeshPtr& mesh) {
    if (!mesh) return;
    if (MeshManager* manager = Session().GetMeshManager()) {
        mesh->SetColor(manager->GetMeshColor(mesh) / 255.0f);
        mesh->SetOpacity(manager->GetMeshOpacity(mesh));
        mesh->SetTagNames(manager->GetMeshSpecificTags(mesh));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshes.push_back(mesh);
    // With a name already in the set both meshes stay in the list, while the index, and so
    // FindMesh, leads to the later one.
    m_meshIndex[mesh->GetName()] = mesh;
}

void MeshSet::AddPendingMesh(const std::string& name, const aabbf& box) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingBoxes[name] = box;
    m_pendingNames.push_back(name);
}

void MeshSet::AddPendingMeshName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingNames.push_back(name);
}

void MeshSet::SetPendingMeshes(const std::vector<std::pair<std::string, aabbf>>& entries) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [key, box] : entries) {
        const std::string name = MeshRecords::NameFromKey(key);
        m_pendingBoxes[name] = box;
        m_pendingNames.push_back(name);
    }
}

// Drops every occurrence of the name and stops there while others are pending. The last call
// copies the list and takes the resend flag under the lock, then works on the copies unlocked, so
// that a callback into the set cannot deadlock.
void MeshSet::OnMeshLoaded(const std::string& name, bool isNew) {
    std::vector<MeshPtr> meshes;
    bool resend = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingNames.erase(std::remove(m_pendingNames.begin(), m_pendingNames.end(), name), m_pendingNames.end());
        if (isNew) ++m_newMeshCount;
        if (!m_pendingNames.empty()) return;
        meshes = m_meshes;
        resend = m_resendTransforms;
        m_resendTransforms = false;
    }
    MeshManager* manager = Session().GetMeshManager();
    for (const MeshPtr& mesh : meshes) {
        if (manager) mesh->SetOpacity(manager->GetMeshOpacity(mesh));
        if (resend) Session().PublishMeshTransform(mesh->GetName(), mesh->GetTransform());
    }
}

void MeshSet::RemoveMesh(const std::string& name) {
    if (name.empty()) return;
    auto it = std::find_if(m_meshes.begin(), m_meshes.end(), [&](const MeshPtr& m) { return m->GetName() == name; });
    if (it == m_meshes.end()) return;
    // Update takes identity for a name without a shared matrix, so publishing identity puts the
    // shared value back to that default.
    Session().PublishMeshTransform(name, glm::mat4(1.0f));
    if (m_reviewMesh == *it) m_reviewMesh = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshIndex.erase(name);
    m_meshes.erase(it);
}

void MeshSet::DiscardNewMeshes() {
    MeshManager* manager = Session().GetMeshManager();
    if (manager) manager->AddPendingTasks(1);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // New meshes are the last entries: with five meshes and a count of 2, the fifth and the
        // fourth go. An index entry is erased only if it points to this very mesh, not to another
        // of the same name.
        while (m_newMeshCount > 0 && !m_meshes.empty()) {
            const MeshPtr last = m_meshes.back();
            last->SetNew(false);
            const auto indexed = m_meshIndex.find(last->GetName());
            if (indexed != m_meshIndex.end() && indexed->second == last) m_meshIndex.erase(indexed);
            m_meshes.pop_back();
            --m_newMeshCount;
        }
        m_newMeshCount = 0;
    }
    if (manager) {
        manager->AddPendingTasks(-1);
        manager->ClearNewMeshColors();
    }
}

void MeshSet::KeepNewMesh() {
    // Moves the start of the new tail by one: with five meshes, two of them new, Update then sorts
    // four instead of three.
    if (m_newMeshCount > 0) --m_newMeshCount;
}

std::vector<std::string> MeshSet::GetPendingMeshNames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingNames;
}

std::map<std::string, aabbf> MeshSet::GetPendingBoundingBoxes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingBoxes;
}

std::vector<MeshSet::MeshPtr> MeshSet::GetMeshesCopy() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_meshes;
}

std::map<std::string, aabbf> MeshSet::GetMeshBoundingBoxes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<std::string, aabbf> boxes = m_pendingBoxes;
    for (const MeshPtr& mesh : m_meshes) {
        const glm::vec3 c = mesh->GetBoxCenter(), h = mesh->GetBoxHalfExtent();
        // emplace leaves an existing entry alone, so a box announced while the mesh was pending
        // wins over the loaded mesh's own.
        boxes.emplace(mesh->GetName(), aabbf{c - h, c + h});
    }
    return boxes;
}

std::vector<std::string> MeshSet::GetMeshNames() const {
    std::vector<std::string> names;
    names.reserve(m_meshes.size());
    for (const MeshPtr& mesh : m_meshes) names.push_back(mesh->GetName());
    return names;
}

MeshSet::MeshPtr MeshSet::FindMesh(const std::string& name) const {
    const auto it = m_meshIndex.find(name);
    return it == m_meshIndex.end() ? nullptr : it->second;
}

std::map<std::string, MeshSet::MeshPtr> MeshSet::GetMeshesByName() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_meshIndex;
}

bool MeshSet::HasMeshes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_meshes.empty() || !m_pendingNames.empty();
}

MeshSet::MeshPtr MeshSet::GetFirstHighlightedMesh() const {
    for (const MeshPtr& mesh : m_meshes)
        if (mesh->IsHighlighted()) return mesh;
    return nullptr;
}

void MeshSet::RefreshOpacities() {
    MeshManager* manager = Session().GetMeshManager();
    if (!manager) return;
    for (const MeshPtr& mesh : m_meshes) mesh->SetOpacity(manager->GetMeshOpacity(mesh));
}

// ---- transforms -----------------------------------------------------------------------------

void MeshSet::SetTransform(const glm::mat4& transform) {
    m_transform = transform;
    m_transformDirty = true;
    if (MeshManager* manager = Session().GetMeshManager()) manager->SaveMeshSetTransform(transform);
}

glm::mat4 MeshSet::GetWorldMatrix() const { return Session().GetProjectMatrix() * m_transform * m_localMatrix; }

// Read from right to left: local matrix, the mesh's own transform, the set's, then the project's.
// With an identity mesh transform this equals GetWorldMatrix.
glm::mat4 MeshSet::GetMeshWorldMatrix(const SurfaceMesh& mesh) const {
    return Session().GetProjectMatrix() * m_transform * mesh.GetTransform() * m_localMatrix;
}

void MeshSet::SaveMeshTransform(const glm::mat4& transform, const std::string& name) {
    if (MeshManager* manager = Session().GetMeshManager()) manager->SaveMeshTransform(transform, name);
}

void MeshSet::SendMeshTransforms() {
    for (const MeshPtr& mesh : m_meshes) Session().PublishMeshTransform(mesh->GetName(), mesh->GetTransform());
    std::lock_guard<std::mutex> lock(m_mutex);
    // Meshes still loading are missing from the loop above, so the flag makes OnMeshLoaded send
    // all transforms again after the last one arrives.
    if (!m_pendingNames.empty()) m_resendTransforms = true;
}

// ---- cut planes -----------------------------------------------------------------------------

void MeshSet::SetCutPlane(const glm::vec4& plane, int index) {
    if (index < 0 || index >= k_cutPlaneCount) return;
    const glm::mat4 toMeshSet = glm::inverse(GetSetMatrix());
    // The plane is (n, w) with n of unit length, and -w * n is then a point on it: (0, 1, 0, -2)
    // gives (0, 2, 0). The point is moved with a last component of 1, the normal with 0 so that
    // translation leaves it alone.
    const glm::vec3 n(plane);
    const glm::vec4 m = toMeshSet * glm::vec4(n, 0.0f);
    m_cutPlanePoints[size_t(index)] = toMeshSet * glm::vec4(-plane.w * n, 1.0f);
    const float length = glm::length(m);
    // Scale in the matrix changes the length, hence the division. A zero normal stays zero instead
    // of becoming NaN, and IsKept then keeps every point for that plane.
    m_cutPlaneNormals[size_t(index)] = length > 0.0f ? m / length : glm::vec4(0.0f);
}

// IsKept loops up to this count, so the clamp keeps it inside the plane arrays.
void MeshSet::SetCutPlaneCount(int count) { m_cutPlaneCount = std::clamp(count, 0, int(k_cutPlaneCount)); }

// A point must lie on the normal's side of each active plane; one exactly on a plane is kept.
bool MeshSet::IsKept(const glm::vec3& point) const {
    for (int i = 0; i < m_cutPlaneCount; ++i)
        if (glm::dot(point - glm::vec3(m_cutPlanePoints[size_t(i)]), glm::vec3(m_cutPlaneNormals[size_t(i)])) < 0.0f)
            return false;
    return true;
}

// ---- per frame --------------------------------------------------------------------------------

bool MeshSet::DrawsBefore(const SurfaceMesh& a, const SurfaceMesh& b) {
    // Opaque meshes come before translucent ones, and opacity must be exactly 1 to count as
    // opaque. Within either group the farther mesh comes first, which blending needs for the
    // translucent ones. The sort in Update relies on this being a strict order, which NaN
    // distances would break.
    const bool opaqueA = a.GetOpacity() == 1.0f, opaqueB = b.GetOpacity() == 1.0f;
    if (opaqueA != opaqueB) return opaqueA;
    return opaqueA ? a.GetCenterDistance() > b.GetCenterDistance() : a.GetBoxDistance() > b.GetBoxDistance();
}

void MeshSet::Update(GeometryRenderer* renderer, const glm::vec3& viewpoint, float seconds) {
    MeshSession& session = Session();
    std::map<std::string, glm::mat4> shared;
    session.ReadSharedMeshTransforms(shared);
    const bool following = session.IsFollowingSharedMeshes();
    for (const MeshPtr& mesh : m_meshes) {
        mesh->UpdateDistances(viewpoint);
        const auto found = shared.find(mesh->GetName());
        // While following, a mesh without a shared matrix goes back to identity; it does not keep
        // its last transform.
        const glm::mat4 target = found == shared.end() ? glm::mat4(1.0f) : found->second;
        bool finite = true;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) finite = finite && std::isfinite(target[c][r]);
        // A peer's matrix with NaN or infinity is ignored.
        if (following && finite && target != mesh->GetTransform()) mesh->SetTransform(target);
    }
    // The time is a running sum, so a single NaN or infinite frame time would spoil it for good.
    if (m_reviewMode && m_reviewTag && std::isfinite(seconds) && seconds > 0.0f) m_reviewTag->reviewTime += seconds;
    // The mesh under review gathers the time spent on it, stored with its grade.
    if (m_reviewMode && m_reviewMesh && std::isfinite(seconds) && seconds > 0.0f)
        m_reviewMesh->SetReviewTime(m_reviewMesh->GetReviewTime() + seconds);
    if (renderer) {
        UnsharedRuns runs;
        const glm::mat4 placement = GetSetMatrix();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& name : m_pendingNames) {
            const auto box = m_pendingBoxes.find(name);
            if (box != m_pendingBoxes.end())
                renderer->DrawBox(runs, box->second.min, box->second.max, placement, -1.0f, 0.002f, glm::ivec4(158, 43, 17, 255));
        }
    }
    // Guards the subtraction below: a count of 5 with 3 meshes would put the end of the sorted
    // part before the beginning. Counting the flagged meshes gives at most the list's size.
    if (m_newMeshCount > m_meshes.size())
        m_newMeshCount = uint64_t(std::count_if(m_meshes.begin(), m_meshes.end(), [](const MeshPtr& m) { return m->IsNew(); }));
    const auto sortedEnd = m_meshes.end() - std::ptrdiff_t(m_newMeshCount);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new tail is left out because DiscardNewMeshes takes meshes from the back. A stable sort
    // keeps equally distant meshes from swapping places between frames. Positions in the list do
    // not outlast this call.
    std::stable_sort(m_meshes.begin(), sortedEnd, [](const MeshPtr& a, const MeshPtr& b) { return DrawsBefore(*a, *b); });
}

// ---- queries ----------------------------------------------------------------------------------

bool MeshSet::HasReviewTag(const SurfaceMesh& mesh) const {
    if (!m_reviewTag) return false;
    for (const std::shared_ptr<MeshTag>& tag : mesh.GetTags())
        if (tag == m_reviewTag || (tag && tag->name == m_reviewTag->name)) return true;
    return false;
}

MeshPickResult MeshSet::PickMesh(const glm::vec3& origin, const glm::vec3& direction) const {
    MeshPickResult best{FLT_MAX, nullptr};
    const glm::mat4 local = m_localMatrix, inverseLocal = glm::inverse(m_localMatrix);
    for (const MeshPtr& mesh : m_meshes) {
        // The mesh under review takes markers by the laser, tagged or not.
        if (m_reviewMode && mesh != m_reviewMesh && !HasReviewTag(*mesh)) continue;
        if (mesh->GetOpacity() == 0.0f || !mesh->IsVisible()) continue;
        const glm::mat4 toVertex = glm::inverse(GetMeshWorldMatrix(*mesh));
        const glm::vec3 o = glm::vec3(toVertex * glm::vec4(origin, 1.0f));
        // The direction is not normalised, so t means the same for every mesh. At scale 2 the
        // direction becomes half as long and the hit lies at half the distance, which leaves t
        // unchanged and comparable with best.distance.
        const glm::vec3 d = glm::vec3(toVertex * glm::vec4(direction, 0.0f));
        const float t = mesh->IntersectRay(o, d);
        // Written as a negation so that a NaN distance is rejected as well.
        if (!(t < best.distance)) continue;
        // This product equals the inverse of GetWorldMatrix times the mesh's world matrix, with
        // the project and set parts cancelled out. The hit is thus tested where it lies after the
        // mesh's own transform.
        const glm::vec3 hit = glm::vec3(inverseLocal * mesh->GetTransform() * local * glm::vec4(o + t * d, 1.0f));
        if (!IsKept(hit)) continue;
        best = {t, mesh};
    }
    return best;
}

aabbf MeshSet::GetMeshBounds() const {
    aabbf box{glm::vec3(1.0e12f), glm::vec3(-1.0e24f)};
    // Pulls the origin into the box, so an empty set gives a box of zero size there instead of the
    // inverted start values.
    box.min = glm::min(box.min, glm::vec3(0.0f));
    box.max = glm::max(box.max, glm::vec3(0.0f));
    for (const MeshPtr& mesh : m_meshes) {
        const glm::mat4 b = m_transform * mesh->GetTransform() * m_localMatrix;
        const glm::vec3 c = glm::vec3(b * glm::vec4(mesh->GetBoxCenter(), 1.0f));
        const glm::vec3 h = mesh->GetBoxHalfExtent();
        // Radius of a sphere around the turned box. The half diagonal is at most the square root
        // of 3, about 1.732, times the longest half edge while the axes stay perpendicular. Half
        // edges 1, 2 and 3 give 5.199 against a diagonal of 3.742.
        const float r = 1.733f * std::max({glm::length(glm::vec3(b * glm::vec4(h.x, 0, 0, 0))),
                                           glm::length(glm::vec3(b * glm::vec4(0, h.y, 0, 0))),
                                           glm::length(glm::vec3(b * glm::vec4(0, 0, h.z, 0)))});
        box.min = glm::min(box.min, c - r);
        box.max = glm::max(box.max, c + r);
    }
    return box;
}

void MeshSet::ClipToROI() {
    glm::vec3 a(0.0f), b(0.0f);
    const ROIManager* roi = Session().GetROIManager();
    const bool shown = roi && roi->GetShowRoi();
    if (shown) {
        a = roi->GetMin();
        b = roi->GetMax();
    }
    const bool clip = shown && !(a == glm::vec3(0.0f) && b == glm::vec3(0.0f));
    const glm::mat4 toMeshSet = glm::inverse(GetSetMatrix());
    const glm::vec3 ma = glm::vec3(toMeshSet * glm::vec4(a, 1.0f)), mb = glm::vec3(toMeshSet * glm::vec4(b, 1.0f));
    for (const MeshPtr& mesh : m_meshes) {
        // Shown again first, so meshes hidden by an earlier region come back when it moves or is
        // switched off.
        mesh->SetVisible(true);
        if (clip && mesh->IsOutsideBox(ma, mb)) mesh->SetVisible(false);
    }
}

// ---- review -----------------------------------------------------------------------------------

void MeshSet::SetReviewMode(bool on) {
    if (!Session().HasOpenedProject()) return;
    m_reviewMode = on;
    // A mesh already under review (chosen from the review list or the host) stays.
    if (on && !m_reviewMesh) {
        MeshPtr last;
        // Starts with the unreviewed mesh whose name sorts last, whereas NextReviewMesh takes the
        // first.
        for (const MeshPtr& mesh : GetMeshesCopy())
            if (mesh->GetReviewGrade() == SurfaceMesh::Unreviewed && (!last || mesh->GetName() > last->GetName()))
                last = mesh;
        if (last) SetReviewMesh(last);
    }
    MeshManager* manager = Session().GetMeshManager();
    if (!manager) return;
    // There is no break, so the last tag with state 0 in the order of GetTags ends up chosen; with
    // none, the present tag stays. This also runs when review mode is switched off.
    for (const auto& [name, tag] : manager->GetTags())
        if (tag && tag->reviewState == 0 && tag != m_reviewTag) m_reviewTag = tag;
}

void MeshSet::SetReviewGrade(int grade) {
    if (m_reviewMesh) m_reviewMesh->SetReviewGrade(grade);
}

bool MeshSet::NextReviewMesh() {
    MeshPtr first;
    // The present mesh is passed over even if still unreviewed. Names compare as text, so "m10"
    // comes before "m2". If no other is left, the review mesh stays as it was.
    for (const MeshPtr& mesh : GetMeshesCopy())
        if (mesh != m_reviewMesh && mesh->GetReviewGrade() == SurfaceMesh::Unreviewed &&
            (!first || mesh->GetName() < first->GetName()))
            first = mesh;
    if (!first) return false;
    SetReviewMesh(first);
    return true;
}

bool MeshSet::NextReviewTag() {
    if (!Session().HasOpenedProject()) return false;
    MeshManager* manager = Session().GetMeshManager();
    if (!manager) return false;
    for (const auto& [name, tag] : manager->GetTags()) {
        if (tag && tag->reviewState == 0 && tag != m_reviewTag) {
            m_reviewTag = tag;
            return true;
        }
    }
    return false;
}

void MeshSet::SetReviewTagState(int32_t state) {
    // A state other than 0 takes the tag out of the choice in NextReviewTag and SetReviewMode,
    // which look for 0.
    if (m_reviewTag && !m_reviewTag->name.empty()) m_reviewTag->reviewState = state;
}

// Derives the colour from the name alone with a 64-bit FNV-1a hash, so a name gets the same colour
// each time and nothing is stored. Only the low 32 bits are used, and as a signed index they can
// be negative.
glm::vec3 MeshSet::ReviewColor(const std::string& name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return GetIndexedColor(int32_t(uint32_t(hash))) / 255.0f;
}
