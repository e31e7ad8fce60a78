// The avatar manager through the exports: the download overloads fill in the omitted values
// (version 0, the local user, not remote) and refuse what cannot be passed on; an avatar drawn
// through a bare view-projection matrix and a voice level is the picture the session's own draw
// through its camera makes.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "avatarfixture.h"
#include "avatarmanager/avatarmanager.h"
#include "configsettings/configmanager.h"
#include "hostfixture.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/fakehttpserver.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

constexpr int k_size = 96;

bool Cached(const std::string& name) {
    return KZ::FileSystem::IsFile(std::filesystem::path("avatars") / name, KZ::Location::LocalAppData);
}

class AvatarExportsTest : public ExportHostOn<QvTest::GLTest> {
protected:
    void SetUp() override {
        ExportHostOn::SetUp();
        QvTest::LoadShippedRenders();
        QvTest::StartTestRequestService();
    }
};

TEST_F(AvatarExportsTest, DownloadOverloadsFillTheOmittedValuesAndTheDrawMatchesTheCameraDraw) {
    QvTest::ScratchHome home;
    const AvatarFixture::Head head = AvatarFixture::MakeHead();
    QvTest::FakeHttpServer server([&head](const QvTest::FakeRequest&) {
        QvTest::FakeResponse response;
        response.body = head.glb;
        return response;
    });
    const std::string url = server.BaseURL() + "/me.glb";
    AvatarManager avatars(AvatarManager::Services{});
    void* self = &avatars;

    struct Row {
        const char* what;
        std::function<bool()> call;
        const char* kind;  // the report, or "" for none
        const char* text;  // its message (null reports) or parameter (range reports)
        const char* reason = "";  // a range report's message
    } rows[] = {
        {"an address that may not be fetched", [&] { return CSharp_AvatarManager_DownloadAvatar__SWIG_3(self, const_cast<char*>("ftp://x/me.glb")); }, "", ""},
        {"a null address", [&] { return CSharp_AvatarManager_DownloadAvatar__SWIG_3(self, nullptr); }, "null", "null string"},
        {"a version above 255", [&] { return CSharp_AvatarManager_DownloadAvatar__SWIG_2(self, const_cast<char*>(url.c_str()), 300); }, "range", "version",
         "the avatar version 300 is outside 0 to 255"},
        {"a negative version", [&] { return CSharp_AvatarManager_DownloadAvatar__SWIG_1(self, const_cast<char*>(url.c_str()), -1, 3); }, "range", "version",
         "the avatar version -1 is outside 0 to 255"},
        {"slot 32", [&] { return CSharp_AvatarManager_DownloadAvatar__SWIG_0(self, const_cast<char*>(url.c_str()), 1, 32, true); }, "range", "slot",
         "the slot 32 is outside -1 (the local user) to 31"},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(row.call()) << row.what;
        const auto reports = TakeReports();
        if (!*row.kind) {
            EXPECT_TRUE(reports.empty()) << row.what;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << row.what;
        EXPECT_EQ(reports[0].kind, row.kind) << row.what;
        EXPECT_EQ(reports[0].kind == "range" ? reports[0].parameter : reports[0].message, row.text) << row.what;
        // A range report says why, never a null message.
        if (reports[0].kind == "range") {
            EXPECT_EQ(reports[0].message, row.reason) << row.what;
        }
    }
    EXPECT_EQ(server.RequestCount(), 0) << "nothing refused was fetched";

    // The address alone: the local user's avatar (slot -1), not remote.
    ConfigManager::SetStringVariable("avatarGlbURL", "");
    ASSERT_TRUE(CSharp_AvatarManager_DownloadAvatar__SWIG_3(self, const_cast<char*>(url.c_str())));
    EXPECT_TRUE(Cached("avatar.glb"));
    EXPECT_EQ(ConfigManager::GetStringVariable("avatarGlbURL"), url);
    // Every value given: another user's copy under its cache name with the version.
    ASSERT_TRUE(CSharp_AvatarManager_DownloadAvatar__SWIG_0(self, const_cast<char*>(url.c_str()), 5, 3, true));
    EXPECT_TRUE(Cached("me.5.glb"));
    EXPECT_EQ(server.RequestCount(), 2);

    CSharp_AvatarManager_AddModel__SWIG_1(self, -1);
    for (int i = 0; i < 5000 && !CSharp_AvatarManager_HasUserAvatar(self, -1); ++i) {
        CSharp_AvatarManager_Update(self);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(CSharp_AvatarManager_HasUserAvatar(self, -1));
    EXPECT_FALSE(CSharp_AvatarManager_HasUserAvatar(self, 4));
    CSharp_AvatarManager_AddModel__SWIG_0(self, 4, nullptr);
    ASSERT_EQ(TakeReports().size(), 1u) << "a null model name";

    // The export's eye comes from the matrix and its mouth from the voice level: the same
    // picture as the camera's draw with the mouth open by 4096 / 16384.
    KZ::Camera camera;
    const glm::mat4 view = glm::lookAt(glm::vec3(0.3f, 0.2f, 1.0f), glm::vec3(0.0f, 0.1f, 0.0f), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.0f, 0.1f, 10.0f);
    camera.SetMatrices(view, projection);
    glm::mat4 viewProjection = projection * view;
    glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.648f, 0.0f));
    Avatar::Emotion emotion = Avatar::Happy;
    QvTest::OffscreenTarget target(k_size);
    target.Picture([&] { avatars.Draw(&camera, -1, placement, 0.25f, emotion); });  // starts the blink timer
    const auto expected = target.Picture([&] { avatars.Draw(&camera, -1, placement, 0.25f, emotion); });
    const auto drawn = target.Picture([&] { CSharp_AvatarManager_Draw(self, &viewProjection, -1, &placement, 4096, &emotion); });
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint8_t v) { return v != 0; }), 100) << "a head";
    EXPECT_EQ(drawn, expected);
    EXPECT_TRUE(TakeReports().empty());

    const struct {
        void* viewProjection;
        void* transform;
        void* emotion;
        const char* message;
    } nulls[] = {{nullptr, &placement, &emotion, "Attempt to dereference null glm::mat4"},
                 {&viewProjection, nullptr, &emotion, "Attempt to dereference null glm::mat4"},
                 {&viewProjection, &placement, nullptr, "Attempt to dereference null Avatar::Emotion"}};
    for (const auto& row : nulls) {
        const auto picture = target.Picture([&] { CSharp_AvatarManager_Draw(self, row.viewProjection, -1, row.transform, 0, row.emotion); });
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << row.message;
        EXPECT_EQ(reports[0].message, row.message);
        EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](uint8_t v) { return v == 0; })) << "nothing drawn";
    }
}

}  // namespace
