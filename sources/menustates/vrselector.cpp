#include "menustates/vrselector.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzvr/kzvrbackend.h"
#include "configsettings/configmanager.h"
#include "platform/x11layer.h"

bool VRSelector::SetVR(std::shared_ptr<KZ::VR::IVRBackend> backend, int32_t state) {
    if (state == k_desktop || state == k_selecting) {
        m_vr.reset();
        m_state = state;
        return true;
    }
    if ((state != k_oculus && state != k_openVR) || !backend) {
        Print(LogWarning, "VR selector: state %d without a back end refused", state);
        return false;
    }
    m_vr = std::move(backend);
    m_state = state;
    return true;
}

bool VRSelector::GetFullscreen() const {
    if (!ConfigManager::GetBoolVariable("childWindow")) return m_fullscreen;
    const unsigned long root = Platform::X11::GetRootWindow();
    return m_window && root && Platform::X11::GetWindowParent(m_window) == root;
}

void VRSelector::SetFullscreen(bool on) {
    if (!m_window) return;
    if (!ConfigManager::GetBoolVariable("childWindow")) {
        if (!Platform::X11::FillScreen(m_window, on)) Print(LogWarning, "VR selector: the window cannot change mode");
        else m_fullscreen = on;
        return;
    }
    if (on) {
        const unsigned long root = Platform::X11::GetRootWindow();
        const unsigned long parent = Platform::X11::GetWindowParent(m_window);
        if (!root || !parent || parent == root) return;  // already on the desktop
        // The host is remembered where the close callback looks for it, so closing the
        // detached window docks it too.
        if (!Platform::X11::SetWindowUserData(m_window, parent) || !Platform::X11::ReparentWindow(m_window, 0) ||
            !Platform::X11::FillScreen(m_window, true))
            Print(LogWarning, "VR selector: the child window cannot leave its host");
        return;
    }
    const unsigned long host = Platform::X11::GetWindowUserData(m_window);
    if (!host) return;
    Platform::X11::FillScreen(m_window, false);
    if (!Platform::X11::ReparentWindow(m_window, host))
        Print(LogWarning, "VR selector: the host window 0x%lx is gone; the window stays on the desktop", host);
}
