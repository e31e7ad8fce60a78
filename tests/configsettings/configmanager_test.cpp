/*
 * Checks that settings survive loading, changing, saving and failure, with the user's config.xml
 * as the meeting point. The tests drive the static ConfigManager and then often read the file
 * through a separate VariableConfigurations store, so that memory and disk are judged apart.
 * Loading merges the shipped defaults with the user's file, and saving goes through config.tmp, so
 * a failed save leaves the old file whole. Because the manager's state belongs to the process and
 * outlives a single test, those that use it call LoadConfig before relying on any value. The later
 * tests change process-wide settings, such as the file size limit and the locale, and put these
 * back.
 */
#include "configsettings/configmanager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <memory>
#include <string>
#include <thread>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "support/testsupport.h"

namespace {

// Asks for the location on each call and stores no path, because the fixture's scratch home does
// not exist yet when the program starts.
std::filesystem::path UserFolder() { return KZ::FileSystem::GetLocationRoot(KZ::Location::LocalAppData) / "Qvistor"; }
std::filesystem::path UserFile() { return UserFolder() / "config.xml"; }

// Reads the file into a store of its own, so a check made on the result cannot be satisfied by
// values the manager merely holds in memory. A failed load is recorded as a test failure, but the
// store is still returned and is not null.
std::unique_ptr<VariableConfigurations> LoadFile(const std::filesystem::path& path) {
    auto store = std::make_unique<VariableConfigurations>();
    EXPECT_TRUE(store->LoadFromFile(KZ::OpenDiskFile(path, KZ::IFile::FILE_READ))) << path;
    return store;
}

// Every key the engine reads, with its type.
struct Key {
    const char* name;
    char type;  // b, i, f, s, 2 (vec2), 3 (vec3)
};
// Names are matched with their case, which is why grabMove and GrabMove both appear. A key added
// here also needs an entry of the same type in DefaultVarConfig.xml, and the count checked in the
// first test must follow.
const Key k_keys[] = {
    {"autoCountUseLowRes", 'b'}, {"autoCountVROff", 'b'}, {"childWindow", 'b'}, {"colorMeshesByLabel", 'b'},
    {"componentColoring", 'b'}, {"cutMesh", 'b'}, {"cutSWC", 'b'}, {"cylinderPreviewSWC", 'b'}, {"demoMode", 'b'},
    {"dilateCurrentMask", 'b'}, {"distanceFade", 'b'}, {"dvrStressTest", 'b'}, {"enablePDBInteraction", 'b'},
    {"enableTeleport", 'b'}, {"eraseCurrentMask", 'b'}, {"forceIsotropicity", 'b'}, {"FXAA", 'b'}, {"grabMove", 'b'},
    {"GrabMove", 'b'}, {"hideKeyFrameIndicatorsByDefault", 'b'}, {"interpolateVoxels", 'b'},
    {"isPrimaryWristHand", 'b'}, {"lockRadiusL", 'b'}, {"lockRadiusR", 'b'}, {"loopControl", 'b'}, {"maskBlank", 'b'},
    {"mcConnectedComponents", 'b'}, {"mcHighestRes", 'b'}, {"mcSegmentation", 'b'}, {"mcSimpl", 'b'},
    {"measureLineSegments", 'b'}, {"measureWithinCutplanes", 'b'}, {"meshTexLuminanceOn", 'b'}, {"MSAA", 'b'},
    {"pdbChainColoring", 'b'}, {"positiveMask", 'b'}, {"rayCastOnLaunch", 'b'}, {"renderMeshBackFaces", 'b'},
    {"RenderToolsForScreenshot", 'b'}, {"roiShowDimensions", 'b'}, {"scaleBar", 'b'}, {"showAllPlanes", 'b'},
    {"showAllProofPoints", 'b'}, {"showBoundingBox", 'b'}, {"showButtonLabels", 'b'}, {"showCitation", 'b'},
    {"showLabels", 'b'}, {"showLastCountResult", 'b'}, {"showOnionSeriesNumbers", 'b'}, {"showOnionTrails", 'b'},
    {"showPatchL", 'b'}, {"showPatchR", 'b'}, {"showProofRegionOvelap", 'b'}, {"showSubBoundBoxs", 'b'},
    {"SingleScript", 'b'}, {"snapToAxis", 'b'}, {"splitEyeDisplay", 'b'}, {"swcCutL", 'b'}, {"swcCutR", 'b'},
    {"swipeToRotate", 'b'}, {"toggleFixedLocation", 'b'}, {"useAutoRoomBrightness", 'b'}, {"useColorBlindMode", 'b'},
    {"useHighDataQuality", 'b'}, {"useHighestMeshTagOpacity", 'b'}, {"useMSAA", 'b'}, {"useProjectGridView", 'b'},
    {"useSlabClippingL", 'b'}, {"useSlabClippingR", 'b'}, {"useSpatialAudio", 'b'}, {"watertight", 'b'},
    {"assistedTracingCh.L", 'i'}, {"assistedTracingCh.R", 'i'}, {"autoCountChn", 'i'}, {"avatarColorARGB", 'i'},
    {"avatarEmotion", 'i'}, {"avatarGlbVersion", 'i'}, {"captureFrameRate", 'i'}, {"captureResolution", 'i'},
    {"dilateDirLock", 'i'}, {"greenScreenColorARGB", 'i'}, {"localUDP", 'i'}, {"maxLevel", 'i'}, {"ROIBrushType", 'i'},
    {"shollRadiusInterval", 'i'}, {"skyboxID", 'i'}, {"sliceDistR", 'i'}, {"sliceSizeR", 'i'},
    {"stereoResolution", 'i'}, {"teleprompterFontSize", 'i'}, {"videoCaptureResolution", 'i'},
    {"autoCountKernel", 'f'}, {"blockStop", 'f'}, {"cameraSmoothing", 'f'}, {"captureBitRateMbps", 'f'},
    {"controllerSmoothing", 'f'}, {"headClippingRadius", 'f'}, {"mcDepth", 'f'}, {"mcSmoothness", 'f'},
    {"menuBrightness", 'f'}, {"mirrorSize", 'f'}, {"narratorVolume", 'f'}, {"patchSizeL", 'f'}, {"patchSizeR", 'f'},
    {"radiusMultiplier", 'f'}, {"roomBrightness", 'f'}, {"scrollSpeed", 'f'}, {"skyboxBrightness", 'f'},
    {"slabWidthR", 'f'}, {"slicePatchSizeR", 'f'}, {"surfaceCutOffset", 'f'}, {"timelineZoomR", 'f'},
    {"voxelDistortionCoeff", 'f'}, {"activeSupplementalDirectory", 's'}, {"avatarAffiliation", 's'},
    {"avatarGlbURL", 's'}, {"avatarName", 's'}, {"defaultAudioInput", 's'}, {"defaultAudioOutput", 's'},
    {"exhibitModeKeywords", 's'}, {"swcTypes", 's'}, {"videoCaptureMode", 's'}, {"podiumOffset", '2'},
    {"lastDronePosition", '3'}, {"teleprompterPosition", '3'},
};

// The type letter picks the overload of Get, and only its success matters; the value is dropped. A
// key stored under another type counts as absent, because each type is looked up separately. An
// unknown letter falls through to false and so fails the test that asks.
bool Has(const VariableConfigurations& store, const Key& key) {
    bool b;
    int32_t i;
    float f;
    std::string s;
    glm::vec2 v2;
    glm::vec3 v3;
    switch (key.type) {
        case 'b': return store.Get(key.name, b);
        case 'i': return store.Get(key.name, i);
        case 'f': return store.Get(key.name, f);
        case 's': return store.Get(key.name, s);
        case '2': return store.Get(key.name, v2);
        case '3': return store.Get(key.name, v3);
    }
    return false;
}

class ConfigManagerTest : public ::testing::Test {
protected:
    // Declared first, so the scratch home is in place before the dialog script is set up and is
    // removed after it.
    QvTest::ScratchHome m_home;
    QvTest::DialogScript m_dialogs;
};

}  // namespace

