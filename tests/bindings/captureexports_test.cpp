// The capture receiver through its shared handle: the manager hands out and takes new
// references, the operations reach the receiver through its virtual table, and a null handle
// or one holding no receiver is reported instead of followed.
#include <memory>
#include <string>
#include <vector>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "hostfixture.h"

namespace {

using Handle = std::shared_ptr<CaptureReciever>;

// Records what reaches it and answers with fixed values. Most differ from the zero, false or null
// an export answers on failure, so a call that never arrived shows up; IsDone answers false either
// way, and there only the empty report list tells the two apart.
class CountingReceiver : public CaptureReciever {
public:
    void Update(float seconds) override { updated += seconds; }
    void PushFrame(Raster frame) override { frames.push_back(frame); }
    void PushAudioBuffer(const void* samples, int bytes) override {
        // The explicit length keeps zero bytes inside the audio. A negative count would turn into
        // a huge size_t here, so the export has to refuse it before this call.
        audio.append(static_cast<const char*>(samples), static_cast<size_t>(bytes));
    }
    bool IsFrameNeeded() const override { return true; }
    bool IsDone() const override { return false; }
    bool IsOffscreen() const override { return true; }
    glm::ivec2 GetSize() const override { return {64, 32}; }
    bool IsAlphaNeeded() const override { return true; }
    float GetNextFrameTime() const override { return 0.5f; }
    void SetEndTime(int seconds) override { end = seconds; }
    float GetFOV() const override { return 75.0f; }

    float updated = 0.0f;
    std::vector<Raster> frames;
    std::string audio;
    // Starts at a value the tests never send, so an end time that did not arrive is not mistaken
    // for one.
    int end = -1;
};

class CaptureExportsTest : public ExportHost {};

TEST_F(CaptureExportsTest, TheSharedHandleKeepsTheReceiverAndReachesIt) {
    CaptureManager manager;
    EXPECT_EQ(CSharp_CaptureManager_GetCaptureReceiver(&manager), nullptr) << "no receiver yet";
    auto receiver = std::make_shared<CountingReceiver>();
    Handle hostHandle = receiver;
    CSharp_CaptureManager_SetReciever(&manager, &hostHandle);
    // The three owners are receiver, hostHandle and the manager's copy; a count of 2 would mean
    // the manager only borrowed the host's pointer.
    EXPECT_EQ(receiver.use_count(), 3) << "the manager keeps a reference of its own";

    // The answer is a new shared handle that the caller owns: it raises the count to 4 and must be
    // given back through CSharp_delete_CaptureReciever.
    void* handle = CSharp_CaptureManager_GetCaptureReceiver(&manager);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(receiver.use_count(), 4);
    // One push goes through the manager and one through the handle; both append to the same
    // string, "abcd" then "ef", which shows that they lead to the same receiver.
    CSharp_CaptureManager_PushAudioBuffer(&manager, const_cast<char*>("abcd"), 4);
    CSharp_CaptureReciever_PushAudioBuffer(handle, const_cast<char*>("ef"), 2);
    EXPECT_EQ(receiver->audio, "abcdef");
    // 0.25 is exact in binary, so narrowing it to float loses nothing and the exact comparison
    // below holds.
    CSharp_CaptureReciever_Update(handle, 0.25);
    CSharp_CaptureReciever_SetEndTime(handle, 12);
    void* frame = CSharp_new_Raster();
    CSharp_CaptureReciever_PushFrame(handle, frame);
    EXPECT_EQ(receiver->updated, 0.25f);
    EXPECT_EQ(receiver->end, 12);
    EXPECT_EQ(receiver->frames.size(), 1u) << "one frame, once";
    EXPECT_TRUE(CSharp_CaptureReciever_IsFrameNeeded(handle));
    EXPECT_FALSE(CSharp_CaptureReciever_IsDone(handle));
    EXPECT_TRUE(CSharp_CaptureReciever_IsAlphaNeeded(handle));
    EXPECT_EQ(CSharp_CaptureReciever_GetNextFrameTime(handle), 0.5f);
    EXPECT_EQ(CSharp_CaptureReciever_GetFOV(handle), 75.0f);
    // The size comes back as an object of its own, which the caller deletes.
    void* size = CSharp_CaptureReciever_GetSize(handle);
    EXPECT_EQ(CSharp_ivec2_x_get(size), 64);
    EXPECT_EQ(CSharp_ivec2_y_get(size), 32);
    CSharp_delete_ivec2(size);
    EXPECT_TRUE(TakeReports().empty());

    // Null removes the receiver; the host's handle still keeps it alive.
    CSharp_CaptureManager_SetReciever(&manager, nullptr);
    EXPECT_EQ(CSharp_CaptureManager_GetCaptureReceiver(&manager), nullptr);
    // Left are receiver, hostHandle and the handle fetched earlier, so that handle can still be
    // called after the manager has let go.
    EXPECT_EQ(receiver.use_count(), 3);
    EXPECT_TRUE(CSharp_CaptureReciever_IsOffscreen(handle));
    CSharp_delete_CaptureReciever(handle);
    EXPECT_EQ(receiver.use_count(), 2);
    CSharp_delete_CaptureReciever(nullptr);
    // PushFrame takes its raster by value, so the host's frame handle remains the host's to
    // delete.
    CSharp_delete_Raster(frame);
    EXPECT_TRUE(TakeReports().empty());
}

// A null handle, or a handle whose pointer is empty: each operation reports and answers zero.
TEST_F(CaptureExportsTest, NullAndEmptyHandlesAreReported) {
    Handle empty;
    // The first pass has no handle at all, the second a valid address whose shared pointer is
    // empty; the message differs, the zero answers do not.
    for (void* handle : {static_cast<void*>(nullptr), static_cast<void*>(&empty)}) {
        const std::string expected = handle ? "the CaptureReciever handle holds no receiver"
                                            : "Attempt to dereference null CaptureReciever";
        CSharp_CaptureReciever_Update(handle, 1.0);
        EXPECT_FALSE(CSharp_CaptureReciever_IsFrameNeeded(handle));
        EXPECT_FALSE(CSharp_CaptureReciever_IsDone(handle));
        EXPECT_EQ(CSharp_CaptureReciever_GetSize(handle), nullptr);
        EXPECT_EQ(CSharp_CaptureReciever_GetFOV(handle), 0.0f);
        CSharp_CaptureReciever_SetEndTime(handle, 3);
        CSharp_CaptureReciever_PushAudioBuffer(handle, const_cast<char*>("a"), 1);
        const auto reports = TakeReports();
        // Seven calls, one report each. TakeReports also empties the list, so the second pass
        // counts from zero again.
        ASSERT_EQ(reports.size(), 7u);
        for (const auto& report : reports) {
            EXPECT_EQ(report.kind, "null");
            EXPECT_EQ(report.message, expected);
        }
    }
    // A negative byte count or null bytes with a count are refused before the receiver.
    auto receiver = std::make_shared<CountingReceiver>();
    Handle handle = receiver;
    CSharp_CaptureReciever_PushAudioBuffer(&handle, const_cast<char*>("a"), -1);
    CSharp_CaptureReciever_PushAudioBuffer(&handle, nullptr, 4);
    // One report for each refused call; the handle itself is good here, so the arguments alone
    // cause them.
    EXPECT_EQ(TakeReports().size(), 2u);
    EXPECT_TRUE(receiver->audio.empty());
}

}  // namespace
