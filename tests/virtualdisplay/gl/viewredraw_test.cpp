// A view's target keeps its picture while nothing drawn into it changes: a frame that changes
// nothing leaves the target alone, and after any change (colour, visibility, anchor rule,
// text, hover with the grow actor, rotation, target size, another state on top) the target,
// drawn again in whole or only where the change lies, equals a fresh draw of the same tree.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "menustates/menustatemachine.h"
#include "bandpicture.h"
#include "support/gltestsupport.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using BandPicture::Image;

// A panel, a button that grows while hovered, and a caption.
std::unique_ptr<KZ::GUIElement> LoadTree(const char* captionText) {
    // The caption is spliced into the XML as it stands, so it must hold no quote, ampersand or
    // angle bracket. The three element names are the keys the tests pass to Element().
    const std::string text =
        std::string("<layout><body>"
                    "<element name=\"panel\" class=\"Static\"><proxy shader=\"GUIColor\" color=\"30,60,110,150\"/>"
                    "<position left.rel=\"5\" top.rel=\"5\" width.rel=\"90\" height.rel=\"90\"/>"
                    "<element name=\"go\" class=\"Button\" action=\"go\" actor=\"HighlightGrowButton\">"
                    "<proxy shader=\"GUIColor\" color=\"230,150,40,255\"/>"
                    "<position left.rel=\"50\" top.rel=\"20\" width.rel=\"30\" height.rel=\"35\"/></element>"
                    "<element name=\"caption\" class=\"Label\" font=\"Regular\" text=\"") +
        captionText +
        "\"><position left.rel=\"10\" top.rel=\"60\" width.rel=\"60\" height.rel=\"20\"/></element>"
        "</element></body></layout>";
    return KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), "redraw.xml");
}

// Each pushed state loads its own copy of the tree in Init, so a second TreeState differs from the
// first only in its caption.
class TreeState : public MenuEventState {
public:
    TreeState(MenuStateMachine* machine, const char* caption) : MenuEventState(machine, 1), m_caption(caption) {}
    void Init() override {
        RegisterMenuEvents();
        m_root = LoadTree(m_caption);
    }
    bool IsMenuOpen() const override { return true; }

private:
    // Only the pointer is kept, so the text must live until Init has read it; the tests pass
    // string literals.
    const char* m_caption;
};

// Byte for byte, with no tolerance: a partial redraw has to reproduce a whole one exactly. Targets
// of different sizes are unequal.
bool Same(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height && a.rgba == b.rgba; }

// Drives a state machine over view 0 and reads that view's target back. Spoil() shows whether a
// frame drew at all, and InvalidateViews() followed by Frame() gives the reference picture.
class ViewRedraw : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        // The text engine is a singleton that outlives each test, so only the first SetUp to find
        // it uninitialised loads the fonts and the shader.
        if (!engine.IsInitialised()) {
            engine.Init(KZ::ReadFontList());
            engine.AddFontStyle("Regular", 22, 0, 0);
            // Load returns 0 on success. A failed assertion leaves SetUp here with the display and
            // machine still null, which TearDown's resets accept.
            ASSERT_EQ(s_textShader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                                        KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle()),
                      0);
            engine.SetShader(&s_textShader);
        }
        ConfigManager::SetFloatVariable("menuBrightness", 1.0f);
        m_display = std::make_unique<VirtualDisplay>();
        m_display->Init(30, 2, {1.175f, 0.4f}, 0.5f, {96, 96});
        m_machine = std::make_unique<MenuStateMachine>(m_display.get());
        MenuMachineServices services;
        services.events = &m_events;
        m_machine->BindInputs(services);
        m_machine->PushState<TreeState>("Caption");
        Resize(240, 160);
    }
    void TearDown() override {
        // The machine was given a raw pointer to the display, so it goes first.
        m_machine.reset();
        m_display.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }
    static void TearDownTestSuite() {
        // The engine holds the address of s_textShader, so it lets go of it before the shader is
        // reset, and the base fixture is torn down last.
        KZ::TextEngine::GetInstance().SetShader(nullptr);
        s_textShader.Reset();
        QvTest::GLTest::TearDownTestSuite();
    }

    void Resize(int width, int height) { m_machine->SetScreenBufferSizes({width, height, width, height}); }
    // Searches the tree of the current state only: while a second state is on top, the names
    // resolve in that one's tree.
    KZ::GUIElement& Element(const char* name) {
        KZ::GUIElement* element = m_machine->GetCurrentState()->GetRoot()->FindElement(name);
        EXPECT_NE(element, nullptr) << name;
        return *element;
    }
    // One frame's update and draw of the views, as the application runs them.
    void Frame() {
        m_machine->Update(0.016f);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Colour is blended by source alpha while alpha is summed: the button's 255 over the
        // panel's 150 saturates at 255.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        m_machine->PreDrawGUIStates();
    }
    Image Target() {
        KZ::RenderTarget* target = m_display->GetFrameBuffer(0);
        EXPECT_NE(target, nullptr);
        // Two empty images would pass Same(), so a missing target is reported by the expectation
        // above.
        return target ? BandPicture::ReadTarget(*target) : Image{};
    }
    // Fills view 0's target with a colour the menu never draws.
    void Spoil() {
        // The clear goes straight to GL, so neither the tree nor the machine learns of it. The
        // binding is restored to leave the caller's framebuffer in place.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        m_display->GetFrameBuffer(0)->Bind();
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    // Reads the laid-out centre, so a Frame() must have run since the element was loaded or moved.
    void PointAt(KZ::GUIElement& element) {
        m_events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{element.m_center.x, element.m_center.y, 0}, MenuMask::k_state);
    }

    // Static because the text engine keeps its address from one test to the next.
    static KZ::Shader s_textShader;
    KZ::EventManager m_events;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<MenuStateMachine> m_machine;
};

