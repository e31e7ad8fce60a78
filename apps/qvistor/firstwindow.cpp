#include "apps/qvistor/firstwindow.h"

#include "volume/renderschemes/renderschemes.h"
#include "projects/voxelproject/voxelproject.h"

namespace QvApp {

FirstWindow::FirstWindow(VoxelProject* project) : m_project(project) {
    if (!m_project || m_project->HasStoredShaderSettings()) return;
    m_project->AutoWindow();
    m_pending = true;
}

bool FirstWindow::Pending() {
    if (!m_pending) return false;
    // The automatic window is set by the draw whose statistics pass ran in its mode; the
    // plain histogram that follows one draw later is for display and changes no picture.
    const OctreeDriver& octree = m_project->GetOctreeDriver();
    if (octree.GetHistogramRequested() && octree.GetHistogramMode() == 1) return true;
    m_pending = false;
    RenderSchemes* schemes = m_project->GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    if (!render) return false;
    if (auto* window = render->GetVec2Parameter("Window")) {
        const glm::vec2 zero = RenderSchemes::Render::Vec2Parameter::ToStored(glm::vec2(0.0f), window->min,
                                                                              window->logScale, window->unit);
        window->value.x = zero.x;
    }
    if (auto* low = render->GetVec4Parameter("RGBA Window Low"))
        low->value = RenderSchemes::Render::Vec4Parameter::ToStored(glm::vec4(0.0f), low->min, low->logScale, low->unit);
    return false;
}

}  // namespace QvApp
