/*
 * Applies hover effects to the freshly laid-out rectangle in place, so repeated updates don't add
 * up to drift or growth.
 */
#include "rendering/kzgui/kzguiactor.h"

namespace KZ {

void GUISlidingButtonActor::Update(float, RenderProxy&, glm::vec2& halfSize, glm::vec2& center, bool focus, bool) {
    if (focus && m_enabled) center.x += 0.3f * halfSize.x;
}

void GUIHighlightGrowActor::Update(float, RenderProxy&, glm::vec2& halfSize, glm::vec2&, bool focus, bool) {
    if (focus && m_enabled) halfSize *= 1.03f;
}

}  // namespace KZ
