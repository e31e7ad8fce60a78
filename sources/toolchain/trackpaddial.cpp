#include "toolchain/trackpaddial.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float k_twoPi = 6.2831855f;
constexpr float k_halfPi = 1.5707964f;
constexpr float k_pi = 3.1415927f;
// Inside this radius the finger brakes instead of turning; inside the inner one it does nothing.
constexpr float k_turnRadius = 0.3f;
constexpr float k_restRadius = 0.01f;
constexpr float k_clickStrength = 0.5f;
// Radians per second with which a released knob settles towards the middle of its detent.
constexpr float k_settleSpeed = 2.0f;

// The pad position, or false when the controller has no pad axis or it is not finite.
bool PadPosition(const KZ::VR::IControllerPtr& controller, glm::vec2& position) {
    auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get());
    if (!hand) return false;
    const std::list<glm::vec2>& axes = hand->GetAxes();
    if (axes.empty()) return false;
    position = axes.front();
    return std::isfinite(position.x) && std::isfinite(position.y);
}

}  // namespace

template <int K>
void TrackpadDial<K>::Update(TrackpadDial& dial, const KZ::VR::IControllerPtr& controller, float dt) {
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    if (dial.activeChannel < 0 || dial.activeChannel >= K) dial.activeChannel = 0;
    const size_t active = static_cast<size_t>(dial.activeChannel);
    dial.delta = 0.0f;
    dial.turned = false;

    glm::vec2 pad{0.0f};
    if (dial.touched && PadPosition(controller, pad)) {
        const float r = std::sqrt(pad.x * pad.x + pad.y * pad.y);
        if (r > k_turnRadius) {
            const glm::vec2 u = pad / r;
            const glm::vec2& last = dial.lastDirection;
            // Rounding (or a last direction that is not quite unit) can leave the sine just
            // outside [-1, 1], where asin gives no number.
            const float sine = std::clamp(u.y * last.x - u.x * last.y, -1.0f, 1.0f);
            dial.delta = std::asin(sine);
            dial.lastDirection = u;
            dial.turned = true;
        } else if (r > k_restRadius) {
            dial.lastDirection = pad / r;
            dial.speed[active] *= 0.9f;
        }
    }

    dial.value[active] += dial.delta;
    if (dial.turned) {
        // A frame of no time tells nothing about speed.
        if (dt > 0.0f) dial.speed[active] = 0.3f * dial.delta / dt + 0.7f * dial.speed[active];
    } else if (dial.inertia[active]) {
        dial.speed[active] *= 0.99f;
        dial.value[active] += dt * dial.speed[active];
    }

    auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get());
    for (size_t i = 0; i < size_t(K); ++i) {
        const int32_t n = dial.steps[i];
        const float nf = static_cast<float>(n);
        const float a = k_twoPi / nf;
        const float s = dial.value[i] / a;
        if (n <= 0 || !std::isfinite(s)) {
            // A knob without detents, or one pushed past any number (in detents too), rests at
            // its start.
            dial.value[i] = 0.0f;
            dial.speed[i] = 0.0f;
            continue;
        }
        // The remainder is exact however far the knob was pushed (a difference of large
        // products is not, and left detents past any int).
        float t = dial.wrap ? std::fmod(s, nf) : std::min(nf - 1.0f, std::max(s, 0.0f));
        if (t < 0.0f) t += nf;
        // Rounding may land a wrapped value exactly on the full turn.
        if (t >= nf) t -= nf;
        if (t < 0.0f) t = 0.0f;
        dial.value[i] = t * a;
        const float f = std::floor(t);
        if (!dial.touched) {
            const float frac = t - f;
            if (frac < 0.49f)
                dial.value[i] = t * a + k_settleSpeed * dt;
            else if (frac > 0.51f)
                dial.value[i] = t * a - k_settleSpeed * dt;
        }
        const int32_t detent = std::clamp(static_cast<int32_t>(f), 0, n - 1);
        if (controller && detent != dial.step[i]) {
            dial.step[i] = detent;
            if (hand) hand->TriggerHapticPulse(k_clickStrength, 0);
            if (dial.listener) dial.listener();
        }
    }

    const float before = dial.flipAngle;
    if (dial.selectedChannel % 2 == 1)
        dial.flipAngle = std::min(dial.flipAngle + 0.1f, k_pi);
    else
        dial.flipAngle = std::max(dial.flipAngle - 0.1f, 0.0f);
    if ((before - k_halfPi) * (dial.flipAngle - k_halfPi) < 0.0f && dial.selectedChannel >= 0 &&
        dial.selectedChannel < K)
        dial.activeChannel = dial.selectedChannel;
}

template <int K>
void TrackpadDial<K>::Touch(TrackpadDial& dial, const KZ::VR::IControllerPtr& controller) {
    dial.touched = true;
    glm::vec2 pad(0.0f);
    if (auto* hand = dynamic_cast<KZ::VR::IHandController*>(controller.get()); hand && !hand->GetAxes().empty())
        pad = hand->GetAxes().front();
    const float length = std::sqrt(pad.x * pad.x + pad.y * pad.y);
    dial.lastDirection = length > 0.001f ? pad / length : pad;
}

template struct TrackpadDial<1>;
template struct TrackpadDial<2>;