TEST_F(ConfigManagerTest, ShippedDefaultsHoldEveryKeyWithItsType) {
    // Guards the table itself: a key dropped by accident would otherwise only make the loops below
    // check less.
    EXPECT_EQ(sizeof(k_keys) / sizeof(k_keys[0]), 125u);
    VariableConfigurations defaults;
    ASSERT_TRUE(defaults.LoadFromFile(KZ::FileSystem::OpenFile("DefaultVarConfig.xml")));
    for (const Key& key : k_keys) EXPECT_TRUE(Has(defaults, key)) << key.name << " as " << key.type;

    VariableConfigurations constants;
    EXPECT_TRUE(constants.LoadFromFile(KZ::FileSystem::OpenFile("ConstantsConfig.xml")));
}

TEST_F(ConfigManagerTest, MissingUserFileIsRebuiltFromTheDefaults) {
    // The scratch home has to start without a user file, or the load would not show a rebuild.
    ASSERT_FALSE(std::filesystem::exists(UserFile()));
    ASSERT_TRUE(ConfigManager::LoadConfig());
    ASSERT_TRUE(std::filesystem::exists(UserFile()));
    // A temporary file left behind would mean that the last step of the save, putting the new file
    // in place of the old, was not completed.
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / "config.tmp"));
    const auto written = LoadFile(UserFile());
    for (const Key& key : k_keys) EXPECT_TRUE(Has(*written, key)) << key.name;
    EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 30);
    std::string product;
    EXPECT_TRUE(ConfigManager::m_constants.Get("productName", product));

    // Names differing in case are different variables.
    ConfigManager::SetBoolVariable("GrabMove", false);
    ConfigManager::SetBoolVariable("grabMove", true);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("GrabMove"));
    EXPECT_TRUE(ConfigManager::GetBoolVariable("grabMove"));
}

