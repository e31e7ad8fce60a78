// The room, display and selector exports without a window: the progress bar's notification
// objects for the progress values a host sends, the host's text in the display log taken as
// text (never as a format), the views' masks, the hit record's field addresses, the display's
// handle in its grab scene and the selector's construction from a Core.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hostfixture.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "menustates/vrselector.h"
#include "projects/projectonionhost.h"
#include "roommanager/roommanager.h"
#include "toolchain/toolchainmanager.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/virtualdisplaycursors.h"

namespace {

class VRExportsTest : public ExportHost {
protected:
    static inline std::vector<std::string> s_calls;
    void SetUp() override {
        ExportHost::SetUp();
        s_calls.clear();
    }
    static void* Recorder() {
        void* callback = CSharp_new_CSharpCallback();
        CSharp_CSharpCallback_director_connect(
            callback, [] { s_calls.push_back("close"); },
            [](const char* text) { s_calls.push_back("open:" + Text(text)); }, nullptr,
            [](float value) { s_calls.push_back("update:" + std::to_string(value)); });
        return callback;
    }
    RoomManager m_room;
};

TEST_F(VRExportsTest, ProgressBarCallsTheHostsObjectsForFiniteProgressBelowOne) {
    // Without objects nothing is called and no bar is shown.
    CSharp_RoomManager_OpenProgressBar(&m_room, const_cast<char*>("Uploading"));
    CSharp_RoomManager_UpdateProgressBar(&m_room, 0.5f);
    EXPECT_FALSE(CSharp_RoomManager_HasProgressBar(&m_room));

    void* callback = Recorder();
    CSharp_RoomManager_SetProgressBarCallback(&m_room, callback);
    CSharp_RoomManager_SetUpdateProgressBarCallback(&m_room, callback);
    CSharp_RoomManager_SetCloseProgressBarCallback(&m_room, callback);
    CSharp_RoomManager_OpenProgressBar(&m_room, const_cast<char*>("Uploading 100%"));
    EXPECT_TRUE(CSharp_RoomManager_HasProgressBar(&m_room));
    const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float progress;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0.25f, {"update:25.000000"}}, {1.0f, {}},  {nan, {}},  {infinity, {}}, {-infinity, {}},
        {-1.0f, {"update:-100.000000"}}, {0.0f, {"update:0.000000"}}, {1.5f, {}},
    };
    s_calls.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        CSharp_RoomManager_UpdateProgressBar(&m_room, c.progress);
        EXPECT_EQ(s_calls, c.calls);
        s_calls.clear();
    }
    CSharp_RoomManager_CloseProgressBar(&m_room);
    EXPECT_EQ(s_calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(CSharp_RoomManager_HasProgressBar(&m_room));
    // Null removes an object: the room calls nothing more.
    CSharp_RoomManager_SetUpdateProgressBarCallback(&m_room, nullptr);
    s_calls.clear();
    CSharp_RoomManager_UpdateProgressBar(&m_room, 0.5f);
    EXPECT_TRUE(s_calls.empty());
    CSharp_RoomManager_SetProgressBarCallback(&m_room, nullptr);
    CSharp_RoomManager_SetCloseProgressBarCallback(&m_room, nullptr);
    CSharp_delete_CSharpCallback(callback);
    EXPECT_TRUE(TakeReports().empty());
}

// A host that deletes its objects and leaves them set: the room calls nothing, neither the
// freed objects nor the object made next (which the allocator tends to put at the same place).
TEST_F(VRExportsTest, ProgressBarCallsNothingTheHostDeletedWhileSet) {
    void* callback = Recorder();
    CSharp_RoomManager_SetProgressBarCallback(&m_room, callback);
    CSharp_RoomManager_SetUpdateProgressBarCallback(&m_room, callback);
    CSharp_RoomManager_SetCloseProgressBarCallback(&m_room, callback);
    CSharp_delete_CSharpCallback(callback);
    void* next = CSharp_new_CSharpCallback();
    CSharp_CSharpCallback_director_connect(
        next, [] { s_calls.push_back("next:close"); }, [](const char* text) { s_calls.push_back("next:open:" + Text(text)); },
        nullptr, [](float) { s_calls.push_back("next:update"); });
    s_calls.clear();
    CSharp_RoomManager_OpenProgressBar(&m_room, const_cast<char*>("Uploading"));
    CSharp_RoomManager_UpdateProgressBar(&m_room, 0.25f);
    CSharp_RoomManager_CloseProgressBar(&m_room);
    EXPECT_TRUE(s_calls.empty()) << s_calls.front();
    // The object set next is called as usual.
    CSharp_RoomManager_SetUpdateProgressBarCallback(&m_room, next);
    CSharp_RoomManager_UpdateProgressBar(&m_room, 0.25f);
    EXPECT_EQ(s_calls, std::vector<std::string>{"next:update"});
    CSharp_RoomManager_SetUpdateProgressBarCallback(&m_room, nullptr);
    CSharp_delete_CSharpCallback(next);
    EXPECT_TRUE(TakeReports().empty());
}

