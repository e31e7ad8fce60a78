#pragma once
// Locomotion with the thumbstick or touch pad: fly, aim and release the teleport, turn by 45
// degrees. The thumbstick recogniser serves Oculus hardware and Windows MR controllers with a
// stick, the touch-pad one every other controller; the choice is made on the first update with
// a headset and again whenever the headset kind changes. Components that use the pad or stick
// themselves call CancelSwipe so that the current gesture does nothing further.
#include <cstdint>
#include <memory>
#include <string>

#include "toolchain/swipehandlers.h"

class SwipeControlComponent : public ToolComponent {
public:
    using TypeFamily = SwipeControlComponent;
    // Windows MR controllers that have a thumbstick.
    static constexpr const char* k_strideModels[] = {"WindowsMR: 0x045E/0x066A/0/1", "WindowsMR: 0x045E/0x066A/0/2"};

    explicit SwipeControlComponent(Toolchain* toolchain);
    bool OnButtonTouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float seconds) override;

    void CancelSwipe();
    // Null until the first update with a headset.
    SwipeHandler* GetHandler() const { return m_handler.get(); }
    ThumbstickSwipeHandler& GetThumbstickHandler() { return *m_thumbstickHandler; }
    TrackpadSwipeHandler& GetTrackpadHandler() { return *m_trackpadHandler; }

private:
    int32_t m_lastVrKind = 4;
    std::shared_ptr<SwipeHandler> m_handler;
    std::shared_ptr<ThumbstickSwipeHandler> m_thumbstickHandler;
    std::shared_ptr<TrackpadSwipeHandler> m_trackpadHandler;
};