// QVISTOR_MSAA=0 turns the window's multisampling off at load; any other value, or none,
// leaves the user's setting.
TEST_F(ConfigManagerTest, MultisamplingOffFromTheEnvironmentOnlyForZero) {
    const char* before = std::getenv("QVISTOR_MSAA");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv and
    // unsetenv calls below.
    const std::string kept = before ? before : "";
    const struct {
        const char* value;
        bool multisampled;
    } k_cases[] = {{"0", false}, {"1", true}, {"", true}, {"00", true}, {nullptr, true}};
    ASSERT_TRUE(ConfigManager::LoadConfig());
    for (const auto& c : k_cases) {
        if (c.value)
            setenv("QVISTOR_MSAA", c.value, 1);
        else
            unsetenv("QVISTOR_MSAA");
        // Each round writes true to the user's file again. After the "0" case the manager holds
        // false, and without this line that value would be saved and carried into the next rounds.
        ConfigManager::SetBoolVariable("MSAA", true);
        ASSERT_TRUE(ConfigManager::SaveConfig());
        ASSERT_TRUE(ConfigManager::LoadConfig());
        EXPECT_EQ(ConfigManager::GetBoolVariable("MSAA"), c.multisampled) << (c.value ? c.value : "(unset)");
        EXPECT_TRUE(ConfigManager::GetBoolVariable("useMSAA")) << "the capture's multisampling stays";
    }
    // Puts the environment back as it was found, including the case where the variable was not
    // set, since later tests run in the same process.
    if (before)
        setenv("QVISTOR_MSAA", kept.c_str(), 1);
    else
        unsetenv("QVISTOR_MSAA");
}

