/*
 * Connects the counting points to a project and its session. Publishing goes out through the
 * multiplayer client, and reading back comes from the world state the session received. The
 * session is looked up through the link on each call, so a host that outlives it falls back to the
 * empty session. The placement helpers at the end give neutral values when there is no project or
 * transformation.
 */
#include "projects/projectcountinghost.h"

#include <cmath>

#include <glm/common.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "projects/projectsession.h"
#include "statesync/worldstate.h"

ProjectCountingHost::ProjectCountingHost(BaseProject& project)
    : m_project(&project), m_session(project.GetSessionLink()) {}

ProjectIO::WriteGuardAnswers ProjectCountingHost::GetWriteGuardAnswers() {
    return SessionWriteGuardAnswers(m_session);
}

ProjectIO::WriteGuardAnswers SessionWriteGuardAnswers(const BaseProject& project) {
    return SessionWriteGuardAnswers(project.GetSessionLink());
}

// Both a null link and a link whose pointer has been cleared lead to the empty session, so callers
// get a valid reference and test only the service they ask it for.
ProjectSession& LinkedSession(const SessionLink& link) {
    ProjectSession* session = link ? link->load() : nullptr;
    return session ? *session : ProjectSession::Empty();
}

ProjectIO::WriteGuardAnswers SessionWriteGuardAnswers(SessionLink link) {
    // Both answers are evaluated when asked, not here. The second captures the link by value, so
    // it stays usable after the host that made it is gone.
    return {[] { return ConfigManager::GetBoolVariable("demoMode"); },
            [link] {
                ProjectSession* session = link ? link->load() : nullptr;
                const MultiplayerClient* client = session ? session->GetMultiplayerClient() : nullptr;
                return client != nullptr && client->IsActiveState();
            }};
}

void ProjectCountingHost::PublishCountingPoints(const std::vector<ProjectIO::ColorPointRecord>& points,
                                                const std::map<int, int>& colorMap) {
    MultiplayerClient* client = LinkedSession(m_session).GetMultiplayerClient();
    if (!client) return;
    StateSync::CountingPointList list;
    list.reserve(points.size());
    for (const ProjectIO::ColorPointRecord& p : points) list.push_back({p.position, p.color, p.uniqueID});
    client->UpdateCountingPoints(list);
    client->UpdateCountingPointColorMap(std::map<int32_t, int32_t>(colorMap.begin(), colorMap.end()));
}

void ProjectCountingHost::PublishCountingPointUniqueID(int id) {
    if (MultiplayerClient* client = LinkedSession(m_session).GetMultiplayerClient()) client->UpdateCountingPointUniqueID(id);
}

// On false, shared is left unchanged. On true, the lists are replaced and the two flags carry the
// outcome of each section's read.
bool ProjectCountingHost::ReadAppliedCountingPoints(SharedCountingPoints& shared) {
    const StateSync::WorldState* world = LinkedSession(m_session).GetWorldState();
    if (!world || !world->GetReceived()) return false;
    // Sections that are empty, or shorter than their counts, leave the lists as they are.
    StateSync::CountingPointList list;
    shared.hasPoints = world->GetSections().Read(StateSync::CountingPoints, list);
    shared.points.clear();
    // Points come from peers, so a position with a NaN or infinite coordinate is dropped while the
    // rest of the list is kept.
    for (const StateSync::CountingPointEntry& p : list)
        if (std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z))
            shared.points.push_back({p.position, p.color, p.uniqueID});
    std::map<int32_t, int32_t> colorMap;
    shared.hasColorMap = world->GetSections().Read(StateSync::CountingPointColorMap, colorMap);
    shared.colorMap.clear();
    shared.colorMap.insert(colorMap.begin(), colorMap.end());
    shared.uniqueID = world->Read<int32_t>(StateSync::Global::k_countingPointUniqueID);
    return true;
}

CountProofreader* ProjectCountingHost::GetProofreader() { return m_project ? m_project->GetCountProofreader() : nullptr; }

CountingBox ProjectCountingHost::GetBoundingBox() {
    const ITransformation* transformation = m_project ? m_project->GetTransformation() : nullptr;
    if (!transformation) return {glm::vec3(0.0f), glm::vec3(0.0f)};
    const aabbf box = transformation->GetBoundingBox();
    // The corners are sorted per axis, so min is not above max even if the stored box is reversed
    // along an axis.
    return {glm::min(box.min, box.max), glm::max(box.min, box.max)};
}

float ProjectCountingHost::GetRoomToProjectScale() {
    return RoomToProjectScale(m_project ? m_project->GetTransformation() : nullptr);
}

float RoomToProjectScale(const ITransformation* transformation) {
    if (!transformation) return 1.0f;
    // The determinant is the volume factor, and its cube root the mean length factor: a uniform
    // scale of 2 gives 8, then 2, so the result is 0.5. The absolute value admits mirrored
    // placements, and a collapsed one with determinant 0 falls back to 1.
    const float scale = std::cbrt(std::abs(glm::determinant(glm::mat3(transformation->GetCorrectedTransform()))));
    return std::isfinite(scale) && scale > 0.0f ? 1.0f / scale : 1.0f;
}

void ProjectCountingHost::PushTextline(const std::string& line) { LinkedSession(m_session).PushTextline(line); }