// The text went to the engine's formatted PushTextline as the format: a "%s" in it read a
// missing argument. It is the display's text now, only "%%" made "%".
TEST_F(VRExportsTest, PushedTextIsTakenAsTextNotAsAFormat) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"50%% done", "50% done"}, {"%s%n%d%x", "%s%n%d%x"}, {"%%%", "%%"}, {"%%%%", "%%"}, {"", ""},
        {std::string(3000, 'x'), std::string(1023, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        const size_t before = m_room.GetTextLog().size();
        CSharp_RoomManager_PushTextline(&m_room, const_cast<char*>(c.text.c_str()));
        EXPECT_EQ(m_room.GetTextLog().substr(before), "\n" + c.shown);
    }
    const std::string log = m_room.GetTextLog();
    CSharp_RoomManager_PushTextline(&m_room, nullptr);
    EXPECT_EQ(m_room.GetTextLog(), log);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "null string");
}

TEST_F(VRExportsTest, ViewMasksNeedNoDisplay) {
    const int masks[][2] = {{0, 1}, {1, 2}, {2, 28}, {3, 32}, {4, 0}, {7, 0}, {8, 0}, {-1, 0}, {1 << 30, 0}};
    for (const auto& [kind, mask] : masks) EXPECT_EQ(CSharp_VirtualDisplay_GetMask(kind), mask) << kind;
}

TEST_F(VRExportsTest, HitRecordFieldsAreAddressesInsideTheRecord) {
    void* hit = CSharp_new_MenuViewIntersection();
    EXPECT_EQ(CSharp_MenuViewIntersection_distance_get(hit), 0.0f);
    CSharp_vec2_x_set(CSharp_MenuViewIntersection_normalizedPosition_get(hit), 0.75f);
    EXPECT_EQ(static_cast<MenuViewIntersection*>(hit)->normalizedPosition, glm::vec2(0.75f, 0.0f));
    CSharp_MenuViewIntersection_view_set(hit, 5);
    EXPECT_EQ(CSharp_MenuViewIntersection_view_get(hit), 5);
    CSharp_delete_MenuViewIntersection(hit);

    void* sizes = CSharp_new_ScreenBufferSizes();
    CSharp_ScreenBufferSizes_m_windowWidth_set(sizes, 640);
    EXPECT_EQ(CSharp_ScreenBufferSizes_m_windowWidth_get(sizes), 640);
    CSharp_delete_ScreenBufferSizes(sizes);

    EXPECT_EQ(CSharp_new_VRSelector(nullptr), nullptr);
    void* display = CSharp_new_VirtualDisplay();
    CSharp_VirtualDisplay_SetScreenSize(display, nullptr);
    CSharp_VirtualDisplay_CursorDown(display, nullptr);
    CSharp_delete_VirtualDisplay(display);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null Core");
    EXPECT_EQ(reports[1].message, "KZ::ScreenBufferSizes const & type is null");
    EXPECT_EQ(reports[2].message, "Attempt to dereference null MenuViewIntersection");
}