TEST_F(ConfigManagerTest, SetSaveReloadRoundTripsEveryType) {
    ASSERT_TRUE(ConfigManager::LoadConfig());
    glm::mat3 m3(2.0f);
    glm::mat4 m4(-1.5f);
    // An uneven last column makes the matrix differ from its transpose, so swapping rows and
    // columns on the way to the file or back would be noticed.
    m4[3] = glm::vec4(1, 2, 3, 1);
    ConfigManager::SetIntVariable("captureFrameRate", 24);
    ConfigManager::SetFloatVariable("roomBrightness", 0.75f);
    ConfigManager::SetBoolVariable("demoMode", true);
    // The characters < > and & have a meaning in XML, so this name only comes back intact if the
    // writer escapes it.
    ConfigManager::SetStringVariable("avatarName", "Ada <Lovelace> & Co");
    ConfigManager::SetVec2Variable("podiumOffset", glm::vec2(0.5f, -1.25f));
    ConfigManager::SetVec3Variable("lastDronePosition", glm::vec3(1, -2, 3.5f));
    // The names beginning with "host" are not in the table of engine keys, which shows that
    // variables added at run time are saved too.
    ConfigManager::SetVec4Variable("hostColour", glm::vec4(0.25f, 0.5f, 0.75f, 1));
    ConfigManager::SetQuatVariable("hostRotation", glm::quat(0.5f, 0.5f, -0.5f, 0.5f));
    ConfigManager::SetMat3Variable("hostBasis", m3);
    ConfigManager::SetMat4Variable("hostPose", m4);
    ASSERT_TRUE(ConfigManager::SaveConfig());
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / "config.tmp"));

    const auto reloadedStore = LoadFile(UserFile());
    const VariableConfigurations& reloaded = *reloadedStore;
    int32_t i = 0;
    float f = 0;
    bool b = false;
    std::string s;
    glm::vec2 v2;
    glm::vec3 v3;
    glm::vec4 v4;
    glm::quat q;
    glm::mat3 rm3;
    glm::mat4 rm4;
    // The fractions used in this test are exact in binary and fit in six decimals, so the values
    // can be compared for equality after passing through text. The value is looked at only if Get
    // succeeded.
    EXPECT_TRUE(reloaded.Get("captureFrameRate", i) && i == 24);
    EXPECT_TRUE(reloaded.Get("roomBrightness", f) && f == 0.75f);
    EXPECT_TRUE(reloaded.Get("demoMode", b) && b);
    EXPECT_TRUE(reloaded.Get("avatarName", s) && s == "Ada <Lovelace> & Co");
    EXPECT_TRUE(reloaded.Get("podiumOffset", v2) && v2 == glm::vec2(0.5f, -1.25f));
    EXPECT_TRUE(reloaded.Get("lastDronePosition", v3) && v3 == glm::vec3(1, -2, 3.5f));
    EXPECT_TRUE(reloaded.Get("hostColour", v4) && v4 == glm::vec4(0.25f, 0.5f, 0.75f, 1));
    EXPECT_TRUE(reloaded.Get("hostRotation", q) && q == glm::quat(0.5f, 0.5f, -0.5f, 0.5f));
    EXPECT_TRUE(reloaded.Get("hostBasis", rm3) && rm3 == m3);
    EXPECT_TRUE(reloaded.Get("hostPose", rm4) && rm4 == m4);

    // A second load merges the file back without changing anything.
    ASSERT_TRUE(ConfigManager::LoadConfig());
    EXPECT_EQ(ConfigManager::GetStringVariable("avatarName"), "Ada <Lovelace> & Co");
    EXPECT_EQ(ConfigManager::GetMat4Variable("hostPose"), m4);
}

TEST_F(ConfigManagerTest, MissingVariableIsResetOrYieldsZero) {
    ASSERT_TRUE(ConfigManager::LoadConfig());
    QvTest::LogRecorder log;
    // The file is deleted first, so finding it again below proves that the reset wrote it.
    std::filesystem::remove(UserFile());
    // The name exists, but as an int. The reset reloads the defaults, where it is an int as well,
    // so the second lookup also fails and the getter gives up with zero.
    EXPECT_EQ(ConfigManager::GetFloatVariable("captureFrameRate"), 0.0f);  // an int, not a float
    EXPECT_TRUE(log.Contains("Trying to get a variable \"captureFrameRate\" that does not exist!!! Trying to reset it"));
    EXPECT_TRUE(log.Contains("Reset of settings didn't help. Stopping"));
    EXPECT_TRUE(std::filesystem::exists(UserFile()));  // each reset rewrites the file

    // Deleted once more, so that the check below speaks for these two lookups and not for the one
    // above.
    std::filesystem::remove(UserFile());
    EXPECT_EQ(ConfigManager::GetVec3Variable("neverDefined"), glm::vec3(0.0f));
    EXPECT_EQ(ConfigManager::GetStringVariable("neverDefined"), "");
    EXPECT_TRUE(std::filesystem::exists(UserFile()));

    // A variable lost from memory comes back from the defaults.
    log.Clear();
    VariableConfigurations fresh;
    // Tests the step a reset builds on without the manager: one named variable is taken from the
    // defaults into an empty store.
    EXPECT_TRUE(fresh.LoadOneFromFile(KZ::FileSystem::OpenFile("DefaultVarConfig.xml"), "teleprompterFontSize"));
    int32_t size = 0;
    EXPECT_TRUE(fresh.Get("teleprompterFontSize", size));
    EXPECT_EQ(size, 2);
}

