/*
 * Carries arrow and box decorations between their manager and the multiplayer session. Outgoing
 * lists go whole to the client, if there is one. Incoming lists are taken from the world state and
 * filtered before the manager sees them. The session is reached through its link on every call.
 */
#include "projects/projectdecorationhost.h"

#include <cmath>

#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "projects/projectcountinghost.h"
#include "statesync/worldstate.h"

namespace {

bool Finite(const glm::vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Every float tested here must be finite; one bad value rejects the whole record, not just that
// field.
bool Usable(const ProjectIO::ArrowRecord& x) {
    return Finite(x.a) && Finite(x.b) && std::isfinite(x.aRadius) && std::isfinite(x.bRadius) &&
           std::isfinite(x.threshold_along.x) && std::isfinite(x.threshold_along.y);
}

bool Usable(const ProjectIO::BoxRecord& x) { return Finite(x.min) && Finite(x.max) && std::isfinite(x.edgeRadius); }

// A section's list as far as its own bytes hold it (a stated count beyond them is refused);
// an empty section is the empty list. Elements with values that are not finite are dropped.
template <typename T>
bool ReadSection(const StateSync::SectionTable& sections, int section, std::vector<T>& list) {
    list.clear();
    if (sections.IsEmpty(section)) return true;
    // Reading into a separate vector keeps a refused section from leaving partial content in the
    // caller's list, which is then empty with a false result.
    std::vector<T> read;
    if (!sections.Read(section, read)) return false;
    for (T& x : read) {
        // Selection is not taken over from the peer: each record arrives unselected.
        x.isSelected = false;
        if (Usable(x)) list.push_back(x);
    }
    return true;
}

}  // namespace

ProjectDecorationHost::ProjectDecorationHost(BaseProject& project) : m_session(project.GetSessionLink()) {}

ProjectIO::WriteGuardAnswers ProjectDecorationHost::GetWriteGuardAnswers() { return SessionWriteGuardAnswers(m_session); }

void ProjectDecorationHost::PublishArrows(const std::vector<ProjectIO::ArrowRecord>& arrows) {
    if (MultiplayerClient* client = LinkedSession(m_session).GetMultiplayerClient()) client->UpdateArrowDecorations(arrows);
}

void ProjectDecorationHost::PublishBoxes(const std::vector<ProjectIO::BoxRecord>& boxes) {
    if (MultiplayerClient* client = LinkedSession(m_session).GetMultiplayerClient()) client->UpdateBoxDecorations(boxes);
}

// The flags are written only when the result is true. A true flag with an empty list means there
// are no decorations to keep, while a false flag means the section could not be read.
bool ProjectDecorationHost::ReadAppliedDecorations(std::vector<ProjectIO::ArrowRecord>& arrows, bool& hasArrows,
                                                   std::vector<ProjectIO::BoxRecord>& boxes, bool& hasBoxes) {
    const StateSync::WorldState* world = LinkedSession(m_session).GetWorldState();
    if (!world || !world->GetReceived()) return false;
    hasArrows = ReadSection(world->GetSections(), StateSync::ArrowDecorations, arrows);
    hasBoxes = ReadSection(world->GetSections(), StateSync::BoxDecorations, boxes);
    return true;
}
