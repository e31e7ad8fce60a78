#include "imagerender/imagerender.h"

#include "imagerender/imagepanel.h"
#include "interactiveobject/interactiveobject.h"

void ImageRender::Update() {
    const bool vr = m_vrActive && m_vrActive();
    for (const Entry& entry : m_entries) {
        ImagePanel& panel = *entry.second;
        if (!panel.IsVisible() || !IsActive(entry.first) || !vr) continue;
        ImagePanelQuad quad;
        if (!panel.GetQuad(quad)) continue;
        if (const auto& handle = panel.GetInteractiveObject()) {
            glm::mat4 rotation = panel.GetTransform();
            rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            handle->SetTransform(quad.c0, rotation);
        }
        // Drawing into the geometry renderer follows once it is available.
        (void)m_geometry;
    }
}