TEST_F(ConfigManagerTest, DamagedUserFileIsKeptAsideAndRebuilt) {
    // The folder has to be made by hand, because the manager has not yet saved anything in this
    // scratch home.
    std::filesystem::create_directories(UserFolder());
    // The text breaks off inside an element, so the whole document is refused. The 12 in it
    // differs from the default of 30, which would reveal a value salvaged from the damaged part.
    QvTest::WriteFileBytes(UserFile(), "<config><int name=\"captureFrameRate\" value=\"12\"");
    QvTest::LogRecorder log;
    EXPECT_TRUE(ConfigManager::LoadConfig());
    EXPECT_TRUE(log.Contains("not well-formed XML")) << log.Text();
    // The damaged bytes are kept exactly as they were, so a user can still recover settings from
    // them by hand.
    EXPECT_EQ(QvTest::ReadFileBytes(UserFolder() / "config.broken.xml"),
              "<config><int name=\"captureFrameRate\" value=\"12\"");
    EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 30);
    int32_t rebuilt = 0;
    EXPECT_TRUE(LoadFile(UserFile())->Get("captureFrameRate", rebuilt));
    EXPECT_EQ(rebuilt, 30);

    // Well-formed XML this time but with the wrong root, which takes a different path through the
    // loader and gives a different message. Loading still succeeds, because the defaults can stand
    // in.
    QvTest::WriteFileBytes(UserFile(), "<settings/>");
    log.Clear();
    EXPECT_TRUE(ConfigManager::LoadConfig());
    EXPECT_TRUE(log.Contains("no \"config\" root element")) << log.Text();
}

TEST_F(ConfigManagerTest, FailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(ConfigManager::LoadConfig());
    const std::string before = QvTest::ReadFileBytes(UserFile());
    // The changed value lives in memory only, so the file's bytes must stay the same until a save
    // succeeds.
    ConfigManager::SetIntVariable("captureFrameRate", 99);

    // The temporary name is taken by a folder: the new file cannot be written.
    std::filesystem::create_directory(UserFolder() / "config.tmp");
    {
        QvTest::LogRecorder log;
        EXPECT_FALSE(ConfigManager::SaveConfig());
        EXPECT_TRUE(log.Contains("kept unchanged")) << log.Text();
    }
    EXPECT_EQ(QvTest::ReadFileBytes(UserFile()), before);
    std::filesystem::remove(UserFolder() / "config.tmp");

    // The disk fills up half-way.
    struct rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // limit again. A file with the 125 keys is far longer than 512 bytes, so the write is cut off
    // part of the way through.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = ConfigManager::SaveConfig();
    // The limit is lifted before any check runs, so that the test's own output is not cut short if
    // it goes to a file.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(QvTest::ReadFileBytes(UserFile()), before);
    // The part already written has to be removed, or it would lie next to the good file.
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / "config.tmp"));

    // With the obstacles gone the same save works, and the 99 set before the two failures is still
    // in memory.
    ASSERT_TRUE(ConfigManager::SaveConfig());
    int32_t rate = 0;
    EXPECT_TRUE(LoadFile(UserFile())->Get("captureFrameRate", rate));
    EXPECT_EQ(rate, 99);
}

TEST_F(ConfigManagerTest, UnwritableFolderIsReportedAndDefaultsStillServe) {
    // The product folder's name is taken by a file, so nothing can be created below it.
    std::filesystem::create_directories(UserFolder().parent_path());
    QvTest::WriteFileBytes(UserFolder(), "not a folder");
    QvTest::LogRecorder log;
    EXPECT_FALSE(ConfigManager::LoadConfig());
    EXPECT_TRUE(log.Contains("Cannot")) << log.Text();
    // Loading reported failure, yet the defaults were read into memory, so the program can run
    // with them although nothing can be saved.
    EXPECT_EQ(ConfigManager::GetIntVariable("teleprompterFontSize"), 2);
    EXPECT_FALSE(ConfigManager::SaveConfig());
    EXPECT_EQ(QvTest::ReadFileBytes(UserFolder()), "not a folder");
}

namespace {

// Decimal comma for both the C library and the C++ streams.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

}  // namespace

