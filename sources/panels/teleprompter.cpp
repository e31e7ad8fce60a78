/*
 * Lays a script out, scrolls it in a GUI tree and shows the tree's texture on a quad in the scene.
 * Init loads the tree and settings, and whichever script or text is chosen passes through LayOut,
 * which sets the font, scroll length and target height together. Update handles pending layout
 * requests, advances the scroll and queues the quad, while PreDrawGUI renders the tree. The two
 * are linked by m_texture: until PreDrawGUI has drawn once, Update neither scrolls nor queues
 * anything.
 */
#include "panels/teleprompter.h"

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>
#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kzglcontext.h"

namespace {

constexpr const char* k_positionName = "teleprompterPosition";
// Where the panel stands when the configuration holds no usable place.
constexpr glm::vec3 k_fallbackPosition(0.0f, 1.5f, -1.0f);

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Teleprompter::Teleprompter(Services services) : m_services(std::move(services)) {}

Teleprompter::~Teleprompter() {
    // Without Init m_position is still the zero vector, and saving it would overwrite the user's
    // stored place.
    if (!m_initialised) return;
    ConfigManager::SetVec3Variable(k_positionName, m_position);
    ConfigManager::SaveConfig();
}

// Prefers the caller's fonts, which stay the caller's. The text engine is asked for only when none
// are given, and the wrapper made then is kept for later layouts.
TeleprompterFonts& Teleprompter::Fonts() {
    if (m_services.fonts) return *m_services.fonts;
    if (!m_ownFonts) m_ownFonts = std::make_unique<TextEngineFonts>(KZ::TextEngine::GetInstance());
    return *m_ownFonts;
}

void Teleprompter::Init() {
    m_root = KZ::GUILoader::GetInstance().LoadDOC("Teleprompter.xml");
    // Both pointers refer into the tree that m_root owns. They are null when the element is
    // missing or of another type, and later uses test for that.
    m_list = m_root ? dynamic_cast<KZ::GUIScrollWindow*>(m_root->FindElement("ScrollingList")) : nullptr;
    m_text = m_root ? dynamic_cast<KZ::GUILabel*>(m_root->FindElement("TeleprompterText")) : nullptr;
    if (!m_list || !m_text) Print(LogWarning, "Teleprompter.xml lacks \"ScrollingList\" or \"TeleprompterText\"");
    if (KZ::HasCurrentGLContext()) {
        m_frameBuffer = std::make_unique<KZ::RenderTarget>();
        if (m_frameBuffer->Init(TeleprompterLayout::k_width, TeleprompterLayout::k_height, false, true, false, true) != 0) {
            Print(LogError, "The teleprompter's target could not be made");
            m_frameBuffer.reset();
        }
    }
    glm::vec3 position = ConfigManager::GetVec3Variable(k_positionName);
    if (!Finite(position)) {
        // A damaged setting: the factory default, and ours when that is damaged too.
        Print(LogWarning, "The stored teleprompter position is not finite; the default is used");
        ConfigManager::ResetVariable(k_positionName);
        position = ConfigManager::GetVec3Variable(k_positionName);
        if (!Finite(position)) position = k_fallbackPosition;
    }
    m_position = position;
    // Goes through the setter so that a damaged, not finite setting leaves k_defaultSpeed in
    // place.
    SetScrollSpeed(ConfigManager::GetFloatVariable("scrollSpeed"));
    // Set directly and not through SetSingleScript, because the first layout follows below and no
    // request for another is needed.
    m_singleScript = ConfigManager::GetBoolVariable("SingleScript");
    m_initialised = true;
    const std::vector<std::string> scripts = ListScripts();
    if (!scripts.empty())
        SetScript(scripts.front());
    else
        SetText(k_defaultText);
}

std::vector<std::string> Teleprompter::ListScripts() const {
    std::vector<std::string> names;
    if (!m_services.library) return names;
    for (const std::filesystem::path& name : m_services.library->GetScriptNames()) names.push_back(name.filename().string());
    return names;
}

void Teleprompter::SetScript(const std::string& name) {
    m_scriptName = name;
    LayOut(m_services.library ? m_services.library->GetScript(name) : std::string());
}

void Teleprompter::SetText(const std::string& text) {
    // An empty script name marks plain text, which Relayout leaves alone.
    m_scriptName.clear();
    LayOut(text);
}

void Teleprompter::Relayout() {
    if (m_scriptName.empty()) return;
    LayOut(m_services.library ? m_services.library->GetScript(m_scriptName) : std::string());
}

// Measures first, then hands the results to the list, the label and the target, so that all three
// agree on one layout. The text starts again at the top, while the auto scroll setting and held
// buttons are kept.
void Teleprompter::LayOut(const std::string& text) {
    const int32_t fontSize = ConfigManager::GetIntVariable("teleprompterFontSize");
    m_layout = LayOutTeleprompterText(text, fontSize, m_singleScript, Fonts());
    if (m_list) m_list->SetInternalLength(m_layout.internalLength);
    if (m_text) {
        // Half the largest glyph is left free above the text. Single script mode counts the same
        // half glyph in its text height, so the last line still fits.
        m_text->SetLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Pt, m_layout.largestGlyph / 2.0f);
        m_text->m_text = m_layout.wrapped;
        m_text->m_fontIndex = m_layout.font;
    }
    if (m_frameBuffer) m_frameBuffer->Resize(TeleprompterLayout::k_width, m_layout.targetHeight);
    m_scroll.offset = 0.0f;
}

