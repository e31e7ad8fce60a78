// The presentation manager with the real narration player (offline client, real world state),
// the real presentation and volume libraries in a scratch home: playing from a start index
// through to idle, refused start indices and builds, missing projects, the narration index,
// callbacks and the video's free name and size.
#include "presentations/presentationmanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "platform/csharpcallback.h"
#include "statesync/worldstate.h"
#include "support/testsupport.h"

namespace {

// A recording whose one frame (with no records) lies at `seconds`: it plays that long.
KZ::FileHandle RecordingOf(double seconds) {
    // The file holds a time as a double and then the number of records as an int; the player takes
    // them in this order.
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    file.WriteDouble(seconds);
    file.WriteInt(0);
    // Writing leaves the position behind the last number, so without this a reader would begin at
    // the end of the data.
    file.Seek(0);
    return file;
}

PresentationFile::Narration Generated(const std::string& name, int seconds) {
    PresentationFile::Narration narration;
    narration.narrationName = name;
    // The stated duration and the recording's real length come from the same number, so tests can
    // compare the presentation's planned times with the seconds that were played.
    narration.narrationDurationSeconds = seconds;
    narration.narrationRecording = RecordingOf(seconds);
    return narration;
}

// Counts how often the manager performs a host callback; tests hand it over by address and read
// the count afterwards.
struct Counter : CSharpCallback {
    void PerformVoidCallback() override { ++calls; }
    int calls = 0;
};

// Joins one player and one manager that need each other, and replaces the host with lambdas that
// write down what they were asked. Tests drive it with Step and then read the recorded vectors and
// counters.
class PresentationRig {
public:
    // The client takes the address of the world, which is declared before it and therefore already
    // constructed.
    PresentationRig() : client(&world) {
        world.Reset();
        library.ReloadLibrary();
        volumes.ReloadLibrary();
        NarrationPlayer::Services p;
        p.client = &client;
        p.worldState = &world;
        // The player is built before the manager, so this captures the rig and looks the manager
        // up when called. It must not run before the constructor has filled `manager`.
        p.presentationState = [this] { return manager->GetState(); };
        p.addPresentationSeconds = [this](float s) { manager->AddPlayedNarration(s); };
        p.isCapturing = [] { return false; };
        player = std::make_unique<NarrationPlayer>(p);
        PresentationManager::Services s;
        s.narrationPlayer = [this] { return player.get(); };
        s.library = [this] { return &library; };
        s.volumes = [this] { return &volumes; };
        // Read anew on each call, so a test can change `build` between two plays of the same
        // manager.
        s.buildNumber = [this] { return build; };
        // Text and display time are joined into one string, such as "Update Required/3000", so one
        // comparison checks both.
        s.showWarning = [this](const std::string& text, int ms) { warnings.push_back(text + "/" + std::to_string(ms)); };
        s.showNarrationPreview = [this] { ++previewRequests; };
        s.setSlideIndex = [this](int index) { slideIndices.push_back(index); };
        s.setDisplayImage = [this](const std::string& path) { displayImages.push_back(path); };
        // A plain flag that the test sets itself. Starting a video does not raise it, which lets
        // tests play a run whose video was asked for but is not being captured yet.
        s.isCapturing = [this] { return capturing; };
        s.endVideo = [this] { ++videoEnds; };
        // Reports success without writing a file, so a name handed out once is still free the next
        // time.
        s.startVideo = [this](const std::string& name, glm::ivec2 size, const std::string& title) {
            videos.push_back(name + " " + std::to_string(size.x) + "x" + std::to_string(size.y) + " " + title);
            return true;
        };
        manager = std::make_unique<PresentationManager>(s);
    }

    // One application frame in the application's order: the player, then the manager.
    void Step(float seconds) {
        // With the player first, the manager sees the player's state of the same frame; the other
        // way round it would react a frame late.
        player->Update(seconds);
        manager->Update(seconds);
    }

