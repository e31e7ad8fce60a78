// The DVID slice tool with a real grabber over a loopback DVID stand-in: one slice per
// trigger click at the controller with the cut plane beside it, the dial's detents and the
// controller's motion moving it along its normal, a long pad hold hiding it, slice sizes held
// to what the grabber fetches, the hint without a source, and the per-hand menu.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "toolchain/components/toolhand.h"
#include "configsettings/configmanager.h"
#include "volume/dvidgrabber/dvidgrabber.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguislider.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "support/fakehttpserver.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolregistration.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolscene.h"

namespace {

// Checks the dial's step arithmetic alone, then the whole slice tool with a real grabber that
// fetches from a local HTTP server. Buttons, dial values and hand positions go into the tool, and
// the slice it asks for is read back from the grabber, mostly without waiting for the image. Cut
// planes and hints are caught by the fixture's service callbacks. A test that needs a source calls
// Connect() first; without it the grabber has none. The hand's slice size and distance come from
// stored settings, which the setup resets for the right hand.
TEST(DVIDSliceDial, OneDetentEitherWayIsOneStepAndTheSixWrap) {
    const struct {
        int last, detent, step;
    } cases[] = {{0, 1, 1}, {4, 5, 1}, {5, 0, 1}, {1, 0, -1}, {0, 5, -1}, {3, 3, 0}, {1, 3, 0}, {0, 3, 0}};
    // From 5 to 0 counts as one step forward and from 0 to 5 as one back. Jumps of two or three
    // detents, such as 1 to 3 or 0 to 3, give no step.
    for (const auto& c : cases)
        EXPECT_EQ(DVIDSliceToolScene::DialStep(c.last, c.detent), c.step) << c.last << " -> " << c.detent;
}

using Hand = QvTest::ToolHand;

// Slices of the stand-in's uniform volume: every plane is grey 90.
// Planes along two axes name their size; any other plane names its corners and the step.
QvTest::FakeResponse AnswerPlane(const QvTest::FakeRequest& request) {
    // Captures the two side lengths of an axis-aligned plane; the reply holds one byte per pixel,
    // so 16 by 16 gives 256 bytes.
    static const std::regex k_raw(R"(/raw/\d_\d/(\d+)_(\d+)/)");
    // Groups 1 to 9 are three corners of three coordinates and group 10 is the step between
    // samples.
    static const std::regex k_arb(R"(/arb/([-\d.]+)_([-\d.]+)_([-\d.]+)/([-\d.]+)_([-\d.]+)_([-\d.]+)/([-\d.]+)_([-\d.]+)_([-\d.]+)/([\d.]+))");
    std::smatch m;
    size_t bytes = 0;
    if (std::regex_search(request.path, m, k_raw)) {
        bytes = size_t(std::stoi(m[1])) * size_t(std::stoi(m[2]));
    } else if (std::regex_search(request.path, m, k_arb)) {
        auto at = [&](int i) { return glm::vec3(std::stof(m[i]), std::stof(m[i + 1]), std::stof(m[i + 2])); };
        const float step = std::stof(m[10]);
        // The sides run from the first corner to the other two. Corners 16 apart at step 0.5 give
        // 32 samples; rounding is needed because a slanted side measured from decimal text may
        // come out just under a whole number.
        bytes = size_t(std::lround(glm::distance(at(1), at(4)) / step)) * size_t(std::lround(glm::distance(at(1), at(7)) / step));
    } else {
        // A request of another form gets an error rather than a plausible image.
        return QvTest::FakeResponse{404, {}, "unknown"};
    }
    return QvTest::FakeResponse{200, {{"Content-Type", "application/octet-stream"}}, std::string(bytes, char(90))};
}

// Owns the tool, the grabber and the server, with a GL context from the base class. Members that
// others point to are declared first, so they are destroyed last.
class DVIDSliceToolTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        QvTest::StartTestRequestService();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::GUIGraphics::SetEnabled(false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        ConfigManager::SetIntVariable("sliceSizeR", 16);
        ConfigManager::SetIntVariable("sliceDistR", 10);
        m_grabber = DVIDGrabber::Create();
        m_transformation.SetBoundingBox({glm::vec3(-50.0f), glm::vec3(50.0f)});
        m_transformation.SetScale(1.0f);
        // The same transformation serves the context and the tool's services, so the tests can
        // work out expected project positions from it.
        m_context.worldToProject = [this](const glm::vec3& scene, glm::vec3& project) {
            project = m_transformation.WorldToLocal(scene);
            return true;
        };
        m_services.projectOpen = [this] { return m_open; };
        // No grabber is handed out while the project is closed, which is how m_open plays both
        // states.
        m_services.grabber = [this] { return m_open ? m_grabber.get() : nullptr; };
        m_services.transformation = [this]() -> ITransformation* { return &m_transformation; };
        m_services.setCutPlane = [this](const glm::vec4& plane) { m_planes.push_back(plane); };
        m_services.showHint = [this](const glm::vec3&) { ++m_hints; };
        RegisterDVIDSliceTool(m_registry, m_services);
        for (const char* name : {"DVIDSliceToolLogic", "DVIDSliceToolScene", "DVIDSliceToolMenuHandler"})
            ASSERT_NE(m_registry.Create(m_tool, name), nullptr) << name;
        m_tool.m_controller = m_hand;
        // Runs once the controller is set; the empty node carries no attributes or children.
        Scene().Init(pugi::xml_node());
    }
    // After this m_tool refers to a destroyed object and must not be used. The shader folder is
    // shared by the process, so it is put back, and the base class goes last because it ends the
    // context.
    void TearDown() override {
        // The tool's scene holds GL objects of the context that goes next.
        m_toolOwner.reset();
        m_grabber.reset();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        GLTest::TearDown();
    }
    // The keys have to be in the database before the grabber opens it, since that is where it
    // learns its source. A failed assertion here leaves just this helper, and the calling test
    // goes on.
    void Connect() {
        m_db.SetPath((m_dir / "db").wstring());
        ASSERT_TRUE(m_db.Open({true, false}));
        m_db.PutString("default::dvid_server", m_server.BaseURL());
        m_db.PutString("default::dvid_uuid", "abc");
        m_db.PutString("default::dvid_datatypename", "grey");
        m_grabber->OpenProjectFile(m_db);
        ASSERT_TRUE(m_grabber->HasSource());
    }
    DVIDSliceToolLogic& Logic() { return *m_tool.GetComponent<DVIDSliceToolLogic>(); }
    DVIDSliceToolScene& Scene() { return *dynamic_cast<DVIDSliceToolScene*>(m_tool.GetScene()); }
    DVIDSliceToolMenuHandler& Menu() { return *m_tool.GetComponent<DVIDSliceToolMenuHandler>(); }
    // No update runs between press and release, so no time gathers towards the long hold.
    void Click(int button) {
        Logic().OnButtonPress(m_hand, nullptr, button);
        Logic().OnButtonUnpress(m_hand, nullptr, button);
    }
    // Turns the dial to the middle of a detent, finger on the pad.
    void DialTo(int detent) {
        TrackpadDial1& dial = Scene().GetDial();
        dial.touched = true;
        // Each detent spans a sixth of a turn. Detent 1 becomes 1.5 sixths, about 1.57 radians;
        // aiming at the middle keeps rounding from landing in a neighbour.
        dial.value[0] = (float(detent) + 0.5f) * 6.2831855f / 6.0f;
        m_tool.Update(0.016f);
    }
    // The centre last asked for, whether or not its image has arrived.
    glm::vec3 Asked() const { return m_grabber->GetRequestedSlice().centre; }

    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
    QvTest::FakeHttpServer m_server{AnswerPlane, 5000};
    std::shared_ptr<DVIDGrabber> m_grabber;
    UserCoordinateFrameTransformation m_transformation;
    ToolContext m_context;
    DVIDSliceToolServices m_services;
    bool m_open = true;
    std::vector<glm::vec4> m_planes;
    int m_hints = 0;
    ComponentRegistry m_registry;
    // Held by pointer so that TearDown can destroy the tool while the context still exists; the
    // reference below needs this declared before it.
    std::unique_ptr<Toolchain> m_toolOwner =
        std::make_unique<Toolchain>(ToolDescription::Named("DvidSliceTool"), true, &m_context);
    Toolchain& m_tool = *m_toolOwner;
    std::shared_ptr<Hand> m_hand = std::make_shared<Hand>();
};

