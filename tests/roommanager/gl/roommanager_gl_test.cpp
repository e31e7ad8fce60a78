// The room with its generated model in a real OpenGL context: the named parts, visibility
// modes, brightness colours, the display screen's text and pictures, and the chairs drawn.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "confettimanager/confettimanager.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "capture/imageoperations.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "capture/supplementalfilemanager/supplementalfilemanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "voxels/raster.h"
#include "kzframework/kzcamera.h"
#include "rendering/kzfbo/kzfbo.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzscene/kzmodel.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "rendering/kztextengine/kztextengine.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "materialmanager/materialfactory.h"
#include "keyframes/cameratrack.h"
#include "keyframes/introsequence.h"
#include "roommanager/roommanager.h"
#include "roommodel.h"
#include "support/gltestsupport.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

// Generated once per program: the room from the shipped generator, simple furniture.
struct Assets {
    QvTest::ScratchDir dir;
    Assets() {
        // create_directories also makes missing parents, so "models/room" needs no separate step
        // for "models".
        for (const char* folder : {"models/room", "models/ConferenceTable", "models/RoundTable", "models/OfficeChair", "Textures"})
            std::filesystem::create_directories(dir / folder);
        QvTest::WriteFileBytes(dir / "models/room/room_0_windows.bdae", RoomAssets::RoomModelFile());
        QvTest::WriteFileBytes(dir / "Textures/RoomScreen.pvr", RoomAssets::ScreenTextureFile());
        // Both table files hold the same bytes as the room model. The tests ask of the tables that
        // they load and start hidden; the chairs are what gets drawn and measured.
        QvTest::WriteFileBytes(dir / "models/ConferenceTable/ConferenceTable.bdae", RoomAssets::RoomModelFile());
        QvTest::WriteFileBytes(dir / "models/RoundTable/RoundTable.bdae", RoomAssets::RoomModelFile());
        QvTest::WriteFileBytes(dir / "models/OfficeChair/OfficeChair.bdae", RoomAssets::ChairModelFile());
        KZ::FileSystem::AddResourcesSearchPath(dir.Path());
    }
};

// Fixture for the room in a GL context. The generated files and the text shader are static and
// shared by the suite, while the room, camera, material factory and shared state are new for each
// test, because gtest builds a fresh fixture object per TEST_F. A test steers the room by changing
// m_projectOpen, m_shared and m_state, which the service callbacks read at the moment they are
// called.
class RoomGLTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        // The base's suite setup runs first here and its teardown last below, so whatever this
        // suite creates lives entirely inside what the base provides.
        GLTest::SetUpTestSuite();
        s_assets = new Assets();
    }
    static void TearDownTestSuite() {
        delete s_assets;
        s_assets = nullptr;
        // The text engine is a singleton holding a pointer to s_textShader. The pointer is cleared
        // before the shader is reset, so the engine never refers to a shader that has been
        // released.
        KZ::TextEngine::GetInstance().SetShader(nullptr);
        s_textShader.Reset();
        GLTest::TearDownTestSuite();
    }

    void SetUp() override {
        GLTest::SetUp();
        // Configuration values outlive a test: one test here leaves skyboxID at -2. They are set
        // again before Init, since the tests rely on the room starting with sky 0.
        ConfigManager::SetIntVariable("skyboxID", 0);
        ConfigManager::SetBoolVariable("useAutoRoomBrightness", true);
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        KZ::TextEngine& text = KZ::TextEngine::GetInstance();
        // The engine stays initialised from test to test, so the font and the shader are loaded
        // for the first test and later ones skip this block.
        if (!text.IsInitialised()) {
            text.Init(KZ::ReadFontList());
            text.AddFontStyle("Regular", 24, 0, 0);
            // A failed ASSERT in SetUp returns at once and gtest then skips the test body, so no
            // test draws text with a shader that did not load.
            ASSERT_EQ(s_textShader.Load("", "text", KZ::FileSystem::OpenFile("shaders/textShader.vs"),
                                        KZ::FileSystem::OpenFile("shaders/textShader.fs"), KZ::FileHandle()),
                      0);
            text.SetShader(&s_textShader);
        }
        KZ::GUILoader& gui = KZ::GUILoader::GetInstance();
        // One known colour serves as the sign that the whole set has been loaded. The highlighted
        // chair test depends on this very colour being green.
        if (!gui.HasColorVariable("GreenTeleport")) {
            gui.SetColorVariablesPath("Menus/");
            gui.LoadColorVariables();
        }
        m_factory.LoadMaterialList();
        RoomManager::Services services;
        services.materialFactory = &m_factory;
        services.isProjectOpen = [this] { return m_projectOpen; };
        // When nothing is shared, the callback returns false and leaves `out` untouched, and the
        // room goes by its own configuration. With m_shared set, m_state takes the place of that
        // configuration.
        services.sharedState = [this](SharedRoomState& out) {
            if (m_shared) out = m_state;
            return m_shared;
        };
        services.camera = [this] { return &m_camera; };
        m_room.Init(services);
    }
    void TearDown() override {
        // GL's current program and the shader class's static record of it are reset together, so
        // the two agree when the next test starts.
        glUseProgram(0);
        KZ::Shader::s_currentProgram = -1;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLTest::TearDown();
    }

    // The display image, top row first, three bytes a pixel.
    std::vector<uint8_t> ReadDisplay(int& width, int& height) {
        KZ::RenderTarget* target = m_room.GetDisplayTarget();
        target->GetSize(width, height);
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 3));
        target->BindRead();
        // GL pads rows to four bytes by default. A display 37 pixels wide has rows of 111 bytes,
        // which would be written as 112 and run past the end of the tightly sized vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<uint8_t> flipped(pixels.size());
        const size_t row = static_cast<size_t>(width * 3);
        // GL returns the bottom row first. At height 420, output row 0 takes input row 419 and
        // output row 419 takes input row 0.
        for (int y = 0; y < height; ++y)
            std::copy_n(pixels.begin() + static_cast<long>(row * static_cast<size_t>(height - 1 - y)), row,
                        flipped.begin() + static_cast<long>(row * static_cast<size_t>(y)));
        return flipped;
    }

    // Gives null both when GetNode returns no room and when no child has the name. Tests that use
    // the result directly therefore check GetNode first.
    KZ::SceneNode* Part(const char* name) { return m_room.GetNode() ? m_room.GetNode()->FindChild(name) : nullptr; }

    static Assets* s_assets;
    static KZ::Shader s_textShader;
    MaterialFactory m_factory;
    KZ::Camera m_camera;
    bool m_projectOpen = false;
    bool m_shared = false;
    SharedRoomState m_state;
    // Declared last, so it is destroyed first, while the factory, the camera and the fields its
    // service callbacks refer to still exist.
    RoomManager m_room;
};

