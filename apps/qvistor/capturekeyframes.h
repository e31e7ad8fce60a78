#pragma once

namespace QvApp {

// `qvistor capture-keyframes PROJECT NAME [--size WxH]`: the key-frame animation stored with
// PROJECT rendered into the video NAME.mp4 in the videos folder; prints its path. argv[0] is
// the command; returns the process exit code.
int CaptureKeyFrames(int argc, char** argv);

}  // namespace QvApp
