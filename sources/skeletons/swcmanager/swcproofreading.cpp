// Proofreading of a traced skeleton: visiting the nodes of the contracted tree marks the
// segments above them as checked; the visits are kept in a small JSON file per project.
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/json.h>

#include "skeletons/swcmanager/swcmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

// The result is a bare file name that the callers resolve against the application data folder; an
// empty path means the name was refused, and they must test for it.
std::filesystem::path SWCManager::ProofreadingFile(const std::string& projectName) {
    // A name that is not one plain file name would reach outside the configuration folder.
    if (projectName.empty() || projectName.find_first_of("/\\") != std::string::npos || projectName == "." ||
        projectName == ".." || projectName.find('\0') != std::string::npos)
        return {};
    return projectName + "_proofread.json";
}

// Takes no lock itself, and the pointer goes stale when `m_graph.vertices` is replaced, so callers
// hold `m_graphMutex` for as long as they use it.
SWCP::Vertex* SWCManager::VertexById(int64_t id) {
    const auto it = m_indexOfId.find(id);
    return it == m_indexOfId.end() ? nullptr : &m_graph.vertices[size_t(it->second)];
}

// Returns the vertex it stopped on: the parent node, the dead end, or `n` at once when there is no
// parent node (-1). For the chain 1-2-3-4 with node 4, parent vertex 3 and parent node 1, it flags
// 4, 3 and 2 and returns 1, whose own flag it leaves alone.
int64_t SWCManager::WalkSegment(int64_t n, const ContractedNode& node, bool visited) {
    // From the node up to its parent node: each step goes to the first neighbour not yet
    // flagged so, or to the parent node itself.
    const int64_t g = node.parentNode;
    int64_t a = n;
    while (a != g && g != -1) {
        // The flag is set before the neighbours are searched; this keeps the walk from turning
        // back to where it came from.
        if (SWCP::Vertex* v = VertexById(a)) v->visited = visited;
        if (a == n) {
            // The first step uses the stored parent vertex, because the neighbours of `n` may also
            // include unflagged vertices on the far side, leading to its children.
            a = node.parentVertex;
            continue;
        }
        const auto adjacency = m_adjacency.find(a);
        int64_t next = a;
        if (adjacency != m_adjacency.end())
            for (int64_t m : adjacency->second) {
                const SWCP::Vertex* v = VertexById(m);
                // The parent node is matched by id as well, since an earlier visit may have
                // flagged it already and the flag test alone would pass it over.
                if ((v && v->visited != visited) || m == g) {
                    next = m;
                    break;
                }
            }
        if (next == a) break;
        a = next;
    }
    return a;
}

// Marks a node and the segment above it, then opens its children for visiting. An unknown id is
// ignored. A repeated visit does not raise the count but is entered in the history again.
void SWCManager::SetVisited(int64_t n) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    const auto found = m_contractedNodes.find(n);
    if (found == m_contractedNodes.end()) return;
    ContractedNode& node = found->second;
    if (!node.isVisited) ++m_visitedCount;
    node.isVisited = true;
    node.isReady = false;
    const int64_t stop = WalkSegment(n, node, true);
    // The walk leaves the parent node unflagged, so it is done here. For a node without a parent
    // the walk does nothing and returns `n`, so this line is what flags the root's vertex.
    if (SWCP::Vertex* v = VertexById(stop)) v->visited = true;
    for (auto& [id, child] : m_contractedNodes)
        if (child.parentNode == n && !child.isVisited) child.isReady = true;
    const auto adjacency = m_adjacency.find(n);
    // Three neighbours mean one way up and at least two onward, so a path is still open after
    // following one of them.
    if (adjacency != m_adjacency.end() && adjacency->second.size() >= 3) m_branchStack.push_back(n);
    m_visitHistory.push_back(n);
}

bool SWCManager::IsReady(int64_t n) const {
    const auto it = m_contractedNodes.find(n);
    return it != m_contractedNodes.end() && it->second.isReady;
}

// Overwrites the caller's `position` with its skeleton coordinates, in which the distances are
// measured, while the point returned is in world coordinates. Only contracted nodes are
// candidates, not all vertices. With none, the result holds the world position of the skeleton's
// origin.
SWCManager::NearestPoint SWCManager::GetNearestNode(glm::vec3& position) const {
    position = ToSkeleton(position);
    NearestPoint best;
    best.position = ToWorld(0.0, 0.0, 0.0);
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const auto& [id, node] : m_contractedNodes) {
        const auto it = m_indexOfId.find(id);
        if (it == m_indexOfId.end()) continue;
        const SWCP::Vertex& v = m_graph.vertices[size_t(it->second)];
        const float d = glm::distance(position, glm::vec3(float(v.x), float(v.y), float(v.z)));
        if (d < bestDistance) {
            bestDistance = d;
            best = {id, v.radius, ToWorld(v.x, v.y, v.z)};
        }
    }
    return best;
}