Assets* RoomGLTest::s_assets = nullptr;
KZ::Shader RoomGLTest::s_textShader;

// A missing node or one without proxies counts as not visible, so a part that was not found fails
// the test just as a hidden one does. The first proxy speaks for the node.
bool ProxyVisible(KZ::SceneNode* node) { return node && !node->m_renderProxies.empty() && node->m_renderProxies.front().IsVisible(); }

TEST_F(RoomGLTest, InitFindsTheNamedPartsOfTheGeneratedRoom) {
    ASSERT_NE(m_room.GetNode(), nullptr);
    EXPECT_EQ(m_room.GetDisplayScreens().size(), 3u);
    const glm::vec3 low = m_room.GetMinWalkingArea(), high = m_room.GetMaxWalkingArea();
    EXPECT_FLOAT_EQ(low.x, -4.5f);
    EXPECT_FLOAT_EQ(low.y, -4.5f);
    EXPECT_FLOAT_EQ(high.x, 4.5f);
    EXPECT_FLOAT_EQ(high.y, 4.5f);
    for (const char* name : {"Object004", "Object006", "Object007", "Object008", "Object009", "Object010", "Object011"})
        EXPECT_TRUE(ProxyVisible(Part(name))) << name;
    // The introduction's nine cameras give the camera track its key frames.
    KeyFrameServices services;
    // The track gets empty services: the test needs it just to receive the key frames.
    // FillIntroSequence asks for each camera's matrix by name through the callback and returns how
    // many it used.
    CameraTrack intro(services);
    EXPECT_EQ(KeyFrames::FillIntroSequence(intro, [this](const std::string& name) { return m_room.GetSceneNodeMatrix(name); }),
              9);
    const glm::mat4* first = m_room.GetSceneNodeMatrix("Camera_000");
    ASSERT_NE(first, nullptr);
    // glm matrices are stored by column, so column 3 holds the translation, here the camera's
    // place in the room.
    EXPECT_NEAR((*first)[3].x, 3.5f, 1e-4f);
    EXPECT_NEAR((*first)[3].z, 1.6f, 1e-4f);
    EXPECT_EQ(m_room.GetSceneNodeMatrix("Camera_009"), nullptr);
    // Sky 0: the window wall shows, the closed wall not.
    EXPECT_TRUE(Part("wall_px002")->m_visible);
    EXPECT_FALSE(Part("wall_px001")->m_visible);
    // Init loads the furniture but leaves it hidden. It takes a seating mode and an Update to show
    // it, as the chair drawing test does.
    for (KZ::SceneNode* furniture : {m_room.GetTable(), m_room.GetRoundTable(), m_room.GetChair()}) {
        ASSERT_NE(furniture, nullptr);
        EXPECT_FALSE(furniture->m_visible);
    }
    int width = 0, height = 0;
    m_room.GetDisplayTarget()->GetSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 420);
}

