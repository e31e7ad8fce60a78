#pragma once
// The controller of the skeleton tools (proofreading and tracing): a two-channel dial on the
// touch pad, four detents on channel 0 (with inertia) and fifty on channel 1 (starting at an
// eighth of a turn). The scene never touches the dial itself: only settling, inertia and the
// channel flip move it. Owners read the dial and pick its channel.
#include "toolchain/defaulttoolscene.h"
#include "toolchain/trackpaddial.h"

class ProofreadToolScene : public DefaultToolScene {
public:
    using DefaultToolScene::DefaultToolScene;

    void Init(const pugi::xml_node& element) override;
    void Update(float dt) override;

    const TrackpadDial2& GetDial() const { return m_dial; }
    TrackpadDial2& GetDial() { return m_dial; }
    // The angle the controller's pad shows: the active channel's value, turned the other way
    // on odd channels.
    float PadAngle() const;

private:
    TrackpadDial2 m_dial;
};
