// The camera tool without graphics: the viewfinder's corners, one picture and one prompt per
// trigger release, the pending picture shared by both hands, and the picture files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "voxels/raster.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "panels/confirmationprompt.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/cameratool/cameratoollogic.h"
#include "toolchain/components/cameratool/viewfinder.h"

namespace {

TEST(Viewfinder, NearRectangleAtItsDistanceAndEdgesEndAtTheFarPlane) {
    const std::array<glm::vec3, 8> c = Viewfinder::Corners();
    // Half the height is the distance times the tangent of 30 degrees: about 0.0404 at 0.07 and
    // 57.7 at 100. Half the width is 1.6 times that, 92.4 at the far plane.
    const float halfHeightNear = 0.07f * std::tan(glm::radians(30.0f));
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // Bit 2 selects the far plane. Corner 5, binary 101, is thus far, right and low: about
        // (92.4, -57.7, -100). The tolerances grow with the distance, so both planes are held to
        // the same relative precision.
        const bool far = k & 4;
        const float distance = far ? 100.0f : 0.07f;
        EXPECT_NEAR(c[size_t(k)].z, -distance, distance * 1e-4f);
        // Corner bits: x from bit 0, y from bit 1; the view is 1.6 times wider than high.
        const float halfHeight = halfHeightNear * distance / 0.07f;
        EXPECT_NEAR(c[size_t(k)].y, (k & 2 ? 1.0f : -1.0f) * halfHeight, distance * 1e-4f);
        EXPECT_NEAR(c[size_t(k)].x, (k & 1 ? 1.0f : -1.0f) * halfHeight * 1.6f, distance * 1e-4f);
    }
}

class Hand : public KZ::VR::IHandController {
public:
    // A controller without a device: the tests set its buttons directly and count the haptic
    // pulses it is asked for.
    Hand() : IHandController("hand", 1) {}
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return buttons; }
    void TriggerHapticPulse(float, int) override { ++pulses; }
    // The tests set the last entry to 3 for a held trigger and to 0 for one that is up.
    std::list<int> buttons{0, 0, 0, 0, 0};
    int pulses = 0;

private:
    std::list<glm::vec2> m_axes;
};

// Where the pictures go.
std::filesystem::path PicturesFolder() {
    // The file name serves only to get a path in the right location; just its folder is used.
    return KZ::FileSystem::GetAbsolutePath("picture.png", KZ::Location::UserPictures).parent_path();
}

// Fills each row with a gradient over its bytes, three to a pixel. The largest picture here, 40 by
// 30, reaches 119 + 29 = 148, so no value wraps.
Raster Picture(int width, int height) {
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, {width, height, 1});
    for (int y = 0; y < height; ++y) {
        unsigned char* row = picture.GetScanLinePtr(y, 0);
        for (int x = 0; x < width * 3; ++x) row[x] = static_cast<unsigned char>(x + y);
    }
    return picture;
}

