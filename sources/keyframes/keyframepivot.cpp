// The pivot handle: a grabbable sphere whose z axis sets the axis about which world-state key
// frames spin the project. It follows the world state's rotation point and direction; letting
// go of it writes them and records a key frame at the current time.
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactiveobject.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/transformrecord.h"
#include "multiplayer/multiplayerclient.h"
#include "projects/baseproject.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

glm::vec3 NormalisedOr(const glm::vec3& v, const glm::vec3& fallback) {
    const float length = glm::length(v);
    // A zero, infinite or undefined length gives the fallback, which avoids dividing by it.
    return length > 0.0f && std::isfinite(length) ? v / length : fallback;
}

}  // namespace

void KeyFrameManager::SetShowRotationHandle(bool show) {
    m_showRotationHandle = show;
    m_pivot->m_enabled = show;
}

glm::vec3 KeyFrameManager::GetRotationDirection() const {
    BaseProject* project = KeyFrameServices::Ask(m_services.project);
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!transformation) return glm::vec3(0.0f);
    // Column 2 of the rotation is the sphere's z axis in world space; a sphere without a usable
    // axis counts as pointing along +z.
    const glm::vec3 axis = NormalisedOr(glm::vec3(m_pivot->m_rotation[2]), glm::vec3(0.0f, 0.0f, 1.0f));
    // The w of 0 leaves the translation out, as a direction needs.
    const glm::vec3 local(transformation->GetInverseCorrectedTransform() * glm::vec4(axis, 0.0f));
    // A degenerate placement gives no direction, which spins nothing.
    return NormalisedOr(local, glm::vec3(0.0f));
}

// Needs a current project with a transformation and does not check for them; UpdatePivotHandle
// does so before calling.
void KeyFrameManager::DrawPivotHandle(const glm::vec3& handleAxis) {
    BaseProject* project = KeyFrameServices::Ask(m_services.project);
    ITransformation* transformation = project->GetTransformation();
    GeometryRenderer* geometry = project->GetGrFront();
    if (!geometry) return;
    const glm::vec3 accent = KeyFrameServices::Ask(m_services.accentColour, glm::vec3(1.0f));
    // Scales colour components from 0..1 to 0..255, so 0.5 becomes 127.
    const glm::ivec4 colour(int(accent.r * 255.0f), int(accent.g * 255.0f), int(accent.b * 255.0f), 255);
    const glm::vec3 position = m_pivot->m_position;
    auto local = [transformation](const glm::vec3& p) { return transformation->WorldToLocal(p); };
    if (m_pivot->m_grabbed) {
        geometry->AddVertex(local(position), 0.007f, glm::ivec4(255, 175, 0, 255));
        geometry->AddVertex(local(position), 0.005f, colour);
        geometry->EndPoints();
    }
    glm::vec3 axis = handleAxis;
    // UpdatePivotHandle passes NaN for a zero axis, which ends up here. If the project's own -z is
    // unusable as well, the world's -z is used.
    if (!IsFinite(axis))
        axis = NormalisedOr(glm::vec3(transformation->GetCorrectedTransform() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)),
                            glm::vec3(0.0f, 0.0f, -1.0f));
    geometry->AddVertex(local(position), 0.002f, colour);
    // Offsets along the axis are added in world space and each point is converted afterwards, so
    // the distances are world distances whatever the project's scale.
    geometry->AddVertex(local(position + 0.05f * axis), 0.002f, colour);
    geometry->EndLineStrip();
    // The head starts at 0.04, before the line ends at 0.05, and narrows to a tip at 0.055, so the
    // two overlap without a gap.
    geometry->AddVertex(local(position + 0.04f * axis), 0.007f, colour);
    geometry->AddVertex(local(position + 0.055f * axis), 0.0001f, colour);
    geometry->EndCylinderStrip();
    if (!m_pivotLabel) return;
    // Half the extent as the anchor centres the label on its point, which lies 0.025 behind the
    // pivot, opposite the arrow.
    geometry->SetBillboardTexture(m_pivotLabel, m_pivotLabelExtent, m_pivotLabelExtent / 2);
    geometry->AddVertex(local(position - 0.025f * axis), 0.00025f, glm::ivec4(255, 255, 255, 255));
    geometry->EndBillboards();
}

void KeyFrameManager::UpdatePivotHandle() {
    BaseProject* project = KeyFrameServices::Ask(m_services.project);
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (!transformation) return;
    const glm::vec3 rawAxis = glm::vec3(m_pivot->m_rotation[2]);
    const float axisLength = glm::length(rawAxis);
    // A zero axis is no axis: the drawing falls back to the project's -z.
    const glm::vec3 axis = axisLength > 0.0f ? rawAxis / axisLength : glm::vec3(NAN);
    // Drawn before the pose is updated below, so a change in the world state shows in the handle
    // from the next call on. Captures leave the handle out.
    if (m_showRotationHandle && !m_flags.isCapturing) DrawPivotHandle(axis);

    // While the sphere is held its pose belongs to the user. Returning here keeps the world state
    // from pulling it back, and m_wasHeld lets a later call notice the release.
    if (m_pivot->m_grabbed) {
        m_wasHeld = true;
        return;
    }
    if (m_wasHeld) {
        // Let go: the handle sets the axis, and a key frame keeps it at this time.
        m_wasHeld = false;
        if (MultiplayerClient* client = KeyFrameServices::Ask(m_services.multiplayerClient)) {
            // The point and direction go out in the project's own space, before the key frame is
            // added. Without a multiplayer client only the key frame is added.
            client->UpdateRotationPoint(transformation->WorldToLocal(m_pivot->m_position));
            client->UpdateRotationDirection(GetRotationDirection());
        }
        m_tracks[1]->AddKeyFrame(m_time, 0, false);
        // The world state is not read in this call, so the released pose stays in place until the
        // next one.
        return;
    }
    const StateSync::WorldState* state = KeyFrameServices::Ask(m_services.worldState);
    if (!state) return;
    const glm::vec3 point = state->Read<glm::vec3>(StateSync::Global::k_rotationPoint);
    const glm::vec3 direction = state->Read<glm::vec3>(StateSync::Global::k_rotationDirection);
    // A NaN or infinite value would spoil the sphere's matrix, so the last pose is kept.
    if (!IsFinite(point) || !IsFinite(direction)) return;
    const glm::vec3 p = transformation->LocalToWorld(point);
    // The point is converted with the translation and the direction, with w = 0, without it.
    const glm::vec3 d = glm::vec3(transformation->GetCorrectedTransform() * glm::vec4(direction, 0.0f));
    // The rotation applies first and the translation second, so the sphere turns about its own
    // centre; the reverse order would swing it around the world origin.
    m_pivot->SetModelMatrix(glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(KeyFrames::RotationFromZ(d)));
}