    // Declared first so that the scratch home exists before the libraries are constructed and is
    // destroyed after them.
    QvTest::ScratchHome home;
    StateSync::WorldState world;
    MultiplayerClient client;
    PresentationLibrary library;
    VolumeLibrary volumes;
    std::unique_ptr<NarrationPlayer> player;
    std::unique_ptr<PresentationManager> manager;
    int build = 0;
    bool capturing = false;
    int previewRequests = 0, videoEnds = 0;
    std::vector<std::string> warnings, displayImages, videos;
    std::vector<int> slideIndices;
};

}  // namespace

// Starts at index 1 of three narrations and steps until the manager goes idle, so the first
// narration must count in the planned times but never be heard.
TEST(PresentationManager, PlaysFromTheStartIndexToTheEndThenGoesIdle) {
    PresentationRig rig;
    ASSERT_FALSE(rig.library
                     .CreatePresentationFile("Talk", "Ann", "", 0, {}, {},
                                             {Generated("Ten", 10), Generated("Twenty", 20), Generated("Thirty", 30)})
                     .empty());
    Counter played, stopped, highlighted;
    rig.manager->SetPlayPresentationCallback(&played);
    rig.manager->SetStopPresentationCallback(&stopped);
    rig.manager->SetUpdateHighlightedNarrationCallback(&highlighted);
    ASSERT_TRUE(rig.manager->PlayPresentation("Talk", 1));
    EXPECT_EQ(rig.previewRequests, 1);
    EXPECT_EQ(played.calls, 1);
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Playing);
    // This is the sum of the durations before the named narration, counted from the start of the
    // presentation and not from the start index: "Thirty" begins at 10 + 20 = 30.
    EXPECT_EQ(rig.manager->GetElapsedPresentationTime("Thirty"), 30.0f);
    EXPECT_EQ(rig.manager->GetElapsedPresentationTime("Twenty"), 10.0f);
    // The whole presentation, 10 + 20 + 30, although this run skips the first ten seconds.
    EXPECT_EQ(rig.manager->GetCurrentPlayingPresentationDuration(), 60);
    EXPECT_EQ(rig.manager->GetPresentationDuration("Talk"), 60);
    EXPECT_EQ(rig.player->GetPlayingNarrationName(), "Twenty");

    // The player already names the first narration here, so the list starts with it. The loop adds
    // a name when it differs from the last one and passes over frames where the player has none.
    std::vector<std::string> heard{"Twenty"};
    int steps = 0;
    // The bound of 2000 steps is 500 seconds of playing time; a run that never ends fails the
    // checks below instead of hanging the test.
    for (; steps < 2000 && rig.manager->GetState() == PresentationManager::Playing; ++steps) {
        rig.Step(0.25f);
        const std::string name = rig.player->GetPlayingNarrationName();
        if (!name.empty() && name != heard.back()) heard.push_back(name);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"Twenty", "Thirty"}));
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    // The fade-out before each (2 s, the clock held) and the two recordings, in quarter seconds.
    EXPECT_NEAR(steps, (20 + 30 + 2 * 2) * 4, 4);
    // The fades do not count here: about 216 steps make 54 seconds, of which 20 + 30 belong to the
    // recordings.
    EXPECT_NEAR(rig.manager->GetElapsedSeconds(), 50.0f, 1.0f) << "the seconds of the narrations played";
    EXPECT_EQ(rig.manager->GetCurrentNarrationsSize(), 0) << "a finished run leaves an empty presentation";
    EXPECT_EQ(rig.displayImages, std::vector<std::string>{""});
    // Two narrations were played, and the highlight callback came twice.
    EXPECT_EQ(highlighted.calls, 2);
    EXPECT_EQ(rig.videoEnds, 0) << "nothing was captured";
    // The manager is already idle here. The two counts that follow cover the natural end and this
    // stop together, so the host hears of one stop, not two.
    rig.manager->StopPlaying();
    EXPECT_EQ(stopped.calls, 1);
    EXPECT_EQ(rig.slideIndices, std::vector<int>{-1});
}

