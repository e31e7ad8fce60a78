/*
 * Replays a scripted pointer session on a GUI loaded from a layout file and compares the recorded
 * actions with an expected text. The resulting state is then drawn off-screen, saved as a picture
 * and sampled at one button. A second test lays out other files at given sizes and checks that
 * captions do not run into their controls. Both rely on the shared text engine, which is set up by
 * the first test to run and works at one point per pixel, so text measurements and window pixels
 * can be compared directly.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "rendering/kzgui/guitestsupport.h"
#include "kzframework/kzbasicevents.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguidraggable.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzgui/kzguitimeline.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kztextengine.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

// The same size serves the text projection, the pointer conversion and the render target, so
// script coordinates are pixels of the saved picture.
constexpr int k_width = 800;
constexpr int k_height = 600;

// A file that cannot be opened yields an empty string rather than an error.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Expects RGBA rows from the bottom up, as glReadPixels delivers them, and writes RGB rows from
// the top down without alpha. Returns false if the file cannot be opened or libpng reports an
// error.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a nonzero value, so the cleanup
    // for a failed write sits here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        // Turns the picture the right way up: for a height of 600, output row 0 comes from source
        // row 599.
        const uint8_t* source = &rgba[static_cast<size_t>((height - 1 - y) * width) * 4];
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) row[static_cast<size_t>(x * 3 + c)] = source[x * 4 + c];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

class GUIDemoTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
        // The engine is a singleton that outlives each test, so fonts, styles and shader are
        // loaded once. The screen and projection sizes are set again for every test.
        if (!engine.IsInitialised()) {
            engine.Init(KZ::ReadFontList());
            // The order of the styles matters because labels refer to them by index: this one is
            // 0, and the four added next are 1 to 4.
            engine.AddFontStyle("Regular", 22, 0, 0);
            // Timeline tick labels use style 4.
            for (const char* name : {"Bold", "Small", "Outlined", "Ticks"}) engine.AddFontStyle(name, 14, 0, 0);
            ASSERT_EQ(s_textShader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                                        KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle()),
                      0);
            engine.SetShader(&s_textShader);
        }
        // One point per pixel: layout points and text positions are window pixels.
        engine.SetScreenSize(72, 72);
        engine.SetProjectionSize({k_width, k_height});
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
    }
    void TearDown() override {
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    // The engine holds a pointer to the shader, so it is detached before the shader is reset. Both
    // happen before the base class runs its own suite teardown.
    static void TearDownTestSuite() {
        KZ::TextEngine::GetInstance().SetShader(nullptr);
        s_textShader.Reset();
        GLTest::TearDownTestSuite();
    }

    // Static because the engine keeps its address between tests, while the fixture object is
    // created anew for each one.
    static KZ::Shader s_textShader;
};

KZ::Shader GUIDemoTest::s_textShader;

// Fills in what code supplies beside the layout: radio options, stops, values, histogram.
void Populate(KZ::GUIElement& root) {
    // The names used here must exist in the loaded layout, as each lookup result is used straight
    // away.
    root.Find<KZ::GUIRadioButton>("Mode")->SetOptions({3, 1}, 0, {"Volume", "Slices", "Surface"},
                                                       KZ::GUILoader::GetInstance().GetColorVariable("Highlight"));
    root.Find<KZ::GUIDoubleSlider>("Range")->SetLowerValue(50.0f);
    root.Find<KZ::GUIDoubleSlider>("Range")->SetUpperValue(200.0f);
    root.Find<KZ::GUIDoubleSlider>("FineRange")->SetLowerValue(0.2f);
    root.Find<KZ::GUIDoubleSlider>("FineRange")->SetUpperValue(0.8f);
    // Builds one handle per value: a coloured quad at the slider's top left, as tall as the slider
    // and 12 points wide. The value passed with the handle gives its place on the slider.
    auto addStops = [](KZ::GUIMultiSlider& slider, const std::vector<float>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            auto handle = std::make_unique<KZ::GUIElement>();
            handle->Init(std::to_string(i));
            KZ::RenderProxy proxy;
            proxy.SetMesh(KZ::GUIGraphics::CreateQuad({0.0f, 0.0f}, {1.0f, 1.0f}));
            // The slider's name is part of the instance name, so the first handles of the two
            // sliders become Stops0 and FineStops0 and do not collide.
            proxy.SetMaterial(KZ::GUIGraphics::CreateMaterialInstance("GUIColor", slider.GetName() + std::to_string(i)));
            proxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("Handle"));
            handle->SetRenderProxy(proxy);
            handle->AddLayoutConstraint(KZ::GUIAnchor::Left, KZ::GUIUnit::Abs, 0.0f);
            handle->AddLayoutConstraint(KZ::GUIAnchor::Top, KZ::GUIUnit::Abs, 0.0f);
            handle->AddLayoutConstraint(KZ::GUIAnchor::Height, KZ::GUIUnit::Rel, 100.0f);
            handle->AddLayoutConstraint(KZ::GUIAnchor::Width, KZ::GUIUnit::Pt, 12.0f);
            // Ownership passes to the slider here, so the handle has to be fully set up before
            // this call.
            slider.AddHandle(std::move(handle), values[i]);
        }
    };
    addStops(*root.Find<KZ::GUIMultiSlider>("Stops"), {0.0f, 0.5f, 1.0f});
    addStops(*root.Find<KZ::GUIMultiSlider>("FineStops"), {0.25f, 0.75f});
    root.Find<KZ::GUIScrollWindow>("List")->SetItemLength(80.0f);
    root.Find<KZ::GUIDraggable>("Marker")->SetPosition({1.0f, 1.0f / 3.0f});
    std::vector<glm::vec4> bins(64);
    for (size_t i = 0; i < bins.size(); ++i) {
        // Runs from 0 to exactly 1 over the 64 bins. The first channel is a bell curve peaking at
        // 1 near t = 0.3, the second one peaking at 0.6 near t = 0.65.
        const float t = static_cast<float>(i) / 63.0f;
        bins[i] = glm::vec4(std::exp(-30.0f * (t - 0.3f) * (t - 0.3f)), 0.6f * std::exp(-20.0f * (t - 0.65f) * (t - 0.65f)),
                            0.0f, 0.0f);
    }
    auto* histogram = root.Find<KZ::GUIHistogram>("Histo");
    histogram->SetHistogram(bins);
    // The vectors are the matrix's columns: one colour for each of the two filled channels, and
    // zero for the two unused ones.
    histogram->SetColorMatrix(glm::mat4(glm::vec4(0.9f, 0.6f, 0.2f, 1.0f), glm::vec4(0.3f, 0.7f, 1.0f, 1.0f),
                                        glm::vec4(0.0f), glm::vec4(0.0f)));
    histogram->SetXThresholds({0.1f, 0.9f});
}

TEST_F(GUIDemoTest, ScriptedPointersGiveTheExpectedActionsAndAPicture) {
    // Declared before the recorder and the GUI tree, so it is destroyed after both of them.
    KZ::EventManager events;
    QvTest::ActionRecorder recorder(events);
    std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC("GUIDemo.xml");
    ASSERT_NE(root, nullptr);
    Populate(*root);
    root->RegisterEvents(events, 0xFF);
    const KZ::GUIScreen screen{1.0f, static_cast<float>(k_width) / k_height, k_width, k_height, {1.0f, 1.0f}};
    const float dt = 1.0f / 60.0f;
    // Runs the layout once before the first event, so that elements have their places when the
    // pointer arrives.
    root->Update(screen, dt, true);

    std::istringstream script(ReadText(std::string(QV_GUI_DEMO_DIR) + "/guidemo_script.txt"));
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string command;
        // Blank lines and lines starting with # are skipped.
        if (!(words >> command) || command[0] == '#') continue;
        if (command == "move") {
            float mx = 0.0f, my = 0.0f;
            words >> mx >> my;
            // Converts window pixels, counted from the top left, to GUI coordinates with y upwards
            // from -1 to 1 and x scaled by the aspect ratio. Pixel (400, 300) becomes (0, 0), and
            // (800, 0) becomes about (1.333, 1).
            events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{(2.0f * mx - k_width) / k_height, 1.0f - 2.0f * my / k_height, 0},
                             0xFF);
        } else if (command == "press" || command == "release") {
            // No coordinates are read for these commands, so the script places the pointer with a
            // move first.
            KZ::BasicEvents::GUIPointerButtonEvent event;
            event.pressed = command == "press";
            events.SendEvent(event, 0xFF);
        } else if (command == "scroll") {
            KZ::BasicEvents::OnScrollEvent event;
            words >> event.amount;
            events.SendEvent(event, 0xFF);
        } else if (command == "frames") {
            int count = 0;
            words >> count;
            // Time advances in fixed steps of 1/60 second, so 60 frames are one second of GUI time
            // however fast the machine is.
            for (int i = 0; i < count; ++i) root->Update(screen, dt, true);
        } else {
            // Ends the test at once, so a misspelt command cannot silently shorten the session.
            FAIL() << "unknown script command " << command;
        }
    }
    std::string actions;
    for (const auto& action : recorder.m_actions) actions += QvTest::FormatAction(action) + "\n";
    // Each action ends with a newline, the last one too, so the expected file must end the same
    // way. A mismatch does not stop the test, and the picture is still made.
    EXPECT_EQ(actions, ReadText(std::string(QV_GUI_DEMO_DIR) + "/guidemo_expected.txt"));

    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(k_width, k_height, false, false, true, false), 0);
    target.Bind();
    glViewport(0, 0, k_width, k_height);
    glClearColor(0.05f, 0.05f, 0.06f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The target has no depth texture, so overlap is settled by drawing order, with later elements
    // blended over earlier ones.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Dividing x by the aspect ratio maps the GUI's range of about -1.333 to 1.333 onto clip
    // space, the reverse of the scaling in the pointer conversion.
    const glm::mat4 viewProjection = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / screen.aspect, 1.0f, 1.0f));
    root->Draw(viewProjection, true);
    // Comes after the elements, so that the text blends over them.
    KZ::TextEngine::GetInstance().Render();
    std::vector<uint8_t> pixels(static_cast<size_t>(k_width * k_height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, k_width, k_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDisable(GL_BLEND);
    target.Unbind();
    root->UnregisterEvents();
    // Saved before the colour checks below, so the picture is there to look at when they fail.
    EXPECT_TRUE(WritePng(QV_GUI_DEMO_PICTURE, pixels, k_width, k_height));

    // A label naming a style the text engine lacks is skipped with one log line.
    {
        QvTest::LogRecorder log;
        KZ::GUILabel* title = root->Find<KZ::GUILabel>("Title");
        title->m_fontIndex = 99;
        title->Draw(viewProjection, true);
        title->Draw(viewProjection, true);
        // The first and last occurrence coincide if the message appears once, but also if it is
        // missing, so the next check is needed as well.
        EXPECT_EQ(log.Text().find("font style 99"), log.Text().rfind("font style 99"));
        EXPECT_TRUE(log.Contains("font style 99"));
    }

    // The OK button's fill colour shows at its centre (window pixel 100, 96; rows bottom-up).
    const uint8_t* ok = &pixels[static_cast<size_t>(((k_height - 1 - 96) * k_width + 100) * 4)];
    // Row 600 - 1 - 96 is 503, which makes the pixel index 503 * 800 + 100 = 402500 and the byte
    // offset 1610000. The buffer was read before the title label was altered.
    EXPECT_NEAR(ok[0], 52, 6);
    EXPECT_NEAR(ok[1], 96, 6);
    EXPECT_NEAR(ok[2], 140, 6);
}

TEST_F(GUIDemoTest, CaptionsStayClearOfTheirControls) {
    // A caption's text, as the text engine measures it, keeps off the control it names: the
    // project list's filter box at the sizes its container takes in small and large windows,
    // the configuration sliders at a common window's size.
    struct Case {
        const char* layout;
        const char* caption;
        const char* control;
        int width, height;
    };
    const Case cases[] = {
        {"FilterCheckBoxTemplate.xml", "FilterLabel", "FilterCheckBox", 50, 26},
        {"FilterCheckBoxTemplate.xml", "FilterLabel", "FilterCheckBox", 83, 45},
        {"FilterCheckBoxTemplate.xml", "FilterLabel", "FilterCheckBox", 159, 69},
        {"ConfigMenu_General.xml", "menuBrightnessSlider_caption", "menuBrightnessSlider", 1000, 700},
        {"ConfigMenu_General.xml", "headClippingRadiusSlider_caption", "headClippingRadiusSlider", 1000, 700},
        {"ConfigMenu_General.xml", "RadiusSizeSlider_caption", "RadiusSizeSlider", 1000, 700},
        {"ConfigMenu_General.xml", "CutSurfaceOffsetSlider_caption", "CutSurfaceOffsetSlider", 1000, 700},
    };
    KZ::TextEngine& engine = KZ::TextEngine::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::unique_ptr<KZ::GUIElement> root = KZ::GUILoader::GetInstance().LoadDOC(c.layout);
        ASSERT_NE(root, nullptr);
        // The aspect ratio is worked out per case, since it sets the horizontal range of the GUI
        // coordinates.
        const KZ::GUIScreen screen{1.0f, float(c.width) / float(c.height), c.width, c.height, {1.0f, 1.0f}};
        root->Update(screen, 1.0f / 60.0f, true);
        auto* caption = root->Find<KZ::GUILabel>(c.caption);
        KZ::GUIElement* control = root->FindElement(c.control);
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(control, nullptr);
        // One point per pixel: the text's place and size are window pixels.
        const float left = caption->GetTextPosition()[0];
        // Measured with the label's own text, colour and style, so the width is that of the text
        // the label holds.
        const float right = left + float(engine.MeasureText(caption->m_text, caption->m_color, caption->m_fontIndex)[0]);
        // Text of zero width would make the overlap check below meaningless, so it ends the test
        // here.
        ASSERT_GT(right, left);
        const KZ::GUIRect r = control->GetRect();
        // Maps a GUI x coordinate to window pixels. At 1000 x 700 the aspect ratio is about 1.43,
        // so -1.43 gives 0, 0 gives 500 and 1.43 gives 1000.
        auto px = [&](float x) { return (x / screen.aspect + 1.0f) * 0.5f * float(c.width); };
        // Only the horizontal extent is compared: the text must end before the control begins or
        // start after it ends, and touching edges are allowed.
        EXPECT_TRUE(right <= px(r.left) || left >= px(r.right))
            << "text " << left << " to " << right << ", control " << px(r.left) << " to " << px(r.right);
    }
}

}  // namespace