KZ::Shader ViewRedraw::s_textShader;

TEST_F(ViewRedraw, AFrameThatChangesNothingLeavesTheTargetAlone) {
    Frame();
    const Image drawn = Target();
    Spoil();
    const Image spoiled = Target();
    // Without this difference, the check after the next frame could not tell a skipped draw from a
    // repeated one.
    ASSERT_FALSE(Same(drawn, spoiled));
    Frame();
    EXPECT_TRUE(Same(Target(), spoiled)) << "the unchanged tree was drawn again";
    // Only the tree's own draw is skipped: asked to, the machine draws it again.
    m_machine->InvalidateViews();
    Frame();
    EXPECT_TRUE(Same(Target(), drawn));
}

TEST_F(ViewRedraw, AfterEachChangeTheTargetEqualsAFreshDraw) {
    // Bounded quads that change are drawn again where they were and are; text, which may run
    // past its element, a new target and another tree draw the whole view.
    constexpr int k_region = 1, k_whole = 2;
    struct Case {
        const char* name;
        std::function<void()> change;
        // The value GetLastViewDraw(0) must give after the change: k_region or k_whole.
        int draw;
    };
    // The cases run in order on one tree and build on each other: "shown again" undoes "hidden",
    // "hover leaves" needs "hover", and "state popped" removes the state pushed before it. The
    // rotation pair is the cosine and sine of 0.1 radian, about 5.7 degrees.
    const std::vector<Case> cases = {
        {"colour", [&] { Element("panel").GetRenderProxy().SetColor({0.9f, 0.2f, 0.2f, 0.6f}); }, k_region},
        {"hidden", [&] { Element("go").m_visible = false; }, k_region},
        {"shown again", [&] { Element("go").m_visible = true; }, k_region},
        {"anchor rule", [&] { Element("go").SetLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Rel, 10.0f); }, k_region},
        {"text", [&] { static_cast<KZ::GUILabel&>(Element("caption")).m_text = "Another"; }, k_whole},
        {"text colour", [&] { static_cast<KZ::GUILabel&>(Element("caption")).m_color = {255, 40, 40, 255}; }, k_whole},
        {"hover", [&] { PointAt(Element("go")); }, k_region},
        {"hover leaves", [&] {
             // Outside the view: at 240 x 160, with a height of 2 units centred on zero, x runs
             // from -1.5 to 1.5 and y from -1 to 1.
             m_events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{-5.0f, -5.0f, 0}, MenuMask::k_state);
         }, k_region},
        {"rotation", [&] { Element("panel").m_rotation = {0.995f, 0.0998f}; }, k_region},
        {"target size", [&] { Resize(200, 180); }, k_whole},
        {"state on top", [&] { m_machine->PushState<TreeState>("Top"); }, k_whole},
        {"state popped", [&] { m_machine->PopState(); }, k_whole},
    };
    // Gives the first case a drawn picture to start from and lays the tree out for PointAt().
    Frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image before = Target();
        c.change();
        Frame();
        // Asked before InvalidateViews(), since the reference frame below is a draw of its own.
        EXPECT_EQ(m_machine->GetLastViewDraw(0), c.draw);
        const Image cached = Target();
        m_machine->InvalidateViews();
        Frame();
        const Image fresh = Target();
        // If the change left no trace in the picture, a stale target would pass the next check
        // too.
        EXPECT_FALSE(Same(fresh, before)) << "the change shows in the picture";
        EXPECT_TRUE(Same(cached, fresh)) << "the target is stale";
    }
}

TEST_F(ViewRedraw, ATextureWhosePixelsMayChangeIsDrawnEveryFrame) {
    KZ::TexturePtr texture = KZ::Texture::Create();
    Element("panel").GetRenderProxy().GetMaterial()->GetTextures().push_back(texture);
    // Takes up the added texture, so that in the frame after Spoil() the tree is unchanged and
    // only the texture can cause a draw.
    Frame();
    Spoil();
    Frame();
    const Image image = Target();
    // Pixel 0 is a corner outside the panel, whose 5 percent inset is 12 x 8 pixels at 240 x 160,
    // so the redraw has to reach beyond the panel to replace the magenta.
    EXPECT_FALSE(image.rgba[0] == 255 && image.rgba[1] == 0 && image.rgba[2] == 255) << "the target was left alone";
    texture->MarkFixedContent();
    // Lets any draw that the marking itself causes happen before the target is spoiled again.
    Frame();
    Spoil();
    Frame();
    const Image kept = Target();
    EXPECT_TRUE(kept.rgba[0] == 255 && kept.rgba[1] == 0 && kept.rgba[2] == 255) << "a fixed picture is vouched for";
}

}  // namespace
