#pragma once
// For checking the pictures the hand's cameras take, in a scripted `view --screenshot OUT.png`:
// the view each one captured is drawn once more through the ordinary off-screen render, placed
// from where it is meant to look, not by the capture's own code. When the camera tool's picture
// has been rendered, OUT-camera.png shows the scene from the head at the viewfinder's field of
// view; at the end, with the studio camera on, OUT-studio.png is its last capture and
// OUT-studio-seen.png the scene from its place towards its focus. Each says where it looked from.
#include <memory>
#include <string>

class CaptureReciever;
class Raster;
class qvApplication;

namespace QvApp {

class CaptureCheck {
public:
    // `screenshot` the window picture's path; empty: nothing is drawn or written.
    explicit CaptureCheck(std::string screenshot);
    // After each frame.
    void Frame(qvApplication& app);
    // After the script.
    void End(qvApplication& app);
    // False once a picture could not be written.
    bool AllWritten() const { return m_allWritten; }

private:
    std::string Path(const char* suffix) const;
    bool Write(const Raster& picture, const std::string& path);

    std::string m_prefix;
    // The camera tool's snapshot last seen again: each picture is drawn once.
    std::shared_ptr<CaptureReciever> m_seen;
    bool m_allWritten = true;
};

}  // namespace QvApp
