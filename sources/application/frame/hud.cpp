/*
 * Keeps the state of messages, progress bar and fade, and turns it into quads placed relative to
 * the head. PreDrawGUI renders the page into a texture and Draw puts that texture on a panel, so
 * PreDrawGUI has to come first for the panel to show the current page. Warnings and notifications
 * have separate timers but share one text, texture, size and scale, so the latest message replaces
 * the earlier one even while both timers run. Both drawing steps work from a fresh Evaluate. The
 * fade overlay is independent of all this and has its own one-pixel texture.
 */
#include "application/frame/hud.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cmath>

#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kztexture.h"
#include "kzframework/kzvrworldtransform.h"

const glm::vec4 HUD::k_notificationBackground{0.2f, 0.4f, 0.5f, 0.2f};
const glm::vec4 HUD::k_warningBackground{0.235f, 0.0f, 0.0f, 0.1f};

namespace {

const glm::ivec4 k_messageVertexColour{60, 0, 0, 100};
const glm::ivec4 k_panelVertexColour{0, 0, 0, 0};

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Ask(const std::function<bool()>& query) { return query && query(); }

// The head's position and its right, up and backward axes.
struct HeadFrame {
    glm::vec3 p{0.0f};
    glm::vec3 r{1.0f, 0.0f, 0.0f};
    glm::vec3 u{0.0f, 1.0f, 0.0f};
    glm::vec3 f{0.0f, 0.0f, 1.0f};
};

// Without a world the defaults stand: a head at the origin with unrotated axes. As f points
// backward, callers subtract it to place something in front of the head.
HeadFrame FrameOf(const KZ::VRWorldTransform* world) {
    HeadFrame head;
    if (!world) return head;
    const glm::mat4 m = world->GetCombinedMatrix();
    head.p = world->GetTransformedPivot();
    head.r = glm::vec3(m[0]);
    head.u = glm::vec3(m[1]);
    head.f = glm::vec3(m[2]);
    return head;
}

}  // namespace

HUD::HUD(Services services) : m_services(std::move(services)) {
    m_renderTarget = std::make_unique<KZ::RenderTarget>();
    if (m_services.withOpenGL) m_fadeTexture = KZ::Texture::Create();
    if (m_services.loadWarningIcon) m_warningIcon = m_services.loadWarningIcon();
    // Now() reads m_services, which the initialiser list has already filled. With both durations
    // still 0, neither message counts as active.
    m_warningStart = m_notificationStart = Now();
}

// Defined here because the header only forward-declares the page and render target classes, and
// deleting them through unique_ptr needs the complete types.
HUD::~HUD() = default;

int64_t HUD::Now() const { return m_services.clockMs ? m_services.clockMs() : SteadyMs(); }

void HUD::Init(const glm::ivec2& size, const glm::ivec2& resolution) {
    // Without OpenGL the render target object exists but is never initialised; PreDrawGUI tests
    // withOpenGL before it touches the target.
    if (m_services.withOpenGL) m_renderTarget->Init(size.x, size.y, false, true, true, true);
    m_resolution = resolution;
    SetPage(KZ::GUILoader::GetInstance().LoadDOC("HUDTemplate.xml"));
}

void HUD::SetPage(std::unique_ptr<KZ::GUIElement> page) {
    // A null page is accepted: the element helpers and PreDrawGUI test m_gui before using it.
    m_gui = std::move(page);
    SetElementVisible("MicOffIcon", false);
    SetElementVisible("ProgressBar", false);
    SetElementVisible("ProgressBarOverlay", false);
    SetElementVisible("GrabToMove", ConfigManager::GetBoolVariable("grabMove"));
}

void HUD::SetElementVisible(const char* name, bool visible) {
    if (!m_gui) return;
    if (KZ::GUIElement* element = m_gui->FindElement(name)) element->m_visible = visible;
}