class CameraToolTest : public ::testing::Test {
protected:
    // Wires the tool to objects owned by the fixture. The lambdas read the members when called, so
    // a test can change `vr` or look at `notes` at any time. Both hands are created from one
    // registry, which is what lets them share a pending picture.
    void SetUp() override {
        services.prompt = [this] { return &prompt; };
        services.capture = [this] { return &capture; };
        services.vrActive = [this] { return vr; };
        // With no project open, Save writes a picture file, which the last test looks for.
        services.projectOpen = [] { return false; };
        services.notify = [this](const std::string& text, int) { notes.push_back(text); };
        RegisterCameraTool(registry, services);
        for (auto* tool : {&right, &left}) {
            auto* logic = static_cast<CameraToolLogic*>(registry.Create(*tool, "CameraToolLogic"));
            ASSERT_NE(logic, nullptr);
            logic->Init(pugi::xml_node());
        }
        right.m_controller = hand;
    }
    // The component is dereferenced unchecked; this relies on SetUp having created one for either
    // tool.
    CameraToolLogic& Logic(Toolchain& tool) { return *tool.GetComponent<CameraToolLogic>(); }
    // Frames until the installed snapshot has been handed its frame.
    void Deliver(const Raster& frame) {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE(capture.GetCaptureReceiver(), nullptr);
        capture.GetCaptureReceiver()->PushFrame(frame);
    }
    // The right hand's trigger pressed and released before a frame, the snapshot delivered
    // and the frames that bring up the prompt.
    void PressAndReleaseBetweenFrames() {
        // The button states stay at 0 throughout, so no frame ever sees the trigger down; the two
        // events alone must lead to a picture.
        Logic(right).OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger);
        Logic(right).OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger);
        // This frame has to install the receiver, as Deliver needs one to push into.
        right.Update(0.01f);
        Deliver(Picture(16, 9));
        right.Update(0.01f);
        right.Update(0.01f);
    }

    CameraToolServices services;
    ComponentRegistry registry;
    ConfirmationPrompt prompt{PanelScene{}};
    CaptureManager capture;
    bool vr = true;
    std::vector<std::string> notes;
    // The toolchains are declared after the registry, prompt and capture manager, so they are
    // destroyed before the objects their logic uses.
    Toolchain right{ToolDescription::Named("CameraTool"), true};
    Toolchain left{ToolDescription::Named("CameraTool"), false};
    std::shared_ptr<Hand> hand = std::make_shared<Hand>();
};

TEST_F(CameraToolTest, OneReleaseGivesOnePictureAndOnePrompt) {
    hand->buttons = {0, 0, 0, 0, 3};
    EXPECT_TRUE(Logic(right).OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger));
    right.Update(0.01f);
    EXPECT_TRUE(Logic(right).IsAiming());
    // The frame sees the trigger up before its release event arrives.
    hand->buttons = {0, 0, 0, 0, 0};
    right.Update(0.01f);
    EXPECT_FALSE(Logic(right).IsAiming());
    right.Update(0.01f);
    // Keeping this pointer also keeps the receiver alive, so a second one could not get the same
    // address and pass the comparison below.
    const std::shared_ptr<CaptureReciever> first = capture.GetCaptureReceiver();
    ASSERT_NE(first, nullptr);
    // The picture was already requested when the frame saw the trigger up. The late event is still
    // accepted but must not request another, hence one pulse.
    EXPECT_TRUE(Logic(right).OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_EQ(hand->pulses, 1);
    right.Update(0.01f);
    Deliver(Picture(32, 18));
    // Several frames give a wrongly repeated request time to replace the receiver.
    for (int frame = 0; frame < 4; ++frame) right.Update(0.01f);
    EXPECT_EQ(capture.GetCaptureReceiver(), first) << "a second picture was requested";
    ASSERT_TRUE(prompt.IsShown());
    EXPECT_EQ(Logic(right).GetPicture().GetSize(), glm::ivec3(32, 18, 1));
    prompt.GetOptionObject(1)->OnRelease();  // Discard
    for (int frame = 0; frame < 3; ++frame) right.Update(0.01f);
    EXPECT_FALSE(prompt.IsShown());
    EXPECT_FALSE(Logic(right).IsPicturePending());
}

