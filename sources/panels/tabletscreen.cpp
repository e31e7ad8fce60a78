/*
 * Feeds a loaded GUI tree with tabs, labels, a histogram, channel choices and a board picture, and
 * renders it into an offscreen colour texture. Load comes first, because RegisterEvents and the
 * setters work on the tree it makes; they find their elements by name on each call and quietly do
 * nothing when the tree or the element is missing. Update passes the sizes and the elapsed time to
 * the tree, and Draw renders the tree, the pointer dots and the text. GetTexture and ReadPixels
 * give a result only after a Draw that had a target. Without an OpenGL context the target stays
 * null and Draw returns at once.
 */
#include "panels/tabletscreen.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzscene/kzmesh.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kzglcontext.h"
#include "rendering/kztexture/kztexturemanager.h"

namespace {

// Four labels for four options: the count goes with the 1 by 4 grid in Load and with the 4 that
// OfferChannels counts hidden options from, so the three must change together.
const std::vector<std::string> k_channelLabels = {"#1", "#2", "#3", "#4"};
// The order matters: entry i takes component i of the selection passed to OfferChannels.
const char* const k_choices[2] = {"coloc_1_radio_button", "coloc_2_radio_button"};

glm::vec4 Colour(const char* variable) { return KZ::GUILoader::GetInstance().GetColorVariable(variable); }

}  // namespace

// Defined here and not in the header, which only forward declares the types that the unique_ptr
// members own; creating and deleting those members needs the complete types.
TabletScreen::TabletScreen() = default;

// The body runs before the members are destroyed, so the tree still exists while its controls are
// taken off the events.
TabletScreen::~TabletScreen() { UnregisterEvents(); }

KZ::GUIElement* TabletScreen::Find(const std::string& name) const { return m_root ? m_root->FindElement(name) : nullptr; }

bool TabletScreen::Load(const glm::ivec2& size, const glm::ivec2& textScreenSize) {
    // At least one pixel each way, since Update, DrawCursor and Draw divide by these sizes.
    m_size = glm::max(size, glm::ivec2(1));
    m_textScreenSize = glm::max(textScreenSize, glm::ivec2(1));
    m_root = KZ::GUILoader::GetInstance().LoadDOC("TabletMenu.xml");
    if (!m_root) return false;
    for (const char* name : k_choices)
        if (auto* choice = m_root->Find<KZ::GUIRadioButton>(name))
            choice->SetOptions(glm::ivec2(1, 4), 0, k_channelLabels, k_optionColour);
        else
            Print(LogWarning, "TabletMenu.xml lacks the channel choice \"%s\"", name);
    // The tree alone counts as success. The GL members stay null, and Draw, DrawCursor and
    // GetTexture test for that.
    if (!KZ::HasCurrentGLContext()) return true;
    m_target = std::make_unique<KZ::RenderTarget>();
    // A failed target is dropped but does not fail Load: the controls keep working, Draw returns
    // early and GetTexture stays null.
    if (m_target->Init(m_size.x, m_size.y, false, true, false, true) != 0) {
        Print(LogError, "The tablet's screen target could not be made");
        m_target.reset();
    }
    m_quad = KZ::GUIGraphics::CreateQuad(glm::vec2(0.0f), glm::vec2(1.0f));
    m_pointerTexture = KZ::TextureManager::GetInstance().GetTexture("LaserPointer.pvr", false);
    m_spriteShader = KZ::ShaderManager::GetInstance().GetShader("SpriteTextured.fs", "SpriteTextured.vs", "");
    // A shader without a program is treated as no shader, so that DrawCursor needs a single null
    // test and skips the dots.
    if (m_spriteShader && m_spriteShader->GetProgramID() == KZ::Shader::k_noProgram) m_spriteShader = nullptr;
    if (m_spriteShader) {
        // glUniform calls act on the program in use, so Use comes first. The values stay with the
        // program; DrawCursor sets only those that it needs anew.
        m_spriteShader->Use();
        const GLuint program = m_spriteShader->GetProgramID();
        const glm::mat4 identity(1.0f);
        glUniformMatrix4fv(glGetUniformLocation(program, "u_WVP"), 1, GL_FALSE, glm::value_ptr(identity));
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        glUniform1f(glGetUniformLocation(program, "u_focus"), 0.0f);
    }
    return true;
}