// The last node on the branch stack with an unvisited neighbour (it stays there); -1 when none.
int64_t SWCManager::NextOpenBranch() {
    // Branches with nothing left to visit are dropped for good, so later calls don't search them
    // again. A neighbour missing from the index doesn't count as open.
    while (!m_branchStack.empty()) {
        const int64_t b = m_branchStack.back();
        const auto adjacency = m_adjacency.find(b);
        if (adjacency != m_adjacency.end())
            for (int64_t m : adjacency->second) {
                const auto it = m_indexOfId.find(m);
                if (it != m_indexOfId.end() && !m_graph.vertices[size_t(it->second)].visited) return b;
            }
        m_branchStack.pop_back();
    }
    return -1;
}

glm::vec3 SWCManager::OpenBranchDirection(int64_t b, const glm::mat4& model) const {
    auto worldOf = [&](int64_t id) {
        const SWCP::Vertex& v = m_graph.vertices[size_t(m_indexOfId.at(id))];
        return glm::vec3(model * glm::vec4(float(v.x), float(v.y), float(v.z), 1.0f));
    };
    const auto adjacency = m_adjacency.find(b);
    // `worldOf` uses `at`, which throws for an unknown id, so `b` is checked here and each
    // neighbour in the loop.
    if (adjacency == m_adjacency.end() || !m_indexOfId.count(b)) return glm::vec3(0.0f);
    for (int64_t m : adjacency->second) {
        const auto it = m_indexOfId.find(m);
        if (it == m_indexOfId.end() || m_graph.vertices[size_t(it->second)].visited) continue;
        const glm::vec3 d = worldOf(m) - worldOf(b);
        const float length = glm::length(d);
        // Two vertices at the same place give no direction; the zero vector avoids a division by
        // zero and tells the caller to leave the rotation alone.
        return length > 0.0f ? d / length : glm::vec3(0.0f);
    }
    return glm::vec3(0.0f);
}

void SWCManager::TeleportToNextNode(ITransformation& transformation, const KZ::Camera& camera, const glm::vec3& target) {
    const int64_t b = NextOpenBranch();
    if (b == -1 || !m_indexOfId.count(b)) return;
    glm::vec3 d = OpenBranchDirection(b, transformation.GetModelMatrix() * m_transform);
    glm::vec3 u = camera.GetUp();
    if (d != glm::vec3(0.0f)) {
        const glm::quat q = RotationBetweenVectors(d, u);
        // Multiplying from the left applies the new turn after the existing rotation, which fits
        // because `d` was measured with the model matrix already applied.
        transformation.SetRotation(glm::mat4_cast(q) * transformation.GetRotation());
    }
    const SWCP::Vertex& v = m_graph.vertices[size_t(m_indexOfId.at(b))];
    // The model matrix is fetched again after the rotation was set; a point computed before it
    // would be where the vertex used to lie.
    const glm::vec3 p(transformation.GetModelMatrix() * m_transform * glm::vec4(float(v.x), float(v.y), float(v.z), 1.0f));
    // The model moves by the gap between target and vertex: on one axis, with the target at 2, the
    // vertex at 5 and the position at 10, it goes to 7. The last term then pushes it a quarter
    // unit along the view direction.
    transformation.SetPosition(target - p + transformation.GetPosition() + 0.25f * camera.GetDirection());
}

// The file is written only after `TakeBackLastVisit` has released the mutex, because
// `ProofreadingJSON` locks it again. True means the visit was taken back, even when the write
// failed.
bool SWCManager::UndoLastVisit(const std::string& projectName) {
    if (!TakeBackLastVisit()) return false;
    WriteJSON(projectName);
    return true;
}

