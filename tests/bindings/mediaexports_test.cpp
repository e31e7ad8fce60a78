// Key frames and sound through the exports: the two tracks answer as shared handles and no
// other number does; the captured-audio block copies exactly 1354 samples and leaves its time;
// the audio scene on OpenAL's null device answers its selector, and a null vector is refused.
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/audiodeviceselector.h"
#include "audio/audioscene.h"
#include "hostfixture.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"

namespace {

// The variable exists so that setenv runs during static initialisation, before a test opens audio;
// OpenAL Soft picks its drivers from this variable. The last argument, 1, replaces a value already
// set in the environment.
const int s_nullDevice = setenv("ALSOFT_DRIVERS", "null", 1);

class MediaExportsTest : public ExportHost {};

TEST_F(MediaExportsTest, KeyFrameTracksZeroAndOneAnswer) {
    KeyFrameManager manager{KeyFrameServices{}};
    struct Row {
        int track;
        // 2 and -1 lie just outside the valid numbers on either side.
        bool answers;
    } rows[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (const Row& row : rows) {
        void* handle = CSharp_KeyFrameManager_GetKeyFrameTrack(&manager, row.track);
        EXPECT_EQ(handle != nullptr, row.answers) << row.track;
        if (handle) {
            // The manager's own handle, the same at every call: nothing is made that no export
            // could delete.
            auto* track = static_cast<std::shared_ptr<ITrack>*>(handle);
            EXPECT_EQ(track->get(), manager.GetKeyFrameTrack(row.track).get()) << "the manager's own track";
            EXPECT_EQ(CSharp_KeyFrameManager_GetKeyFrameTrack(&manager, row.track), handle) << row.track;
        }
        // Unlike the track, the time is not null even for the unknown numbers 2 and -1. Each
        // call's pair belongs to the caller.
        void* time = CSharp_KeyFrameManager_GetKeyFrameTime(&manager, row.track);
        ASSERT_NE(time, nullptr);
        CSharp_delete_IntPair(time);
    }
    CSharp_KeyFrameManager_SetShowIndicators(&manager, false);
    EXPECT_FALSE(CSharp_KeyFrameManager_GetShowIndicators(&manager));
    // The two flags differ on purpose, so a swap of first and second on the way through would
    // show.
    CSharp_KeyFrameManager_SetAreMenusDirty(&manager, true, false);
    void* dirty = CSharp_KeyFrameManager_GetAreMenusDirty(&manager);
    EXPECT_TRUE(CSharp_BoolPair_first_get(dirty));
    EXPECT_FALSE(CSharp_BoolPair_second_get(dirty));
    CSharp_delete_BoolPair(dirty);
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(MediaExportsTest, AudioBlockCopiesItsSamplesAndTheSceneAnswers) {
    void* block = CSharp_new_AudioScene_AudioBuffer();
    // The time is set before the samples: a copy that ran past the array would then overwrite it
    // and fail the check below.
    CSharp_AudioScene_AudioBuffer_timestamp_set(block, 12.5);
    // Eight samples more than the block takes, so the source does not end where the copy should.
    std::vector<short> samples(1354 + 8);
    // Neighbouring samples differ, which exposes a shifted copy, and the range from -3000 to 6527
    // fits in a short.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i * 7 - 3000);
    CSharp_AudioScene_AudioBuffer_buffer_set(block, samples.data());
    const auto* stored = static_cast<const short*>(CSharp_AudioScene_AudioBuffer_buffer_get(block));
    EXPECT_EQ(std::vector<short>(stored, stored + 1354), std::vector<short>(samples.begin(), samples.begin() + 1354));
    EXPECT_EQ(CSharp_AudioScene_AudioBuffer_timestamp_get(block), 12.5) << "the time after the array is untouched";
    CSharp_delete_AudioScene_AudioBuffer(block);

    AudioScene scene{AudioScene::Services{}};
    void* selector = CSharp_AudioScene_GetDeviceSelector(&scene);
    ASSERT_NE(selector, nullptr);
    EXPECT_NE(CSharp_AudioDeviceSelector_GetCurrentOutputContext(selector), nullptr) << "the null device opens";
    void* outputs = CSharp_AudioDeviceSelector_GetAvailableOutputDeviceNames(selector);
    EXPECT_GE(CSharp_StringList_size(outputs), 1u);
    // The list of names was made for this call and is the caller's to delete, while the selector
    // belongs to the scene and is not deleted.
    CSharp_delete_StringList(outputs);
    // An unknown device is an ordinary false, not a report to the host, as the next check
    // confirms.
    EXPECT_FALSE(CSharp_AudioDeviceSelector_SetOutputDevice(selector, "no such device"));
    EXPECT_TRUE(TakeReports().empty());

    void* forward = CSharp_new_vec3(0.0f, 1.0f, 0.0f);
    // The first vector is valid and the second null, so the single report must come from the
    // second.
    CSharp_AudioScene_SetListenerOrientation(&scene, forward, nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "glm::vec3 const & type is null");
    CSharp_delete_vec3(forward);
    // Ten updates without a tone, then one queued and updated once more: the scene has to run
    // through both without a report, and the refused orientation must not disturb it.
    for (int frame = 0; frame < 10; ++frame) CSharp_AudioScene_Update(&scene, 0.03f);
    CSharp_AudioScene_QueueTone(&scene, 1);
    CSharp_AudioScene_Update(&scene, 0.03f);
    EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
