/*
 * Renders the single desktop view into m_target and copies it to the window. Init and
 * SetViewportSize store the size, and CreateViewTargets builds the target from it. For a view,
 * BeginView supplies a fixed camera and binds the target, and EndView blits to framebuffer 0.
 * m_multisampled holds the mode that resizing relies on.
 */
#include "rendering/kzvr/nullvr.h"

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"

namespace KZ {
namespace VR {

NullVR::NullVR() {
    Print(LogInfo, "Creating NullVR");
    m_target.SetSRGB(true);
}

NullVR::~NullVR() {
    Print(LogInfo, "Exiting NullVR");
    m_devices.clear();
}

bool NullVR::Init(int width, int height) {
    m_sizes.m_windowWidth = width;
    m_sizes.m_windowHeight = height;
    m_sizes.m_framebufferWidth = width;
    m_sizes.m_framebufferHeight = height;
    m_announced = false;
    m_multisampled = ConfigManager::GetBoolVariable("MSAA");
    return true;
}

void NullVR::CreateViewTargets() {
    const int width = m_sizes.m_windowWidth;
    const int height = m_sizes.m_windowHeight;
    if (ConfigManager::GetBoolVariable("MSAA")) {
        m_target.InitMultisampled(width, height, true, true, true, true);
        // Must match the kind of target just built, because SetViewportSize picks the resize call
        // by it.
        m_multisampled = true;
    } else {
        m_target.Init(width, height, true, true, true, true);
        m_multisampled = false;
    }
}

void NullVR::BeginView(int view, ViewInfo& info) {
    info.m_width = m_sizes.m_windowWidth;
    info.m_height = m_sizes.m_windowHeight;
    info.m_orientation = glm::mat4(1.0f);
    info.m_position = glm::vec3(0.0f);
    // A window not yet sized (height 0) keeps a square frustum rather than an infinite one.
    const float aspect = info.m_height > 0 ? static_cast<float>(info.m_width) / static_cast<float>(info.m_height) : 1.0f;
    // For a 1920 x 1080 window the aspect is 1.778, so the side tangents are about 1.491 and the
    // vertical ones stay 0.838.
    info.m_left = info.m_right = aspect * k_halfFovTangent;
    info.m_up = info.m_down = k_halfFovTangent;
    BindViewTarget();
}

void NullVR::Blit(int width, int height) {
    // Only the draw binding changes, so the copy reads whatever framebuffer is still bound for
    // reading. Binding another one after BeginView would copy that instead.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void NullVR::EndView(int) { Blit(m_sizes.m_windowWidth, m_sizes.m_windowHeight); }

// The factor enlarges both rectangles alike, so the picture is not stretched: 800 x 600 with
// factor 2 copies 1600 x 1200 pixels.
void NullVR::EndViewScaled(int, int factor) { Blit(factor * m_sizes.m_windowWidth, factor * m_sizes.m_windowHeight); }

uint32_t NullVR::GetDepthTexture(int) {
    // Asking for depth before the target exists builds it on demand; if there is still no depth
    // texture, the answer is 0.
    if (!m_target.GetDepthTexture()) CreateViewTargets();
    const TexturePtr depth = m_target.GetDepthTexture();
    return depth ? depth->GetName() : 0;
}

void NullVR::SetViewportSize(const ScreenBufferSizes& sizes) {
    m_sizes = sizes;
    // Before the first target exists there is nothing to resize: it is made at this size.
    if (!m_target.GetColorTexture()) return;
    // Follows the stored mode, not the current setting; RefreshMultisampling brings the two
    // together.
    if (m_multisampled)
        m_target.ResizeMultisampled(m_sizes.m_windowWidth, m_sizes.m_windowHeight);
    else
        m_target.Resize(m_sizes.m_windowWidth, m_sizes.m_windowHeight);
}

void NullVR::RefreshMultisampling() {
    const bool wanted = ConfigManager::GetBoolVariable("MSAA");
    if (wanted == m_multisampled) return;
    // Without a target there is nothing to rebuild, yet the new mode is still recorded.
    if (m_target.GetColorTexture()) m_target.Reinit(wanted);
    m_multisampled = wanted;
}

void NullVR::PollEvents(InputListener& listener) {
    // The listener hears of the controllers once after each Init, with both hands empty.
    if (m_announced) return;
    listener.OnControllersChanged(m_devices, nullptr, nullptr);
    m_announced = true;
}

bool NullVR::IsMultisampled() { return ConfigManager::GetBoolVariable("MSAA"); }

void NullVR::BindViewTarget() {
    // Before the target has a name, the current framebuffer binding is left alone.
    if (m_target.GetName() == FBO::k_noName) return;
    m_target.Bind();
}

}  // namespace VR
}  // namespace KZ
