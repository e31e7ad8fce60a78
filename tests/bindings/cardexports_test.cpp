// Cards through the exports: a record's vectors are addresses inside it and its rotations
// copies, its JSON form round-trips, the storage rules of the card manager, a saved card's
// notification once on the thread that runs the frame, and a host-made manager deleted
// while its save waits.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <glm/ext/quaternion_float.hpp>
#include <glm/vec3.hpp>

#include "cards/cardrecord.h"
#include "hostfixture.h"
#include "taskmanager/taskmanager.h"

namespace {

class CardExportsTest : public FolderExportHost {
protected:
    CardExportsTest() : FolderExportHost("cardexports_") {}
    void SetUp() override {
        FolderExportHost::SetUp();
        UseOwnHome();
        s_calls.clear();
    }
    static CardRecord& Card(void* handle) { return *static_cast<CardRecord*>(handle); }
    using Cards = std::map<std::string, CardRecord>;
    static Cards& Stored(void* map) { return *static_cast<Cards*>(map); }
    // A notification object that records the thread of each call.
    static void* Recorder() {
        void* callback = CSharp_new_CSharpCallback();
        CSharp_CSharpCallback_director_connect(
            callback, [] { s_calls.push_back(std::this_thread::get_id()); }, nullptr, nullptr, nullptr);
        return callback;
    }
    // Runs the frame thread's share of queued work until `done` or the time is up.
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds most = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + most;
        while (!done() && std::chrono::steady_clock::now() < end) {
            TaskManager::GetInstance().ProcessMainThreadTasks();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    static inline std::vector<std::thread::id> s_calls;
};

TEST_F(CardExportsTest, RecordDefaultsAddressesAndCopies) {
    void* card = CSharp_new_CardRecord();
    EXPECT_EQ(CSharp_CardRecord_m_currentFrame_get(card), -1);
    EXPECT_FALSE(CSharp_CardRecord_m_hasPose_get(card));
    EXPECT_FALSE(CSharp_CardRecord_m_has_2_get(card));
    EXPECT_EQ(Text(CSharp_CardRecord_m_title_get(card)), "");
    EXPECT_EQ(Text(CSharp_CardRecord_m_shaderSettings_get(card)), "");
    using VectorField = void* (*)(void*);
    const std::pair<VectorField, glm::vec3> vectors[] = {
        {CSharp_CardRecord_m_user_position_get, glm::vec3(0.0f)}, {CSharp_CardRecord_m_scene_position_get, glm::vec3(0.0f)},
        {CSharp_CardRecord_m_scene_scale_get, glm::vec3(1.0f)},   {CSharp_CardRecord_m_position_2_get, glm::vec3(0.0f)},
        {CSharp_CardRecord_m_scale_2_get, glm::vec3(1.0f)}};
    for (const auto& [get, expected] : vectors) EXPECT_EQ(*static_cast<glm::vec3*>(get(card)), expected);
    using RotationField = void* (*)(void*);
    for (RotationField get : {CSharp_CardRecord_m_user_rotation_get, CSharp_CardRecord_m_scene_rotation_get,
                              CSharp_CardRecord_m_rotation_2_get}) {
        auto* rotation = static_cast<glm::quat*>(get(card));
        EXPECT_EQ(*rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        delete rotation;
    }
    // The scale is the record's own: written through the handle, the record changes.
    CSharp_vec3_x_set(CSharp_CardRecord_m_scene_scale_get(card), 3.0f);
    EXPECT_EQ(Card(card).m_scene_scale.x, 3.0f);
    // A rotation is a copy: changing it leaves the record as it was.
    auto* rotation = static_cast<glm::quat*>(CSharp_CardRecord_m_user_rotation_get(card));
    rotation->x = 0.5f;
    EXPECT_EQ(Card(card).m_user_rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    CSharp_CardRecord_m_user_rotation_set(card, rotation);
    EXPECT_EQ(Card(card).m_user_rotation.x, 0.5f);
    delete rotation;
    EXPECT_TRUE(TakeReports().empty());
    CSharp_CardRecord_m_user_rotation_set(card, nullptr);
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: Attempt to dereference null glm::quat"});
    CSharp_delete_CardRecord(card);
}

TEST_F(CardExportsTest, JsonRoundTripKeepsWhatTheJsonNames) {
    void* card = CSharp_new_CardRecord();
    CSharp_CardRecord_m_title_set(card, const_cast<char*>("Title"));
    CSharp_CardRecord_m_description_set(card, const_cast<char*>("Where the cells meet"));
    CSharp_CardRecord_m_projectName_set(card, const_cast<char*>("cells"));
    CSharp_CardRecord_m_shaderSettings_set(card, const_cast<char*>("{\"render\":2}"));
    CSharp_CardRecord_m_currentFrame_set(card, 7);
    Card(card).m_user_position = glm::vec3(1, 2, 3);
    Card(card).m_scene_rotation = glm::normalize(glm::quat(0.5f, 0.5f, 0.5f, 0.5f));
    Card(card).m_scene_scale = glm::vec3(2.0f);
    void* json = CSharp_CardRecord_ToJson(card);
    void* back = CSharp_new_CardRecord();
    CSharp_CardRecord_FromJson(back, json);
    EXPECT_EQ(Card(back).m_title, "Title");
    EXPECT_EQ(Card(back).m_description, "Where the cells meet");
    EXPECT_EQ(Card(back).m_projectName, "cells");
    EXPECT_EQ(Card(back).m_currentFrame, 7);
    EXPECT_EQ(Card(back).m_user_position, glm::vec3(1, 2, 3));
    EXPECT_EQ(Card(back).m_scene_scale, glm::vec3(2.0f));
    EXPECT_NEAR(glm::dot(Card(back).m_scene_rotation, Card(card).m_scene_rotation), 1.0f, 1e-6f);
    EXPECT_NE(Card(back).m_shaderSettings.find("render"), std::string::npos);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_CardRecord_FromJson(back, nullptr);
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: Attempt to dereference null Json::Value"});
    delete static_cast<Json::Value*>(json);
    CSharp_delete_CardRecord(back);
    CSharp_delete_CardRecord(card);
}

// A manager of storage alone: keys join project and card, a missing card is an empty one,
// a save runs at once and notifies once, and arguments are checked in the host's order.
TEST_F(CardExportsTest, StorageRulesOfAHostMadeManager) {
    void* cards = CSharp_new_CardManager__SWIG_0();
    void* missing = CSharp_CardManager_GetCard(cards, const_cast<char*>("cells"), const_cast<char*>("none"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(Card(missing).m_currentFrame, -1);
    CSharp_delete_CardRecord(missing);

    void* card = CSharp_new_CardRecord();
    CSharp_CardRecord_m_title_set(card, const_cast<char*>("first"));
    EXPECT_TRUE(CSharp_CardManager_SaveCardToDB(cards, const_cast<char*>("cells"), const_cast<char*>("a"), card));
    // A project whose name only begins with another's holds none of its cards.
    EXPECT_TRUE(CSharp_CardManager_SaveCardToDB(cards, const_cast<char*>("cells2"), const_cast<char*>("b"), card));
    void* map = CSharp_CardManager_GetProjectCards(cards, const_cast<char*>("cells"));
    auto& stored = Stored(map);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->first, "a");
    EXPECT_EQ(stored.begin()->second.m_title, "first");
    CSharp_delete_ProjectCards(map);
    EXPECT_TRUE(CSharp_CardManager_DeleteCard(cards, const_cast<char*>("cells"), const_cast<char*>("a")));
    EXPECT_TRUE(TakeReports().empty());

    EXPECT_FALSE(CSharp_CardManager_SaveCardToDB(cards, nullptr, const_cast<char*>("a"), nullptr));
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: null string"});
    EXPECT_FALSE(CSharp_CardManager_SaveCardToDB(cards, const_cast<char*>("cells"), const_cast<char*>("a"), nullptr));
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: CardRecord const & type is null"});

    // The shared-restore flag comes back with an empty card.
    CSharp_CardManager_SetIsRestoringSharedCard(cards, false);
    auto* shared = static_cast<std::pair<bool, CardRecord>*>(CSharp_CardManager_GetIsRestoringSharedCard(cards));
    EXPECT_FALSE(shared->first);
    EXPECT_EQ(shared->second, CardRecord());
    delete shared;

    // The tree-view notification runs only once an object is set.
    CSharp_CardManager_RefreshProjectTreeView(cards);
    void* tree = Recorder();
    CSharp_CardManager_SetRefreshProjectTreeViewCallback(cards, tree);
    CSharp_CardManager_RefreshProjectTreeView(cards);
    EXPECT_EQ(s_calls.size(), 1u);

    // Without a session the save and its notification run at once.
    s_calls.clear();
    void* saved = Recorder();
    CSharp_CardManager_SetCardSavedCallback(cards, saved);
    void* picture = CSharp_new_Raster();
    CSharp_CardRecord_m_projectName_set(card, const_cast<char*>("saved"));
    CSharp_CardManager_SaveCard(cards, card, picture);
    EXPECT_EQ(s_calls.size(), 1u);
    map = CSharp_CardManager_GetProjectCards(cards, const_cast<char*>("saved"));
    EXPECT_EQ(Stored(map).size(), 1u);
    CSharp_delete_ProjectCards(map);
    CSharp_CardManager_SaveCard(cards, nullptr, picture);
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: Attempt to dereference null CardRecord"});
    CSharp_CardManager_SaveCard(cards, card, nullptr);
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: Attempt to dereference null Raster"});
    EXPECT_EQ(s_calls.size(), 1u);

    CSharp_CardManager_SetCardSavedCallback(cards, nullptr);
    CSharp_CardManager_SetRefreshProjectTreeViewCallback(cards, nullptr);
    CSharp_delete_CSharpCallback(saved);
    CSharp_delete_CSharpCallback(tree);
    CSharp_delete_Raster(picture);
    CSharp_delete_CardRecord(card);
    CSharp_delete_CardManager(cards);
}

// The session's manager saves on a worker; the notification follows once, on the thread that
// runs the frame's queued work, and the card is then among the project's. A host-made
// manager deleted with its save still queued leaves the save nothing freed to touch.
TEST_F(CardExportsTest, SavedCardNotifiesOnceOnTheFrameThread) {
    void* core = CSharp_new_Core__SWIG_0();
    void* cards = CSharp_Core_GetCardManager(core);
    ASSERT_NE(cards, nullptr);
    void* saved = Recorder();
    CSharp_CardManager_SetCardSavedCallback(cards, saved);
    void* card = CSharp_new_CardRecord();
    CSharp_CardRecord_m_projectName_set(card, const_cast<char*>("session"));
    void* picture = CSharp_new_Raster();
    CSharp_CardManager_SaveCard(cards, card, picture);
    ASSERT_TRUE(PumpUntil([] { return !s_calls.empty(); }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], std::this_thread::get_id());
    void* map = CSharp_CardManager_GetProjectCards(cards, const_cast<char*>("session"));
    EXPECT_EQ(Stored(map).size(), 1u);
    CSharp_delete_ProjectCards(map);

    s_calls.clear();
    for (int i = 0; i < 20; ++i) {
        void* own = CSharp_new_CardManager__SWIG_1(core);
        ASSERT_NE(own, nullptr);
        CSharp_CardManager_SetCardSavedCallback(own, saved);
        CSharp_CardManager_SaveCard(own, card, picture);
        CSharp_delete_CardManager(own);
    }
    TaskManager::GetInstance().WaitUntilIdle();
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(s_calls.empty()) << "a deleted manager's notification ran";
    EXPECT_EQ(CSharp_new_CardManager__SWIG_1(nullptr), nullptr);
    EXPECT_EQ(TakeReportLines(), std::vector<std::string>{"null: Attempt to dereference null Core"});

    CSharp_CardManager_SetCardSavedCallback(cards, nullptr);
    CSharp_delete_CSharpCallback(saved);
    CSharp_delete_Raster(picture);
    CSharp_delete_CardRecord(card);
    CSharp_delete_Core(core);
}

}  // namespace