TEST_F(RoomGLTest, RoomOffModesAndWindowWalls) {
    // Sky 9 shared while the room is off: keep on, sky 1; only floor and screen parts.
    m_shared = true;
    // The configuration still says sky 0 with the room on. The outcome below can come just from
    // the shared state, which shows that it takes precedence.
    m_state.isRoomOn = false;
    m_state.skyboxID = 9;
    m_room.SetRoomVisibleState(false);
    EXPECT_EQ(m_room.GetKeepTVandFloor(), 1);
    KZ::SceneNode* root = m_room.GetNode();
    ASSERT_NE(root, nullptr);
    const std::vector<std::string> kept = {"Box001", "Box002", "Box003", "Plane014", "Plane007"};
    // Goes through the root's direct children in both directions: the listed parts must be visible
    // and the others hidden, so a newly added part that stays on by mistake fails here.
    for (int i = 0; i < root->GetChildCount(); ++i) {
        KZ::SceneNode* child = root->GetChild(i);
        const bool isKept = std::find(kept.begin(), kept.end(), child->m_name) != kept.end();
        EXPECT_EQ(child->m_visible != 0, isKept) << child->m_name;
    }
    // Keep off and the room off: nothing to draw.
    m_room.KeepFloorAndTV(false);
    EXPECT_EQ(m_room.GetNode(), nullptr);

    // Locally: a negative sky closes the window wall.
    m_shared = false;
    // With m_shared false again the configuration counts, and sky -1 brings in the closed wall in
    // place of the window wall.
    ConfigManager::SetIntVariable("skyboxID", -1);
    m_room.SetRoomVisibleState(true);
    ASSERT_NE(m_room.GetNode(), nullptr);
    EXPECT_TRUE(Part("wall_px001")->m_visible);
    EXPECT_FALSE(Part("wall_px002")->m_visible);
    // Sky -2 is a flat clear without a room.
    ConfigManager::SetIntVariable("skyboxID", -2);
    // No Update or visibility call comes between the new sky value and this check, so GetNode has
    // to consult the setting when it is called.
    EXPECT_EQ(m_room.GetNode(), nullptr);
}

TEST_F(RoomGLTest, BrightnessColoursEveryPartButTheScreens) {
    m_room.SetBrightness(0.5f);
    // Brightness is set on a display scale while the proxies hold linear colour: 0.5 to the power
    // 2.2 is about 0.218, and that is the red value expected on the parts.
    const float linear = std::pow(0.5f, 2.2f);
    std::vector<KZ::SceneNode*> stack{m_room.GetNode()};
    int screens = 0, parts = 0;
    while (!stack.empty()) {
        KZ::SceneNode* node = stack.back();
        stack.pop_back();
        // Children are pushed before the check for proxies. A node without geometry may still have
        // drawable nodes below it, and skipping it first would lose them.
        for (int i = 0; i < node->GetChildCount(); ++i) stack.push_back(node->GetChild(i));
        if (node->m_renderProxies.empty()) continue;
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // name starts with "TV".
        const bool screen = node->m_name.rfind("TV", 0) == 0;
        (screen ? screens : parts)++;
        EXPECT_FLOAT_EQ(node->m_renderProxies.front().GetColor().r, screen ? 1.0f : linear) << node->m_name;
    }
    // The counts keep the loop from passing on nothing: if the screens were renamed or the tree
    // were nearly empty, the colour checks alone would not notice.
    EXPECT_EQ(screens, 3);
    EXPECT_GT(parts, 10);
}

// Rows of the display image that hold lit pixels, merged into bands of text lines.
std::vector<std::pair<int, int>> LitBands(const std::vector<uint8_t>& pixels, int width, int height) {
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = 0; y < height; ++y) {
        bool lit = false;
        // Looks at the red channel only. The blue captures, the dark blue background and the green
        // mark used further down have no red, so they never count as text.
        for (int x = 0; x < width && !lit; ++x) lit = pixels[static_cast<size_t>((y * width + x) * 3)] > 100;
        // Bands are inclusive row pairs: lit rows 12, 13, 14 and 20 give {12, 14} and {20, 20}.
        // One dark row is enough to end a band, so a test line needs letters that together leave
        // no dark row within it.
        if (lit && !inBand) bands.push_back({y, y});
        if (lit) bands.back().second = y;
        inBand = lit;
    }
    return bands;
}

int LitWidth(const std::vector<uint8_t>& pixels, int width, std::pair<int, int> band) {
    // The start values lie outside the image, so the first lit pixel sets both ends. A band
    // without any would give a negative width; the bands from LitBands contain at least one.
    int left = width, right = -1;
    for (int y = band.first; y <= band.second; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<size_t>((y * width + x) * 3)] > 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Both ends are inclusive, hence the 1: lit pixels from x = 30 to x = 99 are 70 wide.
    return right - left + 1;
}

