/*
 * Times trigger and pad presses and turns them, with the node under the tip, into visits, jumps
 * and undos on the project's skeleton. Presses only start the timers; Update advances them, finds
 * the hovered node and carries out undos, while releases act on what Update last found. Each visit
 * or undo queues the skeleton's record as text, and a failed write comes back to Update as a
 * warning.
 */
#include "toolchain/components/proofreadtool/proofreadtoollogic.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "skeletons/swcmanager/swcmanager.h"
#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/controllerinput.h"
#include "toolchain/toolchain.h"

ProofreadToolLogic::~ProofreadToolLogic() = default;

VoxelProject* ProofreadToolLogic::Project() const { return m_services->project ? m_services->project() : nullptr; }

bool ProofreadToolLogic::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    if (button == KZ::VR::ButtonTrigger) {
        m_triggerHeld = true;
        m_triggerHoldTime = 0.0f;
        return true;
    }
    if (button == KZ::VR::ButtonPad) {
        m_touchpadHeld = true;
        m_touchpadHoldTime = 0.0f;
        return true;
    }
    return false;
}

void ProofreadToolLogic::WriteRecord(VoxelProject& project, const SWCManager& skeleton) {
    const std::string name = project.GetProjectName();
    ProofreadRecordWriter::Write write = m_write;
    // The name is captured by value because the write runs later, on the worker.
    if (!write) write = [name](const std::string& text) { return SWCManager::WriteProofreadingText(name, text); };
    // The record's text is taken now, on the frame thread; only the file waits for the worker.
    m_writer.Post(name, skeleton.ProofreadingJSON(), std::move(write));
}

void ProofreadToolLogic::Teleport(VoxelProject& project) {
    if (m_services->teleportToNextNode) m_services->teleportToNextNode(project);
}

bool ProofreadToolLogic::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) {
    VoxelProject* project = Project();
    SWCManager* skeleton = project ? project->GetSWCManager() : nullptr;
    if (!project || !skeleton) return false;
    if (button == KZ::VR::ButtonTrigger) {
        // A trigger held a second or longer marks nothing.
        if (m_triggerHoldTime < k_clickSeconds && m_hoveredNode != -1) {
            const int64_t node = m_hoveredNode;
            // The visit is set first, so the record taken next includes it.
            skeleton->SetVisited(node);
            WriteRecord(*project, *skeleton);
            if (skeleton->IsLeaf(node)) Teleport(*project);
        }
        m_triggerHeld = false;
        m_triggerHoldTime = 0.0f;
        return true;
    }
    if (button == KZ::VR::ButtonPad) {
        // A short click jumps on; the release that ends a run of undos does not.
        if (m_touchpadHoldTime < k_clickSeconds && !m_undoDone) Teleport(*project);
        m_undoDone = false;
        m_touchpadHeld = false;
        m_touchpadHoldTime = 0.0f;
        return true;
    }
    return false;
}

void ProofreadToolLogic::Update(float dt) {
    // A negative or non-finite dt counts as 0, since a NaN added once would stay in the hold time
    // until it is reset.
    const float step = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    if (m_triggerHeld) m_triggerHoldTime += step;
    if (m_touchpadHeld) m_touchpadHoldTime += step;
    // Failures are collected before the early return below, so they are reported even with no
    // project open.
    for (const std::string& name : m_writer.TakeFailures()) {
        Print(LogError, "The proofreading record of \"%s\" could not be written.", name.c_str());
        if (m_services->warn) m_services->warn("The proofreading record could not be saved", 3000);
    }
    VoxelProject* project = Project();
    SWCManager* skeleton = project ? project->GetSWCManager() : nullptr;
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    if (!project || !skeleton || !controller) {
        // A node left over from an earlier frame must not be marked by a later release.
        m_hoveredNode = -1;
        return;
    }
    glm::vec3 tip = GetControllerTipInProject(*controller);
    const SWCManager::NearestPoint near = skeleton->GetNearestNode(tip);
    const ITransformation* transformation = project->GetTransformation();
    const float scale = transformation ? transformation->GetScale() : 1.0f;
    // The gap runs from the tip to the node's surface, scaled to the scene: distance 5, radius 3
    // and scale 0.004 give 0.008, within k_reachScene. Inside the node it is negative and also
    // counts.
    const float gap = (glm::distance(near.position, GetControllerTipInProject(*controller)) - near.radius) * scale;
    m_hoveredNode = gap < k_reachScene && skeleton->IsReady(near.id) ? near.id : -1;
    DrawHoveredNode(*project, *skeleton);
    if (m_touchpadHoldTime >= k_undoSeconds) {
        // Set even when there is nothing to take back. Restarting the time lets a longer hold undo
        // again, but a pad let go at 0.8 s then reads about 0.05 s, which would pass for a click
        // without this flag.
        m_undoDone = true;
        m_touchpadHoldTime = 0.0f;
        // The record goes behind the visits still queued, so the file cannot end with an
        // undone visit written after its undo.
        if (skeleton->TakeBackLastVisit()) {
            WriteRecord(*project, *skeleton);
            HapticPulse(*controller, 2.0f);
        }
    }
}

void ProofreadToolLogic::DrawHoveredNode(const VoxelProject& project, const SWCManager& skeleton) {
    GeometryRenderer* renderer = m_services->geometry;
    const ITransformation* transformation = project.GetTransformation();
    if (m_hoveredNode == -1 || !renderer || !transformation) return;
    const glm::vec4 vertex = skeleton.GetVertex(m_hoveredNode, true);
    // The direction is the unit diagonal, each part being 1/sqrt(3), and its w of 0 leaves out the
    // translation. With perpendicular axes the length is the root mean square of their scales: 1,
    // 2 and 3 give about 2.16.
    const float meanScale = glm::length(glm::vec3(skeleton.GetTransform() * glm::vec4(0.57735026f, 0.57735026f, 0.57735026f, 0.0f)));
    // The vertex holds its size in x and its position in y, z and w.
    const glm::vec3 position(vertex.y, vertex.z, vertex.w);
    const float size = transformation->GetScale() * (vertex.x * 2.5f) * meanScale;
    renderer->AddVertex(glm::vec3(transformation->GetModelMatrix() * glm::vec4(position, 1.0f)), size,
                        glm::ivec4(90, 20, 255, 255));
    renderer->EndSpheres();
}