// Goes through refused starts on one manager and ends with an accepted one, which shows that a
// refusal leaves the manager usable.
TEST(PresentationManager, RefusesStartIndicesOutsideItsNarrationsBeforeThePlayerHearsOfThem) {
    PresentationRig rig;
    rig.library.CreatePresentationFile("Talk", "", "", 0, {}, {}, {Generated("A", 1), Generated("B", 1)});
    rig.library.CreatePresentationFile("Empty", "", "", 0, {}, {}, {});
    // "Talk" has the indices 0 and 1, so 2 is the first one too high. "Empty" has no narrations,
    // so even index 0 is outside.
    const std::pair<const char*, int> cases[] = {{"Talk", 2}, {"Talk", -1}, {"Talk", 1 << 30}, {"Empty", 0}};
    for (const auto& [name, index] : cases) {
        EXPECT_FALSE(rig.manager->PlayPresentation(name, index)) << name << " " << index;
        EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
        EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    }
    Counter played;
    // Attached after the loop, so the count below belongs to the unknown name alone.
    rig.manager->SetPlayPresentationCallback(&played);
    EXPECT_FALSE(rig.manager->PlayPresentation("Nowhere"));
    EXPECT_EQ(played.calls, 1) << "an unknown presentation still tells the host";
    EXPECT_TRUE(rig.manager->PlayPresentation("Talk", 1));
}

// The file asks for build 500. The test tries 499, 0 and 500, by title and by path, because both
// ways of opening must apply the same check.
TEST(PresentationManager, ABuildOlderThanTheFileAsksIsRefused) {
    PresentationRig rig;
    rig.library.CreatePresentationFile("Talk", "", "", 500, {}, {}, {Generated("A", 1)});
    Counter played;
    rig.manager->SetPlayPresentationCallback(&played);
    rig.build = 499;
    EXPECT_FALSE(rig.manager->PlayPresentation("Talk"));
    EXPECT_EQ(rig.warnings, std::vector<std::string>{"Update Required/3000"});
    // A refused build does not perform the play callback, unlike the unknown title in the test
    // above.
    EXPECT_EQ(played.calls, 0);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    // The library stored the presentation under its title, so the same file can be opened directly
    // through the overload that takes a path.
    const std::filesystem::path file =
        KZ::FileSystem::GetAbsolutePath("presentation/Talk.qvp", KZ::Location::ProgramData);
    EXPECT_FALSE(rig.manager->PlayPresentation(file));
    EXPECT_EQ(rig.warnings.size(), 2u);
    rig.build = 0;  // not set by the host: no check
    EXPECT_TRUE(rig.manager->PlayPresentation(file));
    EXPECT_EQ(rig.manager->GetCurrentPresentationFilePath(), file);
    // Leaves the player idle again before the next play.
    rig.player->StopPlaying();
    rig.build = 500;
    // A build equal to the one the file asks for is enough.
    EXPECT_TRUE(rig.manager->PlayPresentation("Talk"));
    EXPECT_FALSE(rig.manager->PlayPresentation(std::filesystem::path("/no/such.qvp")));
}

// One project is in the volume library and one is not; the check must return just the missing one,
// and warn once for the whole presentation.
TEST(PresentationManager, NamesTheProjectsTheVolumeLibraryLacks) {
    PresentationRig rig;
    VolumeLibrary::LibraryEntry entry;
    entry.name = "Brain";
    entry.path = "/data/brain";
    ASSERT_TRUE(rig.volumes.PutEntry(entry, "hash-brain"));
    rig.library.CreatePresentationFile("Have", "", "", 0, {{"Brain", "hash-brain", ""}}, {}, {Generated("A", 1)});
    rig.library.CreatePresentationFile("Lack", "", "", 0, {{"Brain", "hash-brain", ""}, {"Heart", "hash-heart", ""}},
                                       {}, {Generated("A", 1)});
    EXPECT_TRUE(rig.manager->CheckProjects("Have").empty());
    EXPECT_TRUE(rig.warnings.empty());
    EXPECT_EQ(rig.manager->CheckProjects("Lack"), std::vector<std::string>{"Heart"});
    EXPECT_EQ(rig.warnings, std::vector<std::string>{"You are missing projects \nshown in this presentation/3000"});
    // An unknown presentation gives an empty list too, so an empty result does not prove that the
    // presentation exists.
    EXPECT_TRUE(rig.manager->CheckProjects("Nowhere").empty());
}

