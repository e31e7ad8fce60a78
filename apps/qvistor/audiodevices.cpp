// `qvistor audio-devices`: the devices as the engine's device selector sees them, which opens
// the default output device (and the configured ones) as the running engine does.
#include "apps/qvistor/audiodevices.h"

#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "audio/audiodeviceselector.h"
#include "configsettings/configmanager.h"
#include "kzframework/kzassert.h"

namespace QvApp {
namespace {

void List(const char* title, const std::vector<std::string>& names, const std::string& defaultName,
          const std::string& current) {
    printf("%s:\n", title);
    if (names.empty()) printf("  (none)\n");
    for (const std::string& name : names) {
        std::string marks;
        if (name == defaultName) marks += " (default)";
        if (name == current) marks += " (in use)";
        printf("  %s%s\n", name.c_str(), marks.c_str());
    }
}

}  // namespace

int AudioDevices(int argc, char** argv) {
    (void)argv;
    if (argc != 1) {
        fputs("usage: qvistor audio-devices\n", stderr);
        return 2;
    }
    LoggingFunc = ErrorsToStderr;
    ConfigManager::LoadConfig();
    AudioDeviceSelector selector;
    List("input devices", selector.GetAvailableInputDeviceNames(), selector.GetDefaultInputDeviceName(),
         selector.GetCurrentInputDeviceName());
    List("output devices", selector.GetAvailableOutputDeviceNames(), selector.GetDefaultOutputDeviceName(),
         selector.GetCurrentOutputDeviceName());
    // Said, but the listing is the answer: the command still succeeds.
    if (!selector.GetCurrentOutputContext()) return CommandFailed("no audio output device could be opened", 0);
    return 0;
}

}  // namespace QvApp