bool SWCManager::TakeBackLastVisit() {
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        if (m_visitHistory.empty()) return false;
        const int64_t a = m_visitHistory.back();
        // A root cannot be taken back. All refusals come before the first change, so history and
        // flags are still intact on false.
        for (int64_t root : m_graph.rootIDs)
            if (root == a) return false;
        const auto found = m_contractedNodes.find(a);
        if (found == m_contractedNodes.end()) return false;
        m_visitHistory.pop_back();
        // Being on top of the stack, the node is the first one `NextOpenBranch` examines.
        m_branchStack.push_back(a);
        ContractedNode& node = found->second;
        node.isReady = true;
        if (node.isVisited) --m_visitedCount;
        node.isVisited = false;
        // The returned vertex is not used here, so the parent node keeps its flag: in the chain
        // 1-2-3-4, undoing 4 clears 4, 3 and 2 but not 1.
        WalkSegment(a, node, false);
        // Children that were opened by this visit must wait for their parent again.
        for (auto& [id, child] : m_contractedNodes)
            if (child.isReady && child.parentNode == a) child.isReady = false;
    }
    return true;
}

std::string SWCManager::ProofreadingJSON() const {
    Json::Value root(Json::objectValue);
    // Appending turns the null into an array. With no visits it stays null, which
    // `ApplyProofreadingJSON` accepts as an empty list.
    Json::Value list(Json::nullValue);
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        // Ids are written in the order of the container, not of the visits, so history and branch
        // stack follow that order after loading.
        for (const auto& [id, node] : m_contractedNodes) {
            if (!node.isVisited) continue;
            Json::Value entry(Json::objectValue);
            entry["id"] = Json::Int64(id);
            list.append(entry);
        }
    }
    root["visitedNodes"] = list;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return Json::writeString(builder, root);
}

// Adds the listed visits to those already made and clears none. The contracted nodes must exist
// beforehand, since `SetVisited` passes over ids it does not know, and the result is still true.
bool SWCManager::ApplyProofreadingJSON(const std::string& text) {
    KZ::JsonParseOptions options;
    options.allowComments = true;
    Json::Value root;
    std::string errors;
    if (!KZ::ParseJsonText(text, root, &errors, options) || !root.isObject()) {
        Print(LogWarning, "The proofreading file does not parse: %s", errors.c_str());
        return false;
    }
    const Json::Value& list = root["visitedNodes"];
    if (!list.isNull() && !list.isArray()) {
        Print(LogWarning, "The proofreading file's \"visitedNodes\" is not a list; nothing was loaded.");
        return false;
    }
    // Every entry is checked before the first visit, so a damaged file changes nothing.
    std::vector<int64_t> ids;
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
        const Json::Value& entry = list[i];
        const Json::Value id = entry.isObject() ? entry.get("id", Json::Value()) : Json::Value();
        // JsonCpp counts a real number without a fraction as an integer, so 7.0 is taken as 7,
        // while 7.5, "7" or a missing id is refused.
        if (!id.isInt64() || (id.isDouble() && !id.isIntegral())) {
            Print(LogWarning, "Entry %u of the proofreading file has no integer \"id\"; nothing was loaded.", unsigned(i));
            return false;
        }
        ids.push_back(id.asInt64());
    }
    if (!ids.empty()) Print(LogInfo, "loading: visitedNodes");
    // `SetVisited` locks the mutex for each id, so it must not be held here.
    for (int64_t id : ids) SetVisited(id);
    return true;
}

bool SWCManager::WriteJSON(const std::string& projectName) const {
    return WriteProofreadingText(projectName, ProofreadingJSON());
}

// Uses no member data, so the text can be prepared under the lock and written to disk without it.
bool SWCManager::WriteProofreadingText(const std::string& projectName, const std::string& text) {
    const std::filesystem::path name = ProofreadingFile(projectName);
    // An empty name is kept empty instead of being resolved, so that the test below still
    // recognises it.
    const std::filesystem::path path = name.empty() ? name : KZ::FileSystem::GetAbsolutePath(name, KZ::Location::LocalAppData);
    if (path.empty()) {
        Print(LogError, "No proofreading file can be written for the project \"%s\".\nFile:%s\nline:%d\n",
              projectName.c_str(), __FILE__, __LINE__);
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return KZ::FileSystem::WriteFileReplacing(path, text.data(), text.size());
}

// A refused name or a file that cannot be opened gives false without a message, whereas damaged
// content is logged.
bool SWCManager::ReadJSON(const std::string& projectName) {
    const std::filesystem::path name = ProofreadingFile(projectName);
    if (name.empty()) return false;
    std::ifstream in(KZ::FileSystem::GetAbsolutePath(name, KZ::Location::LocalAppData), std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    return ApplyProofreadingJSON(text.str());
}
