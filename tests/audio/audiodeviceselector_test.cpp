// The device selector on OpenAL's null back end ("No Output") with microphones of our own:
// what the settings choose at construction, switching devices, and device lists as OpenAL
// reports them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/audiodeviceselector.h"
#include "audiotestsupport.h"
#include "configsettings/configmanager.h"

namespace {

// Checks which microphone and output an AudioDeviceSelector holds after construction and after
// each switch. Each test that builds a selector hands it a FakeMicrophones and keeps the shared
// pointer, so it can compare the selector's answers with what the fake has open and started.
// Output goes through OpenAL itself, so the driver variable is set during static initialisation,
// before main runs a test that could open a device; the final 1 overrides a value already in the
// environment.
const int s_nullDevice = setenv("ALSOFT_DRIVERS", "null", 1);

std::shared_ptr<AudioTest::FakeMicrophones> Mics() {
    (void)s_nullDevice;
    return std::make_shared<AudioTest::FakeMicrophones>(std::vector<std::string>{"Fake Mic", "Other Mic"}, "Fake Mic");
}

// Puts the two device settings in place for one scope. They are global and take effect when a
// selector is constructed, so this must come before the selector; the destructor resets them even
// when an ASSERT leaves the test early, and later tests don't inherit them.
struct Settings {
    Settings(const std::string& input, const std::string& output) {
        ConfigManager::SetStringVariable("defaultAudioInput", input);
        ConfigManager::SetStringVariable("defaultAudioOutput", output);
    }
    ~Settings() {
        ConfigManager::SetStringVariable("defaultAudioInput", "");
        ConfigManager::SetStringVariable("defaultAudioOutput", "");
    }
};

}  // namespace

TEST(AudioDeviceSelector, SplitsOpenALDeviceLists) {
    const char list[] = "A\0B\0";  // and the terminating zero: A, zero, B, zero, zero
    EXPECT_EQ(SplitDeviceList(list), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SplitDeviceList(""), std::vector<std::string>{});
    EXPECT_EQ(SplitDeviceList(nullptr), std::vector<std::string>{});
}

// The settings' devices when they are listed; otherwise the defaults, the microphone opened
// but not started until the scene starts it.
TEST(AudioDeviceSelector, TakesTheConfiguredDevicesWhenListed) {
    // Only a configured microphone that is listed starts at once: "Other Mic" gives started =
    // true, while "Missing Mic" falls back to "Fake Mic", open but idle. The output is "No Output"
    // in every row, so the dirty flag alone tells a configured output from the default.
    struct Case {
        const char* input;
        const char* output;
        const char* inputInUse;
        bool started;
        bool dirty;
    };
    const Case cases[] = {
        {"", "", "Fake Mic", false, false},
        {"Missing Mic", "Missing Speaker", "Fake Mic", false, false},
        {"Other Mic", "", "Other Mic", true, false},
        {"", "No Output", "Fake Mic", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " / " + c.output);
        Settings settings(c.input, c.output);
        auto mics = Mics();
        AudioDeviceSelector selector(mics);
        EXPECT_EQ(selector.GetCurrentInputDeviceName(), c.inputInUse);
        // An ASSERT, because the next line dereferences the result.
        ASSERT_NE(mics->Find(c.inputInUse), nullptr);
        EXPECT_EQ(mics->Find(c.inputInUse)->started, c.started);
        EXPECT_EQ(mics->mics.size(), 1u) << "one microphone open";
        EXPECT_EQ(selector.GetIsContextDirty(), c.dirty);
        ASSERT_NE(selector.GetCurrentOutputContext(), nullptr);
        EXPECT_EQ(selector.GetCurrentOutputDeviceName(), "No Output");
        EXPECT_EQ(selector.GetAvailableOutputDeviceNames(), std::vector<std::string>{"No Output"});
        EXPECT_EQ(selector.GetDefaultOutputDeviceName(), "No Output");
        EXPECT_EQ(selector.GetAvailableInputDeviceNames(), mics->names);
        EXPECT_EQ(selector.GetDefaultInputDeviceName(), "Fake Mic");
    }
}

TEST(AudioDeviceSelector, SwitchesDevicesOrKeepsWhatItHas) {
    auto mics = Mics();
    AudioDeviceSelector selector(mics);
    EXPECT_TRUE(selector.SetInputDevice("Other Mic"));
    EXPECT_EQ(selector.GetCurrentInputDeviceName(), "Other Mic");
    EXPECT_TRUE(mics->Find("Other Mic")->started);
    EXPECT_EQ(mics->Find("Fake Mic"), nullptr) << "the old microphone is closed";
    // A failed input switch still closes the old microphone, leaving no current device, unlike the
    // failed output switch below, which keeps its context.
    EXPECT_FALSE(selector.SetInputDevice("Missing Mic"));
    EXPECT_EQ(selector.GetCurrentInputDevice(), nullptr);
    EXPECT_EQ(selector.GetCurrentInputDeviceName(), "");
    EXPECT_TRUE(mics->mics.empty());

    auto* context = selector.GetCurrentOutputContext();
    EXPECT_FALSE(selector.SetOutputDevice("Missing Speaker"));
    EXPECT_EQ(selector.GetCurrentOutputContext(), context);
    EXPECT_EQ(selector.GetCurrentOutputDeviceName(), "No Output");
    EXPECT_FALSE(selector.GetIsContextDirty());
    // Choosing the device already in use still succeeds and marks the context dirty.
    EXPECT_TRUE(selector.SetOutputDevice("No Output"));
    EXPECT_TRUE(selector.GetIsContextDirty());
    EXPECT_NE(selector.GetCurrentOutputContext(), nullptr);
    EXPECT_EQ(selector.GetCurrentOutputDeviceName(), "No Output");
}

// No microphone at all: nothing is open and nothing fails.
TEST(AudioDeviceSelector, GoesOnWithoutAMicrophone) {
    auto mics = std::make_shared<AudioTest::FakeMicrophones>(std::vector<std::string>{}, "");
    AudioDeviceSelector selector(mics);
    EXPECT_EQ(selector.GetCurrentInputDevice(), nullptr);
    EXPECT_TRUE(selector.GetAvailableInputDeviceNames().empty());
    // Passes by returning: with no device open, starting capture must do nothing.
    selector.StartCapture();
}
