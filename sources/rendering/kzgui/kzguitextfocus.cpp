/*
 * Remembers which field holds the keyboard by its address alone, which is only compared and never
 * dereferenced.
 */
#include "rendering/kzgui/kzguitextfocus.h"

namespace KZ {

namespace {
const void* s_focusedField = nullptr;
}

void SetGUITextFocus(const void* field) { s_focusedField = field; }

void ReleaseGUITextFocus(const void* field) {
    if (s_focusedField == field) s_focusedField = nullptr;
}

bool HasGUITextFocus() { return s_focusedField != nullptr; }

}  // namespace KZ
