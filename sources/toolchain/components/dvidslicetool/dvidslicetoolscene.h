#pragma once
// The DVID slice tool's controller: a one-channel dial of six detents on the touch pad; in
// dial mode each detent turned moves the shown slice one unit along its normal, forward or
// back with the turn (the six wrap). Frame thread only.
#include "toolchain/components/dvidslicetool/dvidslicetoolservices.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/trackpaddial.h"

class DVIDSliceToolScene : public DefaultToolScene {
public:
    static constexpr int k_detents = 6;

    DVIDSliceToolScene(Toolchain* toolchain, DVIDSliceToolServices services);
    ~DVIDSliceToolScene() override;

    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    // +1 for a turn one detent forward (5 to 0 included), -1 one back, 0 otherwise.
    static int DialStep(int last, int detent);
    TrackpadDial1& GetDial() { return m_dial; }
    int GetLastDetent() const { return m_lastDetent; }

private:
    DVIDSliceToolServices m_services;
    TrackpadDial1 m_dial;
    int m_lastDetent = 0;
};