void HUD::SetProgressValue(float percent) {
    if (!m_gui) return;
    if (KZ::GUIElement* value = m_gui->FindElement("ProgressValue"))
        value->SetLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Rel, percent);
}

// The comparison is strict, so a duration of 0 is never active. A warning of 2000 ms started at
// 5000 is active up to 6999 and over at 7000.
bool HUD::IsWarningActive() const { return Now() - m_warningStart < m_warningDuration; }
bool HUD::IsNotificationActive() const { return Now() - m_notificationStart < m_notificationDuration; }

// Mute and grab count only in VR; the two message timers count on the desktop as well.
HUD::Conditions HUD::Evaluate() const {
    Conditions c;
    c.inVR = Ask(m_services.inVR);
    c.muted = c.inVR && Ask(m_services.muted);
    c.grab = c.inVR && ConfigManager::GetBoolVariable("grabMove");
    c.warning = IsWarningActive();
    c.notification = IsNotificationActive();
    return c;
}

void HUD::RenderMessage(const std::string& text, const glm::vec4& background) {
    // Stored before the early return, so the text can be read back even when no renderer is
    // supplied. In that case the previous texture and size stay in place.
    m_messageText = text;
    if (!m_services.renderMessage) return;
    MessageTexture message = m_services.renderMessage(text, background);
    m_messageTexture = std::move(message.texture);
    m_messageSize = message.size;
}

void HUD::ShowNotification(const std::string& text, int milliseconds, float scale) {
    RenderMessage(text, k_notificationBackground);
    // Taken after the text is rendered, so that the rendering time does not shorten the display.
    m_notificationStart = Now();
    m_notificationDuration = milliseconds;
    // The scale multiplies the corner positions in Draw, where a NaN or infinity would spoil the
    // whole quad.
    m_messageScale = std::isfinite(scale) ? scale : k_defaultMessageScale;
}

void HUD::ShowWarning(const std::string& text, int milliseconds) {
    RenderMessage(text, k_warningBackground);
    m_warningStart = Now();
    m_warningDuration = milliseconds;
    m_messageScale = k_defaultMessageScale;
}

void HUD::ShowPersistentNotification(const std::string& text) {
    RenderMessage(text, k_notificationBackground);
    m_persistentMessage = true;
    m_messageScale = k_defaultMessageScale;
}

void HUD::ShowProgressBar() {
    m_progressShown = true;
    SetElementVisible("ProgressBar", true);
    SetElementVisible("ProgressBarOverlay", true);
}

void HUD::HideProgressBar() {
    m_progressShown = false;
    SetElementVisible("ProgressBar", false);
    SetElementVisible("ProgressBarOverlay", false);
    // Empties the bar so that the next ShowProgressBar starts from zero. SetProgress ignores
    // values while the bar is hidden, so a late report cannot fill it again.
    SetProgressValue(0.0f);
}

void HUD::SetProgress(float fraction) {
    if (!m_progressShown || !std::isfinite(fraction)) return;
    // A fraction of 0.25 becomes a width of 25 percent. Finite values outside 0 to 1 pass through
    // unclamped.
    SetProgressValue(fraction * 100.0f);
}