TEST_F(RoomGLTest, PushedLinesShowOnTheDisplayImage) {
    const std::string shortLine = "Welcome";
    const std::string longLine = "Welcome to the meeting room, everyone";
    // The two lines take different routes, one through the printf-style call and one verbatim, and
    // must come out on the image alike.
    m_room.PushTextline("%s", shortLine.c_str());
    m_room.PushTextlineVerbatim(longLine);
    // Update draws the collected lines and empties the log, which is why a second Update further
    // down leaves the image blank.
    m_room.Update(0.016f);
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadDisplay(width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 420);
    // The log starts with a line break: an empty first line, then the two lines below it.
    const std::vector<std::pair<int, int>> bands = LitBands(pixels, width, height);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_GT(bands[0].first, 10);
    EXPECT_LT(bands[0].second, bands[1].first);
    // Each band is as wide as the text engine measures its line (within the side bearings).
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    const int font = text.GetFontIndex("Regular");
    const int shortWidth = text.MeasureText(shortLine, {255, 255, 255, 255}, font)[0];
    const int longWidth = text.MeasureText(longLine, {255, 255, 255, 255}, font)[0];
    EXPECT_NEAR(LitWidth(pixels, width, bands[0]), shortWidth, 10);
    EXPECT_NEAR(LitWidth(pixels, width, bands[1]), longWidth, 10);
    // Text starts at x = 30.
    for (int x = 0; x < 28; ++x)
        for (int y = 0; y < height; ++y) ASSERT_LT(pixels[static_cast<size_t>((y * width + x) * 3)], 100);

    // The next frame without lines shows nothing.
    m_room.Update(0.016f);
    EXPECT_TRUE(LitBands(ReadDisplay(width, height), width, height).empty());
}

// Fills a raster with one repeated pixel. `sample` holds the raw bytes of a single pixel and its
// length is also the step along the row, so it must match the pixel size of `type`: 3 bytes for
// RGB8, 2 for R16.
Raster Filled(Raster::DataType type, int width, int height, const std::vector<uint8_t>& sample) {
    Raster raster = Raster::ConstructEmpty(type, {width, height, 1});
    for (int y = 0; y < height; ++y) {
        // The pointer is fetched anew for each row, so the filling does not depend on rows lying
        // directly behind one another.
        unsigned char* row = raster.GetScanLinePtr(y, 0);
        for (int x = 0; x < width; ++x) std::copy(sample.begin(), sample.end(), row + x * sample.size());
    }
    return raster;
}

