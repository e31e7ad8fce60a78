#include "apps/qvistor/firstwindow.h"

#include <glm/common.hpp>

#include "volume/renderschemes/renderschemes.h"
#include "projectfileio/projectio.h"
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
    ProjectIO::Project file = m_project->GetProjectFile();
    ProjectIO::DBAccessor db = file.GetDBAccessor();
    const glm::vec2 stated = db.ReadValue<glm::vec2>(ProjectIO::k_statedWindowKey, glm::vec2(0.0f));
    const float top = file.GetDataType() == ProjectIO::UINT16 ? 65535.0f : file.GetDataType() == ProjectIO::UINT8 ? 255.0f : 0.0f;
    if (auto* window = render->GetVec2Parameter("Window")) {
        if (top > 0.0f && stated.y > stated.x) {
            // The window the images ask for, as fractions of the sample range.
            const glm::vec2 native = glm::clamp(stated / top, glm::vec2(0.0f), glm::vec2(1.0f));
            window->value = RenderSchemes::Render::Vec2Parameter::ToStored(native, window->min, window->logScale,
                                                                           window->unit);
            return false;
        }
        // Signed samples lie around the offset added to them (half the range): a window from
        // zero would show them all alike, so the data's own window stays.
        if (db.ReadValue<float>(ProjectIO::k_valueOffsetKey, 0.0f) != 0.0f) return false;
        const glm::vec2 zero = RenderSchemes::Render::Vec2Parameter::ToStored(glm::vec2(0.0f), window->min,
                                                                              window->logScale, window->unit);
        window->value.x = zero.x;
    }
    if (auto* low = render->GetVec4Parameter("RGBA Window Low"))
        low->value = RenderSchemes::Render::Vec4Parameter::ToStored(glm::vec4(0.0f), low->min, low->logScale, low->unit);
    return false;
}

}  // namespace QvApp