// A project converted here has no hash in the library, and a presentation made of its
// narrations carries an empty one (or the store's blank one): the project's name finds it.
// A hash the library knows still wins over the name, which may differ here.
TEST(PresentationManager, ProjectsWithoutAHashAreFoundByName) {
    PresentationRig rig;
    // "Made" goes in without a hash and "Local" with one, so the cases below can tell a match by
    // name from a match by hash.
    for (const char* name : {"Made", "Local"}) {
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.path = std::string("/data/") + name + ".qvg";
        ASSERT_TRUE(rig.volumes.PutEntry(entry, std::string(name) == "Local" ? "hash-local" : ""));
    }
    // This string has a length of 256, so a test for an empty hash alone would not recognise it as
    // blank.
    const std::string blank(256, '\0');
    const struct {
        const char* title;
        PresentationFile::NarrationProject project;
        std::vector<std::string> missing;
        const char* found;  // the entry the lookup gives
    } cases[] = {
        {"NoHash", {"Made", "", ""}, {}, "Made"},
        {"BlankHash", {"Made", blank, ""}, {}, "Made"},
        {"UnknownHash", {"Made", "hash-elsewhere", ""}, {}, "Made"},
        {"KnownHashOtherName", {"Theirs", "hash-local", ""}, {}, "Local"},
        {"Absent", {"Gone", "", ""}, {"Gone"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The rig is shared by the cases, so warnings of an earlier one must not count for this
        // one.
        rig.warnings.clear();
        rig.library.CreatePresentationFile(c.title, "", "", 0, {c.project}, {}, {Generated("A", 1)});
        EXPECT_EQ(rig.manager->CheckProjects(c.title), c.missing);
        EXPECT_EQ(rig.warnings.empty(), c.missing.empty());
        // The entry's name shows which rule matched: the project "Theirs" with the hash of "Local"
        // gives "Local", and a project found by neither gives an entry without a name.
        EXPECT_EQ(rig.volumes.GetProjectByHashOrName(c.project.hash, c.project.name).name, c.found);
    }
    EXPECT_TRUE(rig.volumes.GetProjectByHash(blank).name.empty()) << "the blank hash names no project";
}

// The index names the narration before the one to play next, since a step goes on with index + 1.
// Of three narrations, setting 2 stores 1 and plays "C"; 3 and 5 lie past the end and start over
// at -1; setting -1 stores 2, the last, so the run ends.
TEST(PresentationManager, TheNarrationIndexSaysWhereTheNextStepGoesOn) {
    struct Case {
        int set;
        int index;
        const char* next;  // the narration the next step plays; empty: the run ends
    } cases[] = {{5, -1, "A"}, {3, -1, "A"}, {-1, 2, ""}, {0, -1, "A"}, {2, 1, "C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        PresentationRig rig;
        rig.library.CreatePresentationFile("Talk", "", "", 0, {}, {}, {Generated("A", 1), Generated("B", 1), Generated("C", 1)});
        ASSERT_TRUE(rig.manager->PlayPresentation("Talk", 1));
        // Stops the player but not the manager, which is still playing and so moves on at its next
        // update.
        rig.player->StopPlaying();
        rig.manager->SetNarrationIndex(c.set);
        EXPECT_EQ(rig.manager->GetNarrationIndex(), c.index);
        // No time passes and the player is not stepped, so what plays next follows from the index
        // alone.
        rig.manager->Update(0.0f);
        EXPECT_EQ(rig.player->GetPlayingNarrationName(), c.next);
        // An empty `next` has the terminating zero as its first character, which selects Idle.
        EXPECT_EQ(rig.manager->GetState(), *c.next ? PresentationManager::Playing : PresentationManager::Idle);
    }
    // Built without services, so setting the index of an empty presentation has to work without
    // them.
    PresentationManager empty;
    empty.SetNarrationIndex(4);
    EXPECT_EQ(empty.GetNarrationIndex(), 0) << "no narrations: nothing changes";
}

// Checks the name and size given to a video, then plays the run out with the capture reported as
// running.
TEST(PresentationManager, AVideoTakesTheNextFreeNameAndEndsWithTheLastNarration) {
    PresentationRig rig;
    ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
    ConfigManager::SetIntVariable("videoCaptureResolution", 1080);
    rig.library.CreatePresentationFile("Talk", "", "", 0, {}, {}, {Generated("A", 1)});
    // The first candidate is the bare title and numbering starts at 2, so with these two files
    // present "Talk3" is the first free name.
    for (const char* taken : {"Talk.mp4", "Talk2.mp4"}) {
        const std::filesystem::path path = KZ::FileSystem::GetAbsolutePath(taken, KZ::Location::UserVideos);
        // The videos folder may not exist yet in a fresh scratch home, and writing the file needs
        // it.
        std::filesystem::create_directories(path.parent_path());
        QvTest::WriteFileBytes(path, "taken");
    }
    ASSERT_TRUE(rig.manager->PlayPresentation("Talk"));
    EXPECT_EQ(rig.manager->RecordVideo(), "Talk3");
    // The mode is read again for each video. This one makes the picture square, 1080x1080, where
    // mp4 widens the same resolution to 1920x1080.
    ConfigManager::SetStringVariable("videoCaptureMode", "Stereo for PC");
    EXPECT_EQ(rig.manager->RecordVideo(), "Talk3");
    EXPECT_EQ(rig.videos, (std::vector<std::string>{"Talk3 1920x1080 Recording Presentation Video",
                                                    "Talk3 1080x1080 Recording Presentation Video"}));
    ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
    rig.capturing = true;
    // The run needs a few seconds; 100 steps allow 25.
    for (int i = 0; i < 100 && rig.manager->GetState() == PresentationManager::Playing; ++i) rig.Step(0.25f);
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    // One end for the run, although RecordVideo was called twice.
    EXPECT_EQ(rig.videoEnds, 1);
}

// The video of a run ends with the run, however it ends: after the last narration (also when
// the capture had not started yet) or by a stop; a run without a video ends none.
TEST(PresentationManager, AVideoEndsWithItsRunHoweverItEnds) {
    struct Case {
        const char* what;
        bool video;
        bool stop;
    } const k_cases[] = {
        {"the last narration, before the capture started", true, false},
        {"a stop", true, true},
        {"no video, to the end", false, false},
        {"no video, stopped", false, true},
    };
    // The capture flag stays false in these cases, so the manager must know from RecordVideo
    // itself that the run has a video to end.
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.what);
        PresentationRig rig;
        rig.library.CreatePresentationFile("Talk", "", "", 0, {}, {}, {Generated("A", 1), Generated("B", 1)});
        ASSERT_TRUE(rig.manager->PlayPresentation("Talk"));
        if (c.video) {
            ASSERT_EQ(rig.manager->RecordVideo(), "Talk");
        }
        // Puts the run under way, so the stop meets a playing presentation.
        rig.Step(0.25f);
        if (c.stop) rig.manager->StopPlaying();
        // At most 50 seconds, ample for two recordings of one second and their fades.
        for (int i = 0; i < 200 && rig.manager->GetState() == PresentationManager::Playing; ++i) rig.Step(0.25f);
        EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
        EXPECT_EQ(rig.videoEnds, c.video ? 1 : 0);
        rig.manager->StopPlaying();
        EXPECT_EQ(rig.videoEnds, c.video ? 1 : 0) << "a second stop ends nothing more";
    }
}