void TabletScreen::RegisterEvents(KZ::EventManager& events) {
    if (m_root) m_root->RegisterEvents(events, k_eventMask);
}

void TabletScreen::UnregisterEvents() {
    if (m_root) m_root->UnregisterEvents();
}

// Walks through all three tabs, so the one shown before is reset in the same pass. A name that
// matches no tab leaves every page hidden and inactive.
void TabletScreen::ShowTab(const std::string& name) {
    if (!m_root) return;
    const glm::vec4 faint = Colour("FaintBackground"), dark = Colour("DarkBackground");
    for (const char* tab : k_tabs) {
        const bool selected = name == tab;
        // Element names are built from the tab's name: "Histogram" gives "HistogramTab",
        // "HistogramTabLabel" and "HistogramContent". Renaming a tab in k_tabs needs the same
        // change in the layout.
        if (KZ::GUIElement* background = Find(std::string(tab) + "Tab")) {
            background->m_renderProxy.SetColor(selected ? dark : faint);
            if (KZ::GUIElement* line = background->FindElement("ActiveLine")) line->m_visible = !selected;
        }
        SetLabel(std::string(tab) + "TabLabel", selected ? "<b><c#e89c38ff>" + name + "</c></b>" : std::string(tab), true);
        // Only the shown page hears the pointers: a hidden control must not take a press
        // meant for the page drawn over it.
        if (KZ::GUIElement* page = Find(std::string(tab) + "Content")) {
            page->m_visible = selected;
            page->SetActive(selected);
        }
    }
}

void TabletScreen::SetLabel(const std::string& name, const std::string& text, bool codePage) {
    auto* label = m_root ? m_root->Find<KZ::GUILabel>(name) : nullptr;
    if (!label) return;
    label->m_text = text;
    label->m_styleFlag = codePage;
}

// The histogram is the "HistogramContent" element itself, the same one that ShowTab shows and
// hides as a page.
void TabletScreen::SetHistogram(const std::vector<glm::vec4>& bins, const glm::mat4& channelColours) {
    auto* histogram = m_root ? m_root->Find<KZ::GUIHistogram>("HistogramContent") : nullptr;
    if (!histogram) return;
    histogram->SetHistogram(bins);
    histogram->SetColorMatrix(channelColours);
}

void TabletScreen::OfferChannels(int channels, const glm::ivec2& selected) {
    for (int i = 0; i < 2; ++i) {
        auto* choice = m_root ? m_root->Find<KZ::GUIRadioButton>(k_choices[i]) : nullptr;
        if (!choice) continue;
        // Skipped below two channels, where there is no choice to make and the upper limit could
        // fall to -1. With 2 channels and a selection of (0, 3), the choices select 0 and 1.
        if (channels > 1) choice->Select(glm::clamp(selected[i], 0, channels - 1));
        // Takes the number of options to hide from the end: 3 channels hide one, 4 or more hide
        // none. With one channel or none all four are hidden, as there is no pair to compare.
        choice->HideLastOptions(channels > 1 ? 4 - glm::min(channels, 4) : 4);
    }
}

void TabletScreen::SetBoardTexture(const KZ::TexturePtr& texture) {
    KZ::GUIElement* board = Find("Whiteboard");
    const std::shared_ptr<KZ::MaterialInstance>& material = board ? board->m_renderProxy.GetMaterial() : nullptr;
    // assign leaves exactly one texture in the material, whatever it held before. A null texture
    // changes nothing, so the last board picture stays.
    if (material && texture) material->GetTextures().assign(1, texture);
}

void TabletScreen::Update(float seconds) {
    if (!m_root) return;
    const float aspect = static_cast<float>(m_size.x) / static_cast<float>(m_size.y);
    // The size of a pixel in points, at 72 points to the inch: a text screen size of 72 gives 1,
    // and 144 gives 0.5.
    const glm::vec2 points(72.0f / static_cast<float>(m_textScreenSize.x), 72.0f / static_cast<float>(m_textScreenSize.y));
    m_root->Update(KZ::GUIScreen{1.0f, aspect, m_size.x, m_size.y, points}, seconds, true);
}

