// Capture through the exports in the running engine under Xvfb: a host's receiver installed
// through its shared handle gets the snapshot once, whether the engine's frame loop or the host
// asks for the off-screen render; a receiver that wants on-screen frames gets the window's
// picture; a null session is reported and nothing is rendered.
#include <filesystem>
#include <memory>
#include <vector>

#include "capture/capturemanager.h"
#include "capture/snapshotcapturereceiver.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "hostfixture.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "application/frame/qvapplication.h"

namespace {

using Handle = std::shared_ptr<CaptureReciever>;

// Wants the window's picture until it has one.
class OnScreenReceiver : public SimpleCaptureReceiver {
public:
    explicit OnScreenReceiver(glm::ivec2 size) : SimpleCaptureReceiver(size) {}
    bool IsOffscreen() const override { return false; }
    bool IsAlphaNeeded() const override { return false; }
    bool IsFrameNeeded() const override { return !m_done; }
    void PushFrame(Raster frame) override {
        frames.push_back(frame);
        m_done = true;
    }
    std::vector<Raster> frames;
};

class CaptureExportsGLTest : public ExportHost {
protected:
    void SetUp() override {
        ExportHost::SetUp();
        // The session starts from the build's resource archive, copied where it looks.
        const std::filesystem::path archive = KZ::FileSystem::GetAbsolutePath("data.kz", KZ::Location::ProgramFiles);
        std::filesystem::create_directories(archive.parent_path());
        std::filesystem::copy_file(QV_DATA_ARCHIVE, archive, std::filesystem::copy_options::overwrite_existing);
        ConfigManager::LoadConfig();
        ConfigManager::SetBoolVariable("useMSAA", false);
        ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
        ASSERT_EQ(m_driver.Initialize(true), 0) << s_log;
        m_driver.BringForeground();
        m_driver.Update();
        m_app = CSharp_ExecutionDriver_GetApp(&m_driver);
        m_manager = CSharp_Core_GetCaptureManager(CSharp_qvApplication_GetCore(m_app));
        ASSERT_NE(m_manager, nullptr);
    }
    // The host's handle of a snapshot receiver counting what it is given.
    Handle Snapshot(std::vector<Raster>& frames) {
        return std::make_shared<SnapshotCaptureReceiver>(glm::ivec2(160, 120), false,
                                                         [&frames](Raster frame) { frames.push_back(frame); });
    }

    ExecutionDriver m_driver;
    void* m_app = nullptr;
    void* m_manager = nullptr;
};

TEST_F(CaptureExportsGLTest, ASnapshotReachesTheHostsReceiverOnce) {
    // The engine's own frames render and deliver it, then drop the finished receiver.
    std::vector<Raster> looped;
    Handle host = Snapshot(looped);
    CSharp_CaptureManager_SetReciever(m_manager, &host);
    for (int frame = 0; frame < 5; ++frame) m_driver.Update();
    ASSERT_EQ(looped.size(), 1u);
    EXPECT_EQ(looped[0].GetSize(), glm::ivec3(160, 120, 1));
    EXPECT_EQ(CSharp_CaptureManager_GetCaptureReceiver(m_manager), nullptr) << "the finished receiver is dropped";
    EXPECT_EQ(host.use_count(), 1) << "only the host holds it now";

    // The host asks for the render itself; the update that follows ends the snapshot.
    std::vector<Raster> asked;
    host = Snapshot(asked);
    CSharp_CaptureManager_SetReciever(m_manager, &host);
    CSharp_CaptureManager_DoOffScreenRender(m_manager, m_app);
    CSharp_CaptureManager_OnScreenRenderDone(m_manager, m_app);
    ASSERT_EQ(asked.size(), 1u) << "an off-screen receiver gets no window grab";
    CSharp_CaptureManager_Update(m_manager, 0.016);
    EXPECT_EQ(CSharp_CaptureManager_GetCaptureReceiver(m_manager), nullptr);
    CSharp_CaptureManager_DoOffScreenRender(m_manager, m_app);
    EXPECT_EQ(asked.size(), 1u);
    void* last = CSharp_CaptureManager_GetLastRaster(m_manager);
    EXPECT_EQ(static_cast<Raster*>(last)->GetSize(), asked[0].GetSize());
    CSharp_delete_Raster(last);

    // The window's picture for a receiver that wants on-screen frames, once.
    auto onScreen = std::make_shared<OnScreenReceiver>(glm::ivec2(64, 48));
    host = onScreen;
    CSharp_CaptureManager_SetReciever(m_manager, &host);
    CSharp_CaptureManager_DoOffScreenRender(m_manager, m_app);
    EXPECT_TRUE(onScreen->frames.empty()) << "no off-screen render for it";
    m_driver.Update();
    CSharp_CaptureManager_OnScreenRenderDone(m_manager, m_app);
    ASSERT_EQ(onScreen->frames.size(), 1u);
    EXPECT_EQ(onScreen->frames[0].GetSize(), glm::ivec3(64, 48, 1));
    CSharp_CaptureManager_SetReciever(m_manager, nullptr);
    EXPECT_TRUE(TakeReports().empty());

    // A null session: reported, the receiver not asked.
    std::vector<Raster> none;
    host = Snapshot(none);
    CSharp_CaptureManager_SetReciever(m_manager, &host);
    CSharp_CaptureManager_DoOffScreenRender(m_manager, nullptr);
    CSharp_CaptureManager_OnScreenRenderDone(m_manager, nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) EXPECT_EQ(report.message, "qvApplication * is null");
    EXPECT_TRUE(none.empty());
    CSharp_CaptureManager_SetReciever(m_manager, nullptr);
}

}  // namespace
