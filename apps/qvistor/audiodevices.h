#pragma once

namespace QvApp {

// `qvistor audio-devices`: the audio input (microphone) and output devices OpenAL offers, the
// default of each marked, and the ones the settings choose. argv[0] is the command; returns
// the process exit code.
int AudioDevices(int argc, char** argv);

}  // namespace QvApp