// Expects the target, viewport and blending that Draw has set up.
void TabletScreen::DrawCursor(const glm::vec2& cursor) {
    if (!m_spriteShader || !m_quad || !m_pointerTexture) return;
    m_spriteShader->Use();
    const GLuint program = m_spriteShader->GetProgramID();
    // Dividing x by the aspect keeps the dot round. At 780 by 520 the aspect is 1.5, so the half
    // width is 0.0333 of 390 pixels and the half height 0.05 of 260, both 13 pixels. A cursor at x
    // = 1.5 is drawn at 0.945, a little inside the right edge.
    const float a = static_cast<float>(m_size.x) / static_cast<float>(m_size.y);
    // The quad spans -1 .. 1: half of the dot's 0.1 on each side.
    const glm::mat3 place(glm::vec3(0.05f / a, 0.0f, 0.0f), glm::vec3(0.0f, 0.05f, 0.0f),
                          glm::vec3(0.945f * cursor.x / a, cursor.y, 1.0f));
    const glm::mat4 identity(1.0f);
    glUniformMatrix3fv(glGetUniformLocation(program, "u_local2dTransform"), 1, GL_FALSE, glm::value_ptr(place));
    glUniformMatrix4fv(glGetUniformLocation(program, "u_WVP"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniform4f(glGetUniformLocation(program, "u_color"), 0.5f, 0.5f, 0.5f, 0.5f);
    m_pointerTexture->Bind(0);
    m_quad->Draw(*m_spriteShader);
    m_pointerTexture->Unbind();
}

void TabletScreen::Draw(const std::array<glm::vec2, 2>& cursors) {
    if (!m_root || !m_target) return;
    glDisable(GL_CULL_FACE);
    // The tree, the dots and the text are layered by drawing order alone, so a depth test must not
    // reject what comes later.
    glDisable(GL_DEPTH_TEST);
    // The pixels are written as the GUI programs make them, like every menu's target.
    const GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour blends by the source's alpha, while alpha is added up. As the clear sets alpha to 1,
    // half transparent elements cannot make the screen itself see-through.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    GLint saved = 0;
    // Draw can run while another framebuffer is bound, so its binding and viewport are kept and
    // put back at the end.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    m_target->Bind();
    glViewport(0, 0, m_size.x, m_size.y);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    // The text engine is shared with other panels, so its screen size is saved here and put back,
    // but only after Render has used the tablet's own.
    const std::array<int32_t, 2> screen = text.GetScreenSize();
    text.SetProjectionSize({m_size.x, m_size.y});
    text.SetScreenSize(m_textScreenSize.x, m_textScreenSize.y);
    glm::mat4 projection(1.0f);
    // Squeezes x by height over width: at 780 by 520, GUI x from -1.5 to 1.5 fills the target's -1
    // to 1 while y is unchanged.
    projection[0][0] = static_cast<float>(m_size.y) / static_cast<float>(m_size.x);
    m_root->Draw(projection, true);
    // An exact comparison is enough, because (-1, -1) is a marker that callers set and not a
    // computed position.
    for (const glm::vec2& cursor : cursors)
        if (cursor != glm::vec2(-1.0f)) DrawCursor(cursor);
    text.Render();
    text.SetScreenSize(screen[0], screen[1]);
    m_target->Unbind();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    m_drawn = true;
}

// Until the first Draw has cleared the target its pixels are undefined, so no texture is given out
// before that.
KZ::TexturePtr TabletScreen::GetTexture() const { return m_target && m_drawn ? m_target->GetColorTexture() : nullptr; }

// Needs the OpenGL context to be current. On failure `out` is left as it was.
bool TabletScreen::ReadPixels(std::vector<uint8_t>& out) const {
    const KZ::TexturePtr texture = GetTexture();
    if (!texture) return false;
    // The cast comes first so that the whole product is computed in size_t. 780 by 520 pixels take
    // 1,622,400 bytes.
    out.resize(static_cast<size_t>(m_size.x) * m_size.y * 4);
    texture->Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    texture->Unbind();
    // GL rows run bottom first.
    const size_t row = static_cast<size_t>(m_size.x) * 4;
    // Swaps rows pairwise from the outside in, for 520 rows 0 with 519 up to 259 with 260. With an
    // odd height the middle row stays in place.
    for (int y = 0; y < m_size.y / 2; ++y)
        std::swap_ranges(out.begin() + static_cast<long>(row * y), out.begin() + static_cast<long>(row * (y + 1)),
                         out.begin() + static_cast<long>(row * (m_size.y - 1 - y)));
    return true;
}