TEST_F(DVIDSliceToolTest, WithoutAProjectOrASourceTheToolCutsNothing) {
    m_open = false;
    // With no project open the tool is not greyed out, yet it takes neither button and shows no
    // hint.
    EXPECT_FALSE(Logic().IsDisabled());
    EXPECT_FALSE(Logic().OnButtonUnpress(m_hand, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_FALSE(Logic().OnButtonUnpress(m_hand, nullptr, KZ::VR::ButtonPad));
    m_tool.Update(0.016f);
    EXPECT_EQ(m_hints, 0);
    // A project without a DVID source: offered greyed out, and in the hand only the hint shows.
    m_open = true;
    EXPECT_TRUE(Logic().IsDisabled());
    Click(KZ::VR::ButtonTrigger);
    m_tool.Update(0.016f);
    EXPECT_EQ(m_hints, 1);
    // A width of 0 means that no slice has been requested.
    EXPECT_EQ(m_grabber->GetRequestedSlice().width, 0);
    EXPECT_EQ(m_server.RequestCount(), 0);
}

TEST_F(DVIDSliceToolTest, AClickCutsOneSliceAtTheHandWithTheCutPlaneBesideIt) {
    Connect();
    EXPECT_FALSE(Logic().IsDisabled());
    m_hand->SetPosition({3.0f, 4.0f, 5.0f});
    Click(KZ::VR::ButtonTrigger);
    const DVIDSliceParams& slice = m_grabber->GetRequestedSlice();
    EXPECT_EQ(slice.width, 16);
    EXPECT_EQ(slice.height, 16);
    EXPECT_NEAR(glm::distance(slice.centre, m_transformation.WorldToLocal({3.0f, 4.0f, 5.0f})), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(slice.normal), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(slice.normal, slice.xStep), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(slice.normal, slice.yStep), 0.0f, 1e-5f);
    EXPECT_TRUE(m_grabber->IsDialMode());
    EXPECT_TRUE(m_grabber->IsSliceVisible());
    // The cut plane faces back at the slice, 10 hundredths of a unit beyond it.
    ASSERT_EQ(m_planes.size(), 1u);
    const glm::vec3 m(m_planes[0]);
    EXPECT_NEAR(glm::distance(m, -slice.normal), 0.0f, 1e-5f);
    // The plane's value at a point is dot(m, point) + w. It is 0.1 at the slice's centre and, as m
    // is the reversed normal, reaches 0 at 0.1 along the normal. That is the stored distance of 10
    // over 100.
    EXPECT_NEAR(glm::dot(m, slice.centre) + m_planes[0].w, 0.1f, 1e-4f);
    ASSERT_TRUE(m_server.WaitForRequests(1, std::chrono::seconds(10)));
    EXPECT_TRUE(QvTest::WaitFor(
        [&] {
            // The answer is taken in by the grabber's own update, so the wait has to keep calling
            // it; sleeping alone would time out.
            m_grabber->Update(0.016f);
            return !m_grabber->GetQuadCorners().empty();
        },
        std::chrono::seconds(10)));
}

TEST_F(DVIDSliceToolTest, TheDialAndThenTheControllerMoveTheSliceAlongItsNormal) {
    Connect();
    Click(KZ::VR::ButtonTrigger);
    const glm::vec3 start = Asked();
    const glm::vec3 n = m_grabber->GetSliceNormal();
    // Offsets are measured from the start, not from the row before. Detent 5 follows 0, so it
    // wraps to one unit back.
    for (const auto& [detent, units] : std::vector<std::pair<int, float>>{{1, 1}, {2, 2}, {1, 1}, {0, 0}, {5, -1}, {0, 0}}) {
        DialTo(detent);
        EXPECT_NEAR(glm::dot(Asked() - start, n), units, 1e-4f) << "detent " << detent;
    }
    // A pad click turns dial mode off: the controller's motion along the normal moves the
    // slice by its whole units; the dial no longer does.
    Logic().OnButtonPress(m_hand, nullptr, KZ::VR::ButtonPad);
    // The release reports false although it switches the mode, so the return value does not tell
    // whether the pad did anything.
    EXPECT_FALSE(Logic().OnButtonUnpress(m_hand, nullptr, KZ::VR::ButtonPad));
    EXPECT_FALSE(m_grabber->IsDialMode());
    // An update with the hand still, so that the movement measured from here on is the hand's own.
    m_tool.Update(0.016f);
    const glm::vec3 before = Asked();
    m_hand->SetPosition(m_hand->GetPosition() + 2.6f * n);
    m_tool.Update(0.016f);
    EXPECT_NEAR(glm::dot(Asked() - before, n), 2.0f, 1e-3f);
    // The 0.6 left over from the first move is not carried along: together with this 0.6 it would
    // make 1.2 and a third unit, but the slice stays at 2.
    m_hand->SetPosition(m_hand->GetPosition() + 0.6f * n);
    m_tool.Update(0.016f);
    EXPECT_NEAR(glm::dot(Asked() - before, n), 2.0f, 1e-3f);
    DialTo(2);
    EXPECT_NEAR(glm::dot(Asked() - before, n), 2.0f, 1e-3f);
}

TEST_F(DVIDSliceToolTest, HoldingThePadOverASecondHidesTheSliceWithOnePulse) {
    Connect();
    Click(KZ::VR::ButtonTrigger);
    Logic().OnButtonPress(m_hand, nullptr, KZ::VR::ButtonPad);
    // Nine updates gather 0.9 s, short of the second; three more reach 1.2 s, well clear of
    // rounding at the limit.
    for (int i = 0; i < 9; ++i) m_tool.Update(0.1f);
    EXPECT_TRUE(m_grabber->IsSliceVisible());
    for (int i = 0; i < 3; ++i) m_tool.Update(0.1f);
    EXPECT_FALSE(m_grabber->IsSliceVisible());
    EXPECT_EQ(m_hand->pulses, std::vector<float>{0.5f});
    // Two more seconds with the pad still down must not pulse again.
    for (int i = 0; i < 20; ++i) m_tool.Update(0.1f);
    EXPECT_EQ(m_hand->pulses.size(), 1u);
}

TEST_F(DVIDSliceToolTest, SliceSizesAreHeldToWhatTheGrabberFetchesAndKeptPerHand) {
    Connect();
    const struct {
        // The last row has to stay 300, since the refused request, the menu label and the bad
        // slider values below are all checked against it.
        int stored, cut;
    } sizes[] = {{1 << 30, DVIDGrabber::k_maxSliceSide}, {-5, 1}, {300, 300}};
    for (const auto& s : sizes) {
        ConfigManager::SetIntVariable("sliceSizeR", s.stored);
        Click(KZ::VR::ButtonTrigger);
        EXPECT_EQ(m_grabber->GetRequestedSlice().width, s.cut) << s.stored;
    }
    // The grabber itself refuses a side it could not hold.
    DVIDSliceParams huge = m_grabber->GetRequestedSlice();
    huge.width = huge.height = DVIDGrabber::k_maxSliceSide + 1;
    m_grabber->RequestSlice(huge);
    EXPECT_EQ(m_grabber->GetRequestedSlice().width, 300);

    std::unique_ptr<KZ::GUIElement> root = Menu().LoadMenu();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Find<KZ::GUILabel>("slice_size_value")->m_text, " 300 ");
    MenuEvent event;
    event.action = "slice_size";
    // Converting either value to an int is undefined in C++, so the event must leave the setting
    // alone.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        event.value = bad;
        Menu().EventReceiver_OnEvent(event);
        EXPECT_EQ(ConfigManager::GetIntVariable("sliceSizeR"), 300);
    }
    // The fraction is cut, not rounded, and the slider is moved to the stored whole number.
    event.value = 64.7f;
    Menu().EventReceiver_OnEvent(event);
    EXPECT_EQ(ConfigManager::GetIntVariable("sliceSizeR"), 64);
    EXPECT_EQ(root->Find<KZ::GUILabel>("slice_size_value")->m_text, " 64 ");
    EXPECT_FLOAT_EQ(root->Find<KZ::GUISlider>("slice_size_slider")->GetValue(), 64.0f);
    // The left hand's menu writes the left hand's size only.
    auto left = std::make_shared<Hand>();
    // The tool was built for the right hand, so this shows that the controller in use decides
    // which setting is written.
    left->SetRightHand(false);
    m_tool.m_controller = left;
    ConfigManager::SetIntVariable("sliceSizeL", 20);
    event.value = 40.0f;
    Menu().EventReceiver_OnEvent(event);
    EXPECT_EQ(ConfigManager::GetIntVariable("sliceSizeL"), 40);
    EXPECT_EQ(ConfigManager::GetIntVariable("sliceSizeR"), 64);
}

}  // namespace
