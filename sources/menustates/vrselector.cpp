#include "menustates/vrselector.h"

#include "kzframework/kzassert.h"
#include "kzframework/kzvr/kzvrbackend.h"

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