TEST_F(CameraToolTest, APictureWaitingBlocksTheOtherHandAndTheGripHidesThePromptUnlessItHoldsAnOption) {
    // Press and release between two frames still take a picture.
    PressAndReleaseBetweenFrames();
    ASSERT_TRUE(prompt.IsShown());
    // The grip hides the prompt; the next update shows it again until it is answered.
    EXPECT_TRUE(Logic(right).OnButtonUnpress(hand, nullptr, KZ::VR::ButtonGrip));
    EXPECT_FALSE(prompt.IsShown());
    right.Update(0.01f);
    EXPECT_TRUE(prompt.IsShown());
    // A grip that lets go of an option chooses it: the prompt stays for the option's release.
    prompt.GetOptionObject(0)->m_grabbed = true;
    EXPECT_FALSE(Logic(right).OnButtonUnpress(hand, nullptr, KZ::VR::ButtonGrip));
    EXPECT_TRUE(prompt.IsShown());
    prompt.GetOptionObject(0)->m_grabbed = false;
    // Hiding is not an answer: the picture still waits, so the left hand's press is taken but
    // leads to a notice instead of aiming.
    prompt.Hide();
    EXPECT_TRUE(Logic(left).OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_EQ(notes, std::vector<std::string>{"Picture already taken with other camera hand"});
    EXPECT_FALSE(Logic(left).IsAiming());
}

// Another engine registers its own camera tool: a picture waiting here blocks this engine's
// other hand only.
TEST_F(CameraToolTest, APictureWaitingInOneEngineDoesNotBlockAnother) {
    PressAndReleaseBetweenFrames();
    ASSERT_TRUE(Logic(right).IsPicturePending());
    ComponentRegistry otherRegistry;
    ConfirmationPrompt otherPrompt{PanelScene{}};
    // The copy keeps the same capture manager and the same `notes`; only the prompt differs. An
    // empty `notes` at the end therefore speaks for both engines.
    CameraToolServices otherServices = services;
    otherServices.prompt = [&] { return &otherPrompt; };
    RegisterCameraTool(otherRegistry, otherServices);
    Toolchain otherHand{ToolDescription::Named("CameraTool"), false};
    auto* other = static_cast<CameraToolLogic*>(otherRegistry.Create(otherHand, "CameraToolLogic"));
    ASSERT_NE(other, nullptr);
    other->Init(pugi::xml_node());
    EXPECT_FALSE(other->IsPicturePending());
    EXPECT_TRUE(other->OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_TRUE(other->IsAiming());
    EXPECT_TRUE(notes.empty());
}

TEST_F(CameraToolTest, PicturesOfOneSecondKeepTheirOwnNames) {
    const std::string stamp = "2024-03-05_14-07-09";
    std::filesystem::create_directories(PicturesFolder());
    // Only the name ending in _2 exists on disk. The first call gives the plain name, the second
    // skips to _3, and the third gives _4 although no file _3 was written: names handed out count
    // as taken.
    std::ofstream(PicturesFolder() / (stamp + "_2.png")) << "x";
    EXPECT_EQ(Logic(right).FreePictureName(stamp), stamp + ".png");
    EXPECT_EQ(Logic(right).FreePictureName(stamp), stamp + "_3.png");
    EXPECT_EQ(Logic(right).FreePictureName(stamp), stamp + "_4.png");
}

TEST_F(CameraToolTest, SaveWithoutProjectWritesAPngAndAnUnwritableFolderIsReported) {
    const std::filesystem::path pictures = PicturesFolder();
    // Clears files left by earlier runs or tests, which would upset the count of two.
    std::filesystem::remove_all(pictures);
    // Takes a picture through the events and saves it. The ASSERT inside leaves only the lambda.
    auto take = [&] {
        Logic(right).OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger);
        Logic(right).OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger);
        right.Update(0.01f);
        Deliver(Picture(40, 30));
        right.Update(0.01f);
        right.Update(0.01f);
        ASSERT_TRUE(prompt.IsShown());
        prompt.GetOptionObject(0)->OnRelease();  // Save
    };
    take();
    take();
    std::vector<std::filesystem::path> files;
    // Waits up to 500 * 10 ms, five seconds, for the files to appear. The list is built anew in
    // each round, so no file is counted twice.
    for (int wait = 0; wait < 500 && files.size() < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        files.clear();
        if (std::filesystem::is_directory(pictures))
            for (const auto& entry : std::filesystem::directory_iterator(pictures))
                if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 2u) << "two pictures saved in one second keep two files";
    EXPECT_TRUE(notes.empty());
    // The pictures folder is a file now: the write fails and the user hears of it.
    std::filesystem::remove_all(pictures);
    // A plain file under the folder's name makes it impossible to create the folder or anything in
    // it.
    std::ofstream(pictures) << "not a folder";
    take();
    for (int wait = 0; wait < 500 && notes.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Frames go on during the wait, so a failure that is reported from an update can reach
        // `notes`.
        right.Update(0.01f);
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("could not be saved"), std::string::npos) << notes[0];
    // Removes the plain file, so that the folder can be created again later.
    std::filesystem::remove(pictures);
}

}  // namespace