// The text is drawn onto the image only when it differs from the text the image shows, or
// when something else was drawn there since: a green mark put on the image outside the room
// stays while the same lines come frame after frame, and is gone once the image is redrawn.
TEST_F(RoomGLTest, TheDisplayRedrawsItsTextOnlyWhenItChanges) {
    auto mark = [this] {
        int width = 0, height = 0;
        m_room.GetDisplayTarget()->GetSize(width, height);
        // After a picture the image still has the picture's size until the next Update, and the
        // patch would not fit. No mark is placed then, and marked() later finds none, which reads
        // as redrawn, the expected result of that step.
        if (width != 640 || height != 420) return;
        std::vector<uint8_t> patch(8 * 8 * 3, 0);
        for (size_t i = 1; i < patch.size(); i += 3) patch[i] = 255;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_room.GetDisplayTarget()->BindColorTexture(0);
        // Texture rows count from the bottom, so the patch covers x 600 to 607 in the lowest eight
        // rows, far from the text that starts at the upper left.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 600, 0, 8, 8, GL_RGB, GL_UNSIGNED_BYTE, patch.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    };
    auto marked = [this] {
        int width = 0, height = 0;
        const std::vector<uint8_t> pixels = ReadDisplay(width, height);
        if (width != 640 || height != 420) return false;
        // ReadDisplay puts the top row first, so row 416 of 420 is the fourth from the bottom.
        // With x = 604 this samples the inside of the patch, and the added 1 picks green.
        return pixels[static_cast<size_t>(((height - 4) * width + 604) * 3 + 1)] > 200;
    };
    struct Step {
        const char* what;
        std::vector<std::string> lines;
        // Optional work done ahead of the mark; an empty function means none.
        std::function<void()> before;
        bool redrawn;
        size_t bands;
    };
    const std::vector<Step> steps = {
        {"the first lines", {"Project name: blobs"}, {}, true, 1},
        {"the same lines", {"Project name: blobs"}, {}, false, 1},
        {"one more line", {"Project name: blobs", "Frame: 2"}, {}, true, 2},
        {"a line changed", {"Project name: blobs", "Frame: 3"}, {}, true, 2},
        {"the same again", {"Project name: blobs", "Frame: 3"}, {}, false, 2},
        {"no lines", {}, {}, true, 0},
        {"still none", {}, {}, false, 0},
        {"a line again", {"Frame: 3"}, {}, true, 1},
        {"the same line over a capture", {"Frame: 3"},
         [this] { m_room.DisplayOffscreenCapture(Filled(Raster::RGB8, 640, 420, {0, 0, 200}), 0.5f); }, true, 1},
        {"a picture, and back to text", {"Frame: 3"},
         [this] {
             // The small picture resizes the image and switches the screens to pictures. Going
             // back to state 0 must then redraw the text although the line itself is unchanged.
             m_room.DisplayRaster(Filled(Raster::RGB8, 12, 6, {0, 0, 200}), false);
             m_room.SetDisplayState(0);
         },
         true, 1},
        {"a new background colour", {"Frame: 3"}, [this] { m_room.SetDisplayClearColor({0.0f, 0.0f, 0.2f, 1.0f}); }, true, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before) step.before();
        // The mark goes on after `before`, since a capture uploaded there would cover it. What
        // removes it afterwards can then be only the Update under test.
        mark();
        // Also read after `before`, so that writes made by a capture or a picture are not taken
        // for a redraw of the text.
        const uint64_t writes = m_room.GetDisplayWriteCount();
        for (const std::string& line : step.lines) m_room.PushTextlineVerbatim(line);
        m_room.Update(0.016f);
        // Two independent signs must agree: the mark on the image and the write counter. Clearing
        // the last line away counts as a redraw too, with zero bands left.
        EXPECT_EQ(!marked(), step.redrawn);
        EXPECT_EQ(m_room.GetDisplayWriteCount() > writes, step.redrawn);
        int width = 0, height = 0;
        const std::vector<uint8_t> pixels = ReadDisplay(width, height);
        EXPECT_EQ(LitBands(pixels, width, height).size(), step.bands);
    }
}

TEST_F(RoomGLTest, PicturesOfEveryKindShowInTheirColours) {
    struct Case {
        const char* what;
        Raster raster;
        int red, green, blue;
    };
    // 0x8000 is 32768 of 65535, which scales to about 127.5 of 255. Taken as separate bytes it
    // would give 0 and 128, so the expected 128 in all channels tells the two readings apart.
    const uint16_t half = 0x8000;
    std::vector<uint8_t> r16(2), rgb16(6);
    std::memcpy(r16.data(), &half, 2);
    for (int c = 0; c < 3; ++c) std::memcpy(rgb16.data() + c * 2, &half, 2);
    // 0.25 of 255 is 63.75; the expected 63 lies within the tolerance of 2 whether the value is
    // rounded or cut.
    const float quarter = 0.25f;
    std::vector<uint8_t> rf(4);
    std::memcpy(rf.data(), &quarter, 4);
    const Case cases[] = {
        // One channel shows as grey; odd widths test the row padding.
        {"R8", Filled(Raster::R8, 37, 11, {200}), 200, 200, 200},
        {"RGB8", Filled(Raster::RGB8, 33, 9, {10, 120, 230}), 10, 120, 230},
        {"RGBA8", Filled(Raster::RGBA8, 16, 16, {250, 5, 60, 255}), 250, 5, 60},
        {"RG8", Filled(Raster::RG8, 7, 5, {90, 180}), 90, 180, 0},
        // Wider samples are scaled to 8 bits, not read as bytes.
        {"R16", Filled(Raster::R16, 21, 7, r16), 128, 128, 128},
        {"RGB16", Filled(Raster::RGB16, 5, 3, rgb16), 128, 128, 128},
        {"RF", Filled(Raster::RF, 8, 8, rf), 63, 63, 63},
    };
    for (const Case& c : cases) {
        // Back to text before each case, so that state 1 afterwards is the work of this
        // DisplayRaster call and not left from the previous one.
        m_room.SetDisplayState(0);
        m_room.DisplayRaster(c.raster, false);
        EXPECT_EQ(m_room.GetDisplayState(), 1) << c.what;
        int width = 0, height = 0;
        const std::vector<uint8_t> pixels = ReadDisplay(width, height);
        EXPECT_EQ(width, c.raster.GetSize().x) << c.what;
        EXPECT_EQ(height, c.raster.GetSize().y) << c.what;
        // The target stores sRGB: read back as written.
        for (size_t i : {size_t(0), pixels.size() / 3 / 2, pixels.size() / 3 - 1}) {
            // Samples the first, middle and last pixel: 0, 203 and 406 for the 37 x 11 raster. An
            // error in the row length adds up from row to row, so the later two are the likelier
            // to show it.
            EXPECT_NEAR(pixels[i * 3], c.red, 2) << c.what;
            EXPECT_NEAR(pixels[i * 3 + 1], c.green, 2) << c.what;
            EXPECT_NEAR(pixels[i * 3 + 2], c.blue, 2) << c.what;
        }
        for (KZ::SceneNode* screen : m_room.GetDisplayScreens()) {
            EXPECT_TRUE(screen->m_renderProxies.front().IsVisible()) << c.what;
            // The target changes size with each picture, so the screens must show the texture it
            // has now, not one they were given earlier.
            EXPECT_EQ(screen->m_renderProxies.front().GetMaterial()->GetTextures().front(),
                      m_room.GetDisplayTarget()->GetColorTexture());
        }
    }
    // An empty raster is refused and changes nothing.
    m_room.SetDisplayState(0);
    m_room.DisplayRaster(Raster(), false);
    EXPECT_EQ(m_room.GetDisplayState(), 0);
}

TEST_F(RoomGLTest, CapturesAndSlides) {
    std::vector<float> reported;
    // The callback refers to a local vector while m_room lives on into teardown, so no progress
    // may be reported once the test body has ended.
    m_room.SetUpdateProgressBarCallback([&](float p) { reported.push_back(p); });
    // Text mode: the capture is uploaded but the screens stay dark.
    m_room.SetDisplayState(0);
    m_room.DisplayOffscreenCapture(Filled(Raster::RGB8, 8, 8, {1, 2, 3}), 0.5f);
    EXPECT_EQ(m_room.GetDisplayState(), 0);
    for (KZ::SceneNode* screen : m_room.GetDisplayScreens()) EXPECT_FALSE(screen->m_renderProxies.front().IsVisible());
    ASSERT_EQ(reported.size(), 1u);
    // The host callback gets per cent: a progress of 0.5 arrives as 50.
    EXPECT_FLOAT_EQ(reported[0], 50.0f);
    // No slide kept yet: nothing happens.
    m_room.DisplaySlideRaster();
    EXPECT_EQ(m_room.GetDisplayState(), 0);

    // Passing true keeps the raster as the slide for DisplaySlideRaster; with false, as in the
    // test above, it is merely shown.
    m_room.DisplayRaster(Filled(Raster::RGB8, 12, 6, {200, 0, 0}), true);
    // Progress of 1 or more is not reported, so the capture appears on the screens while
    // `reported` stays at one entry.
    m_room.DisplayOffscreenCapture(Filled(Raster::RGB8, 8, 8, {0, 200, 0}), 2.0f);
    EXPECT_EQ(m_room.GetDisplayState(), 1);
    for (KZ::SceneNode* screen : m_room.GetDisplayScreens()) EXPECT_TRUE(screen->m_renderProxies.front().IsVisible());
    EXPECT_EQ(reported.size(), 1u);
    // The kept slide comes back.
    m_room.DisplaySlideRaster();
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadDisplay(width, height);
    // 12 x 6 is the slide's size and the capture was 8 x 8, so size and red value together show
    // that the slide replaced the capture.
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 6);
    EXPECT_GT(pixels[0], 190);
    // Back to text: the image returns to the display size at the next update.
    m_room.SetDisplayState(0);
    m_room.Update(0.016f);
    m_room.GetDisplayTarget()->GetSize(width, height);
    EXPECT_EQ(width, 640);
}