void HUD::PreDrawGUI() {
    // Cleared before any return, so DidRenderPage never reports the page of an earlier frame.
    m_pageRendered = false;
    const Conditions c = Evaluate();
    if (!(c.muted || c.warning || m_persistentMessage || c.notification || m_progressShown || c.grab)) return;
    if (c.inVR && (m_progressShown || c.muted) && m_gui) {
        if (KZ::GUIElement* bar = m_gui->FindElement("ProgressBar"))
            bar->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Rel, 50.0f);
        if (KZ::GUIElement* overlay = m_gui->FindElement("ProgressBarOverlay"))
            overlay->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Rel, 49.0f);
    }
    if (m_gui && m_services.withOpenGL && m_renderTarget->GetColorTexture()) {
        const int w = m_renderTarget->GetColorTexture()->GetWidth();
        const int h = m_renderTarget->GetColorTexture()->GetHeight();
        if (w > 0 && h > 0) {
            KZ::GUIScreen screen;
            screen.halfHeight = 1.0f;
            screen.aspect = static_cast<float>(w) / static_cast<float>(h);
            screen.width = w;
            screen.height = h;
            // Resolution is taken as pixels per inch at 72 points to the inch: 96 gives 0.75
            // points per pixel. The lower bound of 1 prevents a division by zero.
            screen.pointsPerPixel = {72.0f / static_cast<float>(std::max(1, m_resolution.x)),
                                     72.0f / static_cast<float>(std::max(1, m_resolution.y))};
            m_gui->Update(screen, 0.0f, true);
            glDisable(GL_CULL_FACE);
            // The page goes to its own target, so the caller's draw framebuffer is remembered here
            // and bound again after Unbind, whatever Unbind itself leaves bound.
            GLint bound = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
            m_savedFramebuffer = bound;
            m_renderTarget->Bind();
            glViewport(0, 0, w, h);
            // Alpha is cleared to zero too, so pixels the page does not cover stay transparent in
            // the panel's texture.
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            KZ::TextEngine& text = KZ::TextEngine::GetInstance();
            text.SetProjectionSize({w, h});
            text.SetScreenSize(m_resolution.x, m_resolution.y);
            glm::mat4 page(1.0f);
            // Squeezes x by the inverse aspect ratio, as page units are measured against the
            // height. At 1024 x 512 the page reaches from -2 to 2, and the factor 0.5 brings that
            // to -1 to 1.
            page[0][0] = static_cast<float>(h) / static_cast<float>(w);
            m_gui->Draw(page, true);
            // Has to run while the render target is still bound, or the text would land in another
            // framebuffer.
            if (text.IsInitialised()) text.Render();
            m_renderTarget->Unbind();
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_savedFramebuffer));
            m_pageRendered = true;
        }
    }
    // Set after the page was drawn, so a change becomes visible the next time the page is
    // rendered.
    SetElementVisible("MicOffIcon", c.muted);
    SetElementVisible("GrabToMove", ConfigManager::GetBoolVariable("grabMove"));
}

void HUD::Draw() {
    const Conditions c = Evaluate();
    GeometryRenderer* geometry = m_services.geometry;
    if (!geometry) return;
    if (!(c.muted || c.warning || c.notification || m_progressShown || c.grab)) return;
    // Half width, half height and distance of the page panel. In VR with page content it measures
    // 0.65 x 0.5 at distance 0.7, otherwise 0.13 x 0.1 at 0.1.
    float w = 0.065f, h = 0.05f, d = 0.1f;
    if (c.inVR && (m_progressShown || c.muted || c.grab)) w = 0.325f, h = 0.25f, d = 0.7f;
    const HeadFrame head = FrameOf(m_services.world ? m_services.world() : nullptr);
    const glm::vec3 &p = head.p, &r = head.r, &u = head.u, &f = head.f;

    if (c.warning || c.notification) {
        const glm::ivec2 size = m_messageSize;
        geometry->SetBillboardTexture(m_messageTexture, size, size / 2);
        // Half extents, since the corners lie at plus and minus these values. A 400 x 60 pixel
        // message at scale 0.0005 gives 0.2 and 0.03, a quad 0.4 wide and 0.06 high, half a unit
        // ahead.
        const float cx = static_cast<float>(size.x) * m_messageScale;
        const float dy = static_cast<float>(size.y) * m_messageScale;
        // A plane's first corner takes the texture's first row, which in a label texture is
        // the text's top row (as in a picture read from a file, and as the icon below): the
        // top left corner comes first. The page's render target below keeps OpenGL's rows,
        // the bottom first.
        geometry->AddVertex(p - cx * r + dy * u - 0.5f * f, 0.0f, k_messageVertexColour);
        geometry->AddVertex(p + cx * r + dy * u - 0.5f * f, 0.0f, k_messageVertexColour);
        geometry->AddVertex(p - cx * r - dy * u - 0.5f * f, 0.0f, k_messageVertexColour);
        geometry->EndTexturedPlanes();
        if (c.warning) {
            const int side = static_cast<int>(dy);
            geometry->SetBillboardTexture(m_warningIcon, glm::ivec2(side), glm::ivec2(0));
            // A square of side 2 * dy that adjoins the message on its left. With cx = 0.2 and dy =
            // 0.03 it runs from -0.26 to -0.2 along r.
            geometry->AddVertex(p - (cx + 2.0f * dy) * r + dy * u - 0.5f * f, 0.0f, k_messageVertexColour);
            geometry->AddVertex(p - cx * r + dy * u - 0.5f * f, 0.0f, k_messageVertexColour);
            geometry->AddVertex(p - (cx + 2.0f * dy) * r - dy * u - 0.5f * f, 0.0f, k_messageVertexColour);
            geometry->EndTexturedPlanes();
        }
        m_persistentMessage = false;
    }
    geometry->AddVertex(p - w * r - h * u - d * f, 0.0f, k_panelVertexColour);
    geometry->AddVertex(p + w * r - h * u - d * f, 0.0f, k_panelVertexColour);
    geometry->AddVertex(p - w * r + h * u - d * f, 0.0f, k_panelVertexColour);
    // The texture is set after the corners here and before them above; either way it precedes
    // EndTexturedPlanes, which closes the quad.
    geometry->SetBillboardTexture(m_renderTarget->GetColorTexture(), glm::ivec2(0), glm::ivec2(0));
    geometry->EndTexturedPlanes();
}

