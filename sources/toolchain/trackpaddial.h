#pragma once
// A rotary knob with detents on a controller's touch pad: circling the finger turns the active
// channel, whose angle is quantised into `steps` detents; each change of detent gives a short
// haptic click and calls the listener. K channels share the pad, one active at a time; the
// owner picks another with `selectedChannel` and the switch happens half-way through the flip
// animation. The owner sets steps, inertia, wrap and the listener, and on the pad's touch
// events `touched` and `lastDirection`; it reads `step` and `value`. Frame thread only.
#include <array>
#include <cstdint>
#include <functional>

#include <glm/vec2.hpp>

#include "rendering/kzvr/kzvrcontroller.h"

template <int K>
struct TrackpadDial {
    static_assert(K > 0, "a dial has at least one channel");
    static constexpr int k_channels = K;

    std::array<float, K> value{};
    std::array<float, K> speed{};
    std::array<int32_t, K> steps{};
    std::array<int32_t, K> step{};
    std::array<bool, K> inertia{};
    bool wrap = false;
    bool turned = false;
    float delta = 0.0f;
    bool touched = false;
    glm::vec2 lastDirection{0.0f};
    int32_t activeChannel = 0;
    int32_t selectedChannel = 0;
    float flipAngle = 0.0f;
    std::function<void()> listener;

    // One update per frame with the owning tool's controller (null: values still move, but no
    // detent is taken and no click given) and the frame time in seconds.
    static void Update(TrackpadDial& dial, const KZ::VR::IControllerPtr& controller, float dt);
    // The finger lands on the pad: the dial is touched and turns from where the finger is
    // (normalised; a position at the centre is kept as read).
    static void Touch(TrackpadDial& dial, const KZ::VR::IControllerPtr& controller);
};

using TrackpadDial1 = TrackpadDial<1>;
using TrackpadDial2 = TrackpadDial<2>;

extern template struct TrackpadDial<1>;
extern template struct TrackpadDial<2>;