TEST_F(RoomGLTest, ChairsDrawAtTheirPlacesAndHighlightedOnesInTheirColour) {
    m_room.SetTableSeating(RoomManager::k_conferenceTable);
    m_room.SetChairCount(5);
    // The chairs are laid out during Update; until then the transforms do not reflect the new mode
    // and count.
    m_room.Update(0.016f);
    ASSERT_TRUE(m_room.GetChair()->m_visible);
    // Looking straight down on the table from 8 m.
    constexpr int k_side = 128;
    // From 8 m, a 40 degree view reaches about 2.9 m to each side of x = -1 at floor level, enough
    // for chairs between x = -2 and 0 and y = -1 and 1.
    m_camera.SetPerspective(40.0f, 1.0f);
    m_camera.SetNearFar(0.1f, 50.0f);
    m_camera.SetPosition({-1.0f, 0.0f, 8.0f});
    m_camera.SetTarget({-1.0f, 0.0f, 0.0f});
    // The camera looks along -z, so z cannot be its up direction; y is used, which puts larger y
    // higher in the image.
    m_camera.SetUp({0.0f, 1.0f, 0.0f});
    m_camera.UpdateProjection();
    m_camera.UpdateMatrices();
    KZ::RenderTarget target;
    ASSERT_EQ(target.Init(k_side, k_side, true, false, true, false), 0);
    auto draw = [&] {
        target.Bind();
        glViewport(0, 0, k_side, k_side);
        // Cleared to alpha 0, so any alpha above 0 means something was drawn there, however dark
        // its colour.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // A new model for each call, so the second picture holds no nodes queued for the first.
        KZ::Model model;
        m_room.RenderNodes(model);
        glDisable(GL_DEPTH_TEST);
        std::vector<uint8_t> pixels(k_side * k_side * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, k_side, k_side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        target.Unbind();
        return pixels;
    };
    // Where a room point lands in the image (bottom row first).
    auto pixelAt = [&](const std::vector<uint8_t>& pixels, glm::vec3 p) {
        const glm::vec4 clip = m_camera.GetProjectionMatrix() * m_camera.GetViewMatrix() * glm::vec4(p, 1.0f);
        // Maps -1..1 to 0..128: the camera's target has clip.x / clip.w = 0 and lands on pixel 64.
        // Nothing is clamped, so the point must lie within the view.
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * k_side);
        const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * k_side);
        return &pixels[static_cast<size_t>((y * k_side + x) * 4)];
    };
    std::vector<uint8_t> pixels = draw();
    for (const glm::mat4& chair : m_room.GetChairTransforms())
        EXPECT_GT(pixelAt(pixels, glm::vec3(chair[3]) + glm::vec3(0, 0, 0.45f))[3], 0) << "chair at " << chair[3].x;
    // Between the two rows of chairs (the table's place) nothing is drawn.
    EXPECT_EQ(pixelAt(pixels, {-1.0f, 0.0f, 0.0f})[3], 0);

    // The first chair is highlighted and the last one serves as the plain one for comparison; five
    // chairs keep the two apart.
    m_room.SetHighlightedChair(true, m_room.GetChairTransforms().front());
    pixels = draw();
    // A point of the seat's top that no other part of the chair covers.
    const glm::vec3 onSeat(0.1f, 0.1f, 0.5f);
    const uint8_t* highlighted = pixelAt(pixels, glm::vec3(m_room.GetChairTransforms().front()[3]) + onSeat);
    const uint8_t* plain = pixelAt(pixels, glm::vec3(m_room.GetChairTransforms().back()[3]) + onSeat);
    // The highlight colour ("GreenTeleport", green) stays on the seat; the plain chair is grey.
    EXPECT_GT(highlighted[1], highlighted[0] + 60);
    // Equal red and green mean grey at whatever brightness the lighting gives, so no exact shade
    // is needed.
    EXPECT_NEAR(plain[0], plain[1], 2);
    m_room.SetHighlightedChair(false, glm::mat4(1.0f));
}

}  // namespace