void Teleprompter::SetSingleScript(bool single) {
    m_singleScript = single;
    // Only a request: Update does the work, and while the panel is hidden or a narration plays the
    // request waits.
    m_layoutRequested = true;
}

void Teleprompter::SetPosition(const glm::vec3& position) {
    if (Finite(position)) m_position = position;
}

void Teleprompter::SetScrollSpeed(float speed) {
    if (std::isfinite(speed)) m_scrollSpeed = speed;
}

void Teleprompter::Update(float seconds) {
    if (!m_isShown) return;
    if (m_services.narrationPlaying && m_services.narrationPlaying()) return;
    TeleprompterScriptLibrary* library = m_services.library;
    const bool changed = library && library->GetIsDirty();
    if (m_layoutRequested || changed) {
        // A changed library goes back to its first script, even if the current one still exists.
        // With only a new mode, the current script stays if it is still listed; if it is gone, or
        // plain text was shown, the first script is taken.
        const std::vector<std::string> scripts = ListScripts();
        if (scripts.empty()) {
            SetText(k_defaultText);
        } else if (!changed && !m_scriptName.empty() &&
                   std::find(scripts.begin(), scripts.end(), m_scriptName) != scripts.end()) {
            // A change of mode alone keeps the script that is being read.
            Relayout();
        } else {
            SetScript(scripts.front());
        }
        m_layoutRequested = false;
        // Cleared only after the new layout, otherwise the next update would lay out again and
        // throw the scroll back to the top.
        if (library) library->SetIsDirty(false);
    }
    // Read after the layout above, which may have changed the target height.
    const float height = static_cast<float>(m_layout.targetHeight);
    const float width = static_cast<float>(TeleprompterLayout::k_width);
    // The 0.5 is 72 / 144 and belongs to the text screen size of 144 set in PreDrawGUI.
    if (m_root) m_root->Update(KZ::GUIScreen{1.0f, width / height, TeleprompterLayout::k_width, m_layout.targetHeight, {0.5f, 0.5f}},
                               seconds, true);
    if (!m_texture) return;
    m_scroll.Step(seconds, m_scrollSpeed, m_list ? m_list->GetInternalLength() : 0.0f);
    if (m_list) m_list->SetScrollPosition(m_scroll.offset);
    if (m_services.drawQuad) {
        const glm::vec3 centre = m_services.viewCentre ? m_services.viewCentre() : glm::vec3(0.0f);
        // Only single script mode passes on the height of the text; otherwise 0 is given.
        m_services.drawQuad(TeleprompterPanelCorners(centre, m_position, m_singleScript ? m_layout.textHeight : 0.0f),
                            m_texture);
    }
}

void Teleprompter::PreDrawGUI() {
    if (!m_isShown || !m_frameBuffer || !m_root) return;
    glDisable(GL_CULL_FACE);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    m_frameBuffer->Bind();
    const int32_t width = TeleprompterLayout::k_width;
    const int32_t height = m_layout.targetHeight;
    glViewport(0, 0, width, height);
    // The panel's black is the clear itself (the layout paints no background over it).
    GLfloat clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The clear colour is global GL state, so the caller's value is read before the change and put
    // back straight after the clear.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    const std::array<int32_t, 2> screen = text.GetScreenSize();
    text.SetProjectionSize({width, height});
    text.SetScreenSize(144, 144);
    glm::mat4 projection(1.0f);
    projection[0][0] = static_cast<float>(height) / static_cast<float>(width);
    m_root->Draw(projection, true);
    text.Render();
    // Put back only after Render, which still needs the panel's size of 144.
    text.SetScreenSize(screen[0], screen[1]);
    m_frameBuffer->Unbind();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    m_texture = m_frameBuffer->GetColorTexture();
}
