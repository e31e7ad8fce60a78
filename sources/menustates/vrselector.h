#pragma once
// The VR selector as far as the session asks it: which back end draws the frame (the desktop,
// a device being chosen, Oculus or OpenVR) and whether the headset's virtual display is in
// use. The back end is shared with whoever starts it. Frame thread only.
#include <cstdint>
#include <memory>

namespace KZ {
namespace VR {
class IVRBackend;
}
}  // namespace KZ

class VRSelector {
public:
    enum State : int32_t { k_desktop = 0, k_selecting = 1, k_oculus = 2, k_openVR = 3 };

    // 0 desktop, 1 selecting a device, 2 Oculus, 3 OpenVR.
    int32_t GetCurrentState() const { return m_state; }
    // The active headset back end; empty on the desktop.
    std::shared_ptr<KZ::VR::IVRBackend> GetVR() const { return m_vr; }
    // True while a headset draws the frame.
    bool ShouldUseVirtualDisplay() const { return m_state == k_oculus || m_state == k_openVR; }

    // A started back end and the state it stands for; the desktop (0) or the selection (1)
    // drop any back end. A headset state without a back end, or an unknown state, is refused.
    bool SetVR(std::shared_ptr<KZ::VR::IVRBackend> backend, int32_t state);
    void SetDesktop() { SetVR(nullptr, k_desktop); }

    // The engine's window (its native handle); full screen acts on it.
    void SetWindow(unsigned long nativeWindow) { m_window = nativeWindow; }
    // A child window (setting "childWindow") is full screen while the desktop is its parent;
    // a top-level window while it was last put there.
    bool GetFullscreen() const;
    // A child window going full screen leaves its host, whose handle it keeps in the window's
    // data slot, and fills the screen; leaving full screen docks it into that host again at
    // the host's size. A top-level window fills the screen in both modes, with or without
    // the window manager's full-screen state.
    void SetFullscreen(bool on);

private:
    int32_t m_state = k_desktop;
    std::shared_ptr<KZ::VR::IVRBackend> m_vr;
    unsigned long m_window = 0;
    bool m_fullscreen = false;
};