TEST_F(ConfigManagerTest, NumbersIgnoreTheProcessLocale) {
    // A numeric-only locale with a decimal comma, built into the test home.
    const auto locales = m_home.Path() / "locales";
    std::filesystem::create_directories(locales);
    QvTest::WriteFileBytes(locales / "comma.def",
                           "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    const std::string command = "localedef -c -i '" + (locales / "comma.def").string() + "' -f ANSI_X3.4-1968 '" +
                                (locales / "comma").string() + "' >/dev/null 2>&1";
    // The result of std::system carries the exit code in its second byte: 0 gives 0 and 1 gives
    // 256, and both go on, as localedef uses 1 for mere warnings. Exit code 4, or 127 for a
    // command that was not found, is above 256 and skips the test.
    if (std::system(command.c_str()) > 1 * 256) GTEST_SKIP() << "localedef is not available";
    // glibc looks for compiled locales in this folder, so it has to be set before setlocale asks
    // for "comma".
    setenv("LOCPATH", locales.c_str(), 1);
    // Passing null only asks for the current name. It is copied because a later setlocale call may
    // overwrite the returned text.
    const std::string previous = setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(setlocale(LC_NUMERIC, "comma"), nullptr);
    // The new locale owns the facet and deletes it. A locale built this way has no name, so making
    // it global leaves the C library's setting from the line above in force.
    const std::locale previousGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is really in force
    // Parsing stops at the dot, so any reader that relied on the C locale would lose the fractions
    // checked below.
    EXPECT_EQ(atof("1.5"), 1.0);

    ASSERT_TRUE(ConfigManager::LoadConfig());
    ConfigManager::SetFloatVariable("roomBrightness", 0.5f);
    ConfigManager::SetVec3Variable("lastDronePosition", glm::vec3(1.25f, 2.5f, -3.75f));
    ASSERT_TRUE(ConfigManager::SaveConfig());
    const std::string text = QvTest::ReadFileBytes(UserFile());
    EXPECT_NE(text.find("value=\"0.500000\""), std::string::npos);
    EXPECT_NE(text.find("value=\"1.250000 2.500000 -3.750000\""), std::string::npos);
    // Overwrites the value in memory, so the 0.5 found after loading can only have come from the
    // file.
    ConfigManager::SetFloatVariable("roomBrightness", 0.0f);
    ASSERT_TRUE(ConfigManager::LoadConfig());
    EXPECT_EQ(ConfigManager::GetFloatVariable("roomBrightness"), 0.5f);
    EXPECT_EQ(ConfigManager::GetVec3Variable("lastDronePosition"), glm::vec3(1.25f, 2.5f, -3.75f));
    EXPECT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), 20.0f);  // from the shipped defaults

    // The C++ locale goes first: restoring a named one also resets the C library's locale, so the
    // numeric setting has to be put back after it.
    std::locale::global(previousGlobal);
    setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
}

TEST_F(ConfigManagerTest, ConcurrentGettersSettersAndSaves) {
    ASSERT_TRUE(ConfigManager::LoadConfig());
    QvTest::LogRecorder log;  // the missing-variable warnings stay out of the output
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread has one variable to itself, whose final value is predictable, and shares
            // roomBrightness and avatarName with the others, so both kinds of access overlap.
            const std::string own = "threadValue" + std::to_string(t);
            for (int k = 0; k < 200; ++k) {
                ConfigManager::SetIntVariable(own.c_str(), k);
                ConfigManager::SetFloatVariable("roomBrightness", static_cast<float>(k));
                ConfigManager::SetStringVariable("avatarName", own);
                ConfigManager::GetIntVariable(own.c_str());
                ConfigManager::GetFloatVariable("roomBrightness");
                ConfigManager::GetStringVariable("avatarName");
                // True for k = 0, 50, 100 and 150, so each thread saves and resets four times
                // while the others keep reading and writing.
                if (k % 50 == 0) {
                    ConfigManager::SaveConfig();
                    ConfigManager::GetIntVariable("missingEverywhere");  // resets and rewrites the file
                }
            }
        });
    for (auto& thread : threads) thread.join();
    // The values are read after the joins. Finding 199 in each one shows that a reset started by
    // one thread did not put back or drop what another had set.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(ConfigManager::GetIntVariable(("threadValue" + std::to_string(t)).c_str()), 199);
    ASSERT_TRUE(ConfigManager::SaveConfig());
    int32_t value = 0;
    EXPECT_TRUE(LoadFile(UserFile())->Get("threadValue3", value));
    EXPECT_EQ(value, 199);
}