namespace {

// Core with a window builds the room and the confetti manager, whose bursts draw through
// Core's geometry renderer.
TEST_F(RoomGLTest, CoreCreatesTheRoomAndTheConfettiOverItsGeometryRenderer) {
    // The test's home ships no textures, so the podium's look-up of its arrow icons is reported.
    QvTest::ExpectAssertion reported;
    auto core = std::make_unique<Core>(glm::ivec2(72), true);
    ASSERT_NE(core->GetRoom(), nullptr);
    ASSERT_NE(core->GetConfettiManager(), nullptr);
    ASSERT_NE(core->GetGeometryRenderer(), nullptr);
    // This is Core's own room; the fixture's m_room exists beside it and is not touched.
    core->GetRoom()->PushTextline("Welcome %s", "in");
    core->GetRoom()->Update(0.016f);
    core->GetConfettiManager()->LaunchBorderBursts();
    // Every burst drew its twenty particles at its origin when it was added.
    EXPECT_EQ(core->GetGeometryRenderer()->GetPointIndices().size(), 48u * 20u);
    // Cleared so that the next count holds just what Update draws: again 48 x 20 = 960 points,
    // meaning no particle has expired after 0.1 s.
    core->GetGeometryRenderer()->Clear(false);
    core->GetConfettiManager()->Update(0.1f);
    EXPECT_EQ(core->GetGeometryRenderer()->GetPointIndices().size(), 48u * 20u);
    core->GetGeometryRenderer()->Clear(false);
    core.reset();
    // Done once Core is gone, so the record cannot still name a program that belonged to it.
    KZ::Shader::s_currentProgram = -1;
}

// A slide from the supplemental library reaches the room's screen as the 3:2 picture
// computed here: the picture in the middle rows, black bands above and below.
TEST_F(RoomGLTest, TheDisplayShowsTheSlidePaddedTo3By2) {
    QvTest::ScratchHome home;
    const auto data = [](const char* name) { return SupplementalLibrary::Absolute(name); };
    constexpr int k_width = 30, k_height = 10;
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, {k_width, k_height, 1});
    for (int y = 0; y < k_height; ++y)
        for (int x = 0; x < k_width; ++x) {
            uint8_t* pixel = picture.GetScanLinePtr(y, 0) + x * 3;
            // Red encodes the column (0 to 232) and green the row (10 to 210), so a flipped or
            // shifted picture fails at once. The constant blue tells picture rows from the black
            // bands.
            pixel[0] = uint8_t(8 * x), pixel[1] = uint8_t(20 * y + 10), pixel[2] = 200;
        }
    std::filesystem::create_directories(data("supplemental/Deck"));
    const std::vector<uint8_t> png = Raster2PNG(picture);
    QvTest::WriteFileBytes(data("supplemental/Deck/slide.png"), std::string(png.begin(), png.end()));
    // Chosen before ReloadLibrary, which has to find the deck's slide for the calls below.
    ConfigManager::SetStringVariable(SupplementalLibrary::k_activeDirectoryVariable, "Deck");
    SupplementalLibrary library;
    ASSERT_TRUE(library.ReloadLibrary());
    SupplementalFileManager::Services services;
    services.library = &library;
    services.displayRaster = [this](const Raster& shown) { m_room.DisplayRaster(shown, true); };
    services.setDisplayState = [this](int state) { m_room.SetDisplayState(state); };
    SupplementalFileManager slides(services);
    // Starts from text, so that state 1 after SetSlideIndex shows the manager reached the room
    // through its displayRaster callback.
    m_room.SetDisplayState(0);
    slides.SetSlideIndex(0);
    ASSERT_EQ(m_room.GetDisplayState(), 1);