// A grab handle from an onion series' scene becomes the display's handle: the display's
// handle transform is then that sphere's. A null handle, an empty one and a plain record no
// hand can reach are reported, and the display keeps the handle it had.
TEST_F(VRExportsTest, TheDisplayTakesASceneHandleAsItsOwn) {
    auto* display = static_cast<VirtualDisplay*>(CSharp_new_VirtualDisplay());
    ProjectOnionHost onions{SessionLink{}};
    OnionHandlePtr sceneHandle = onions.AddHandle(0.2f);
    const std::shared_ptr<InteractiveSphere> before = display->GetHandleObject();

    OnionHandlePtr empty;
    OnionHandlePtr plain = std::make_shared<PlainOnionHandle>(0.2f);
    CSharp_VirtualDisplay_SetHandleObject(display, nullptr);
    CSharp_VirtualDisplay_SetHandleObject(display, &empty);
    CSharp_VirtualDisplay_SetHandleObject(display, &plain);
    EXPECT_EQ(display->GetHandleObject(), before);
    EXPECT_EQ(TakeReportLines(), (std::vector<std::string>{"null: Attempt to dereference null InteractivePointPtr",
                                                           "null: Attempt to dereference null InteractivePointPtr",
                                                           "argument: the handle stands in no scene: no hand can grab it"}));

    CSharp_VirtualDisplay_SetHandleObject(display, &sceneHandle);
    EXPECT_TRUE(TakeReports().empty());
    ASSERT_EQ(display->GetHandleObject(), ProjectOnionHost::SceneSphere(sceneHandle));
    sceneHandle->SetPosition({1.0f, 2.0f, 3.0f});
    auto* transform = static_cast<glm::mat4*>(CSharp_VirtualDisplay_GetHandleObjectTransfrom(display));
    EXPECT_EQ((*transform)[3], glm::vec4(1.0f, 2.0f, 3.0f, 1.0f));
    delete transform;
    // The export took a share: the handle outlives the host's own pointer.
    std::weak_ptr<InteractiveSphere> sphere = display->GetHandleObject();
    onions.RemoveHandle(sceneHandle);
    sceneHandle.reset();
    EXPECT_FALSE(sphere.expired());
    CSharp_delete_VirtualDisplay(display);
    EXPECT_TRUE(sphere.expired());
}

// The display's own handle, published in a grab scene as Core publishes it, leaves that scene
// when a scene handle takes its place: no hand grabs a sphere that no longer moves the display.
// The handle it takes stays in its own scene, and so does that one when a later one replaces it.
TEST_F(VRExportsTest, AReplacedHandleLeavesTheSceneTheDisplayPublishedItIn) {
    auto* display = static_cast<VirtualDisplay*>(CSharp_new_VirtualDisplay());
    display->InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
    ObjectScene grabs;
    display->PublishHandle(&grabs, "Default");
    const std::shared_ptr<InteractiveSphere> own = display->GetHandleObject();
    own->SetTransform(glm::vec3(0.0f, 1.0f, 0.0f), glm::mat4(1.0f));
    own->m_enabled = true;
    ASSERT_EQ(grabs.GetClosestObject(glm::vec3(0.0f, 1.0f, 0.0f), 0.01f), own);

    ProjectOnionHost onions{SessionLink{}};
    OnionHandlePtr first = onions.AddHandle(0.2f);
    OnionHandlePtr second = onions.AddHandle(0.2f);
    CSharp_VirtualDisplay_SetHandleObject(display, &first);
    EXPECT_EQ(grabs.GetGroupSize("Default"), 0u);
    EXPECT_EQ(grabs.GetClosestObject(glm::vec3(0.0f, 1.0f, 0.0f), 0.01f), nullptr);
    ProjectOnionHost::SceneSphere(second)->m_enabled = true;
    CSharp_VirtualDisplay_SetHandleObject(display, &second);
    EXPECT_EQ(display->GetHandleObject(), ProjectOnionHost::SceneSphere(second));
    // The given handle takes the display's size and waits for its first placement.
    EXPECT_FLOAT_EQ(display->GetHandleObject()->GetRadius(), 0.1f);
    EXPECT_FALSE(display->GetHandleObject()->m_enabled);
    EXPECT_EQ(onions.GetObjectScene()->GetGroupSize("Default"), 2u);
    EXPECT_EQ(grabs.GetGroupSize("Default"), 0u);
    // A handle the display makes anew stands where its own stood, once.
    for (int init = 0; init < 2; ++init) {
        display->InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
        EXPECT_EQ(grabs.GetGroupSize("Default"), 1u);
    }
    display->GetHandleObject()->SetTransform(glm::vec3(0.0f, 1.0f, 0.0f), glm::mat4(1.0f));
    display->GetHandleObject()->m_enabled = true;
    EXPECT_EQ(grabs.GetClosestObject(glm::vec3(0.0f, 1.0f, 0.0f), 0.01f), display->GetHandleObject());
    EXPECT_EQ(onions.GetObjectScene()->GetGroupSize("Default"), 2u);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_VirtualDisplay(display);
}

// Loading the selector's panel draws: refused where no frame thread runs, before the tool
// chain is looked at.
TEST_F(VRExportsTest, TheSelectorsInitNeedsTheFrameThread) {
    VRSelector selector;
    auto chain = std::make_shared<ToolchainManager>(ToolchainServices{});
    CSharp_VRSelector_Init(&selector, nullptr, nullptr, &chain);
    const std::vector<HostReport> reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("VRSelector_Init"), std::string::npos) << reports[0].message;
    EXPECT_EQ(selector.GetToolchain(), nullptr);
}

}  // namespace
