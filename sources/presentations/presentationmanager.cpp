#include "presentations/presentationmanager.h"

#include <cmath>

void PresentationManager::Play() {
    m_state = Playing;
    m_elapsed = 0.0f;
}

void PresentationManager::AddPlayedNarration(float seconds) {
    if (m_state == Playing && std::isfinite(seconds) && seconds > 0.0f) m_elapsed += seconds;
}
