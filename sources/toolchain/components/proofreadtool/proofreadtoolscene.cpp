/*
 * Sets up the pad dial at initialisation, advances it from the controller each frame and reports
 * the angle of its active channel.
 */
#include "toolchain/components/proofreadtool/proofreadtoolscene.h"

#include "toolchain/toolchain.h"

void ProofreadToolScene::Init(const pugi::xml_node& element) {
    DefaultToolScene::Init(element);
    m_dial = TrackpadDial2();
    m_dial.steps = {4, 50};
    m_dial.inertia = {true, false};
    m_dial.wrap = true;
    m_dial.value[1] = 0.7853982f;
}

void ProofreadToolScene::Update(float dt) {
    TrackpadDial2::Update(m_dial, m_toolchain ? m_toolchain->m_controller : nullptr, dt);
}

float ProofreadToolScene::PadAngle() const {
    const int channel = m_dial.activeChannel;
    // A channel outside the dial reads 0; channel 1 at its starting 0.785 reads -0.785.
    if (channel < 0 || channel >= TrackpadDial2::k_channels) return 0.0f;
    const float value = m_dial.value[size_t(channel)];
    return channel % 2 ? -value : value;
}
