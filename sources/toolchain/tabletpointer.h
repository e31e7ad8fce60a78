#pragma once
// One hand's pointer on the tablet: each frame the hand's ray is tested against the tablet's
// screen, and when the screen is hit nearer than the menus (or the menus are missed) the
// tablet takes the hand's pointer moves and trigger instead of the menus.
#include "panels/tablet.h"

namespace KZ::VR {
class IController;
}

class TabletPointer {
public:
    // Whether the tablet takes the hand (`id` 0 right, 1 left) this frame; `menuDistance` is
    // the menus' hit of the same ray (0 or less: missed).
    bool Update(Tablet* tablet, const KZ::VR::IController& controller, int id, float menuDistance);
    // Whether the press went to the tablet.
    bool Press(Tablet* tablet);
    // Whether the release went to the tablet: a press it took ends there, wherever the ray is now.
    bool Release(Tablet* tablet);
    const TabletHit& GetHit() const { return m_hit; }
    bool Takes() const { return m_takes; }

private:
    TabletHit m_hit;
    bool m_takes = false;
    bool m_pressed = false;
};