    // 30 x 10 is wider than 3:2: 30 x 20 with the picture 5 rows up.
    const int paddedHeight = int(float(k_width) * 0.6666667f), top = int(float(paddedHeight - k_height) * 0.5f);
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadDisplay(width, height);
    ASSERT_EQ(width, k_width);
    ASSERT_EQ(height, paddedHeight);
    for (int row = 0; row < height; ++row) {
        // With height 20 and top 5, row 5 gives y = 9, the picture's top row, and row 14 gives y =
        // 0. Row 4 gives 10 and row 15 gives -1, both outside and therefore black.
        const int y = height - 1 - row - top;  // the picture's raster row (bottom first)
        for (int x = 0; x < width; ++x) {
            const uint8_t* shown = &pixels[size_t((row * width + x) * 3)];
            const bool inside = y >= 0 && y < k_height;
            const int expected[3] = {inside ? 8 * x : 0, inside ? 20 * y + 10 : 0, inside ? 200 : 0};
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(shown[c], expected[c], 2) << x << "," << row << " channel " << c;
        }
    }
    // Past the last slide the screen returns to text.
    slides.SetSlideIndex(1);
    EXPECT_EQ(m_room.GetDisplayState(), 0);
}

// Core owns the supplemental library (reloaded at once, its deck from the configuration) and
// the slide manager, whose slides reach Core's room display.
TEST_F(RoomGLTest, CoreShowsTheActiveDecksSlidesOnItsRoom) {
    const auto data = [](const char* name) { return SupplementalLibrary::Absolute(name); };
    // Files left by another test or run would change the slide count, which must be exactly 1
    // here.
    std::filesystem::remove_all(data("supplemental"));
    std::filesystem::remove(data(SupplementalLibrary::k_indexName));
    std::filesystem::create_directories(data("supplemental/Deck"));
    const std::vector<uint8_t> png = Raster2PNG(Filled(Raster::RGB8, 20, 20, {0, 250, 0}));
    QvTest::WriteFileBytes(data("supplemental/Deck/one.png"), std::string(png.begin(), png.end()));
    // Set before Core is built, because Core loads the library during construction.
    ConfigManager::SetStringVariable(SupplementalLibrary::k_activeDirectoryVariable, "Deck");
    {
        QvTest::ExpectAssertion reported;
        auto core = std::make_unique<Core>(glm::ivec2(72), true);
        ASSERT_NE(core->GetSupplementalLibrary(), nullptr);
        SupplementalFileManager* slides = core->GetSupplementalFileManager();
        ASSERT_NE(slides, nullptr);
        EXPECT_EQ(slides->GetSlideCount(), 1);
        // The index starts at the slide count, past the last slide, so no slide is selected until
        // SetSlideIndex(0).
        EXPECT_EQ(slides->GetSlideIndex(), 1);
        slides->SetSlideIndex(0);
        EXPECT_EQ(slides->GetDisplayImageName(), "one.png");
        EXPECT_EQ(core->GetRoom()->GetDisplayState(), 1);
        int width = 0, height = 0;
        core->GetRoom()->GetDisplayTarget()->GetSize(width, height);
        // A 20 x 20 slide is narrower than 3:2, so the height stays and the width grows to 20 x
        // 1.5 = 30.
        EXPECT_EQ(width, 30);
        EXPECT_EQ(height, 20);
        // Core is destroyed inside the block, while `reported` is still in place.
        core.reset();
    }
    KZ::Shader::s_currentProgram = -1;
    std::filesystem::remove_all(data("supplemental"));
    std::filesystem::remove(data(SupplementalLibrary::k_indexName));
    // The configuration is shared by the whole program, so the deck choice would otherwise carry
    // over into later tests.
    ConfigManager::SetStringVariable(SupplementalLibrary::k_activeDirectoryVariable, "");
}

}  // namespace
