/*
 * After the base scene's update, adds one vertex at the controller's world tip when the tool's
 * logic is in a point-set mode. The logic supplies mode, services and tip; a missing open project
 * or a running key frame capture leaves the sphere out.
 */
#include "toolchain/components/transformtool/transformtoolscene.h"

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "toolchain/components/transformtool/transformtoollogic.h"
#include "toolchain/toolchain.h"

void TransformToolScene::Update(float dt) {
    DefaultToolScene::Update(dt);
    // The cast gives null for a missing component as well as for one of another class, so one test
    // covers both.
    auto* logic = m_toolchain ? dynamic_cast<TransformToolLogic*>(m_toolchain->GetComponent<TransformationTool>()) : nullptr;
    if (!logic || !m_toolchain->m_controller || logic->GetPointSetMode() == TransformToolLogic::k_modeOff) return;
    const TransformToolServices& services = logic->Services();
    if (!services.geometry || !services.project || !services.project(false)) return;
    if (services.capturingKeyFrames && services.capturingKeyFrames()) return;
    const glm::ivec3 colour = logic->IsAwaitingSecondPoint() ? glm::ivec3(0, 0, 255) : glm::ivec3(255, 0, 0);
    services.geometry->AddVertexRGB(logic->WorldTip(*m_toolchain->m_controller), k_tipSphere, colour);
    if (services.lines) services.lines->EndSpheres();
    services.geometry->EndSpheres();
}