// Takes its axes from the camera's inverse view matrix, not from the world's matrix as Draw does;
// only the position comes from the world. Half extents of 0.3 at distance 0.1 cover about 71
// degrees to each side of the view axis.
void HUD::DrawFadeOverlay(float opacity) {
    GeometryRenderer* geometry = m_services.geometry;
    if (!geometry) return;
    const KZ::VRWorldTransform* world = m_services.world ? m_services.world() : nullptr;
    const KZ::Camera* camera = m_services.camera ? m_services.camera() : nullptr;
    const glm::vec3 p = world ? world->GetTransformedPivot() : glm::vec3(0.0f);
    const glm::mat4 inverseView = camera ? camera->GetInverseViewMatrix() : glm::mat4(1.0f);
    const glm::vec3 r(inverseView[0]), u(inverseView[1]), f(inverseView[2]);
    geometry->AddVertex(p - 0.3f * r - 0.3f * u - 0.1f * f, 0.0f, k_panelVertexColour);
    geometry->AddVertex(p + 0.3f * r - 0.3f * u - 0.1f * f, 0.0f, k_panelVertexColour);
    geometry->AddVertex(p - 0.3f * r + 0.3f * u - 0.1f * f, 0.0f, k_panelVertexColour);
    // Out-of-range and NaN opacities are held to 0..1: the byte would otherwise wrap.
    const float clamped = std::isfinite(opacity) ? std::min(1.0f, std::max(0.0f, opacity)) : 0.0f;
    m_fadePixel[0] = m_fadePixel[1] = m_fadePixel[2] = 0;
    // Black with the opacity as alpha; the cast truncates, so 0.5 gives 127. The pixel is filled
    // even without a texture, so GetFadePixel works without OpenGL.
    m_fadePixel[3] = static_cast<uint8_t>(clamped * 255.0f);
    if (m_fadeTexture) {
        m_fadeTexture->Bind(0);
        // The opacity reaches the quad through this single texel, so it is uploaded again on each
        // call, before the texture is handed to the geometry renderer.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_fadePixel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_fadeTexture->SetSize(1, 1);
        m_fadeTexture->Unbind();
    }
    geometry->SetBillboardTexture(m_fadeTexture, glm::ivec2(0), glm::ivec2(0));
    geometry->EndTexturedPlanes();
}
